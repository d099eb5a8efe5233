// The main window's state and operations that need no widgets: the copy buffers
// of the page, line and event editors, the current-page working copy, the
// simulator's highlight of the edited element, the hit test and drag of mouse
// editing in the simulator window, the function-key label and the help lookup.
#pragma once
#include <cstdint>

#include "toolbase/list_choices.h"

#include "model/appl_data.h"
#include "toolbase/edited_marker.h"

// Fills the copy buffers of the page, line and event editors (the page
// editor's clipboards) and empties the recent-file slots.
void MainForm_InitCopyBuffers();

// The last of the current page's 100 drawn element areas that holds the point
// (edges inclusive), -1 none.
int32_t FindElementAtPoint(int32_t x, int32_t y);

// The display line the simulator highlights is SelectedDisplayLine (list_choices.h).

// The steady tick's highlight: with the graphic page editor not active, the
// highlighted line's drawn area becomes the marker, shown when both flags are on.
void UpdateEditedObjectMarker(bool pageEditorActive, int32_t highlightEnabled, int32_t markEditedLine);

// A drag in the simulator window: the start position plus the pointer's movement,
// limited to 0..width and 0..height.
void DragTarget(int32_t startX, int32_t startY, int32_t dx, int32_t dy, int32_t width, int32_t height,
                int32_t* x, int32_t* y);

// "F-Keys: " and one character per function key 1..16 of the simulated
// terminal, "1" when pressed. out holds at least 25 bytes.
void FunctionKeysText(char* out, int size);

// The application's help event: 1 context (the topic is data), 3 index (topic
// 1), 257 keyword (data is the keyword text); others nothing. 1 when a topic
// was shown.
int MainForm_AppHelp(int32_t command, int32_t topic, const char* keyword);

// The main window's own state back to its start values (tests).
void MainFormState_Reset();
