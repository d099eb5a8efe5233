// Stand-ins for the shell services the simulator window uses that the shell does
// not offer yet: the edited element's marker and the help topics.
#pragma once
#include <cstdint>

// The edited display element's marker in display pixels, kept by the main
// window's editing code. (The "Mark edited object" option is ToolSet.MarkEditedLine.)
struct EditedObjectMarkerRec {
  int32_t shown;
  int32_t x1, y1, x2, y2;
};
extern EditedObjectMarkerRec EditedObjectMarker;

// Shows a help topic; non-zero when known.
int Help_ShowTopic(int topic);
