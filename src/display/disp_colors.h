// Display colour codes and their conversions to RGB565, the page's day and
// night colours, line attribute codes as draw-mode pairs, and the display font
// numbers with their cells, automatic choice and text widths.
#pragma once
#include <cstdint>
#include "display/lcd/lcd_fonts.h"
#include "model/display_requests.h"  // DISP_RedrawAllRequest

struct EEP_DisplDef;

// DisplayColor codes
constexpr uint32_t DCOL_TRANSPARENT = 0x400000FE;
constexpr uint32_t DCOL_CURRENT = 0x400000FF;
constexpr uint32_t DCOL_DIRECT = 0x80000000;   // 0x80BBGGRR
constexpr uint32_t DCOL_8BIT = 0x00010000;     // BBGGGRRR in the low byte

uint16_t DISP_ColorCodeToRGB565(uint32_t code);
uint32_t DISP_RGB565ToColorCode(int32_t value);
uint32_t DISP_InvertColorCode(uint32_t code);
void DISP_ColorCodeToRGB(uint32_t code, int* red, int* green, int* blue);
uint32_t DISP_RGBToColorCode(int red, int green, int blue);
uint32_t DISP_ContrastColorCode(uint32_t code);

// Text, background and second background of a line, page defaults resolved.
void DISP_ResolveLineColors(const EEP_DisplDef* def, uint32_t colours[3]);
void DISP_SetColors(uint32_t foreground, uint32_t background);
// Sets the LCD's transparent-colour key (0xF0000000: none).
void DISP_SetTransparentColor(uint32_t colour);
int DISP_SetNightMode(int mode);
int DISP_GetNightMode();
// The page's text and background colour for the current night mode.
uint32_t DISP_PageTextColor();
uint32_t DISP_PageBackColor();

// Attribute code -> (normal, highlighted) draw modes; returns the normal one.
uint8_t DISP_SetLineAttrModes(uint8_t code);
uint8_t DISP_NormalDrawMode();
uint8_t DISP_HighlightDrawMode();

// Display fonts
void DISP_SelectFont(uint8_t number);
int DISP_CurrentFontNumber();
const LcdFont* DISP_GetFontRecord(int number);
void DISP_GetFontCellSize(int number, int* width, int* height);
int DISP_ChooseFontForCell(int width, int height, int* font, int* zoomY, int* zoomX);
// Code-page-850 byte of a code point; 168 when code page 850 has none.
uint8_t DISP_CodePointToCp850(uint32_t codePoint);
// The character at *p as drawn: bytes below 0x80 and texts of encodings 0 and 1
// unchanged; Windows-1252 and UTF-8 decoded and converted to code page 850;
// 32-bit units (encoding 4) as 168. Advances *p over it.
uint32_t DISP_NextTextChar(const char** p, int encoding);
int DISP_TextWidthInFont(const char* text, int encoding, int scale16, int number);
int DISP_AdvanceChar(int encoding, uint32_t code);
void DISP_UpdateBaseline();
int DISP_GetBaseline();
void DISP_SetBaseline(int baseline);

// Night mode back to day, attributes and font to their defaults.
void DISP_ResetColorState();
