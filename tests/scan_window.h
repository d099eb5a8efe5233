// The node scan's window as NodeScan draws it, and the same lines drawn by
// the LCD calls themselves, each as a copy of the shown frame buffer.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "canopen/node_scan.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"

inline std::vector<uint8_t> ScanTest_Frame() {
  const size_t bytes = size_t(LCD_GetWidth()) * size_t(LCD_GetHeight()) * 2;
  return std::vector<uint8_t>(LCD_ShownBuffer(), LCD_ShownBuffer() + bytes);
}

inline std::vector<uint8_t> ScanTest_WindowShown() {
  LCD_ClearScreen();
  NodeScan();
  return ScanTest_Frame();
}

// The frame one pixel outside the window, then each line (text, draw mode)
// from the first cell on, the rest of its row cleared.
inline std::vector<uint8_t> ScanTest_DrawnDirectly(const std::vector<std::pair<std::string, int>>& lines) {
  const NodeScanRecord& s = NodeScanData;
  LCD_ClearScreen();
  LCD_DrawLineAbs(s.x1 - 1, s.y1 - 1, s.x2 + 1, s.y1 - 1, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(s.x2 + 1, s.y1 - 1, s.x2 + 1, s.y2 + 1, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(s.x2 + 1, s.y2 + 1, s.x1 - 1, s.y2 + 1, 1, 0xFFFF, 0);
  LCD_DrawLineAbs(s.x1 - 1, s.y2 + 1, s.x1 - 1, s.y1 - 1, 1, 0xFFFF, 0);
  LCD_SetClipWindowXY(s.x1, s.y1, s.x2, s.y2);
  LCD_GotoCell(0, 0);
  for (const auto& [text, mode] : lines) {
    LCD_SetDrawMode(uint8_t(mode));
    LCD_PutString(text.c_str());
    LCD_ClearToEndOfLine();
  }
  LCD_SetDrawMode(0);
  LCD_SetClipWindow(nullptr, 0);
  return ScanTest_Frame();
}
