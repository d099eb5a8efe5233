/*
 * Ties the simulator's picture to the element being edited and answers the function-key label and
 * help requests. FindElementAtPoint and UpdateEditedObjectMarker read the same table of drawn
 * areas from opposite ends: one turns a point into an index, the other turns SelectedDisplayLine
 * into a rectangle. The result goes into EditedObjectMarker, and nothing is drawn here.
 */
#include "shell/main_form_state.h"

#include <cstdio>
#include <cstring>

#include "devices/key_matrix.h"
#include "display/disp_coords.h"
#include "base/common_text.h"
#include "project/page_gallery.h"
#include "pageeditor/page_slots.h"
#include "toolbase/help.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"

void MainForm_InitCopyBuffers() {
  PageEd_InitClipboards();
  for (auto& r : RecentFiles) r[0] = '\0';
}

int32_t FindElementAtPoint(int32_t x, int32_t y) {
  // Searching from the end lets the higher index win where areas overlap: if 3 and 7 both hold the
  // point, 7 is returned.
  for (int32_t i = 99; i >= 0; --i) {
    const DispDrawnArea& a = DISP_DrawnArea[i];
    if (x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2) return i;
  }
  return -1;
}

void UpdateEditedObjectMarker(bool pageEditorActive, int32_t highlightEnabled, int32_t markEditedLine) {
  if (pageEditorActive) return;
  int32_t line = SelectedDisplayLine;
  if (line < 0 || line > 99) {
    EditedObjectMarker.shown = 0;
    return;
  }
  const DispDrawnArea& a = DISP_DrawnArea[line];
  EditedObjectMarker.x1 = a.x1;
  EditedObjectMarker.x2 = a.x2;
  EditedObjectMarker.y1 = a.y1;
  EditedObjectMarker.y2 = a.y2;
  EditedObjectMarker.shown = highlightEnabled && markEditedLine ? 1 : 0;
}

void DragTarget(int32_t startX, int32_t startY, int32_t dx, int32_t dy, int32_t width, int32_t height, int32_t* x,
                int32_t* y) {
  // The sum is taken in 64 bits so that large values cannot overflow before they are limited.
  int64_t nx = int64_t(startX) + dx, ny = int64_t(startY) + dy;
  *x = int32_t(nx < 0 ? 0 : nx > width ? width : nx);
  *y = int32_t(ny < 0 ? 0 : ny > height ? height : ny);
}

void FunctionKeysText(char* out, int size) {
  char keys[17];
  // Eight keys share a byte, lowest bit first: k = 10 is bit 2 of byte 1.
  for (int k = 0; k < 16; ++k) keys[k] = (KEY_Matrix[k / 8].load() >> (k % 8)) & 1 ? '1' : '0';
  keys[16] = '\0';
  std::snprintf(out, size_t(size), "F-Keys: %s", keys);
}

int MainForm_AppHelp(int32_t command, int32_t topic, const char* keyword) {
  switch (command) {
    case 1: return Help_ShowTopic(topic) ? 1 : 0;
    case 3: return Help_ShowTopic(1) ? 1 : 0;
    case 257: {
      if (!keyword) return 0;
      char name[80 + 6];
      StrCopyBounded(name, keyword, 80);
      // Tries the keyword as given, then with each prefix: "print", "icmd_print", "ifunc_print".
      // The first topic found ends the search.
      if (Help_ShowTopicByName(name)) return 1;
      char word[71];
      StrCopyBounded(word, keyword, sizeof word);
      std::snprintf(name, sizeof name, "icmd_%s", word);
      if (Help_ShowTopicByName(name)) return 1;
      std::snprintf(name, sizeof name, "ifunc_%s", word);
      return Help_ShowTopicByName(name) ? 1 : 0;
    }
    default: return 0;
  }
}

void MainFormState_Reset() {
  EditedObjectMarker = {0, 0, 0, 0, 0};
  SelectedDisplayLine = -1;
  MainForm_InitCopyBuffers();
}
