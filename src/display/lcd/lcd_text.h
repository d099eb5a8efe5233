// Text output of the LCD driver: glyph lookup with its fallbacks, zoom and text
// scale, character cells with bold, underline and italic, and the text cursor
// with character, string and formatted output inside the drawing window.
#pragma once
#include <cstdint>
#include "display/lcd/lcd_fonts.h"

constexpr int LCD_MAX_STRING = 2000;     // LCD_PutString stops there
constexpr int LCD_PRINTF_BUFFER = 1024;

// The bytes of the largest bitmap glyph a font image can hold (255 x 255 pixels).
constexpr int FONT_MAX_GLYPH_BYTES = (255 + 7) / 8 * 255;
// Bold glyph of the cell size: row r gets a | a >> 1, and so does row r - 1;
// out holds (width + 7) / 8 x height bytes.
void FONT_MakeBold(const uint8_t* glyph, int width, int height, uint8_t* out);

// Horizontal zoom of 1-bit rows: entry v is byte v with every pixel repeated
// LCD_ZoomTableFactor times, in the top 8 x factor bits (the leftmost pixel in bit 63).
// LCD_BuildZoomTables rebuilds it when the horizontal factor changes.
extern uint64_t LCD_ZoomTable[256];
extern uint8_t LCD_ZoomTableFactor;

void LCD_SetFont(const LcdFont* font);
uint32_t LCD_GetGlyph(uint32_t code, const LcdFont** fontOut, const StrokeGlyph** glyphOut);
int LCD_GetCharAdvance(const LcdFont* font, uint32_t code);
int LCD_GetCharWidth(uint32_t code);
int LCD_GetCharHeight(uint32_t code);

int LCD_SetZoom(uint8_t x, uint8_t y);
int LCD_BuildZoomTables(uint8_t x, uint8_t y);
void LCD_ResetZoomTables();
int LCD_SetTextScale(uint8_t x, uint8_t y);
void LCD_ResetTextStyle();

void LCD_GotoXY(int x, int y);
void LCD_SetCursorPos(int x, int y);
void LCD_GotoCell(int column, int row);
int LCD_GetCursorX();
int LCD_GetCursorY();
int LCD_GetWindowWidth();
int LCD_GetWindowHeight();
int LCD_GetCursorColumn();
int LCD_GetCursorRow();
uint8_t LCD_GetLastColumn();
uint8_t LCD_GetLastRow();

void LCD_DrawCharCell(int x, int y, uint32_t code);
void LCD_DrawUnderline(int x, int y);
uint32_t LCD_WriteChar(uint32_t code);
uint32_t LCD_PutChar(uint32_t code);
void LCD_PutString(const char* text);
void LCD_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LCD_ClearToEndOfLine();
