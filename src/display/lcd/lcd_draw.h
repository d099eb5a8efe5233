// Drawing primitives of the LCD driver: pattern, solid and gradient fills, lines
// with width and dash pattern, ellipses, the sine table, and bitmap and icon blits
// for every source and screen depth. Absolute pixels unless a name says relative;
// everything is clipped to the drawing window and the screen.
#pragma once
#include <cstdint>

extern const int32_t LCD_SinTable[257];

void LCD_SetColorPairs();

int LCD_FillRectPattern(int x1, int y1, int x2, int y2, uint8_t evenPattern, uint8_t oddPattern);
int LCD_FillRectRel(int x1, int y1, int x2, int y2, uint8_t evenPattern, uint8_t oddPattern);
void LCD_FillRectSolid8(int x, int y, int width, int height, uint16_t colour);
void LCD_FillHRun(int x, int y, int count, uint16_t colour);
void LCD_FillGradientRect(int x1, int y1, int x2, int y2, int flags, uint16_t top, uint16_t bottom);

uint16_t LCD_DrawLineAbs(int x1, int y1, int x2, int y2, uint8_t width, uint16_t pattern, uint8_t flags);
uint16_t LCD_DrawLine(int x1, int y1, int x2, int y2, uint8_t width, uint16_t pattern, uint8_t flags);
void LCD_SetPixelClipped(int x, int y);
void LCD_DrawThickPoint(int x, int y, int width);

int LCD_SinScaled(int angle, int amplitude);
int LCD_DrawEllipse(int x1, int y1, int x2, int y2, uint8_t width);
void LCD_FillEllipse(int cx, int cy, int rx, int ry, int xMin, int yMin, int xMax, int yMax, uint16_t colour);

// Draws LCD_Screen.blit with its top-left corner at (x, y).
void LCD_BlitBitmap(int x, int y);
// The same; for 1-bit sources at 8 and 16 bits per pixel the rows are slanted (italic text).
void LCD_BlitBitmapSlanted(int x, int y, int slanted);
void LCD_DrawIcon(int x, int y, uint8_t mode, const uint8_t* icon);

void LCD_ColorToRGB(uint32_t pixel, int depth, int* red, int* green, int* blue);
uint32_t LCD_RGBToPixel(int depth, int red, int green, int blue);
uint8_t LCD_NearestPaletteRGB(int red, int green, int blue);
// 2 x 2 dither cell of a colour (cell index = (x mod 2) + 2 x (y mod 2)) as pixel values.
void LCD_MakeDitherCell(int red, int green, int blue, uint32_t cell[4]);
