/*
 * Draws lines, shapes, images and text in software onto a canvas, which is either a caller's
 * buffer or a window on the LCD frame buffer. A canvas must first pass through one of the init
 * calls, which set its geometry, clip and font state. Shapes and bitmaps are then cut to the clip,
 * and their pixels reach memory through GFX_PixelPtr, which turns coordinates into an address or
 * refuses them. Colours travel as RGB565 words and are reduced to 8 bits only when written to an
 * 8-bit canvas. Bitmap fonts are drawn as mono blits, stroke fonts as clipped line segments.
 */
#include "display/lcd/gfx_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/lcd/color_tables.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_bytes.h"

namespace {

// Packed depths round up to whole bytes: 5 pixels at 4 bits need 3 bytes. Needs the final
// rowLength, so callers run it after choosing that. Depth 2 falls to the default and is set by
// GFX_InitCanvasFromImage itself.
void DeriveBytesPerLine(GfxCanvas* c) {
  switch (c->bitsPerPixel) {
    case 1: c->bytesPerLine = int32_t((c->rowLength + 7) / 8); break;
    case 4: c->bytesPerLine = int32_t((c->rowLength + 1) / 2); break;
    case 8: c->bytesPerLine = int32_t(c->rowLength); break;
    case 16: c->bytesPerLine = int32_t(c->rowLength * 2); break;
    default: break;
  }
}

// Width and height must already be set, because the clip is derived from them. The font state must
// be zeroed beforehand, as GFX_LoadFontState carries its style over. A transparent key chosen
// earlier is lost here, so callers set it afterwards.
void FinishInit(GfxCanvas* c) {
  c->transparentKey = GFX_NO_KEY;
  c->font = FONT_Default();
  GFX_LoadFontState(c->font, &c->fontState);
  c->zoomX = c->zoomY = 1;
  c->penX = c->penY = 0;
  c->endMarker = GFX_CANVAS_MARKER;
  GFX_ResetClip(c);
}

// Gate for the pixel-painting calls: packed 1-, 2- and 4-bit canvases can be image sources but are
// not painted on.
bool Drawable(const GfxCanvas* c) { return c && c->pixels && (c->bitsPerPixel == 8 || c->bitsPerPixel == 16); }

// Writes one pixel inside the clip (caller checked) with a colour; GFX_NO_COLOR writes nothing.
inline void PutPixel(GfxCanvas* c, int x, int y, uint32_t colour) {
  if (colour >= GFX_NO_COLOR) return;
  int access = 0;
  void* p = GFX_PixelPtr(c, x, y, &access);
  if (!p) return;
  if (access == 2) {
    const uint16_t v = uint16_t(colour);
    // memcpy stores the word without requiring an aligned address.
    std::memcpy(p, &v, 2);
  } else if (access == 1) {
    *static_cast<uint8_t*>(p) = uint8_t(GFX_ColorToPixel(c, colour));
  }
}

// Last column that has an address: a canvas on the LCD may reach past the screen's right edge.
int LastColumn(const GfxCanvas* c) {
  if (c->external) return c->width - 1;
  // On an 800-pixel screen, a canvas with originX 700 ends at column 99, whatever its width.
  return std::min(c->width - 1, int(LCD_Screen.width) - 1 - c->originX);
}

// Only the first pixel's address is checked, so the run must be cut to LastColumn before it is
// written, or it would spill into the next row. The caller has already clipped x1, x2 and y.
void PutRun(GfxCanvas* c, int x1, int x2, int y, uint32_t colour) {
  x2 = std::min(x2, LastColumn(c));
  if (colour >= GFX_NO_COLOR || x2 < x1) return;
  int access = 0;
  uint8_t* p = static_cast<uint8_t*>(GFX_PixelPtr(c, x1, y, &access));
  if (!p) return;
  if (access == 1) {
    std::memset(p, uint8_t(GFX_ColorToPixel(c, colour)), size_t(x2 - x1 + 1));
  } else if (access == 2) {
    const uint16_t v = uint16_t(colour);
    for (int i = 0; i <= x2 - x1; ++i) std::memcpy(p + 2 * i, &v, 2);
  }
}

}  // namespace

// ---- Set-up ----

void GFX_InitCanvas(GfxCanvas* c, int width, int height, uint8_t* buffer, int bitsPerPixel, uint32_t rowLength) {
  if (!c) return;
  // Zeroing also clears originX, originY and the font style, which FinishInit relies on.
  std::memset(c, 0, sizeof *c);
  c->width = width;
  c->height = height;
  c->rowLength = rowLength;
  if (buffer) {
    c->external = 1;
    c->pixels = buffer;
    c->bitsPerPixel = bitsPerPixel;
  } else {
    // Without a buffer the canvas looks onto the LCD, and the bitsPerPixel argument is ignored in
    // favour of the screen's depth. From 8 bits up, rowLength is replaced by the screen's line
    // length as well, since rows must step by the real frame buffer line.
    c->pixels = LCD_Screen.bufferA;
    c->bitsPerPixel = LCD_Screen.bitsPerPixel;
    if (c->bitsPerPixel >= 8) c->rowLength = uint32_t(LCD_Screen.pixelsPerLine);
  }
  FinishInit(c);
  DeriveBytesPerLine(c);
}

// Wraps an image as a canvas without copying its pixels, so the image must outlive the canvas.
// Byte 0 selects the layout: 0 is a mono image with one-byte sizes and pixels from offset 3; 1 has
// a depth byte, 16-bit sizes, a transparency flag and key, a palette length and the palette from
// offset 10. Anything else returns 0, with the canvas already cleared.
int GFX_InitCanvasFromImage(GfxCanvas* c, const uint8_t* image) {
  if (!c || !image) return 0;
  std::memset(c, 0, sizeof *c);
  if (image[0] == 0) {
    c->bitsPerPixel = 1;
    c->width = image[1];
    c->height = image[2];
    GFX_SetDefaultPalette(c, 1);
    // Rows fill whole bytes: a width of 13 gives a rowLength of 16 pixels, hence 2 bytes per line.
    c->rowLength = uint32_t((c->width + 7) / 8 * 8);
    c->pixels = const_cast<uint8_t*>(image + 3);
    FinishInit(c);
  } else if (image[0] == 1) {
    const int depth = image[1];
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return 0;
    c->bitsPerPixel = depth;
    c->width = GetLE16(image + 2);
    c->height = GetLE16(image + 4);
    const int paletteLength = GetLE16(image + 8);
    // The length counts bytes, so at least two 4-byte entries are needed. A shorter palette is
    // replaced by the default one, but its bytes are still skipped to reach the pixels.
    if (paletteLength > 7) GFX_LoadPalette(c, image + 10, paletteLength);
    else GFX_SetDefaultPalette(c, depth);
    const int round = depth == 1 ? 8 : depth == 2 ? 4 : depth == 4 ? 2 : 1;
    c->rowLength = uint32_t((c->width + round - 1) / round * round);
    c->pixels = const_cast<uint8_t*>(image + 10 + paletteLength);
    FinishInit(c);
    // Must follow FinishInit, which resets the key to GFX_NO_KEY.
    if (image[6]) c->transparentKey = image[7];
  } else {
    return 0;
  }
  c->external = 1;
  DeriveBytesPerLine(c);
  if (c->bitsPerPixel == 2) c->bytesPerLine = int32_t((c->rowLength + 3) / 4);
  return 1;
}

void GFX_InitScreenCanvas(GfxCanvas* c) {
  GFX_InitCanvas(c, LCD_Screen.width, LCD_Screen.height, nullptr, 0, 0);
  c->fg = 0x0000;
  c->bg = 0xFFFF;
  c->lineWidth = 1;
  c->dashPattern = 0xFFFFFFFFu;
}

void GFX_UnlockCanvas(GfxCanvas*) {}

// Pulls the corners into the canvas and returns 0, keeping the old clip, if the result is less
// than two pixels wide or high. With width 100, x from 150 to 200 becomes 99 to 99 and is refused.
// The inner std::max calls keep each upper bound at or above its lower one, which std::clamp
// requires.
int GFX_SetClip(GfxCanvas* c, int x1, int y1, int x2, int y2) {
  if (!c) return 0;
  x1 = std::clamp(x1, 0, std::max(c->width - 1, 0));
  y1 = std::clamp(y1, 0, std::max(c->height - 1, 0));
  x2 = std::clamp(x2, x1, std::max(c->width - 1, x1));
  y2 = std::clamp(y2, y1, std::max(c->height - 1, y1));
  if (x1 >= x2 || y1 >= y2) return 0;
  c->clipX1 = x1, c->clipY1 = y1, c->clipX2 = x2, c->clipY2 = y2;
  return 1;
}

void GFX_ResetClip(GfxCanvas* c) {
  c->clipX1 = c->clipY1 = 0;
  c->clipX2 = c->width - 1;
  c->clipY2 = c->height - 1;
}

int GFX_PointInClip(const GfxCanvas* c, int x, int y) {
  return c && x >= c->clipX1 && x <= c->clipX2 && y >= c->clipY1 && y <= c->clipY2;
}

// Moves a point outside the clip to the nearest clip edge instead of rejecting it.
void GFX_ClampToClip(const GfxCanvas* c, int* x, int* y) {
  GFX_Clamp(x, std::max(c->clipX1, 0), std::min(c->clipX2, c->width - 1));
  GFX_Clamp(y, std::max(c->clipY1, 0), std::min(c->clipY2, c->height - 1));
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

// Returns the address of the byte holding the pixel, or null if it lies outside the clip, the
// canvas or, for an LCD canvas, the screen. access tells how to write there: 1 for one byte, 2 for
// a 16-bit word, 0 for null or for packed depths, where the byte is shared with neighbouring
// pixels.
void* GFX_PixelPtr(const GfxCanvas* c, int x, int y, int* access) {
  if (access) *access = 0;
  if (!c || !c->pixels || !GFX_PointInClip(c, x, y) || x < 0 || y < 0 || x >= c->width || y >= c->height) return nullptr;
  // The origin applies only to LCD canvases; an external buffer starts at its own pixel 0,0.
  if (!c->external) {
    x += c->originX, y += c->originY;
    // A canvas on the LCD never reaches outside the screen.
    if (x < 0 || y < 0 || x >= LCD_Screen.width || y >= LCD_Screen.height) return nullptr;
  }
  size_t off;
  int acc = 0;
  switch (c->bitsPerPixel) {
    case 1: off = size_t(y) * c->bytesPerLine + x / 8; break;
    case 4: off = size_t(y) * c->bytesPerLine + x / 2; break;
    case 8: off = size_t(y) * c->rowLength + x, acc = 1; break;
    // rowLength counts pixels, so the sum is doubled: row 2, column 3 with 800 per row is (1600 +
    // 3) * 2 = 3206.
    case 16: off = (size_t(y) * c->rowLength + x) * 2, acc = 2; break;
    default: return nullptr;
  }
  // Last bound on the frame buffer itself: line length and screen size are separate values, so a
  // position on the screen does not alone prove that the offset fits.
  if (!c->external && off + (acc == 2 ? 2 : 1) > LCD_FRAME_BYTES) return nullptr;
  if (access) *access = acc;
  return c->pixels + off;
}

// Keeps the top three red, top three green and top two blue bits of an RGB565 word and packs them
// as BBGGGRRR: 0xF800 becomes 0x07, 0x07E0 becomes 0x38 and 0x001F becomes 0xC0. A 16-bit canvas
// takes the word unchanged.
uint32_t GFX_ColorToPixel(const GfxCanvas* c, uint32_t colour) {
  if (c && c->bitsPerPixel == 16) return colour & 0xFFFF;
  return ((colour >> 13) & 7) | (((colour >> 8) & 7) << 3) | (((colour >> 3) & 3) << 6);
}

// ---- Colours ----

uint32_t GFX_SetFgColor(GfxCanvas* c, uint32_t colour) {
  if (!c) return 0;
  const uint32_t old = c->fg;
  c->fg = colour;
  return old;
}
uint32_t GFX_SetBgColor(GfxCanvas* c, uint32_t colour) {
  if (!c) return 0xFFFF;
  const uint32_t old = c->bg;
  c->bg = colour;
  return old;
}
void GFX_SetColors(GfxCanvas* c, uint32_t fg, uint32_t bg) {
  GFX_SetFgColor(c, fg);
  GFX_SetBgColor(c, bg);
}
uint32_t GFX_GetFgColor(const GfxCanvas* c) { return c ? c->fg : 0; }
uint32_t GFX_GetBgColor(const GfxCanvas* c) { return c ? c->bg : 0xFFFF; }
int32_t GFX_SetLineWidth(GfxCanvas* c, int32_t width) {
  if (!c) return 0;
  const int32_t old = c->lineWidth;
  c->lineWidth = width;
  return old;
}
uint32_t GFX_SetDashPattern(GfxCanvas* c, uint32_t pattern) {
  if (!c) return 0xFFFFFFFFu;
  const uint32_t old = c->dashPattern;
  c->dashPattern = pattern;
  return old;
}

// Packs for the LCD's depth, not that of a particular canvas, and gives 0 at depths other than 8
// and 16. Components are clamped first so that none spills into its neighbour's bits. Divisions
// truncate: red 128 at 16 bits gives 128 * 31 / 255 = 15.
uint32_t GFX_RGBToColor(int red, int green, int blue) {
  red = std::clamp(red, 0, 255), green = std::clamp(green, 0, 255), blue = std::clamp(blue, 0, 255);
  switch (LCD_Screen.bitsPerPixel) {
    case 8: return uint32_t(red * 7 / 255 | (green * 7 / 255) << 3 | (blue * 3 / 255) << 6);
    case 16: return uint32_t((red * 31 / 255) << 11 | (green * 63 / 255) << 5 | blue * 31 / 255);
    default: return 0;
  }
}

void GFX_LoadPalette(GfxCanvas* c, const uint8_t* data, int length) {
  if (!c || !data) return;
  // Entries take 4 bytes, of which the fourth is not read; 20 bytes fill 5 entries and leave the
  // rest of the palette as it was.
  const int n = std::min(length / 4, 256);
  for (int i = 0; i < n; ++i) c->palette[i] = uint16_t(GFX_RGBToColor(data[4 * i], data[4 * i + 1], data[4 * i + 2]));
}

void GFX_SetDefaultPalette(GfxCanvas* c, int depth) {
  static const uint16_t k1[2] = {0x0000, 0xFFFF};
  static const uint16_t k2[4] = {0x0000, 0xF81F, 0x07FF, 0xFFFF};
  // Differs from DISP_StandardColors in entries 8, 14 and 15, so the two tables are not
  // interchangeable.
  static const uint16_t k4[16] = {0x0000, 0x001F, 0x07E0, 0x07FF, 0xF800, 0xF81F, 0xFFE0, 0xFFFF,
                                  0x7BEF, 0x7BFF, 0x7FEF, 0x7FFF, 0xFBEF, 0xFBFF, 0xFBE0, 0xC618};
  if (!c) return;
  switch (depth) {
    case 1: std::copy(k1, k1 + 2, c->palette); break;
    case 2: std::copy(k2, k2 + 4, c->palette); break;
    case 4: std::copy(k4, k4 + 16, c->palette); break;
    case 8: std::copy(DISP_ColorTable256.begin(), DISP_ColorTable256.end(), c->palette); break;
    default: break;
  }
}

// ---- Drawing ----

void GFX_HLine(GfxCanvas* c, int x, int y, int length, uint32_t colour) {
  if (!Drawable(c) || y < c->clipY1 || y > c->clipY2 || length <= 0) return;
  // length counts pixels: x = 10 with length 5 covers columns 10 to 14. The screen's right edge is
  // not considered here; GFX_PixelPtr drops such pixels one by one.
  const int x1 = std::max(x, c->clipX1), x2 = std::min({x + length - 1, c->clipX2, c->width - 1});
  for (int xx = x1; xx <= x2; ++xx) PutPixel(c, xx, y, colour);
}

void GFX_VLine(GfxCanvas* c, int x, int y, int length, uint32_t colour) {
  if (!Drawable(c) || x < c->clipX1 || x > c->clipX2 || length <= 0) return;
  const int y1 = std::max(y, c->clipY1), y2 = std::min({y + length - 1, c->clipY2, c->height - 1});
  for (int yy = y1; yy <= y2; ++yy) PutPixel(c, x, yy, colour);
}

void GFX_FillRect(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour) {
  if (!Drawable(c)) return;
  GFX_ClampToClip(c, &x1, &y1);
  GFX_ClampToClip(c, &x2, &y2);
  // Sorting after clamping lets the corners be given in either order.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  for (int y = y1; y <= y2; ++y) PutRun(c, x1, x2, y, colour);
}

void GFX_DrawRect(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour) {
  if (x2 < x1 || y2 < y1) return;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  GFX_HLine(c, x1, y1, w, colour);
  GFX_HLine(c, x1, y2, w, colour);
  // The sides leave out the first and last row, which the horizontal lines already cover, so a
  // rectangle of up to two rows has no sides to draw.
  if (h > 2) {
    GFX_VLine(c, x1, y1 + 1, h - 2, colour);
    GFX_VLine(c, x2, y1 + 1, h - 2, colour);
  }
}

// Rectangle with softened corners: the four corner pixels stay unpainted and the pixel diagonally
// inside each is set instead. For 0,0 to 9,9 the top edge runs from column 1 to 8, and 1,1 is
// painted too.
void GFX_DrawFrame(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour) {
  if (x2 < x1 || y2 < y1) return;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  GFX_HLine(c, x1 + 1, y1, w - 2, colour);
  GFX_HLine(c, x1 + 1, y2, w - 2, colour);
  if (h > 2) {
    GFX_VLine(c, x1, y1 + 1, h - 2, colour);
    GFX_VLine(c, x2, y1 + 1, h - 2, colour);
  }
  for (const auto& [px, py] : {std::pair{x1 + 1, y1 + 1}, {x1 + 1, y2 - 1}, {x2 - 1, y1 + 1}, {x2 - 1, y2 - 1}})
    if (GFX_PointInClip(c, px, py)) PutPixel(c, px, py, colour);
}

void GFX_DrawPoint(GfxCanvas* c, int x, int y, int width, uint32_t colour) {
  if (!Drawable(c)) return;
  if (width > 4) {
    GFX_FillRect(c, x - width / 2, y - width / 2, x + (width + 1) / 2, y + (width + 1) / 2, colour);
    return;
  }
  if (width < 1) width = 1;
  // Widths 1 and 2 grow right and down from the point, while 3 and 4 start one pixel before it: at
  // x = 10, width 3 covers 9 to 11 and width 4 covers 9 to 12.
  const int x0 = width == 3 || width == 4 ? x - 1 : x, y0 = width == 3 || width == 4 ? y - 1 : y;
  for (int yy = y0; yy < y0 + width; ++yy)
    for (int xx = x0; xx < x0 + width; ++xx)
      if (GFX_PointInClip(c, xx, yy)) PutPixel(c, xx, yy, colour);
}

// Steps along the longer axis and moves the other one whenever the error term goes negative. From
// 0,0 to 5,2 it visits 0,0 1,0 2,1 3,1 4,2 and 5,2. Nothing is drawn if the start lies outside the
// clip; later points are tested one by one. The rotated pattern is returned so that a following
// segment can continue the dashes, and skipFirst then keeps the shared point from being drawn and
// counted twice.
uint32_t GFX_DrawLineRaw(GfxCanvas* c, int x1, int y1, int x2, int y2, uint32_t colour, uint32_t pattern, int skipFirst) {
  if (!Drawable(c) || !GFX_PointInClip(c, x1, y1)) return pattern;
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool alongX = dx >= dy;
  const int steps = alongX ? dx : dy;
  int err = steps / 2, x = x1, y = y1;
  for (int k = 0; k <= steps; ++k) {
    if (k > 0 || !skipFirst) {
      // Rotates before testing, so bit 1 of the incoming pattern decides the first pixel. The
      // rotation brings the pattern round again after 32 points.
      pattern = (pattern >> 1) | (pattern << 31);
      if (pattern & 1) {
        if (c->lineWidth > 1) GFX_DrawPoint(c, x, y, c->lineWidth, colour);
        else if (GFX_PointInClip(c, x, y)) PutPixel(c, x, y, colour);
      }
    }
    if (alongX) {
      x += sx, err -= dy;
      if (err < 0) y += sy, err += dx;
    } else {
      y += sy, err -= dx;
      if (err < 0) x += sx, err += dy;
    }
  }
  return pattern;
}

void GFX_DrawLine(GfxCanvas* c, int x1, int y1, int x2, int y2) {
  if (!c) return;
  ClipRect r;
  CLIP_SetRect(&r, c->clipX1, c->clipY1, c->clipX2, c->clipY2);
  // Clipping comes first because GFX_DrawLineRaw refuses a start outside the clip. The returned
  // pattern is dropped, so the dashes begin afresh with each line.
  if (CLIP_Line(&r, &x1, &y1, &x2, &y2)) GFX_DrawLineRaw(c, x1, y1, x2, y2, c->fg, c->dashPattern, 0);
}

void GFX_DrawTriangle(GfxCanvas* c, int x1, int y1, int x2, int y2, int x3, int y3) {
  GFX_DrawLine(c, x1, y1, x2, y2);
  GFX_DrawLine(c, x2, y2, x3, y3);
  GFX_DrawLine(c, x3, y3, x1, y1);
}

// Interprets a small drawing string. Two digits are a point on a 0 to 9 grid stretched over the
// rectangle, successive points are joined, and a space lifts the pen. In a box from 0,0 to 90,90,
// "0099" draws the diagonal. "/c" and "/w" change the box and the line width for what follows, and
// unknown characters are skipped.
void GFX_DrawVectorShape(GfxCanvas* c, int x1, int y1, int x2, int y2, const char* shape) {
  if (!c || !shape) return;
  bool penDown = false;
  int px = 0, py = 0;
  for (const char* p = shape; *p;) {
    const char ch = *p;
    if (ch == ' ') {
      penDown = false;
      ++p;
    } else if (ch >= '0' && ch <= '9' && p[1] >= '0' && p[1] <= '9') {
      const int x = x1 + (x2 - x1) * (ch - '0') / 9, y = y1 + (y2 - y1) * (p[1] - '0') / 9;
      if (penDown) GFX_DrawLineRaw(c, px, py, x, y, c->fg, c->dashPattern, 0);
      px = x, py = y, penDown = true;
      p += 2;
    } else if (ch == '/') {
      // A slash at the very end must stop the loop, since skipping two characters would step past
      // the terminator.
      if (!p[1]) break;
      if (p[1] == 'c') {
        const int w = x2 - x1, h = y2 - y1;
        // Shrinks the box to a centred square on its shorter side: 0 to 100 by 0 to 40 becomes x
        // from 30 to 70. Points read before this keep their old positions.
        if (w < h) y1 = (y1 + y2 - w) / 2, y2 = y1 + w;
        else x1 = (x1 + x2 - h) / 2, x2 = x1 + h;
        p += 2;
      } else if (p[1] == 'w') {
        if (p[2] >= '1' && p[2] <= '9') {
          // The new width stays in the canvas after the call returns.
          c->lineWidth = p[2] - '0';
          p += 3;
        } else {
          ++p;
        }
      } else {
        p += 2;
      }
    } else {
      ++p;
    }
  }
}

// Positive rows move the content down, negative rows up. The uncovered rows keep their old pixels,
// so clearing them is left to the caller. A distance as large as the area copies nothing.
void GFX_ScrollVertical(GfxCanvas* c, int x1, int y1, int x2, int y2, int rows) {
  if (!Drawable(c) || rows == 0) return;
  GFX_ClampToClip(c, &x1, &y1);
  GFX_ClampToClip(c, &x2, &y2);
  // copyRow checks only the first pixel of a row, so the right edge has to be cut here.
  x2 = std::min(x2, LastColumn(c));
  if (x2 < x1 || y2 < y1) return;
  const int bpp = c->bitsPerPixel / 8, n = (x2 - x1 + 1) * bpp;
  auto copyRow = [&](int from, int to) {
    int a = 0, b = 0;
    void* s = GFX_PixelPtr(c, x1, from, &a);
    void* d = GFX_PixelPtr(c, x1, to, &b);
    if (s && d) std::memmove(d, s, size_t(n));
  };
  if (rows < 0) {
    for (int y = y1; y - rows <= y2; ++y) copyRow(y - rows, y);
  } else {
    // Goes from the bottom up so that each source row is read before it is overwritten; the upward
    // case runs the other way for the same reason. With rows = 3 on rows 0 to 9, row 9 takes row 6
    // first and row 3 takes row 0 last.
    for (int y = y2; y - rows >= y1; --y) copyRow(y - rows, y);
  }
}

void GFX_ScrollHorizontal(GfxCanvas*, int, int, int, int, int) {}

// Copies raw rows from the source's top left corner to x1,y1 of the target, so both canvases need
// the same depth. Clip, palette and transparent key play no part. Returns 1 if at least one row
// was copied.
int GFX_CopyRect(const GfxCanvas* src, GfxCanvas* dst, int x1, int y1, int x2, int y2) {
  if (!src || !dst || !src->pixels || !dst->pixels || src->bitsPerPixel != dst->bitsPerPixel) return 0;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  const int w = std::min({x2 - x1 + 1, src->width, LastColumn(dst) + 1 - x1});
  const int h = std::min({y2 - y1 + 1, src->height, dst->height - y1});
  if (w <= 0 || h <= 0) return 0;
  const int bits = src->bitsPerPixel;
  const size_t bytes = size_t((w * bits + 7) / 8);
  int copied = 0;
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = src->pixels + size_t(r) * src->bytesPerLine;
    uint8_t* d;
    if (dst->external) {
      d = dst->pixels + size_t(y1 + r) * dst->bytesPerLine + size_t(x1) * bits / 8;
    } else {
      const int64_t off = int64_t(y1 + r + dst->originY) * dst->bytesPerLine + int64_t(x1 + dst->originX) * bits / 8;
      // Rows that would fall outside the frame buffer are skipped, and the remaining ones are
      // still tried.
      if (off < 0 || off + int64_t(bytes) > LCD_FRAME_BYTES) continue;
      d = dst->pixels + off;
    }
    std::memcpy(d, s, bytes);
    ++copied;
  }
  return copied ? 1 : 0;
}

// Scales by picking the nearest lower source pixel, without blending. A negative right or bottom
// edge stands for the last column or row of its canvas. The target must be 16-bit, and sources
// below 16 bits use the palette passed in, not the one stored in src. Empty rectangles count as
// success.
int GFX_BlitScaledImage(const GfxCanvas* src, GfxCanvas* dst, const uint16_t* palette, int sx1, int sy1, int sx2,
                        int sy2, int dx1, int dy1, int dx2, int dy2) {
  if (!src || !dst || !src->pixels || dst->bitsPerPixel != 16) return 0;
  const int sd = src->bitsPerPixel;
  if (sd != 1 && sd != 4 && sd != 8 && sd != 16) return 0;
  if ((sd != 16) && !palette) return 0;
  if (sx2 < 0) sx2 = src->width - 1;
  if (sy2 < 0) sy2 = src->height - 1;
  if (dx2 < 0) dx2 = dst->width - 1;
  if (dy2 < 0) dy2 = dst->height - 1;
  const int sw = sx2 - sx1 + 1, sh = sy2 - sy1 + 1, dw = dx2 - dx1 + 1, dh = dy2 - dy1 + 1;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 1;
  const bool keyed = src->transparentKey != GFX_NO_KEY;
  for (int i = 0; i < dh; ++i) {
    // Multiplying before dividing spreads the rows evenly: 10 source rows on 4 target rows pick 0,
    // 2, 5 and 7.
    const int sy = sy1 + i * sh / dh;
    if (sy < 0 || sy >= src->height) continue;
    const uint8_t* row = src->pixels + size_t(sy) * src->bytesPerLine;
    for (int j = 0; j < dw; ++j) {
      const int sx = sx1 + j * sw / dw;
      if (sx < 0 || sx >= src->width || !GFX_PointInClip(dst, dx1 + j, dy1 + i)) continue;
      uint32_t v;
      switch (sd) {
        // The leftmost pixel is the highest bit; at 4 bits the even column is the upper half of
        // the byte.
        case 1: v = (row[sx / 8] >> (7 - sx % 8)) & 1; break;
        case 4: v = (sx & 1) ? row[sx / 2] & 15 : row[sx / 2] >> 4; break;
        case 8: v = row[sx]; break;
        default: v = GetLE16(row + 2 * sx); break;
      }
      // The key is compared with the raw pixel value, before the palette lookup.
      if (keyed && v == src->transparentKey) continue;
      PutPixel(dst, dx1 + j, dy1 + i, sd == 16 ? v : palette[v]);
    }
  }
  return 1;
}

// Reads the size from either image header; both outputs may be null, and an unknown layout leaves
// them untouched.
int GFX_GetImageSize(const uint8_t* image, int* width, int* height) {
  if (!image) return 0;
  int w, h;
  if (image[0] == 0) w = image[1], h = image[2];
  else if (image[0] == 1) w = GetLE16(image + 2), h = GetLE16(image + 4);
  else return 0;
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

int GFX_DrawImage(GfxCanvas* c, int x, int y, int maxWidth, int maxHeight, const uint8_t* image) {
  if (!c || !image) return 0;
  int w = 0, h = 0;
  if (!GFX_GetImageSize(image, &w, &h)) return 0;
  // The mono layout is drawn at its full size; maxWidth and maxHeight limit only the other layout.
  if (image[0] == 0) return GFX_BlitMono(c, x, y, w, h, c->fg, c->bg, image + 3, (w + 7) / 8);
  const int depth = image[1];
  const bool transparent = image[6] & 1;
  const int paletteLength = GetLE16(image + 8);
  const uint8_t* data = image + 10 + paletteLength;
  w = std::min(w, maxWidth), h = std::min(h, maxHeight);
  // The row stride must come from the stored width, because w may have been cut to maxWidth.
  const int fullWidth = GetLE16(image + 2);
  if (depth == 1)
    return GFX_BlitMono(c, x, y, w, h, c->fg, transparent ? GFX_NO_COLOR : c->bg, data, (fullWidth + 7) / 8);
  // The key index is passed even without the transparency flag; pixels of that value are then
  // painted in the background colour instead of left alone.
  if (depth == 8) return GFX_Blit8(c, x, y, w, h, image[7], transparent ? GFX_NO_COLOR : c->bg, data, fullWidth);
  return 0;
}

// Set bits take setColour and clear bits clearColour, highest bit first: 0xA0 sets pixels 0 and 2.
// GFX_NO_COLOR as clearColour leaves the background visible. Returns 0 at the first row whose
// start lies outside the clip, even if rows above it were painted.
int GFX_BlitMono(GfxCanvas* c, int x, int y, int width, int height, uint32_t setColour, uint32_t clearColour,
                 const uint8_t* data, int bytesPerRow) {
  if (!Drawable(c) || !data) return 0;
  width = std::min(width, c->width - x);
  height = std::min(height, c->height - y);
  for (int r = 0; r < height; ++r) {
    if (!GFX_PointInClip(c, x, y + r)) return 0;
    const uint8_t* row = data + size_t(r) * bytesPerRow;
    for (int i = 0; i < width; ++i) {
      if (!GFX_PointInClip(c, x + i, y + r)) continue;
      PutPixel(c, x + i, y + r, (row[i / 8] & (0x80 >> (i % 8))) ? setColour : clearColour);
    }
  }
  return 1;
}

// Clips pixel by pixel, unlike GFX_BlitMono, so an image starting left of or above the clip still
// shows its visible part. An 8-bit canvas gets the source bytes unchanged, a 16-bit one their
// DISP_ColorTable256 words. A negative transparentIndex turns the key off.
int GFX_Blit8(GfxCanvas* c, int x, int y, int width, int height, int transparentIndex, uint32_t transparentColour,
              const uint8_t* data, int bytesPerRow) {
  if (!Drawable(c) || !data) return 0;
  width = std::min(width, c->width - x);
  height = std::min(height, c->height - y);
  for (int r = 0; r < height; ++r) {
    const uint8_t* row = data + size_t(r) * bytesPerRow;
    for (int i = 0; i < width; ++i) {
      if (!GFX_PointInClip(c, x + i, y + r)) continue;
      const uint8_t v = row[i];
      int access = 0;
      void* p = GFX_PixelPtr(c, x + i, y + r, &access);
      if (transparentIndex >= 0 && v == transparentIndex) {
        PutPixel(c, x + i, y + r, transparentColour);
      } else if (access == 1) {
        *static_cast<uint8_t*>(p) = v;
      } else if (access == 2) {
        const uint16_t w = DISP_ColorTable256[v];
        std::memcpy(p, &w, 2);
      }
    }
  }
  return 1;
}

// ---- Text ----

const LcdFont* FONT_ByNumber(int number) {
  return (number >= 0 && number <= 13) ? FONT_BuiltinBitmap[number] : FONT_Default();
}

void GFX_LoadFontState(const LcdFont* font, GfxFontState* st) {
  if (!st) return;
  // The style belongs to the canvas rather than the font, so it is carried across the clearing.
  const int32_t style = st->style;
  std::memset(st, 0, sizeof *st);
  st->style = style;
  if (!font) font = FONT_Default();
  st->font = font;
  st->type = font->type, st->format = font->format, st->ascent = font->ascent, st->descent = font->descent;
  st->cellWidth = font->cellWidth, st->cellHeight = font->cellHeight;
  st->firstCode = font->firstCode, st->lastCode = font->lastCode;
  // Null for stroke fonts, which makes GFX_GetGlyphBitmap return null for them.
  st->glyphData = FONT_IsStroke(font) ? nullptr : FONT_BitmapData(font);
  st->bytesPerGlyphRow = (font->cellWidth + 7) / 8;
  // A cell 12 wide and 20 high takes 2 bytes per row and 40 per glyph.
  st->bytesPerGlyph = st->bytesPerGlyphRow * font->cellHeight;
}

void GFX_LoadFontByNumber(int number, GfxFontState* st) { GFX_LoadFontState(FONT_ByNumber(number), st); }

void GFX_SetFont(GfxCanvas* c, int number, int style) {
  if (!c) return;
  c->font = FONT_ByNumber(number);
  // Set before loading, because GFX_LoadFontState preserves the style it finds.
  c->fontState.style = style;
  GFX_LoadFontState(c->font, &c->fontState);
}

const uint8_t* GFX_GetGlyphBitmap(const GfxFontState* st, int code) {
  if (!st || !st->glyphData) return nullptr;
  // Fonts that end between codes 90 and 96 have no lower case, so 'a' (97) is shown as 'A' (65).
  // Other codes out of range fall back to the font's first glyph.
  if (code > st->lastCode && code >= 'a' && code <= 'z' && st->lastCode >= 90 && st->lastCode <= 96) code -= 32;
  if (code < st->firstCode || code > st->lastCode) code = st->firstCode;
  return st->glyphData + size_t(code - st->firstCode) * st->bytesPerGlyph;
}

// A negative count reads up to the terminating zero; otherwise exactly count bytes are measured,
// zeros included. Bytes without a bitmap glyph add nothing, and a null canvas or text gives 0 by
// 0.
int GFX_TextExtent(const GfxCanvas* c, const char* text, int count, int* width, int* height) {
  int w = 0, h = 0;
  if (c && text) {
    for (int i = 0; count < 0 ? text[i] != 0 : i < count; ++i) {
      if (!GFX_GetGlyphBitmap(&c->fontState, uint8_t(text[i]))) continue;
      w += c->fontState.cellWidth;
      h = std::max<int>(h, c->fontState.cellHeight);
    }
  }
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

int GFX_TextWidth(const GfxCanvas* c, const char* text) {
  int w = 0;
  GFX_TextExtent(c, text, -1, &w, nullptr);
  return w;
}

int GFX_TextHeight(const GfxCanvas* c, const char* text) {
  int h = 0;
  GFX_TextExtent(c, text, -1, nullptr, &h);
  return h;
}

// Returns the x for the next character. Stroke fonts are drawn at scale 16, their natural size, in
// the canvas's own colours rather than those passed in. A bitmap character starting outside the
// clip is not drawn but still advances x, so the text after it keeps its place.
int GFX_DrawChar(GfxCanvas* c, int x, int y, uint32_t setColour, uint32_t clearColour, uint32_t code) {
  if (!c) return x;
  if (FONT_IsStroke(c->font)) return x + GFX_DrawGlyph(c, x, y, 16, 16, 0, c->font, code);
  const uint8_t* g = GFX_GetGlyphBitmap(&c->fontState, int(code));
  if (!g) return x;
  if (GFX_PointInClip(c, x, y) &&
      !GFX_BlitMono(c, x, y, c->fontState.cellWidth, c->fontState.cellHeight, setColour, clearColour, g,
                    c->fontState.bytesPerGlyphRow))
    return x;
  return x + c->fontState.cellWidth;
}

int GFX_DrawText(GfxCanvas* c, int x, int y, uint32_t setColour, uint32_t clearColour, const char* text, int count) {
  if (!text) return x;
  for (int i = 0; count < 0 ? text[i] != 0 : i < count; ++i) x = GFX_DrawChar(c, x, y, setColour, clearColour, uint8_t(text[i]));
  return x;
}

int GFX_DrawTextAnsi(GfxCanvas* c, int x, int y, uint32_t setColour, uint32_t clearColour, const char* text) {
  // kFrom and kTo are paired by position, so an entry must be added to both at the same index.
  // Bytes not listed are drawn unchanged.
  static const uint8_t kFrom[] = {0x92, 0xB0, 0xB2, 0xB3, 0xB5, 0xC4, 0xCD, 0xD6, 0xDC, 0xDF, 0xE1,
                                  0xE4, 0xE8, 0xE9, 0xEA, 0xED, 0xF1, 0xF3, 0xF4, 0xF6, 0xFA, 0xFC};
  static const uint8_t kTo[] = {39,  248, 253, 252, 230, 142, 73,  153, 154, 225, 160,
                                132, 138, 130, 136, 161, 164, 162, 147, 148, 163, 129};
  if (!text) return x;
  for (; *text; ++text) {
    uint8_t ch = uint8_t(*text);
    for (size_t i = 0; i < sizeof kFrom; ++i)
      if (kFrom[i] == ch) {
        ch = kTo[i];
        break;
      }
    x = GFX_DrawChar(c, x, y, setColour, clearColour, ch);
  }
  return x;
}

int GFX_DefaultStrokeWidth(int scaleX, int scaleY) {
  if (scaleX < 8 || scaleY < 8) return 1;
  // Scale 16 gives (16 + 24) / 16 = 2 and scale 40 gives 4.
  return (std::max(scaleX, scaleY) + 24) / 16;
}

// Draws a stroke glyph with its top left at x,y and returns its advance. The glyph holds a point
// count, an advance and then coordinate pairs, where -1,-1 lifts the pen. Scales are in
// sixteenths. Style bit 1 thickens, bit 2 underlines and bit 4 slants. The pen position moves on
// along the text direction.
int GFX_DrawGlyph(GfxCanvas* c, int x, int y, int scaleX, int scaleY, int angle, const LcdFont* font, uint32_t code) {
  if (!c || !FONT_IsStroke(font)) return 0;
  const StrokeGlyph* g = LCD_FindGlyph(font, code);
  if (!g) return 0;
  // Glyph heights count upwards from this reference line, canvas rows downwards, hence ref - Y
  // below. A cell height of 33 puts the line at 25.
  const int h = font->cellHeight, ref = h * 25 / 33;
  const int advance = (g[1] * scaleX + 15) / 16, hs = (h * scaleY + 15) / 16;
  // The background is filled only for unrotated text, as GFX_FillRect cannot paint a turned box.
  if (c->bg < GFX_NO_COLOR && angle == 0) GFX_FillRect(c, x, y, x + advance - 1, y + hs - 1, c->bg);
  const int32_t savedWidth = c->lineWidth;
  // Width 2 becomes 3 and width 4 becomes 6; the saved width is put back before returning.
  if (c->fontState.style & 1) c->lineWidth = savedWidth / 4 + savedWidth + 1;
  double sine = 0, cosine = 1;
  if (angle) GFX_SinCos(angle, &sine, &cosine);
  const int n = g[0];
  bool have = false;
  int px = 0, py = 0;
  for (int i = 0; i < n; ++i) {
    const int X = g[2 + 2 * i], Y = g[3 + 2 * i];
    if (X == -1 && Y == -1) {
      have = false;
      continue;
    }
    int dx = X * scaleX / 16, dy = (ref - Y) * scaleY / 16;
    // Leans around mid-height: with hs = 32 the top row shifts right by 2 and the bottom row left
    // by 2. It has to happen before the rotation, which turns the slanted shape as a whole.
    if (c->fontState.style & 4) dx += (hs / 2 - dy) / 7;
    if (angle) GFX_RotatePoint(0, 0, &dx, sine, cosine, &dy);
    if (have) GFX_DrawLine(c, px, py, x + dx, y + dy);
    px = x + dx, py = y + dy, have = true;
  }
  if (c->fontState.style & 2) {
    int ux = 0, uy = (h - 1 - font->descent / 2) * scaleY / 16;
    int ex = advance - 1, ey = uy;
    if (angle) {
      GFX_RotatePoint(0, 0, &ux, sine, cosine, &uy);
      GFX_RotatePoint(0, 0, &ex, sine, cosine, &ey);
    }
    GFX_DrawLine(c, x + ux, y + uy, x + ex, y + ey);
  }
  c->lineWidth = savedWidth;
  c->penX += float(advance * cosine);
  c->penY += float(advance * sine);
  return advance;
}

// ---- Helpers ----

void GFX_Clamp(int* value, int low, int high) {
  if (*value > high) *value = high;
  // Testing low last makes it win when the range is empty, so 0 to -1 gives 0.
  if (*value < low) *value = low;
}

void GFX_Swap(int* a, int* b) { std::swap(*a, *b); }

// The cast truncates, so the half is added away from zero: 2.5 gives 3 and -2.5 gives -3.
int GFX_RoundToInt(double v) { return int(v < 0 ? v - 0.5 : v + 0.5); }

// Splits a full turn into 1024 steps and folds them onto a quarter-wave table with indices 0 to
// 256. 150 degrees is step 426.67, mirrored to 85.33 and read at index 85; 210 degrees reaches the
// same index with a negative sign.
double GFX_SinDeg(double degrees) {
  double a = std::fmod(degrees * double(2.8444445f), 1024.0);
  // fmod keeps the sign of its first argument, so negative angles are brought into 0 to 1024 here.
  if (a < 0) a += 1024.0;
  double sign = 1;
  if (a >= 768) a = 1024 - a, sign = -1;
  else if (a >= 512) a = a - 512, sign = -1;
  else if (a >= 256) a = 512 - a;
  const int index = std::clamp(int(std::lround(a)), 0, 256);
  return sign * LCD_SinTable[index] / 32767.0;
}

void GFX_SinCos(double degrees, double* sine, double* cosine) {
  if (sine) *sine = GFX_SinDeg(degrees);
  if (cosine) *cosine = GFX_SinDeg(90 - degrees);
}

void GFX_RotatePoint(int cx, int cy, int* x, double sine, double cosine, int* y) {
  // Both distances are taken before *x is overwritten, since the new y needs the old x. With rows
  // counted downwards, positive angles turn clockwise: 10,0 turned by 90 degrees about 0,0 becomes
  // 0,10.
  const double dx = *x - cx, dy = *y - cy;
  *x = cx + GFX_RoundToInt(dx * cosine - dy * sine);
  *y = cy + GFX_RoundToInt(dy * cosine + dx * sine);
}

// ---- Line clipping ----

void CLIP_SetRect(ClipRect* r, int x1, int y1, int x2, int y2) { *r = ClipRect{x1, x2, y1, y2}; }

// Only the x values are sorted; y1 must already be the smaller of the two rows.
void CLIP_SetRectSorted(ClipRect* r, int xa, int y1, int xb, int y2) {
  CLIP_SetRect(r, std::min(xa, xb), y1, std::max(xa, xb), y2);
}

// One bit per side: 1 left, 2 right, 4 above, 8 below. The edges themselves count as inside, and 0
// means within the rectangle.
int CLIP_RegionCode(const ClipRect* r, int x, int y) {
  int code = 0;
  if (x < r->xMin) code |= 1;
  else if (x > r->xMax) code |= 2;
  if (y < r->yMin) code |= 4;
  else if (y > r->yMax) code |= 8;
  return code;
}

// Moves an outside end onto a crossed edge, one edge per round, until both ends are inside. With a
// rectangle from 0 to 100, the line from -50,0 to 50,100 is cut to start at 0,50. The caller's
// coordinates change only on success, and the round limit ends the loop in any case.
int CLIP_Line(const ClipRect* r, int* x1, int* y1, int* x2, int* y2) {
  int ax = *x1, ay = *y1, bx = *x2, by = *y2;
  int ca = CLIP_RegionCode(r, ax, ay), cb = CLIP_RegionCode(r, bx, by);
  for (int guard = 0; (ca || cb) && guard < 16; ++guard) {
    // A shared bit puts both ends beyond the same edge, so the line cannot cross the rectangle.
    if (ca & cb) return 0;
    const bool first = ca != 0;
    int& px = first ? ax : bx;
    int& py = first ? ay : by;
    const int code = first ? ca : cb;
    if (code & 3) {
      const int x = (code & 1) ? r->xMin : r->xMax;
      // The new y must be computed before px is set, because px may be ax itself, which the
      // formula reads. The 64-bit product avoids overflow with distant points.
      if (bx != ax) py = int(ay + int64_t(by - ay) * (x - ax) / (bx - ax));
      px = x;
    } else {
      const int y = (code & 4) ? r->yMin : r->yMax;
      if (by != ay) px = int(ax + int64_t(bx - ax) * (y - ay) / (by - ay));
      py = y;
    }
    (first ? ca : cb) = CLIP_RegionCode(r, px, py);
  }
  if (ca || cb) return 0;
  *x1 = ax, *y1 = ay, *x2 = bx, *y2 = by;
  return 1;
}
