// The scroll bar control of the window system: windows of the class "Scrollbar"
// carry a ScrollBarInfo as their window data. The bar draws itself, turns pen
// taps into steps by arrow and page and drags of its thumb, and reports each
// change of position through the info's notify function (276 horizontal, 277
// vertical, with the new and the old position).
#pragma once
#include <cstdint>

#include "devices/gui.h"

struct ScrollBarInfo;
// Called first with every pen message (client x, y): 0 ends the handling. Called
// again with 276 or 277 and the new and old position after a change.
using ScrollBarNotify = int32_t (*)(ScrollBarInfo* info, GuiWindow* window, uint32_t message, int32_t a, int32_t b);

enum : uint8_t { SCROLLBAR_HORIZONTAL = 0x10 };
enum : int32_t {
  SCROLLBAR_PART_NONE = 0,
  SCROLLBAR_PART_FIRST_ARROW = 1,
  SCROLLBAR_PART_SECOND_ARROW = 2,
  SCROLLBAR_PART_TRACK_BEFORE = 4,
  SCROLLBAR_PART_TRACK_AFTER = 8,
  SCROLLBAR_PART_THUMB = 16,
};

struct ScrollBarInfo {
  uint8_t reserved0[2];
  uint8_t options;            // SCROLLBAR_HORIZONTAL, otherwise vertical
  uint8_t reserved1;
  int32_t position;           // 0..range
  int32_t range;              // largest position
  int32_t page;               // page step; 0 or less: a tenth of the range, rounded up
  int32_t reserved2;
  GuiWindow* window;          // set while the scroll bar window exists
  int32_t thumbStart, thumbEnd;  // pixels from the track's start
  int32_t dragging;
  int32_t dragStartCoord, dragStartPosition;
  int32_t pressedPart;
  uint8_t reserved3[8];
  ScrollBarNotify notify;
};

extern const GuiWindowClass ScrollBar_Class;

int32_t ScrollBar_WndProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2);
// Recomputes the thumb from position, range and page; always 0.
int32_t GUI_UpdateScrollBar(GuiWindow* window);
int32_t ScrollBar_HandlePointer(ScrollBarInfo* info, uint32_t message, int32_t x, int32_t y);
void ScrollBar_Paint(ScrollBarInfo* info, GuiWindow* window);
