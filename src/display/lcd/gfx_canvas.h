// Canvas graphics library: drawing on GfxCanvas records, either over a buffer of
// their own (images, script canvases, off-screen bitmaps) or over the LCD's
// primary frame buffer at an origin. Draws at 8 and 16 bits per pixel only; also
// holds the Cohen-Sutherland line clipper.
#pragma once
#include <cstdint>
#include "display/lcd/lcd_fonts.h"

// One above 0xFFFF, the largest RGB565 value, so it cannot equal a real colour. Colours travel as
// uint32_t for this reason: narrowed to uint16_t, the value would become 0, which is black.
constexpr uint32_t GFX_NO_COLOR = 0x10000;      // foreground/background: draw nothing
// Lies outside the 16-bit range too and differs from GFX_NO_COLOR, so neither a real colour nor an
// absent one matches it.
constexpr uint32_t GFX_NO_KEY = 0xF0000000u;
constexpr uint16_t GFX_CANVAS_MARKER = 29525;

struct GfxFontState {
  const LcdFont* font;
  // The bits combine: 5 is bold and italic together, so test single bits instead of comparing the
  // whole value.
  int32_t style;   // bit 0 bold, bit 1 underline, bit 2 italic
  uint8_t type, format, ascent, descent, cellWidth, cellHeight;
  int32_t firstCode, lastCode;
  const uint8_t* glyphData;
  int32_t bytesPerGlyphRow, bytesPerGlyph;
};

// A plain aggregate without constructor or destructor. A local one holds indeterminate fields
// until a set-up function has run, destroying it does not free pixels, and a copy of the record
// shares the same pixel buffer.
struct GfxCanvas {
  int32_t width, height;
  int32_t originX, originY;
  uint8_t external;
  int32_t bitsPerPixel;
  // Counted in pixels while bytesPerLine counts bytes: at 16 bits per pixel a row of 320 pixels
  // takes 640 bytes, so the two must not be mixed in address arithmetic.
  uint32_t rowLength;          // pixels
  int32_t bytesPerLine;
  uint8_t* pixels;
  uint32_t fg, bg;             // RGB565, GFX_NO_COLOR = none
  uint32_t transparentKey;
  int32_t lineWidth;
  // Twice as long as the 16-bit pattern of LCD_DrawLineAbs: 0xFFFF is solid there but sets only
  // half of the bits here.
  uint32_t dashPattern;        // 0xFFFFFFFF solid
  // Stored as both x values, then both y values, whereas GFX_SetClip takes x1, y1, x2, y2.
  int32_t clipX1, clipX2, clipY1, clipY2;
  const LcdFont* font;
  GfxFontState fontState;
  uint8_t zoomX, zoomY;
  float penX, penY;
  // With 256 entries, an 8-bit pixel value used as index cannot run past the end.
  uint16_t palette[256];
  uint16_t endMarker;
};

// The fields pair by axis but CLIP_SetRect takes corner points, so a brace initialiser needs xMin,
// xMax, yMin, yMax and not the order of the arguments.
struct ClipRect {
  int32_t xMin, xMax, yMin, yMax;
};

// Canvas set-up
void GFX_InitCanvas(GfxCanvas* c, int width, int height, uint8_t* buffer, int bitsPerPixel, uint32_t rowLength);
// Only a bare pointer is passed, without a length, so the caller must hand over a complete image.
int GFX_InitCanvasFromImage(GfxCanvas* c, const uint8_t* image);
void GFX_InitScreenCanvas(GfxCanvas* c);
void GFX_UnlockCanvas(GfxCanvas* c);
int GFX_SetClip(GfxCanvas* c, int x1, int y1, int x2, int y2);
void GFX_ResetClip(GfxCanvas* c);
int GFX_PointInClip(const GfxCanvas* c, int x, int y);
void GFX_ClampToClip(const GfxCanvas* c, int* x, int* y);
// Below 8 bits per pixel several pixels share one byte, so the address alone does not identify a
// pixel; the caller has to look at access before it reads or writes through the pointer.
void* GFX_PixelPtr(const GfxCanvas* c, int x, int y, int* access);   // access: 1 byte, 2 word, 0 sub-byte
uint32_t GFX_ColorToPixel(const GfxCanvas* c, uint32_t colour);

// Colours, style and palette
uint32_t GFX_SetFgColor(GfxCanvas* c, uint32_t colour);
uint32_t GFX_SetBgColor(GfxCanvas* c, uint32_t colour);
void GFX_SetColors(GfxCanvas* c, uint32_t fg, uint32_t bg);
uint32_t GFX_GetFgColor(const GfxCanvas* c);
uint32_t GFX_GetBgColor(const GfxCanvas* c);
int32_t GFX_SetLineWidth(GfxCanvas* c, int32_t width);
uint32_t GFX_SetDashPattern(GfxCanvas* c, uint32_t pattern);
uint32_t GFX_RGBToColor(int red, int green, int blue);
void GFX_LoadPalette(GfxCanvas* c, const uint8_t* data, int length);
void GFX_SetDefaultPalette(GfxCanvas* c, int depth);

// Drawing (canvas coordinates, clipped)
void GFX_HLine(GfxCanvas* c, int x, int y, int length, uint32_t colour);
void GFX_VLine(GfxCanvas* c, int x, int y, int length, uint32_t colour);
void GFX_FillRect(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour);
void GFX_DrawRect(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour);
void GFX_DrawFrame(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour);
void GFX_DrawPoint(GfxCanvas* c, int x, int y, int width, uint32_t colour);
void GFX_DrawLine(GfxCanvas* c, int x1, int y1, int x2, int y2);
uint32_t GFX_DrawLineRaw(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour, uint32_t pattern, int skipFirst);
void GFX_DrawTriangle(GfxCanvas* c, int x1, int y1, int x2, int y2, int x3, int y3);
void GFX_DrawVectorShape(GfxCanvas* c, int x1, int y1, int x2, int y2, const char* shape);
void GFX_ScrollVertical(GfxCanvas* c, int x1, int y1, int x2, int y2, int rows);
void GFX_ScrollHorizontal(GfxCanvas* c, int x1, int y1, int x2, int y2, int columns);
int GFX_CopyRect(const GfxCanvas* src, GfxCanvas* dst, int x1, int y1, int x2, int y2);
int GFX_BlitScaledImage(const GfxCanvas* src, GfxCanvas* dst, const uint16_t* palette, int sx1, int sy1, int sx2,
                        int sy2, int dx1, int dy1, int dx2, int dy2);
int GFX_GetImageSize(const uint8_t* image, int* width, int* height);
int GFX_DrawImage(GfxCanvas* c, int x, int y, int maxWidth, int maxHeight, const uint8_t* image);
int GFX_BlitMono(GfxCanvas* c, int x, int y, int width, int height, uint32_t setColour, uint32_t clearColour,
                 const uint8_t* data, int bytesPerRow);
int GFX_Blit8(GfxCanvas* c, int x, int y, int width, int height, int transparentIndex, uint32_t transparentColour,
              const uint8_t* data, int bytesPerRow);

// Text
const LcdFont* FONT_ByNumber(int number);
void GFX_SetFont(GfxCanvas* c, int number, int style);
void GFX_LoadFontState(const LcdFont* font, GfxFontState* state);
void GFX_LoadFontByNumber(int number, GfxFontState* state);
const uint8_t* GFX_GetGlyphBitmap(const GfxFontState* state, int code);
int GFX_TextExtent(const GfxCanvas* c, const char* text, int count, int* width, int* height);
int GFX_TextWidth(const GfxCanvas* c, const char* text);
int GFX_TextHeight(const GfxCanvas* c, const char* text);
int GFX_DrawChar(GfxCanvas* c, int x, int y, uint32_t setColour, uint32_t clearColour, uint32_t code);
int GFX_DrawText(GfxCanvas* c, int x, int y, uint32_t setColour, uint32_t clearColour, const char* text, int count);
int GFX_DrawTextAnsi(GfxCanvas* c, int x, int y, uint32_t setColour, uint32_t clearColour, const char* text);
int GFX_DrawGlyph(GfxCanvas* c, int x, int y, int scaleX, int scaleY, int angle, const LcdFont* font, uint32_t code);
int GFX_DefaultStrokeWidth(int scaleX, int scaleY);

// Helpers
void GFX_Clamp(int* value, int low, int high);
void GFX_Swap(int* a, int* b);
int GFX_RoundToInt(double v);
double GFX_SinDeg(double degrees);
void GFX_SinCos(double degrees, double* sine, double* cosine);
// The x and y pointers are not neighbours: sine and cosine stand between them, sine first as in
// GFX_SinCos.
void GFX_RotatePoint(int cx, int cy, int* x, double sine, double cosine, int* y);

// Line clipping
void CLIP_SetRect(ClipRect* r, int x1, int y1, int x2, int y2);
void CLIP_SetRectSorted(ClipRect* r, int xa, int y1, int xb, int y2);
int CLIP_RegionCode(const ClipRect* r, int x, int y);
// The end points are passed by pointer and can be moved in place, so a caller that still needs the
// unclipped line must keep a copy.
int CLIP_Line(const ClipRect* r, int* x1, int* y1, int* x2, int* y2);
