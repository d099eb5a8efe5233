// The modal picker of the 256 8-bit colour codes (BBGGGRRR), and the rules of
// its 16 x 16 table: four quadrants by blue level, red across, green down.
#pragma once
#include <cstddef>
#include <cstdint>

// Shows the picker with the title (null or empty: "Select a colour (8 bit)")
// and index preselected; on OK writes the chosen index back and returns 1, else
// 0. Without a picker window it returns 0 at once.
int ColourPickerSelect(const char* title, int32_t* index);

// The picker window installs itself here when it is created (null: none). The
// window gets the caption and the index; it returns 1 on OK with *index set.
using ColourPickerWindowFn = int (*)(const char* caption, int32_t* index);
ColourPickerWindowFn ColourPicker_SetWindow(ColourPickerWindowFn window);

struct ColourRgb {
  int32_t r, g, b;
};
// The 8-bit colour's components (0..255 each).
ColourRgb ColourPicker_Rgb(int32_t index);
// Black text and outline on the colour (else white).
bool ColourPicker_DarkInk(int32_t index);
// Top left pixel of the index's cell for a cell size.
void ColourPicker_CellOrigin(int32_t index, int32_t cellWidth, int32_t cellHeight, int32_t* x, int32_t* y);
// The index of the cell under pixel (x, y); -1 while a cell size is 0.
int32_t ColourPicker_IndexAt(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight);
// "Color %s : %d%% R, %d%% G, %d%% B ." for the index, the colour named as the
// colour fields show it after OK ("4" for the 8-bit red, "#100" for a mixed one).
void ColourPicker_Description(int32_t index, char* out, size_t size);
