// What a text row of the LCD shows, compared with the same text drawn again by
// the LCD driver.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"

// The screen band of a text row.
inline std::vector<uint8_t> Band(int row) {
  const int ch = LCD_Screen.zoomedCellHeight, bytes = LCD_Screen.bytesPerLine;
  const uint8_t* start = LCD_Screen.bufferA + size_t(LCD_Screen.window.y1 + row * ch) * size_t(bytes);
  return std::vector<uint8_t>(start, start + size_t(ch) * size_t(bytes));
}

// Whether a text row shows exactly this text in this draw mode: the row is drawn
// again from the text by the LCD driver and compared pixel for pixel.
inline ::testing::AssertionResult RowShows(int row, const std::string& text, uint8_t mode = 0) {
  const std::vector<uint8_t> shown = Band(row);
  LcdDrawContext saved;
  LCD_SaveDrawContext(&saved);
  LCD_SetDrawMode(0);
  LCD_GotoCell(0, row);
  LCD_ClearToEndOfLine();
  LCD_GotoCell(0, row);
  LCD_SetDrawMode(mode);
  LCD_PutString(text.c_str());
  LCD_SetDrawMode(0);
  if (int(text.size()) < LCD_GetLastColumn() + 1) LCD_ClearToEndOfLine();
  const std::vector<uint8_t> expected = Band(row);
  const int ch = LCD_Screen.zoomedCellHeight, bytes = LCD_Screen.bytesPerLine;
  std::memcpy(LCD_Screen.bufferA + size_t(LCD_Screen.window.y1 + row * ch) * size_t(bytes), shown.data(), shown.size());
  LCD_RestoreDrawContext(&saved);
  if (shown == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " does not show \"" << text << "\" in mode " << int(mode);
}

