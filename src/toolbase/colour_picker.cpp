/*
 * Converts between 8-bit colour codes, their levels and the cells of the picker's table, and hands
 * a selection to the installed window function. Indexes passed in are reduced to their low byte.
 */
#include "toolbase/colour_picker.h"

#include <cstdio>

#include "display/disp_colors.h"
#include "project/colour_names.h"

namespace {
ColourPickerWindowFn g_window = nullptr;
}

// Returns the previous function so that a caller can put it back.
ColourPickerWindowFn ColourPicker_SetWindow(ColourPickerWindowFn window) {
  ColourPickerWindowFn old = g_window;
  g_window = window;
  return old;
}

int ColourPickerSelect(const char* title, int32_t* index) {
  if (!g_window || !index) return 0;
  // The window works on a copy, so *index keeps its value unless the result is 1.
  int32_t chosen = *index & 0xFF;
  if (g_window(title && *title ? title : "Select a colour (8 bit)", &chosen) != 1) return 0;
  *index = chosen & 0xFF;
  return 1;
}

ColourRgb ColourPicker_Rgb(int32_t index) {
  int32_t c = index & 0xFF;
  // Index 100 has r 4, g 4 and b 1, which gives 145, 145, 85.
  return {(c & 7) * 255 / 7, ((c >> 3) & 7) * 255 / 7, ((c >> 6) & 3) * 255 / 3};
}

bool ColourPicker_DarkInk(int32_t index) {
  ColourRgb c = ColourPicker_Rgb(index);
  // Index 7 (red 255) sums to 510 and gets black; index 6 (red 218) gives 436 and white.
  return 2 * c.r + 2 * c.g + c.b >= 500;
}

void ColourPicker_CellOrigin(int32_t index, int32_t cellWidth, int32_t cellHeight, int32_t* x, int32_t* y) {
  int32_t c = index & 0xFF, r = c & 7, g = (c >> 3) & 7, b = (c >> 6) & 3;
  *x = (r + 8 * (b % 2)) * cellWidth;
  *y = (g + 8 * (b / 2)) * cellHeight;
}

int32_t ColourPicker_IndexAt(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight) {
  if (cellWidth <= 0 || cellHeight <= 0 || x < 0 || y < 0) return -1;
  int32_t col = x / cellWidth, row = y / cellHeight;
  if (col > 15 || row > 15) return -1;
  // Reverses ColourPicker_CellOrigin: index 100 lies in column 12, row 4, and 32 + 4 + 64 is 100
  // again.
  return (row % 8) * 8 + (col % 8) + 64 * (col / 8 + 2 * (row / 8));
}

void ColourPicker_Description(int32_t index, char* out, size_t size) {
  ColourRgb c = ColourPicker_Rgb(index);
  // The colour as the colour fields write it after OK: a standard colour by
  // its number, any other as "#" and its three levels.
  std::snprintf(out, size, "Color %s : %d%% R, %d%% G, %d%% B .", ColourToText(DCOL_8BIT | uint32_t(index & 0xFF)),
                int(c.r * 100 / 255), int(c.g * 100 / 255), int(c.b * 100 / 255));
}
