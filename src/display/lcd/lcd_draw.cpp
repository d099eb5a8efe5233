/*
 * Draws filled rectangles, gradients, lines, ellipses and bitmaps into the two frame buffers of
 * the global LCD_Screen record. Colours, draw mode, window, zoom and blit source are read from
 * that record, so callers set them before drawing. Coordinates are cut to the window and the
 * screen, then the depth picks the path: 8- and 16-bit pixels are stored directly in the buffers,
 * while 1- and 4-bit rows mostly go through the driver's pixel writer in groups of eight. Scratch
 * rows and pens are static and shared between calls, so two drawing calls must not overlap.
 */
#include "display/lcd/lcd_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "display/lcd/color_tables.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "base/common_bytes.h"

namespace {

LcdScreen& S() { return LCD_Screen; }

// Keys are RGB565 values and anything from 0x10000 up means that no key is set. IsKey needs no
// such test, because a 16-bit colour cannot equal a larger key.
bool KeyActive() { return S().transparentKey < 0x10000u; }
bool IsKey(uint16_t colour) { return S().transparentKey == colour; }

// Clip bounds: the window cut to the screen.
struct Bounds {
  int x1, y1, x2, y2;
};
Bounds ClipBounds() {
  const LcdScreen& s = S();
  if (!s.bufferA || !s.bufferB || s.frameSize <= 0) return Bounds{0, 0, -1, -1};  // no frame yet: nothing to draw
  Bounds b{s.window.x1, s.window.y1, s.window.x2, s.window.y2};
  b.x1 = std::max(b.x1, 0);
  b.y1 = std::max(b.y1, 0);
  // LCD_MAX_X is part of the limit because the scratch rows in FillRow and ColourLine have
  // LCD_MAX_X + 1 entries indexed by screen x; a larger x2 would run past them.
  b.x2 = std::min({b.x2, int(s.width) - 1, LCD_MAX_X});
  b.y2 = std::min(b.y2, int(s.height) - 1);
  return b;
}

// The arithmetic is unsigned, so a negative coordinate would wrap to a huge offset. Callers clip
// before they ask for one, or pass x = 0 and add the column themselves.
uint32_t Offset8(int x, int y) { return uint32_t(y) * S().pixelsPerLine + uint32_t(x); }
uint32_t Offset16(int x, int y) { return (uint32_t(y) * S().pixelsPerLine + uint32_t(x)) * 2; }

// Pixels x1..x2 of row y at 1 and 4 bits per pixel, in the groups of 8 pixels of
// the pixel writer: a group cut by either end goes through the pixel writer with
// its mask (groupData(x) gives the data byte of the group whose first pixel is x),
// the whole groups between them through whole(first group, count).
template <class F, class W>
void RowGroups(int y, int x1, int x2, F groupData, W whole) {
  LcdScreen& s = S();
  // Groups are counted from the start of the frame, not of the row. With 100 pixels per line, row
  // 1 starts inside group 12, whose first pixel is x = -4, so groupData has to cope with an x left
  // of the row.
  const int64_t row = int64_t(y) * s.pixelsPerLine;
  const int64_t l1 = row + x1, l2 = row + x2;
  const uint32_t bytesPerGroup = s.bitsPerPixel == 1 ? 1 : 4;
  auto cut = [&](int64_t g) {
    uint8_t mask = 0xFF;
    // Bit 0x80 is the leftmost pixel of a group. A run from 3 to 20 in row 0 gets the mask 0xFF >>
    // 3 = 0x1F in group 0 and 0xF8 in group 2. A run from 2 to 5 starts and ends in one group, so
    // both masks apply: 0x3F & 0xFC = 0x3C.
    if (g == l1 / 8) mask &= uint8_t(0xFF >> (l1 % 8));
    if (g == l2 / 8) mask &= uint8_t(0xFF << (7 - l2 % 8));
    s.writePos = uint32_t(g) * bytesPerGroup;
    s.writePixels(groupData(int(g * 8 - row)), mask);
  };
  int64_t first = l1 / 8, last = l2 / 8;
  if (l1 % 8) cut(first++);
  // The run ended in the group that was just cut; going on would write that group a second time as
  // the tail.
  if (first > last) return;
  const bool tail = l2 % 8 != 7;
  if (tail) --last;
  if (first <= last) whole(first, int(last - first + 1));
  if (tail) cut(l2 / 8);
}

// Whole groups of a 1- or 4-bit row through the pixel writer's run; data[i * stride]
// is the data byte of group first + i.
void WriteWholeGroups(int64_t first, const uint8_t* data, int stride, int count) {
  // The run function gets no position, so writePos must be set first. It is a byte offset: eight
  // pixels take one byte at 1 bit per pixel and four bytes at 4 bits.
  S().writePos = uint32_t(first) * (S().bitsPerPixel == 1 ? 1 : 4);
  LCD_WritePixelGroups(data, stride, count);
}

// F_PAT paints 1 bits in the foreground and 0 bits in the background, F_INV the other way round.
// F_BGSET paints the background at 1 bits and leaves the pixels of 0 bits alone; F_NONE leaves the
// whole buffer alone.
enum FillOp : uint8_t { F_PAT, F_INV, F_NONE, F_BGSET };
// Indexed by draw mode, then by buffer: bufferA first, bufferB second.
const uint8_t kFill8[14][2] = {
    {F_PAT, F_PAT},   {F_PAT, F_NONE},   {F_NONE, F_PAT}, {F_PAT, F_INV},     {F_INV, F_PAT},
    {F_PAT, F_PAT},   {F_INV, F_INV},    {F_INV, F_NONE}, {F_NONE, F_INV},    {F_BGSET, F_BGSET},
    {F_BGSET, F_NONE}, {F_NONE, F_BGSET}, {F_PAT, F_INV}, {F_INV, F_PAT},
};
// 16 bits: shown buffer, other buffer (phase A).
const uint8_t kFill16[14][2] = {
    {F_PAT, F_PAT}, {F_PAT, F_PAT}, {F_PAT, F_PAT}, {F_INV, F_PAT},   {F_INV, F_PAT},
    {F_INV, F_PAT}, {F_INV, F_INV}, {F_PAT, F_PAT}, {F_PAT, F_PAT},   {F_BGSET, F_NONE},
    {F_PAT, F_PAT}, {F_PAT, F_PAT}, {F_INV, F_PAT}, {F_INV, F_PAT},
};

// One row of an 8- or 16-bit pattern fill in one buffer: the 8-pixel cycle of
// pixel values and write flags (pixel x uses entry x mod 8) and, when every pixel
// is written, the row itself, ready to be copied.
template <class T>
struct FillRow {
  T value[8];
  bool write[8];
  bool any, all;
  int memsetByte;   // every pixel one value made of equal bytes: that byte, else -1
  T row[LCD_MAX_X + 1];
};
// Rebuilt by each fill before use. LCD_FillGradientRect borrows entry [0][0] of both tables, so
// nothing may rely on their contents from an earlier call.
FillRow<uint8_t> g_fill8[2][2];     // [buffer][row parity]
FillRow<uint16_t> g_fill16[2][2];

// Once the cycle is set: the row x1..x2 to copy, or the byte to set it with.
template <class T>
void FinishFillRow(FillRow<T>* f, int x1, int x2) {
  f->memsetByte = -1;
  // Rows with gaps are written pixel by pixel from the cycle, so they need neither the copy nor
  // the byte.
  if (!f->all) return;
  // memset can only repeat a byte, so a 16-bit value qualifies when its halves match: 0xFFFF gives
  // 0xFF, while 0x07E0 needs the prepared row. That row is filled from x1 to x2 only; entries
  // outside this range are stale.
  const T v = f->value[0];
  if (std::all_of(f->value, f->value + 8, [v](T w) { return w == v; }) && (sizeof(T) == 1 || (v & 0xFF) == (v >> 8)))
    f->memsetByte = v & 0xFF;
  else
    for (int x = x1; x <= x2; ++x) f->row[x] = f->value[x & 7];
}

// Bit k of the pattern drives the pixels whose x mod 8 is k, so pattern 0x01 sets x = 0, 8, 16 and
// so on. The cycle hangs on the screen x and not on the left edge of the rectangle, so
// neighbouring fills join without a seam.
template <class T>
void PrepareFillRow(FillRow<T>* f, uint8_t op, uint8_t pattern, bool keyed, int x1, int x2) {
  const LcdScreen& s = S();
  f->any = false;
  f->all = true;
  for (int k = 0; k < 8; ++k) {
    const bool bit = (pattern >> k) & 1;
    uint16_t colour = 0;
    bool write = true;
    switch (op) {
      case F_PAT: colour = bit ? s.fg : s.bg; break;
      case F_INV: colour = bit ? s.bg : s.fg; break;
      case F_BGSET: colour = s.bg, write = bit; break;
      default: write = false; break;
    }
    // The comparison is made on the RGB565 colour before conversion, because at 8 bits different
    // colours can end up as the same pixel value.
    if (write && keyed && IsKey(colour)) write = false;
    f->value[k] = sizeof(T) == 1 ? T(LCD_ColorToPixel(colour, 8)) : T(colour);
    f->write[k] = write;
    f->any |= write;
    f->all &= write;
  }
  FinishFillRow(f, x1, x2);
}

template <class T>
void WriteFillRow(uint8_t* rowStart, int x1, int x2, const FillRow<T>& f) {
  if (!f.any) return;
  T* p = reinterpret_cast<T*>(rowStart);
  const size_t n = size_t(x2 - x1 + 1);
  // This test has to come before the one for f.all: when memsetByte is set, f.all is true as well,
  // but f.row was not filled.
  if (f.memsetByte >= 0) {
    std::memset(p + x1, f.memsetByte, n * sizeof(T));
  } else if (f.all) {
    std::memcpy(p + x1, f.row + x1, n * sizeof(T));
  } else {
    for (int x = x1; x <= x2; ++x)
      if (f.write[x & 7]) p[x] = f.value[x & 7];
  }
}

// Rows of a deep (8/16-bit) operation stop at the frame size.
bool RowFits(int y) {
  const LcdScreen& s = S();
  // Done in 64 bits so that the product cannot overflow for a large y. The row must fit
  // completely; a partial last row is not drawn.
  return int64_t(y + 1) * s.bytesPerLine <= s.frameSize;
}

// The pattern fill at 8 and 16 bits per pixel, clipped already.
void FillDeep(int x1, int y1, int x2, int y2, uint8_t evenPattern, uint8_t oddPattern) {
  LcdScreen& s = S();
  // Modes from 14 up are treated as 0, which keeps the index inside the 14-entry tables.
  const int m = s.drawMode < 14 ? s.drawMode : 0;
  const uint8_t patterns[2] = {evenPattern, oddPattern};
  if (s.bitsPerPixel == 8) {
    // Modes 0 and 5 are the rows of kFill8 that paint both buffers with F_PAT; the transparent key
    // is honoured for these only.
    const bool keyed = m == 0 || m == 5;
    for (int b = 0; b < 2; ++b)
      for (int par = 0; par < 2; ++par) PrepareFillRow(&g_fill8[b][par], kFill8[m][b], patterns[par], keyed, x1, x2);
    for (int y = y1; y <= y2 && RowFits(y); ++y) {
      WriteFillRow(s.bufferA + Offset8(0, y), x1, x2, g_fill8[0][y & 1]);
      WriteFillRow(s.bufferB + Offset8(0, y), x1, x2, g_fill8[1][y & 1]);
    }
    return;
  }
  // The same rule at 16 bits: these seven modes are the F_PAT, F_PAT rows of kFill16, and the list
  // has to follow the table if a row changes.
  const bool keyed = m == 0 || m == 1 || m == 2 || m == 7 || m == 8 || m == 10 || m == 11;
  uint8_t ops[2] = {kFill16[m][0], kFill16[m][1]};
  // These are the modes that give the two buffers opposite colours. The table holds the assignment
  // for one phase; when shownPhase is 1 the shown buffer takes F_PAT and the other one F_INV.
  const bool split = m == 3 || m == 4 || m == 5 || m == 12 || m == 13;
  if (split && s.shownPhase == 1) ops[0] = F_PAT, ops[1] = F_INV;
  for (int b = 0; b < 2; ++b)
    for (int par = 0; par < 2; ++par) PrepareFillRow(&g_fill16[b][par], ops[b], patterns[par], keyed, x1, x2);
  uint8_t* shown = LCD_ShownBuffer();
  uint8_t* other = LCD_OtherBuffer();
  // Whole rows of one byte value are one block.
  if (x1 == 0 && x2 == s.pixelsPerLine - 1 && evenPattern == oddPattern && shown != other) {
    // The block is bounded by the last whole row of the frame, as RowFits does for single rows. If
    // shown and other were one buffer, the two operations would overwrite each other and their
    // order would count, so that case stays with the row loop.
    const int last = std::min<int64_t>(y2, s.frameSize / s.bytesPerLine - 1);
    for (int b = 0; b < 2; ++b) {
      const FillRow<uint16_t>& f = g_fill16[b][0];
      if (f.memsetByte < 0 || last < y1) continue;
      std::memset((b ? other : shown) + Offset16(0, y1), f.memsetByte, size_t(last - y1 + 1) * s.bytesPerLine);
      // Clearing any makes WriteFillRow return at once, so the loop below skips this buffer and
      // still serves the other one if that needs single rows.
      g_fill16[b][0].any = g_fill16[b][1].any = false;   // done
    }
  }
  for (int y = y1; y <= y2 && RowFits(y); ++y) {
    WriteFillRow(shown + Offset16(0, y), x1, x2, g_fill16[0][y & 1]);
    WriteFillRow(other + Offset16(0, y), x1, x2, g_fill16[1][y & 1]);
  }
}

// One row of the pattern fill at 1 and 4 bits per pixel.
void FillShallowRow(int y, int x1, int x2, uint8_t pattern) {
  LcdScreen& s = S();
  auto data = [pattern](int) { return pattern; };
  if (s.drawMode != 0 || (pattern != 0x00 && pattern != 0xFF)) {
    // Stride 0 makes the run read the same pattern byte for each group.
    RowGroups(y, x1, x2, data, [pattern](int64_t first, int count) { WriteWholeGroups(first, &pattern, 0, count); });
    return;
  }
  // Mode 0 with an empty or full pattern: whole groups go straight into both buffers.
  const uint8_t nib = LCD_NearestPaletteIndex(pattern ? s.fg : s.bg);
  // Only the whole groups take the short way; groups cut by x1 or x2 still go through the pixel
  // writer, which handles the mask.
  RowGroups(y, x1, x2, data, [&](int64_t first, int count) {
    if (s.bitsPerPixel == 1) {
      const int64_t n = std::min<int64_t>(count, s.frameSize - first);
      if (n <= 0) return;
      std::memset(s.bufferA + first, pattern, size_t(n));
      std::memset(s.bufferB + first, pattern, size_t(n));
    } else {
      // Clipping works on coordinates and does not know the frame size, so the count is also cut
      // to the groups left in the buffer; it can become negative, hence the test below.
      const int64_t n = std::min<int64_t>(count, s.frameSize / 4 - first);
      if (n <= 0) return;
      // Multiplying by 0x11 puts the index in both halves of the byte: index 5 becomes 0x55, two
      // equal pixels.
      std::memset(s.bufferA + first * 4, nib * 0x11, size_t(n) * 4);
      std::memset(s.bufferB + first * 4, nib * 0x11, size_t(n) * 4);
    }
  });
}

}  // namespace

// 32767 x sin(i x 90 / 256 degrees), a quarter turn in 256 steps.
const int32_t LCD_SinTable[257] = {
    0, 201, 402, 603, 804, 1005, 1206, 1407, 1608, 1809, 2009, 2210,
    2410, 2611, 2811, 3012, 3212, 3412, 3612, 3811, 4011, 4211, 4410, 4609,
    4808, 5007, 5205, 5404, 5602, 5800, 5998, 6195, 6393, 6590, 6786, 6983,
    7179, 7375, 7571, 7767, 7962, 8157, 8351, 8545, 8739, 8933, 9126, 9319,
    9512, 9704, 9896, 10087, 10278, 10469, 10659, 10849, 11039, 11228, 11417, 11605,
    11793, 11980, 12167, 12353, 12539, 12725, 12910, 13095, 13279, 13462, 13645, 13828,
    14010, 14191, 14372, 14553, 14732, 14912, 15091, 15269, 15446, 15623, 15800, 15976,
    16151, 16325, 16499, 16673, 16846, 17018, 17189, 17360, 17530, 17700, 17869, 18037,
    18204, 18371, 18537, 18703, 18868, 19032, 19195, 19357, 19519, 19680, 19841, 20000,
    20159, 20317, 20475, 20631, 20787, 20942, 21096, 21250, 21403, 21554, 21705, 21856,
    22005, 22154, 22301, 22448, 22594, 22739, 22884, 23027, 23170, 23312, 23452, 23592,
    23731, 23870, 24007, 24143, 24279, 24413, 24547, 24680, 24812, 24942, 25072, 25201,
    25329, 25456, 25582, 25708, 25832, 25955, 26077, 26198, 26319, 26438, 26556, 26674,
    26790, 26905, 27019, 27133, 27245, 27356, 27466, 27575, 27683, 27790, 27896, 28001,
    28105, 28208, 28310, 28411, 28510, 28609, 28706, 28803, 28898, 28992, 29085, 29177,
    29268, 29358, 29447, 29535, 29621, 29706, 29791, 29874, 29956, 30037, 30117, 30195,
    30273, 30349, 30424, 30498, 30571, 30643, 30714, 30783, 30852, 30919, 30985, 31050,
    31113, 31176, 31237, 31297, 31356, 31414, 31470, 31526, 31580, 31633, 31685, 31736,
    31785, 31833, 31880, 31926, 31971, 32014, 32057, 32098, 32137, 32176, 32213, 32250,
    32285, 32318, 32351, 32382, 32412, 32441, 32469, 32495, 32521, 32545, 32567, 32589,
    32609, 32628, 32646, 32663, 32678, 32692, 32705, 32717, 32728, 32737, 32745, 32752,
    32756, 32760, 32766, 32767, 32766,
};

// Fills the colours that BlitMonoDeep uses for unzoomed blits in mode 0: entries 0 and 1 are for
// the 1 and 0 bits of the first buffer, entries 2 and 3 for those of the second. They are copies,
// so this must run again after a change of foreground, background or draw mode.
void LCD_SetColorPairs() {
  LcdScreen& s = S();
  const uint16_t f = s.fg, b = s.bg;
  uint16_t* p = s.colorPairs;
  switch (s.drawMode) {
    case 6: p[0] = b, p[1] = f, p[2] = b, p[3] = f; break;
    case 9: p[0] = b, p[1] = b, p[2] = b, p[3] = b; break;
    case 10: p[0] = b, p[1] = b, p[2] = f, p[3] = b; break;
    case 11: p[0] = f, p[1] = b, p[2] = b, p[3] = b; break;
    case 12: p[0] = f, p[1] = b, p[2] = b, p[3] = f; break;
    case 13: p[0] = b, p[1] = f, p[2] = f, p[3] = b; break;
    default: p[0] = f, p[1] = b, p[2] = f, p[3] = b; break;
  }
}

// Accepts the corners in either order, in screen coordinates. Returns 1 when something was left to
// draw after clipping and 0 otherwise; displayChanged is set only in the first case.
int LCD_FillRectPattern(int x1, int y1, int x2, int y2, uint8_t evenPattern, uint8_t oddPattern) {
  LcdScreen& s = S();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const DisplayRect& w = s.window;
  if (x1 > w.x2 || y1 > w.y2 || x2 < w.x1 || y2 < w.y1) return 0;
  const Bounds b = ClipBounds();
  x1 = std::max(x1, b.x1), x2 = std::min(x2, b.x2);
  y1 = std::max(y1, b.y1), y2 = std::min(y2, b.y2);
  if (x2 < x1 || y2 < y1) return 0;
  s.displayChanged = 1;
  const int d = s.bitsPerPixel;
  // With both patterns empty, mode 0 needs the background alone, so the row cycles need not be
  // built.
  if (d == 8 && s.drawMode == 0 && evenPattern == 0 && oddPattern == 0) {
    LCD_FillRectSolid8(x1, y1, x2 - x1 + 1, y2 - y1 + 1, s.bg);
    return 1;
  }
  if (d == 8 || d == 16) {
    FillDeep(x1, y1, x2, y2, evenPattern, oddPattern);
    return 1;
  }
  // The parity comes from the screen row, so a pattern keeps its phase when the rectangle is moved
  // or clipped.
  for (int y = y1; y <= y2; ++y) FillShallowRow(y, x1, x2, (y & 1) ? oddPattern : evenPattern);
  return 1;
}

int LCD_FillRectRel(int x1, int y1, int x2, int y2, uint8_t evenPattern, uint8_t oddPattern) {
  const DisplayRect& w = S().window;
  return LCD_FillRectPattern(x1 + w.x1, y1 + w.y1, x2 + w.x1, y2 + w.y1, evenPattern, oddPattern);
}

// Clips for itself and can be called directly, but leaves displayChanged alone, which
// LCD_FillRectPattern sets before it comes here. A colour equal to the transparent key draws
// nothing.
void LCD_FillRectSolid8(int x, int y, int width, int height, uint16_t colour) {
  LcdScreen& s = S();
  if (s.bitsPerPixel != 8) return;   // the byte rows exist only at 8 bits per pixel
  const Bounds b = ClipBounds();
  // Width must shrink before x moves, since the difference uses the old x: x = -5 with width 20
  // and a bound of 0 becomes x = 0, width 15.
  if (x < b.x1) width -= b.x1 - x, x = b.x1;
  if (x > b.x2 || width <= 0 || height <= 0) return;
  if (x + width - 1 > b.x2) width = b.x2 - x + 1;
  if (IsKey(colour)) return;
  const uint8_t v = uint8_t(LCD_ColorToPixel(colour, 8));
  for (int row = y; row < y + height; ++row) {
    if (row < b.y1 || row > b.y2) continue;
    if (!RowFits(row)) break;
    std::memset(s.bufferA + Offset8(x, row), v, size_t(width));
    std::memset(s.bufferB + Offset8(x, row), v, size_t(width));
  }
}

// Neither tests the transparent key nor sets displayChanged. A count of zero or less ends at the
// x2 < x test, and depths below 8 bits draw nothing.
void LCD_FillHRun(int x, int y, int count, uint16_t colour) {
  LcdScreen& s = S();
  const Bounds b = ClipBounds();
  if (y < b.y1 || y > b.y2 || !RowFits(y)) return;
  int x2 = x + count - 1;
  x = std::max(x, b.x1);
  x2 = std::min(x2, b.x2);
  if (x2 < x) return;
  if (s.bitsPerPixel == 8) {
    std::memset(LCD_GetPixelPtr(x, y), uint8_t(LCD_ColorToPixel(colour, 8)), size_t(x2 - x + 1));
  } else if (s.bitsPerPixel == 16) {
    uint16_t* p = reinterpret_cast<uint16_t*>(LCD_ShownBuffer() + Offset16(x, y));
    std::fill(p, p + (x2 - x + 1), colour);
  }
}

uint8_t LCD_NearestPaletteRGB(int red, int green, int blue) {
  const LcdPalette& p = S().palette;
  // 765 is 3 x 255, the largest possible distance. The test below is strict, so the lowest index
  // wins a tie.
  int best = 765, index = 0;
  for (int i = 0; i < 16; ++i) {
    const int sum = std::abs(p.rgb[i][0] * 255 / 15 - red) + std::abs(p.rgb[i][1] * 255 / 15 - green) +
                    std::abs(p.rgb[i][2] * 255 / 15 - blue);
    if (sum < best) best = sum, index = i;
  }
  return uint8_t(index);
}

// Components must lie in 0..255; a larger one would spill into the neighbouring bit field. Adding
// half the divisor rounds to the nearest level: red 128 at 16 bits gives (3968 + 128) / 255 = 16.
uint32_t LCD_RGBToPixel(int depth, int red, int green, int blue) {
  switch (depth) {
    case 16: return uint32_t(((red * 31 + 128) / 255) << 11 | ((green * 63 + 128) / 255) << 5 | (blue * 31 + 128) / 255);
    // Red sits in the low three bits, green in the next three and blue in the top two, so white is
    // 7 | 7 << 3 | 3 << 6 = 0xFF.
    case 8: return uint32_t((red * 7 + 128) / 255 | ((green * 7 + 128) / 255) << 3 | ((blue * 3 + 128) / 255) << 6);
    case 4: return LCD_NearestPaletteRGB(red, green, blue);
    default: return 0;
  }
}

// The inverse of LCD_RGBToPixel up to rounding: red level 16 at 16 bits becomes 4096 / 31 = 132,
// which converts back to 16. Output pointers may be null when a component is not wanted.
void LCD_ColorToRGB(uint32_t pixel, int depth, int* red, int* green, int* blue) {
  int r = 0, g = 0, b = 0;
  switch (depth) {
    case 16:
      r = (int((pixel >> 11) & 31) * 255 + 16) / 31, g = (int((pixel >> 5) & 63) * 255 + 32) / 63,
      b = (int(pixel & 31) * 255 + 16) / 31;
      break;
    case 8: r = int(pixel & 7) * 255 / 7, g = int((pixel >> 3) & 7) * 255 / 7, b = int((pixel >> 6) & 3) * 255 / 3; break;
    case 4: {
      const LcdPalette& p = S().palette;
      r = p.rgb[pixel & 15][0] * 255 / 15, g = p.rgb[pixel & 15][1] * 255 / 15, b = p.rgb[pixel & 15][2] * 255 / 15;
      break;
    }
    default: r = g = b = (pixel & 1) ? 255 : 0; break;
  }
  if (red) *red = r;
  if (green) *green = g;
  if (blue) *blue = b;
}

// Builds the four pixel values of a 2 x 2 dither block. Cell 0 is the plain colour and cells 3, 1
// and 2 are brighter in that order, so the brightest and the plain pixel share a column and the
// two middle ones the other.
void LCD_MakeDitherCell(int red, int green, int blue, uint32_t cell[4]) {
  const int depth = S().bitsPerPixel;
  // Steps of cells 3, 1 and 2 (red, green, blue).
  static const int k8[3][3] = {{12, 12, 24}, {24, 24, 48}, {36, 36, 72}};
  static const int k4[3][3] = {{12, 12, 24}, {24, 24, 48}, {99, 99, 99}};
  static const int k16[3][3] = {{3, 1, 3}, {5, 3, 5}, {8, 4, 8}};
  const int(*steps)[3] = depth == 16 ? k16 : depth == 4 ? k4 : k8;
  static const int kCellOfStep[3] = {3, 1, 2};
  // Needed because the steps push bright colours over 255: red 255 + 36 = 291 would round to level
  // 8 at 8 bits, which is the lowest bit of green.
  auto clamp = [](int v) { return std::clamp(v, 0, 255); };
  cell[0] = LCD_RGBToPixel(depth, clamp(red), clamp(green), clamp(blue));
  for (int k = 0; k < 3; ++k)
    cell[kCellOfStep[k]] =
        LCD_RGBToPixel(depth, clamp(red + steps[k][0]), clamp(green + steps[k][1]), clamp(blue + steps[k][2]));
}

void LCD_FillGradientRect(int x1, int y1, int x2, int y2, int flags, uint16_t top, uint16_t bottom) {
  LcdScreen& s = S();
  const int d = s.bitsPerPixel;
  // Corners are not sorted here: swapped ones draw nothing. Requiring y1 < y2 also keeps the
  // division by y2 - y1 below away from zero. Bit 0 of flags switches the fill off.
  if (d == 1 || y1 >= y2 || x1 >= x2 || (flags & 1)) return;
  auto split = [](uint16_t c, double* rgb) {
    rgb[0] = double((((c >> 11) & 31) * 255 + 16) / 31);
    rgb[1] = double((((c >> 5) & 63) * 255 + 32) / 63);
    rgb[2] = double(((c & 31) * 255 + 16) / 31);
  };
  double t0[3], b0[3];
  split(top, t0);
  split(bottom, b0);
  const Bounds b = ClipBounds();
  const int cx1 = std::max(x1, b.x1), cx2 = std::min(x2, b.x2);
  if (cx2 < cx1) return;
  s.displayChanged = 1;
  uint8_t* shown = LCD_ShownBuffer();
  uint8_t* other = LCD_OtherBuffer();
  for (int y = std::max(y1, b.y1); y <= std::min(y2, b.y2); ++y) {
    if (!RowFits(y)) break;
    // Measured against the unclipped rectangle, so a clipped gradient shows the same colours as
    // the matching part of the full one. With y1 = 0 and y2 = 10, row 5 gets t = 0.5.
    const double t = double(y - y1) / double(y2 - y1);
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = int(b0[k] * t + (1 - t) * t0[k]);
    uint32_t cell[4];
    LCD_MakeDitherCell(c[0], c[1], c[2], cell);
    // Even rows use cells 0 and 1, odd rows cells 2 and 3.
    const uint32_t even = cell[2 * (y & 1)], odd = cell[1 + 2 * (y & 1)];   // the values of even and odd x
    if (d == 4) {
      for (uint8_t* buf : {s.bufferA, s.bufferB}) {
        uint8_t* row = buf + uint32_t(y) * s.bytesPerLine;
        int x = cx1;
        // The left pixel of a byte is its high half, so an odd start replaces the low half only.
        // For 3..8 this writes pixel 3, the memset covers bytes 2 and 3 (pixels 4 to 7), and pixel
        // 8 goes into the high half of byte 4.
        if (x & 1) row[x / 2] = uint8_t((row[x / 2] & 0xF0) | odd), ++x;
        const int pairs = (cx2 - x + 1) / 2;
        std::memset(row + x / 2, int(even << 4 | odd), size_t(pairs));
        x += 2 * pairs;
        if (x == cx2) row[x / 2] = uint8_t((row[x / 2] & 0x0F) | even << 4);
      }
    } else if (d == 8) {
      // Two alternating values fit the 8-pixel cycle, so the row writer of the pattern fill does
      // the rest. Each pixel is written, as the transparent key is not tested here.
      FillRow<uint8_t>& f = g_fill8[0][0];
      for (int k = 0; k < 8; ++k) f.value[k] = uint8_t(k & 1 ? odd : even), f.write[k] = true;
      f.any = f.all = true;
      FinishFillRow(&f, cx1, cx2);
      WriteFillRow(s.bufferA + Offset8(0, y), cx1, cx2, f);
      WriteFillRow(s.bufferB + Offset8(0, y), cx1, cx2, f);
    } else {
      FillRow<uint16_t>& f = g_fill16[0][0];
      for (int k = 0; k < 8; ++k) f.value[k] = uint16_t(k & 1 ? odd : even), f.write[k] = true;
      f.any = f.all = true;
      FinishFillRow(&f, cx1, cx2);
      WriteFillRow(shown + Offset16(0, y), cx1, cx2, f);
      WriteFillRow(other + Offset16(0, y), cx1, cx2, f);
    }
  }
}

void LCD_SetPixelClipped(int x, int y) {
  if (LCD_PointInRect(x, y, &S().window)) LCD_SetPixel(x, y);
}

// Width 2 grows right and down from the point, width 3 is a cross of five pixels, and anything
// wider is a square of at most 16 pixels a side.
void LCD_DrawThickPoint(int x, int y, int width) {
  if (width <= 1) {
    LCD_SetPixelClipped(x, y);
  } else if (width == 2) {
    LCD_SetPixelClipped(x, y), LCD_SetPixelClipped(x + 1, y);
    LCD_SetPixelClipped(x, y + 1), LCD_SetPixelClipped(x + 1, y + 1);
  } else if (width == 3) {
    if (x > 0) LCD_SetPixelClipped(x - 1, y);
    if (y > 0) LCD_SetPixelClipped(x, y - 1);
    LCD_SetPixelClipped(x, y), LCD_SetPixelClipped(x + 1, y), LCD_SetPixelClipped(x, y + 1);
  } else {
    width = std::min(width, 16);
    // Width 4 at x = 10 covers 9..12. At the left or top edge of the screen the square is moved
    // inwards instead of losing pixels: at x = 0 it covers 0..3.
    const int x0 = std::max(0, x - (width - 1) / 2), y0 = std::max(0, y - (width - 1) / 2);
    LCD_FillRectPattern(x0, y0, x0 + width - 1, y0 + width - 1, 0xFF, 0xFF);
  }
}

// Bit 0 of flags leaves out the first point, bit 1 paints the gaps of the pattern too. The rotated
// pattern is returned, so feeding it to the next segment continues the dashes around a corner.
uint16_t LCD_DrawLineAbs(int x1, int y1, int x2, int y2, uint8_t width, uint16_t pattern, uint8_t flags) {
  LcdScreen& s = S();
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
  const bool alongX = dx >= dy;
  const int steps = alongX ? dx : dy;
  // The error starts at half the long side and loses the short side at each step; below zero the
  // line moves sideways. From (0,0) to (4,2) it draws (0,0), (1,0), (2,1), (3,1), (4,2).
  int err = (alongX ? dx : dy) / 2;
  int x = x1, y = y1;
  for (int k = 0; k <= steps; ++k) {
    // A skipped first point does not turn the pattern either, so a joint shared with the previous
    // segment uses up one dash step and not two.
    if (k > 0 || !(flags & 1)) {
      // The rotation comes before the test, so the first point follows bit 1 and bit 0 comes last
      // of the sixteen: 0x0002 starts with a drawn point, 0x5555 with a gap.
      pattern = uint16_t((pattern >> 1) | (pattern << 15));
      if (pattern & 1) {
        if (width <= 1) LCD_SetPixelClipped(x, y);
        else LCD_DrawThickPoint(x, y, width);
      } else if (flags & 2) {
        const uint8_t mode = s.drawMode;
        // In the fill tables mode 6 is the foreground and background swap of mode 0, so switching
        // between them gives the gap the opposite colour. The caller's mode is restored right
        // after the point.
        LCD_SetDrawMode(mode == 6 ? 0 : 6);
        LCD_DrawThickPoint(x, y, width);
        LCD_SetDrawMode(mode);
      }
    }
    if (alongX) {
      x += sx;
      err -= dy;
      if (err < 0) y += sy, err += dx;
    } else {
      y += sy;
      err -= dx;
      if (err < 0) x += sx, err += dy;
    }
  }
  return pattern;
}

uint16_t LCD_DrawLine(int x1, int y1, int x2, int y2, uint8_t width, uint16_t pattern, uint8_t flags) {
  const DisplayRect& w = S().window;
  return LCD_DrawLineAbs(x1 + w.x1, y1 + w.y1, x2 + w.x1, y2 + w.y1, width, pattern, flags);
}

// A full turn is 1024 steps. Four quarter-turn branches mirror or negate the table and keep the
// index within 0..255.
int LCD_SinScaled(int angle, int amplitude) {
  while (angle < 0) angle += 4096;
  // Adding 4096, four full turns, leaves this remainder unchanged, so negative angles land on the
  // right step.
  const int a = angle % 1024;
  int32_t v;
  if (a < 256) v = LCD_SinTable[a];
  else if (a < 512) v = LCD_SinTable[511 - a];
  else if (a < 768) v = -LCD_SinTable[a - 512];
  else v = -LCD_SinTable[1023 - a];
  // The product is formed in 64 bits, as amplitude times 32767 can exceed an int. Angle 128 with
  // amplitude 100 gives (100 x 23170 + 16383) / 32767 = 71.
  return int((int64_t(amplitude) * v + 16383) / 32767);
}

// Approximates the outline by 64 chords, 16 angle steps apart; angle + 256 turns the sine into a
// cosine. Step 1024 equals step 0 and closes the curve.
int LCD_DrawEllipse(int x1, int y1, int x2, int y2, uint8_t width) {
  const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  int px = 0, py = 0;
  for (int a = 0; a <= 1024; a += 16) {
    const int x = cx + LCD_SinScaled(a, rx), y = cy + LCD_SinScaled(a + 256, ry);
    // On small ellipses neighbouring steps round to the same pixel and are skipped. With both
    // radii 0 this applies to the whole curve and nothing is drawn.
    if (a > 0 && (x != px || y != py)) LCD_DrawLineAbs(px, py, x, y, width, 0xFFFF, 0);
    px = x, py = y;
  }
  return 1;
}

// Sweeps a quarter turn: the half width m grows from 0 to rx while the height o falls from ry to
// 0, and i follows from the outermost row to the centre. Each row is drawn once with its mirror
// image; the given box is applied first, and LCD_FillHRun then cuts to the window.
void LCD_FillEllipse(int cx, int cy, int rx, int ry, int xMin, int yMin, int xMax, int yMax, uint16_t colour) {
  if (S().bitsPerPixel < 8) return;
  int i = -ry;
  for (int j = 0; j <= 256; ++j) {
    const int m = LCD_SinScaled(j, rx), o = LCD_SinScaled(j + 256, ry);
    while (i <= -o) {
      // Several angles can round to the same height, so a row waits until the sweep has passed it
      // and its width has grown. The last angle, 256, has no successor and finishes the centre
      // row.
      if (i == -o && j != 256) break;
      const int xa = std::max(cx - m, xMin), xb = std::min(cx + m, xMax);
      for (int row : {cy - i, cy + i}) {
        if (row >= yMin && row <= yMax && xb >= xa) LCD_FillHRun(xa, row, xb - xa + 1, colour);
        // The centre row is its own mirror image and must not be drawn twice.
        if (i == 0) break;
      }
      ++i;
    }
  }
}

// ---- Blits ----

namespace {

// The visible part of a blit of w x h output pixels at (x, y).
struct BlitArea {
  int x1, y1, x2, y2;
  bool empty() const { return x2 < x1 || y2 < y1; }
};
BlitArea AreaOf(int x, int y, int w, int h) {
  const Bounds b = ClipBounds();
  return {std::max(x, b.x1), std::max(y, b.y1), std::min(x + w - 1, b.x2), std::min(y + h - 1, b.y2)};
}

// Source rows start on a whole byte: five pixels at 4 bits take 3 bytes, nine pixels at 1 bit take
// 2.
int SourceRowBytes(int depth, int width) {
  switch (depth) {
    case 4: return (width + 1) / 2;
    case 8: return width;
    case 16: return width * 2;
    default: return (width + 7) / 8;
  }
}

// One source row of a 1-bit blit as a string of bits (bit 0x80 of the first byte
// first), zoomed horizontally through the zoom table: bit i is zoomed pixel
// origin + i, counted from the blit's left edge. Unzoomed rows are the source row.
constexpr int kBitRowBytes = 1024;
struct BitRow {
  // Points either into the caller's source or at the store of this same record, so a BitRow must
  // not be copied, and unzoomed source data has to outlive its use.
  const uint8_t* bits;
  int bytes;
  int origin;
  uint8_t store[kBitRowBytes];
};

// The zoomed pixels z1..z2 of a source row of rowBytes bytes.
void MakeBitRow(BitRow* r, const uint8_t* src, int rowBytes, int zx, int z1, int z2) {
  if (zx == 1) {
    r->bits = src, r->bytes = rowBytes, r->origin = 0;
    return;
  }
  // Only the source bytes behind the visible part are expanded. With zoom 3 and z1 = 50 this is
  // byte 50 / 3 / 8 = 2, whose first zoomed pixel, 48, becomes the origin.
  const int k1 = z1 / zx / 8;
  // The last limit caps the number of source bytes so that their zoomed copy still fits the store.
  const int k2 = std::min({z2 / zx / 8, rowBytes - 1, k1 + kBitRowBytes / zx - 1});
  uint8_t* out = r->store;
  // The table holds one zoom factor at a time, and a 64-bit entry has room for eight output bytes,
  // first byte on top. Other cases take the slower loop, which sets output bit i from source pixel
  // i / zx.
  if (zx <= 8 && LCD_ZoomTableFactor == zx) {
    for (int k = k1; k <= k2; ++k) {
      const uint64_t e = LCD_ZoomTable[src[k]];
      for (int i = 0; i < zx; ++i) *out++ = uint8_t(e >> (56 - 8 * i));
    }
  } else {
    std::memset(out, 0, size_t(k2 - k1 + 1) * zx);
    for (int i = 0; i < (k2 - k1 + 1) * 8 * zx; ++i)
      if (src[k1 + i / zx / 8] & (0x80 >> (i / zx % 8))) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    out += (k2 - k1 + 1) * zx;
  }
  r->bits = r->store, r->bytes = int(out - r->store), r->origin = k1 * 8 * zx;
}

// Eight zoomed pixels from z on; pixels outside the row read as 0.
inline uint8_t BitsAt(const BitRow& r, int z) {
  // Joins two neighbouring bytes when z is not on a byte border: z = 13 with origin 0 takes the
  // low 3 bits of byte 1 and the top 5 bits of byte 2. The range tests also cover groups that
  // begin left of the blit, where k is negative.
  const int i = z - r.origin, k = i >> 3, shift = i & 7;
  const uint8_t a = (k >= 0 && k < r.bytes) ? r.bits[k] : 0;
  if (!shift) return a;
  const uint8_t b = (k + 1 >= 0 && k + 1 < r.bytes) ? r.bits[k + 1] : 0;
  return uint8_t(a << shift | b >> (8 - shift));
}

void BlitMonoShallow(int x, int y, const BlitArea& a) {
  const LcdBlitSource& b = S().blit;
  const int zx = std::max<int>(S().zoomX, 1), zy = std::max<int>(S().zoomY, 1);
  const int rowBytes = (b.width + 7) / 8;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static BitRow r;
  static uint8_t data[LCD_MAX_X / 8 + 2];
  // Clipped rows at the top still count for the zoom: with zy = 3 and four rows cut off, drawing
  // starts in source row 1 at its second repetition.
  int builtFor = -1, sy = (a.y1 - y) / zy, repeat = (a.y1 - y) % zy;
  for (int Y = a.y1; Y <= a.y2; ++Y) {
    // Vertical zoom repeats a source row, so its bits are built once and used for all repetitions.
    if (sy != builtFor) {
      const uint8_t* src = b.data + size_t(sy) * rowBytes;
      MakeBitRow(&r, src, rowBytes, zx, a.x1 - x, a.x2 - x);
      builtFor = sy;
    }
    RowGroups(
        Y, a.x1, a.x2, [&](int gx) { return BitsAt(r, gx - x); },
        [&](int64_t first, int count) {
          const int gx = int(first * 8 - int64_t(Y) * S().pixelsPerLine);
          for (int i = 0; i < count; ++i) data[i] = BitsAt(r, gx + 8 * i - x);
          WriteWholeGroups(first, data, 1, count);
        });
    if (++repeat == zy) repeat = 0, ++sy;
  }
}

// How a 1-bit source reaches one buffer at 8 or 16 bits per pixel: the pixel value
// of 1 and of 0 bits and whether each is written; for each nibble of source bits,
// the values of its four pixels and the lanes of those that are not written.
template <class T>
struct MonoPen {
  T value[2];
  bool put[2];
  uint64_t quad[16], keep[16];
  bool built;
};

// Prepares the tables that PutQuad reads, and returns early when colours and write flags are
// unchanged, so repeated text or icons in the same colours cost nothing here.
template <class T>
void SetPen(MonoPen<T>* p, T one, T zero, bool putOne, bool putZero) {
  // A zero-initialised pen could match a request for value 0 with nothing written although its
  // keep masks are still empty; the built flag rules that out.
  if (p->built && p->value[1] == one && p->value[0] == zero && p->put[1] == putOne && p->put[0] == putZero) return;
  p->value[1] = one, p->value[0] = zero, p->put[1] = putOne, p->put[0] = putZero;
  constexpr int kLane = 8 * sizeof(T);
  constexpr uint64_t kLaneMask = (uint64_t(1) << kLane) - 1;
  p->built = true;
  for (int n = 0; n < 16; ++n) {
    uint64_t q = 0, keep = 0;
    for (int j = 0; j < 4; ++j) {
      const int bit = (n & (8 >> j)) ? 1 : 0;
      // The leftmost pixel is bit 8 of the nibble and goes into the lowest lane, which memcpy puts
      // at the lowest address on a little-endian machine. With 8-bit values 0xAA for 1 and 0 for
      // 0, nibble 8 gives 0x000000AA.
      q |= uint64_t(p->value[bit]) << (kLane * j);
      if (!p->put[bit]) keep |= kLaneMask << (kLane * j);
    }
    p->quad[n] = q;
    p->keep[n] = keep;
  }
}

// Four pixels at d from the nibble n of source bits: the written lanes merged
// into the kept ones, without a branch.
template <class T>
inline void PutQuad(T* d, const MonoPen<T>& pen, unsigned n) {
  // Reads and rewrites all four pixels even when some are kept, so callers use it only where a
  // whole group of eight lies inside the row.
  const uint64_t keep = pen.keep[n];
  uint64_t old = 0;
  std::memcpy(&old, d, 4 * sizeof(T));
  old = (old & keep) | (pen.quad[n] & ~keep);
  std::memcpy(d, &old, 4 * sizeof(T));
}

// Pixel j (0..7) of a group of eight from its source bits.
template <class T>
inline void PutPixel(T* d, const MonoPen<T>& pen, uint8_t bits, int j) {
  const int bit = (bits >> (7 - j)) & 1;
  if (pen.put[bit]) d[j] = pen.value[bit];
}

// Pixels X1..X2 of one row of a buffer from the bits of r, zoomed pixel z at X1.
template <class T>
void MonoRow(uint8_t* rowStart, int X1, int X2, const BitRow& r, int z, const MonoPen<T>& pen) {
  if (!pen.put[0] && !pen.put[1]) return;
  T* d = reinterpret_cast<T*>(rowStart) + X1;
  int n = X2 - X1 + 1;
  for (; n >= 8; n -= 8, d += 8, z += 8) {
    const uint8_t bits = BitsAt(r, z);
    PutQuad(d, pen, bits >> 4);
    PutQuad(d + 4, pen, bits & 15);
  }
  if (n > 0) {
    const uint8_t bits = BitsAt(r, z);
    for (int j = 0; j < n; ++j) PutPixel(d, pen, bits, j);
  }
}

MonoPen<uint8_t> g_pen8[2];
MonoPen<uint16_t> g_pen16[2];

// Rows of a source that lie wholly inside the window: whole bytes of the
// (zoomed) source row go through the pens' quads into both buffers.
template <class T>
void MonoRowsWhole(uint8_t* rows[2], uint32_t rowStep, int x, const uint8_t* src, int rowBytes, int count, int zy,
                   int repeat, const MonoPen<T> pens[2], BitRow* zoomed) {
  // The caller has checked that the full zoomed width lies inside the window, so nothing is
  // clipped here. Both buffers are served in one pass, each with its own pen.
  const LcdScreen& s = S();
  const int zx = std::max<int>(s.zoomX, 1), width = s.blit.width * zx;
  const int whole = width / 8, rest = width % 8;
  MakeBitRow(zoomed, src, rowBytes, zx, 0, width - 1);
  const uint8_t* bits = zoomed->bits;
  T* d0 = reinterpret_cast<T*>(rows[0]) + x;
  T* d1 = reinterpret_cast<T*>(rows[1]) + x;
  const size_t step = rowStep / sizeof(T);
  // When neither pen leaves a pixel out, the old contents do not matter and need not be read.
  const bool solid = pens[0].put[0] && pens[0].put[1] && pens[1].put[0] && pens[1].put[1];
  for (; count > 0; --count, d0 += step, d1 += step) {
    for (int i = 0; i < whole && solid; ++i) {   // every pixel written: plain stores
      const uint8_t eight = bits[i];
      std::memcpy(d0 + 8 * i, &pens[0].quad[eight >> 4], 4 * sizeof(T));
      std::memcpy(d0 + 8 * i + 4, &pens[0].quad[eight & 15], 4 * sizeof(T));
      std::memcpy(d1 + 8 * i, &pens[1].quad[eight >> 4], 4 * sizeof(T));
      std::memcpy(d1 + 8 * i + 4, &pens[1].quad[eight & 15], 4 * sizeof(T));
    }
    for (int i = 0; i < whole && !solid; ++i) {
      const uint8_t eight = bits[i];
      PutQuad(d0 + 8 * i, pens[0], eight >> 4);
      PutQuad(d0 + 8 * i + 4, pens[0], eight & 15);
      PutQuad(d1 + 8 * i, pens[1], eight >> 4);
      PutQuad(d1 + 8 * i + 4, pens[1], eight & 15);
    }
    if (rest) {
      const uint8_t eight = bits[whole];
      for (int j = 0; j < rest; ++j) {
        PutPixel(d0 + 8 * whole, pens[0], eight, j);
        PutPixel(d1 + 8 * whole, pens[1], eight, j);
      }
    }
    // The count test stops the loop from building a source row after the last one drawn, which
    // could lie past the end of the data.
    if (++repeat == zy && count > 1) {
      repeat = 0, src += rowBytes;
      MakeBitRow(zoomed, src, rowBytes, zx, 0, width - 1);
      bits = zoomed->bits;
    }
  }
}

template <class T>
void BlitMonoRows(int x, int y, int slanted, uint8_t* const bufs[2], const MonoPen<T> pens[2]) {
  LcdScreen& s = S();
  const LcdBlitSource& b = s.blit;
  const int zx = std::max<int>(s.zoomX, 1), zy = std::max<int>(s.zoomY, 1);
  const int rowBytes = (b.width + 7) / 8, totalRows = b.height * zy, zoomedWidth = b.width * zx;
  const Bounds cb = ClipBounds();
  // Rows stop at the window's bottom and at the last whole row of the frame.
  const int lastY = std::min<int64_t>(cb.y2, s.bytesPerLine > 0 ? s.frameSize / s.bytesPerLine - 1 : -1);
  // Rows are numbered from the top of the zoomed bitmap. When there is no frame, the empty bounds
  // make first reach end, so the row pointers below are not formed.
  const int first = std::max(0, cb.y1 - y), end = std::min(totalRows, lastY - y + 1);
  if (first >= end) return;
  const uint32_t rowStep = uint32_t(s.pixelsPerLine) * sizeof(T);
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static BitRow r;
  int sy = first / zy, repeat = first % zy;
  int builtFor = -1, builtZ1 = 0, builtZ2 = -1;
  // Sixteen rows give 3: rows 0 to 3 are shifted right by 3 pixels, rows 12 to 15 not at all.
  const int slant0 = totalRows / 4 - 1;
  uint8_t* rows[2] = {bufs[0] + uint32_t(y + first) * rowStep, bufs[1] + uint32_t(y + first) * rowStep};
  if (!slanted && x >= cb.x1 && x + zoomedWidth - 1 <= cb.x2) {
    MonoRowsWhole(rows, rowStep, x, b.data + size_t(sy) * rowBytes, rowBytes, end - first, zy, repeat, pens, &r);
    return;
  }
  for (int row = first; row < end; ++row) {
    const int x0 = slanted ? x + slant0 - (row >> 2) : x;
    const int X1 = std::max(x0, cb.x1), X2 = std::min(x0 + zoomedWidth - 1, cb.x2);
    if (X2 >= X1) {
      const uint8_t* src = b.data + size_t(sy) * rowBytes;
      // The slant changes the visible part from row to row, so a built row is reused only if it
      // still covers what is needed.
      if (sy != builtFor || X1 - x0 < builtZ1 || X2 - x0 > builtZ2) {
        MakeBitRow(&r, src, rowBytes, zx, X1 - x0, X2 - x0);
        builtFor = sy, builtZ1 = X1 - x0, builtZ2 = X2 - x0;
      }
      MonoRow(rows[0], X1, X2, r, X1 - x0, pens[0]);
      MonoRow(rows[1], X1, X2, r, X1 - x0, pens[1]);
    }
    // Advances even when a slanted row lies outside the window, to stay in step with row.
    rows[0] += rowStep, rows[1] += rowStep;
    if (++repeat == zy) repeat = 0, ++sy;
  }
}

// 1-bit source at 8 or 16 bits per pixel; slant shifts row r right by (R / 4 - 1 - r / 4).
void BlitMonoDeep(int x, int y, int slanted) {
  // Picks the colour of 1 and 0 bits for each buffer, turns them into two pens and leaves clipping
  // to BlitMonoRows. Colours equal to the transparent key become pixels that are not written.
  LcdScreen& s = S();
  const int zx = s.zoomX, zy = s.zoomY, mode = s.drawMode, d = s.bitsPerPixel;
  const bool plain = mode == 0 && zx == 1 && zy == 1;
  uint16_t own[2][2];   // [buffer][bit]: colour
  if (plain) {
    own[0][1] = s.colorPairs[0], own[0][0] = s.colorPairs[1];
    own[1][1] = d == 8 ? s.colorPairs[0] : s.colorPairs[2];
    own[1][0] = d == 8 ? s.colorPairs[1] : s.colorPairs[3];
  } else {
    // Mode 6 swaps foreground and background, and mode 9 uses the background for both bit values.
    // At 8 bits, modes 7, 8 and 12 swap them in the second buffer only, mode 13 in the first only.
    for (int bit = 0; bit < 2; ++bit) {
      const uint16_t mine = bit ? s.fg : s.bg, other = bit ? s.bg : s.fg;
      uint16_t a = mine;
      if (mode == 6 || (d == 8 && mode == 13)) a = other;
      if (mode == 9) a = s.bg;
      uint16_t bb = a;
      if (d == 8) {
        if (mode == 7 || mode == 8 || mode == 12) bb = other;
        else if (mode == 13) bb = mine;
      }
      own[0][bit] = a, own[1][bit] = bb;
    }
  }
  if (d == 8) {
    for (int k = 0; k < 2; ++k)
      SetPen(&g_pen8[k], uint8_t(LCD_ColorToPixel(own[k][1], 8)), uint8_t(LCD_ColorToPixel(own[k][0], 8)),
             !IsKey(own[k][1]), !IsKey(own[k][0]));
    uint8_t* const bufs[2] = {s.bufferA, s.bufferB};
    BlitMonoRows(x, y, slanted, bufs, g_pen8);
  } else {
    for (int k = 0; k < 2; ++k) SetPen(&g_pen16[k], own[k][1], own[k][0], !IsKey(own[k][1]), !IsKey(own[k][0]));
    uint8_t* const bufs[2] = {LCD_ShownBuffer(), LCD_OtherBuffer()};
    BlitMonoRows(x, y, slanted, bufs, g_pen16);
  }
}

void BlitNibbles4(int x, int y, const BlitArea& a) {
  LcdScreen& s = S();
  const LcdBlitSource& b = s.blit;
  const int rowBytes = (b.width + 1) / 2;
  for (int Y = a.y1; Y <= a.y2; ++Y) {
    // The source is neither zoomed nor converted here: its values are stored directly as 4-bit
    // pixels, high half first.
    const uint8_t* src = b.data + size_t(Y - y) * rowBytes;
    auto nibble = [src](int c) { return (c & 1) ? src[c / 2] & 15 : src[c / 2] >> 4; };
    uint8_t* row = s.bufferA + uint32_t(Y) * s.bytesPerLine;
    const int64_t inFrame = int64_t(s.frameSize) - int64_t(Y) * s.bytesPerLine;   // bytes of this row inside the frame
    int X = a.x1;
    if (X & 1) {
      // Bytes beyond the frame end the whole blit, since later rows lie even further on.
      if (X / 2 >= inFrame) return;
      row[X / 2] = uint8_t((row[X / 2] & 0xF0) | nibble(X - x));
      ++X;
    }
    for (; X + 1 <= a.x2; X += 2) {
      if (X / 2 >= inFrame) return;
      row[X / 2] = uint8_t(nibble(X - x) << 4 | nibble(X + 1 - x));
    }
    if (X == a.x2) {
      if (X / 2 >= inFrame) return;
      row[X / 2] = uint8_t((row[X / 2] & 0x0F) | nibble(X - x) << 4);
    }
  }
}

// A row of converted source pixels before it goes into both buffers.
template <class T>
struct ColourLine {
  // Indexed by screen x, not by position in the source, so the clipped bounds keep the index in
  // range.
  T value[LCD_MAX_X + 1];
  bool skip[LCD_MAX_X + 1];
  bool anySkipped;
};

template <class T>
void WriteColourLine(uint8_t* rowStart, int X1, int X2, const ColourLine<T>& line) {
  T* p = reinterpret_cast<T*>(rowStart);
  if (!line.anySkipped) {
    std::memcpy(p + X1, line.value + X1, size_t(X2 - X1 + 1) * sizeof(T));
    return;
  }
  for (int X = X1; X <= X2; ++X)
    if (!line.skip[X]) p[X] = line.value[X];
}

// Colour sources (4, 8, 16 bits) on 8- and 16-bit screens, both buffers.
template <class T>
void BlitColourRows(int x, int y, const BlitArea& a, int depth, ColourLine<T>* line) {
  LcdScreen& s = S();
  const LcdBlitSource& b = s.blit;
  const int zx = std::max<int>(s.zoomX, 1), zy = std::max<int>(s.zoomY, 1), d = s.bitsPerPixel, mode = s.drawMode;
  const bool keyed = KeyActive();
  int transparentValue = -1;   // 8-bit sources: source value that is skipped
  if (depth == 8 && keyed) {
    if (!b.palette) {
      // Without a palette the source value is the pixel value itself, so the key is converted once
      // and compared as a pixel.
      transparentValue = int(LCD_ColorToPixel(uint16_t(s.transparentKey), 8));
    } else {
      for (int i = 0; i < 256; ++i)
        if (b.palette[i] == s.transparentKey) {
          transparentValue = i;
          break;
        }
    }
  }
  // Source value to pixel value; false when the pixel is skipped.
  auto convert = [&](uint32_t v, T* pixel) {
    uint16_t colour;
    if (depth == 4) {
      colour = DISP_StandardColors[v & 15];
      if (keyed && IsKey(colour)) return false;
      *pixel = T(LCD_ColorToPixel(colour, d));
    } else if (depth == 8) {
      // Tested before mode 6 inverts the value, so transparency goes by the source value and not
      // by the inverted one.
      if (int(v) == transparentValue) return false;
      if (mode == 6) v = 255 - v;
      colour = b.palette ? b.palette[v] : DISP_ColorTable256[v];
      *pixel = T((d == 8 && !b.palette) ? v : LCD_ColorToPixel(colour, d));
    } else {
      colour = uint16_t(v);
      if (keyed && IsKey(colour)) return false;
      *pixel = T(mode == 6 ? uint16_t(~colour) : colour);
    }
    return true;
  };
  const int rowBytes = SourceRowBytes(depth, b.width);
  // Rows that are the source row as it is: copied.
  const bool straight = zx == 1 && ((depth == 16 && mode != 6 && !keyed) ||
                                    (depth == 8 && d == 8 && !b.palette && mode != 6 && transparentValue < 0));
  uint8_t* const bufs[2] = {d == 8 ? s.bufferA : LCD_ShownBuffer(), d == 8 ? s.bufferB : LCD_OtherBuffer()};
  const uint32_t rowStep = uint32_t(s.pixelsPerLine) * sizeof(T);
  // With vertical zoom, a row that was converted once is written again for its repetitions.
  int converted = -1;
  for (int Y = a.y1; Y <= a.y2; ++Y) {
    if (!RowFits(Y)) break;
    const int sy = (Y - y) / zy;
    const uint8_t* src = b.data + size_t(sy) * rowBytes;
    if (straight) {
      for (uint8_t* buf : bufs)
        std::memcpy(buf + Y * rowStep + size_t(a.x1) * sizeof(T), src + size_t(a.x1 - x) * sizeof(T),
                    size_t(a.x2 - a.x1 + 1) * sizeof(T));
      continue;
    }
    if (sy != converted) {
      converted = sy;
      line->anySkipped = false;
      for (int X = a.x1; X <= a.x2;) {
        const int sx = (X - x) / zx;
        // One source pixel fills its zoomed run up to the clip edge: with x = 10, zoom 3 and a
        // left edge at 11, source pixel 0 covers 11..12 and pixel 1 covers 13..15.
        const int end = std::min(a.x2, x + (sx + 1) * zx - 1);
        uint32_t v;
        switch (depth) {
          case 4: v = (sx & 1) ? src[sx / 2] & 15 : src[sx / 2] >> 4; break;
          case 8: v = src[sx]; break;
          default: v = GetLE16(src + sx * 2); break;
        }
        T pixel{};
        const bool put = convert(v, &pixel);
        line->anySkipped |= !put;
        for (; X <= end; ++X) line->value[X] = pixel, line->skip[X] = !put;
      }
    }
    for (uint8_t* buf : bufs) WriteColourLine(buf + Y * rowStep, a.x1, a.x2, *line);
  }
}

ColourLine<uint8_t> g_line8;
ColourLine<uint16_t> g_line16;

}  // namespace

// Chooses the blit routine by source and screen depth; the slant reaches 1-bit sources on 8- and
// 16-bit screens only. Combinations without a branch, such as an 8-bit source on a 4-bit screen,
// draw nothing.
void LCD_BlitBitmapSlanted(int x, int y, int slanted) {
  LcdScreen& s = S();
  const LcdBlitSource& b = s.blit;
  if (!b.data || !b.width || !b.height) return;
  const int depth = b.depth == 0 ? 1 : b.depth, d = s.bitsPerPixel;
  const bool zoomed = depth == 1 || d >= 8;
  const int zx = zoomed ? s.zoomX : 1, zy = zoomed ? s.zoomY : 1;
  // 16-bit pixel data must start at an even address; otherwise the blit is refused.
  if (depth == 16 && (reinterpret_cast<uintptr_t>(b.data) & 1)) return;
  s.displayChanged = 1;
  // Branches off before the common clip area is computed, because slanted rows each start at a
  // different x and are clipped one by one.
  if (depth == 1 && d >= 8) {
    BlitMonoDeep(x, y, slanted);
    return;
  }
  const BlitArea a = AreaOf(x, y, b.width * zx, b.height * zy);
  if (a.empty()) return;
  if (depth == 1 && d < 8) BlitMonoShallow(x, y, a);
  else if (depth == 4 && d == 4) BlitNibbles4(x, y, a);
  else if (d == 8 && (depth == 4 || depth == 8)) BlitColourRows(x, y, a, depth, &g_line8);
  else if (d == 16 && (depth == 4 || depth == 8 || depth == 16)) BlitColourRows(x, y, a, depth, &g_line16);
}

void LCD_BlitBitmap(int x, int y) { LCD_BlitBitmapSlanted(x, y, 0); }

// Reads the icon header into the shared blit source and draws it. That source stays changed
// afterwards, so a caller with a bitmap of its own must set it again.
void LCD_DrawIcon(int x, int y, uint8_t /*mode*/, const uint8_t* icon) {
  if (!icon) return;
  LcdBlitSource& b = S().blit;
  // Short header: width and height take one byte each, so at most 255 pixels a side, and 1-bit
  // data starts at byte 3.
  if (icon[0] == 0) {
    b.depth = 1;
    b.width = icon[1];
    b.height = icon[2];
    b.data = icon + 3;
  } else if (icon[0] == 1) {
    b.depth = icon[1];
    b.width = GetLE16(icon + 2);
    b.height = GetLE16(icon + 4);
    b.transparent = icon[6];
    b.transparentIndex = icon[7];
    b.paletteLength = GetLE16(icon + 8);
    // The palette length is in bytes and the pixels follow directly after it: a length of 512 puts
    // them at byte 522.
    b.data = icon + 10 + b.paletteLength;
  } else {
    return;
  }
  LCD_BlitBitmap(x, y);
}
