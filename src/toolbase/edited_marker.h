// The edited display element's highlight in the simulator window: set by the
// page editor and the main window, drawn by the simulator window.
#pragma once
#include <cstdint>

// In display pixels (x1 left, x2 right, y1 top, y2 bottom).
struct EditedObjectMarkerRec {
  int32_t shown;
  int32_t x1, y1, x2, y2;
};
extern EditedObjectMarkerRec EditedObjectMarker;
