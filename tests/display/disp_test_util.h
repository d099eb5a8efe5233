// Shared set-up of the page-engine tests: a cleared application, the LCD at a
// size and depth, the display engine reset, the storage root on the fixtures.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "lcd_test_util.h"

struct EEP_DisplDef;

std::string FixtureDir();
// Resets application, LCD (16 bits per pixel unless given) and display engine.
void ResetDisplayWorld(GuardedFrames& frames, int width, int height, int depth = 16);
// A page slot with a name and design size; the page count grows to include it.
void DefinePage(int page, const char* name, int designWidth, int designHeight);
// Display line `line` of page `page`: position, font 5, page colours, text and variable.
EEP_DisplDef& DefineLine(int page, int line, int x, int y, const char* text, const char* variable = "");
// Display variable `v` with a name, CiA 301 type and integer value (valid).
void DefineVariable(int v, const char* name, int type, int32_t value);
// 1 when the 8 x 16 glyph of code is drawn at (x, y) in fg on bg (zoom 1).
bool GlyphAt(int x, int y, uint8_t code, uint16_t fg, uint16_t bg);

// A pixel as PIL reads it from a saved PNG.
struct Rgb {
  int r, g, b;
  bool White() const { return r > 200 && g > 200 && b > 200; }
  bool Black() const { return r < 40 && g < 40 && b < 40; }
  bool Blue() const { return b > 200 && r < 40 && g < 40; }
  bool Red() const { return r > 200 && g < 40 && b < 40; }
};
// Saves the frame as PNG and reads the points back through PIL.
std::vector<Rgb> ProbePng(const char* name, const std::vector<std::pair<int, int>>& points);
