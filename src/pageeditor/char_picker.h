// The character picker: a window with the 256 characters of one terminal font
// that hands a clicked code, or -2 for "delete", to the editor that opened it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

using CharPickedCallback = std::function<void(int32_t font, int32_t code)>;

// True from a successful showing until the window closes (or its opener does).
extern bool CharacterPickerShown;

// Stands in for the picker window (tests record the showings): it gets the font
// and the callback of each showing and answers whether the picker was shown.
// Null (the default) shows the window. Returns the previous hook.
using CharPickerShowHook = bool (*)(int32_t font, const CharPickedCallback& callback);
CharPickerShowHook CharPicker_SetShowHook(CharPickerShowHook hook);

// ---- the picker's matrix, without widgets ----
// The 16 x 16 cells of a font's 256 codes: each cell W x H (the font's cell, a
// stroke font 35 x 35, clamped to 16..40) inside a one-pixel frame, the cell of
// code c at x = (W + 4) * (c % 16) + 32, y = (H + 4) * (c / 16) + 20.
struct CharMatrix {
  int32_t font = 0;
  int32_t cellW = 0, cellH = 0;
  int32_t width = 0, height = 0;  // W * 16 + 96, H * 16 + 84
  bool stroke = false;
};
// Geometry of a font's matrix; the font is selected in the display engine.
CharMatrix CharPicker_Geometry(int32_t font);
// Draws the bitmap cells (frames, glyphs, missing codes) into pixels (0xRRGGBB,
// width * height, white where nothing is drawn). Stroke fonts draw nothing here.
void CharPicker_DrawBitmapCells(const CharMatrix& m, uint32_t* pixels);
// The code under a point of the matrix, -1 for the heading margins and outside.
int32_t CharPicker_CodeAt(const CharMatrix& m, int32_t x, int32_t y);
// "Code = 0x41 = #65 = 'A' (ANSI) = 'A' (DOS)".
std::string CharPicker_InfoText(int32_t font, int32_t code);
inline constexpr uint32_t kMissingGlyphColour = 0xAFAFFF;
