/*
 * Holds the LCD state in LCD_Screen and draws into two frame buffers, A and B, with the draw mode
 * choosing what happens to each. Setting a colour or mode rebuilds the lookup tables, and the mode
 * also picks the pixel-writer function, which advances writePos through the frame. LCD_Service
 * blinks by swapping the shown buffer or the palette and reports pending changes. For output, the
 * shown buffer is copied to a view with the changed rectangle noted, and frame bytes are converted
 * to 32-bit colour. LCD_InitState derives line length and frame size, so it must run after a
 * change of size or depth.
 */
#include "display/lcd/lcd_driver.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <utility>

#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_text.h"
#include "base/common_text.h"
#include "model/terminal_memory.h"
#include "base/msg_log.h"

LcdScreen LCD_Screen;
SimStatusSlot SIM_StatusRing[SIM_STATUS_SLOTS];
int32_t SIM_StatusWriteIndex;

namespace {

// OP_NONE leaves a buffer's bytes as they are, but the write position still moves on, so both
// buffers stay in step.
enum BufOp : uint8_t { OP_NORMAL, OP_INVERSE, OP_CLEAR, OP_NONE };

// Pixel-writer operation per draw mode for buffer A and buffer B (mode 5 B: clear at
// 1 bit per pixel, inverse at 4).
const uint8_t kModeOps[14][2] = {
    {OP_NORMAL, OP_NORMAL}, {OP_NORMAL, OP_NONE},    {OP_NONE, OP_NORMAL},  {OP_NORMAL, OP_CLEAR},
    {OP_CLEAR, OP_NORMAL},  {OP_NORMAL, OP_CLEAR},   {OP_INVERSE, OP_INVERSE}, {OP_INVERSE, OP_NONE},
    {OP_NONE, OP_INVERSE},  {OP_CLEAR, OP_CLEAR},    {OP_CLEAR, OP_NONE},   {OP_NONE, OP_CLEAR},
    {OP_NORMAL, OP_INVERSE}, {OP_INVERSE, OP_NORMAL},
};

// Modes from 14 up act as normal writing in both buffers, which also keeps the table index in
// range.
uint8_t ModeOp(uint8_t mode, int buffer) {
  if (mode >= 14) return OP_NORMAL;
  if (mode == 5 && buffer == 1 && LCD_Screen.bitsPerPixel == 4) return OP_INVERSE;
  return kModeOps[mode][buffer];
}

// Single-pixel operation per draw mode at 1, 4 and 8 bits per pixel.
enum PixOp : uint8_t { PX_FG, PX_BG, PX_TOGGLE, PX_NONE };
// Differs from kModeOps in mode 5: a single pixel is set to the foreground in both buffers,
// whereas the byte writers clear or invert buffer B.
const uint8_t kPixelOps[14][2] = {
    {PX_FG, PX_FG},         {PX_FG, PX_NONE}, {PX_NONE, PX_FG},   {PX_FG, PX_BG},
    {PX_BG, PX_FG},         {PX_FG, PX_FG},   {PX_TOGGLE, PX_TOGGLE}, {PX_TOGGLE, PX_NONE},
    {PX_NONE, PX_TOGGLE},   {PX_BG, PX_BG},   {PX_BG, PX_NONE},   {PX_NONE, PX_BG},
    {PX_FG, PX_BG},         {PX_BG, PX_FG},
};

uint8_t* Buffer(int b) { return b ? LCD_Screen.bufferB : LCD_Screen.bufferA; }

// Writes eight pixels at writePos, bit 7 leftmost; pixels whose mask bit is 0 keep their old
// value. The position then advances by the bytes eight pixels take: 1, 4 or 8. At or past
// frameSize nothing is written and the position stays put.
void WriteGeneral(uint8_t data, uint8_t mask) {
  LcdScreen& s = LCD_Screen;
  if (s.writePos >= uint32_t(s.frameSize)) return;
  switch (s.bitsPerPixel) {
    case 1:
      for (int b = 0; b < 2; ++b) {
        uint8_t* p = Buffer(b) + s.writePos;
        switch (ModeOp(s.drawMode, b)) {
          // With old byte 0x0F, data 0xAA and mask 0xF0, the low half survives and the high half
          // is replaced, giving 0xAF.
          case OP_NORMAL: *p = uint8_t((*p & ~mask) | (data & mask)); break;
          case OP_INVERSE: *p = uint8_t((*p & ~mask) | (~data & mask)); break;
          case OP_CLEAR: *p = uint8_t(*p & ~mask); break;
          default: break;
        }
      }
      s.writePos += 1;
      break;
    case 4: {
      // Eight 4-bit pixels fill four bytes, so the position is rounded down to a multiple of 4:
      // writePos 6 writes bytes 4 to 7.
      const uint32_t group = s.writePos & ~3u;
      const LcdNibbleTable& t = s.nibbles;
      // Bit i lands in byte i / 2, even i in the high nibble: i = 5 is the low nibble of byte 2.
      // Handled bits leave the mask, so the loop ends as soon as no pixel is left.
      for (int i = 0; i < 8 && mask; ++i) {
        const uint8_t bit = uint8_t(0x80 >> i);
        if (!(mask & bit)) continue;
        mask = uint8_t(mask & ~bit);
        if (group + uint32_t(i / 2) >= uint32_t(s.frameSize)) break;
        const bool on = data & bit;
        for (int b = 0; b < 2; ++b) {
          if (!t.write[b]) continue;
          uint8_t* p = Buffer(b) + group + i / 2;
          if ((i & 1) == 0) *p = uint8_t((*p & t.keepHi) | (on ? t.fgHi[b] : t.bgHi[b]));
          else *p = uint8_t((*p & t.keepLo) | (on ? t.fgLo[b] : t.bgLo[b]));
        }
      }
      // Advances even with an empty mask, so groups that are masked out completely still take up
      // their place in the row.
      s.writePos = group + 4;
      break;
    }
    case 8: {
      // At 8 bits per pixel the draw mode is not consulted: set bits give the foreground, clear
      // bits the background, and just buffer A is written.
      const uint8_t fg = uint8_t(LCD_ColorToPixel(s.fg, 8)), bg = uint8_t(LCD_ColorToPixel(s.bg, 8));
      for (int i = 0; i < 8; ++i) {
        if ((mask & (0x80 >> i)) && s.writePos + uint32_t(i) < uint32_t(s.frameSize))
          s.bufferA[s.writePos + i] = (data & (0x80 >> i)) ? fg : bg;
      }
      s.writePos += 8;
      break;
    }
    default:
      break;   // 16 bits per pixel: dedicated paths draw
  }
}

// Dedicated 1-bpp writers of modes 0 and 6.
void WriteNormal1(uint8_t data, uint8_t mask) {
  LcdScreen& s = LCD_Screen;
  if (s.writePos >= uint32_t(s.frameSize)) return;
  for (uint8_t* p : {s.bufferA + s.writePos, s.bufferB + s.writePos}) *p = uint8_t((*p & ~mask) | (data & mask));
  s.writePos += 1;
}
void WriteInverse1(uint8_t data, uint8_t mask) {
  LcdScreen& s = LCD_Screen;
  if (s.writePos >= uint32_t(s.frameSize)) return;
  for (uint8_t* p : {s.bufferA + s.writePos, s.bufferB + s.writePos}) *p = uint8_t((*p & ~mask) | (~data & mask));
  s.writePos += 1;
}

// The four bytes of a whole 4-bpp group (mask 0xFF) for each data byte and
// buffer, made from the nibble table they were made for.
struct NibbleGroups {
  // Copy of the nibble table the bytes were built from; Groups() compares it with the current one
  // to notice a change of colour or mode.
  LcdNibbleTable from;
  bool made;
  uint32_t bytes[2][256];
};
NibbleGroups g_groups;

// Returns the cached expansion, rebuilding all 512 entries when the nibble table differs from the
// copy. The reference points at shared storage, so its contents change at the next rebuild.
const NibbleGroups& Groups() {
  const LcdNibbleTable& t = LCD_Screen.nibbles;
  if (g_groups.made && std::memcmp(&g_groups.from, &t, sizeof t) == 0) return g_groups;
  for (int b = 0; b < 2; ++b)
    for (int data = 0; data < 256; ++data) {
      uint8_t out[4];
      // Each output byte takes two data bits, the left one for the high nibble. With foreground 7
      // and background 0, data 0xC1 becomes 0x77 0x00 0x00 0x07.
      for (int j = 0; j < 4; ++j) {
        const uint8_t hi = (data & (0x80 >> (2 * j))) ? t.fgHi[b] : t.bgHi[b];
        const uint8_t lo = (data & (0x40 >> (2 * j))) ? t.fgLo[b] : t.bgLo[b];
        out[j] = uint8_t(hi | lo);
      }
      // Storing through memcpy keeps the four bytes in memory order, so copying the word into the
      // frame later does not depend on the processor's byte order.
      std::memcpy(&g_groups.bytes[b][data], out, 4);
    }
  g_groups.from = t;
  g_groups.made = true;
  return g_groups;
}

// At 4 bits per pixel the eight colours repeat in entries 8 to 15; at other depths even entries
// are white and odd ones black.
void DefaultPalette(LcdPalette* p, int depth) {
  static const uint8_t k4[8][3] = {{0, 0, 0},   {0, 0, 15},  {0, 15, 0},  {0, 15, 15},
                                   {15, 0, 0},  {15, 0, 15}, {15, 15, 0}, {15, 15, 15}};
  p->marker = 0xFE;
  p->bitsPerComponent = 4;
  p->count = 16;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) p->rgb[i][c] = depth == 4 ? k4[i & 7][c] : ((i & 1) ? 0 : 15);
  }
}

// XOR with 15 turns a 4-bit component v into 15 - v. Alternating this palette with the unmodified
// one makes pixels of colours 8 to 15 blink while 0 to 7 stay steady.
void InvertUpperEntries(LcdPalette* p) {
  for (int i = 8; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p->rgb[i][c] ^= 15;
}

// Both buffers are requested at the maximum size, LCD_FRAME_BYTES, and kept once obtained, so a
// later initialisation with another size or depth can reuse them. Without them no drawing is
// possible, hence the abort.
void AllocateBuffers() {
  LcdScreen& s = LCD_Screen;
  if (!s.bufferA) s.bufferA = static_cast<uint8_t*>(TA_ToPtr(TA_Region("LCD.BufferA", LCD_FRAME_BYTES), LCD_FRAME_BYTES));
  if (!s.bufferB) s.bufferB = static_cast<uint8_t*>(TA_ToPtr(TA_Region("LCD.BufferB", LCD_FRAME_BYTES), LCD_FRAME_BYTES));
  if (!s.bufferA || !s.bufferB) {
    LogPrintf(MSG_LEVEL_CATASTROPHE, "LCD: no memory for the frame buffers");
    std::abort();
  }
}

}  // namespace

// Bulk form of calling writePixels with mask 0xFF count times, leaving the same position behind.
// Stride 0 repeats data[0], which suits fills; a count of zero or less does nothing.
void LCD_WritePixelGroups(const uint8_t* data, int stride, int count) {
  LcdScreen& s = LCD_Screen;
  if (count <= 0) return;
  if (s.bitsPerPixel == 1) {
    if (s.writePos >= uint32_t(s.frameSize)) return;
    const uint32_t n = std::min(uint32_t(count), uint32_t(s.frameSize) - s.writePos);
    for (int b = 0; b < 2; ++b) {
      uint8_t op = ModeOp(s.drawMode, b);
      // The installed writer takes precedence over the draw mode, so the bulk path produces the
      // same bytes as single calls would.
      if (s.writePixels == WriteNormal1) op = OP_NORMAL;
      else if (s.writePixels == WriteInverse1) op = OP_INVERSE;
      uint8_t* p = Buffer(b) + s.writePos;
      switch (op) {
        case OP_NORMAL:
          if (n == 1) *p = data[0];
          else if (stride) std::memcpy(p, data, n);
          else std::memset(p, data[0], n);
          break;
        case OP_INVERSE:
          if (stride)
            for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(~data[i]);
          else
            std::memset(p, uint8_t(~data[0]), n);
          break;
        case OP_CLEAR: std::memset(p, 0, n); break;
        default: break;
      }
    }
    s.writePos += n;
    return;
  }
  // Depths and writers without a bulk path fall back to one call per group.
  if (s.bitsPerPixel != 4 || s.writePixels != WriteGeneral) {
    for (int i = 0; i < count; ++i) s.writePixels(data[i * stride], 0xFF);
    return;
  }
  const uint32_t group = s.writePos & ~3u;
  // Counts the groups that fit completely before the frame's end. With frameSize 10, writePos 4
  // and count 3, one group is whole; the loop at the end then writes bytes 8 and 9 and drops the
  // rest. Zero or less means that all groups take the slow path, which does its own bounds check.
  const int whole = int(std::min<int64_t>(count, (int64_t(s.frameSize) - group) / 4));
  const NibbleGroups& groups = Groups();
  for (int b = 0; b < 2 && whole > 0; ++b) {
    if (!s.nibbles.write[b]) continue;
    uint8_t* p = Buffer(b) + group;
    if (stride) {
      for (int i = 0; i < whole; ++i) std::memcpy(p + 4 * i, &groups.bytes[b][data[i * stride]], 4);
    } else {
      const uint32_t word = groups.bytes[b][data[0]];
      for (int i = 0; i < whole; ++i) std::memcpy(p + 4 * i, &word, 4);
    }
  }
  // The position moves once after both buffers are done, since each has to start from the same
  // group.
  if (whole > 0) s.writePos = group + 4 * uint32_t(whole);
  // The group that the frame's end cuts, and whatever follows it.
  for (int i = std::max(whole, 0); i < count; ++i) s.writePixels(data[i * stride], 0xFF);
}

// Restores the start-up defaults but carries the two buffer pointers over, so memory already
// obtained is not lost. Line length and frame size are not worked out here; LCD_InitState does
// that.
void LCD_ResetModule() {
  uint8_t* a = LCD_Screen.bufferA;
  uint8_t* b = LCD_Screen.bufferB;
  LCD_Screen = LcdScreen{};
  LcdScreen& s = LCD_Screen;
  s.bufferA = a;
  s.bufferB = b;
  s.width = 800;
  s.height = 800;
  s.bitsPerPixel = 16;
  s.secondBuffer = 1;
  s.fg = 0xFFFF;
  s.bg = 0x0000;
  s.transparentKey = LCD_NO_KEY;
  s.writePixels = WriteGeneral;
  s.window = {0, 0, 799, 799};
  s.textFlags = 3;
  s.font = FONT_Default();
  s.zoomX = s.zoomY = s.requestedZoomX = s.requestedZoomY = 1;
  s.textScaleX = s.textScaleY = 16;
  s.backlightLevel = 127;
  // An x2 or y2 below its x1 or y1 marks the changed rectangle as empty, which LCD_MarkViewChanged
  // tests for.
  s.viewChange = LcdViewChange{0, 0, -1, -1, 0, 1};
  std::memset(SIM_StatusRing, 0, sizeof SIM_StatusRing);
  SIM_StatusWriteIndex = 0;
}

namespace {
// The driver's state is valid from program start: drawing before LCD_Init
// finds a pixel writer.
const bool g_stateAtStart = (LCD_ResetModule(), true);
}  // namespace

int LCD_GetWidth() { return LCD_Screen.width; }
int LCD_GetHeight() { return LCD_Screen.height; }
int LCD_IsBusy() { return 0; }

namespace {
// Shared by both colour setters. The transparent key is cleared even when the colour stays the
// same, so a key must be set after the colours. The derived tables are rebuilt on a real change
// and not otherwise.
int SetColour(uint16_t* slot, uint16_t colour) {
  LCD_Screen.transparentKey = LCD_NO_KEY;
  if (colour != *slot) {
    *slot = colour;
    if (LCD_Screen.bitsPerPixel > 1) LCD_UpdateColorMasks();
    LCD_SetColorPairs();
  }
  return 1;
}
}  // namespace

int LCD_SetFgColor(uint16_t colour) { return SetColour(&LCD_Screen.fg, colour); }
int LCD_SetBgColor(uint16_t colour) { return SetColour(&LCD_Screen.bg, colour); }

// Besides storing the mode, this picks the writer for the current depth, so it must be called
// again after a depth change. A 1-bit writer left in place at 4 bits per pixel would store raw
// bits as colour nibbles.
uint8_t LCD_SetDrawMode(uint8_t mode) {
  LcdScreen& s = LCD_Screen;
  s.drawMode = mode;
  if (s.bitsPerPixel == 1) {
    s.writePixels = mode == 0 ? WriteNormal1 : mode == 6 ? WriteInverse1 : WriteGeneral;
  } else {
    s.writePixels = WriteGeneral;
    // Has to follow the assignment of drawMode, because the masks are built from the operation
    // that the mode gives for each buffer.
    LCD_UpdateColorMasks();
  }
  LCD_SetColorPairs();
  return mode;
}

// Prepares the nibbles that a set bit and a clear bit write in each buffer, so the writers need no
// colour lookup per pixel. With foreground index 7 and background 0, an inverse buffer gets fgHi
// 0x00 and bgHi 0x70. Clearing uses the background for both.
void LCD_UpdateColorMasks() {
  LcdScreen& s = LCD_Screen;
  const uint8_t f = LCD_NearestPaletteIndex(s.fg), g = LCD_NearestPaletteIndex(s.bg);
  LcdNibbleTable& t = s.nibbles;
  for (int b = 0; b < 2; ++b) {
    uint8_t one = f, zero = g;
    const uint8_t op = ModeOp(s.drawMode, b);
    if (op == OP_INVERSE) one = g, zero = f;
    if (op == OP_CLEAR) one = g, zero = g;
    t.write[b] = op != OP_NONE;
    t.fgHi[b] = uint8_t(one << 4);
    t.fgLo[b] = one;
    t.bgHi[b] = uint8_t(zero << 4);
    t.bgLo[b] = zero;
  }
  // When one nibble is replaced, these keep its neighbour in the same byte: writing the high
  // nibble preserves bits 0 to 3, and the reverse.
  t.keepHi = 0x0F;
  t.keepLo = 0xF0;
}

uint8_t LCD_SetInverseDisplay(uint8_t flag) {
  const uint8_t old = LCD_Screen.inverseDisplay;
  LCD_Screen.inverseDisplay = flag;
  // Inversion is applied while converting to 32-bit colour and leaves the frame bytes unchanged,
  // so comparing bytes would find nothing to update. A full redraw is requested instead.
  if (flag != old) LCD_Screen.displayChanged = 1, LCD_MarkViewRedraw();
  return old;
}

// Accepts either a bare list of 16 RGB entries with 4-bit components, or a list headed by 0xFE,
// bits per component and entry count. Entries that would run past index 15 are dropped.
void LCD_SetPalette(const uint8_t* data, uint8_t firstIndex) {
  LcdScreen& s = LCD_Screen;
  if (!data || firstIndex >= 16) return;
  int bits = 4, count = 16;
  if (data[0] == 0xFE) {
    bits = data[1];
    count = data[2];
    data += 3;
  }
  if (count > 16 - firstIndex) count = 16 - firstIndex;
  if (bits >= 4) {
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) {
        // Keeps the top four of the given bits: with 8-bit components the shift is 4, so 0xAB is
        // stored as 0x0A.
        const int shift = bits - 4;
        s.palette.rgb[firstIndex + i][c] = shift >= 8 ? 0 : uint8_t((data[i * 3 + c] >> shift) & 0x0F);
      }
  }
  s.palette.marker = 0xFE;
  s.palette.bitsPerComponent = 4;
  s.palette.count = 16;
  s.simDisplayChanged = 1;
  LCD_MarkViewRedraw();
}

void LCD_LoadDefaultPalette() {
  const int d = LCD_Screen.bitsPerPixel;
  if (d != 1 && d != 4) return;
  LcdPalette p;
  DefaultPalette(&p, d);
  // The palette struct is passed as a byte string starting at its marker, so marker, component
  // bits, count and rgb must stay adjacent byte fields in this order. LCD_Service relies on the
  // same layout.
  LCD_SetPalette(&p.marker, 0);
}

// Red, green and blue are all scaled from 0..31 to 0..255. Green has six bits in the 16-bit
// colour; its lowest is dropped to put it on the same scale.
uint8_t LCD_NearestPaletteIndex(uint16_t colour) {
  const int r = ((colour >> 11) & 31) * 255 / 31;
  const int g = ((colour >> 6) & 31) * 255 / 31;
  const int b = (colour & 31) * 255 / 31;
  return LCD_NearestPaletteRGB(r, g, b);
}

// At 8 bits per pixel red goes to bits 0-2, green to bits 3-5 and blue to bits 6-7, each cut to
// its top bits: 0xF800 gives 0x07 and 0x001F gives 0xC0. MakeTables decodes the same layout. Depth
// 1 yields 0, as pixels there are set by bit.
uint32_t LCD_ColorToPixel(uint16_t colour, int depth) {
  switch (depth) {
    case 4: return LCD_NearestPaletteIndex(colour);
    case 8: return ((colour >> 13) & 7) | (((colour >> 8) & 7) << 3) | (((colour >> 3) & 3) << 6);
    case 16: return colour;
    default: return 0;
  }
}

int LCD_UpdateBacklight() {
  LCD_Screen.backlightPwm = LCD_Screen.backlightLevel;
  return LCD_Screen.backlightLevel;
}

// Sets the drawing window with inclusive edges; null selects the whole screen. Returns 1 when the
// rectangle was taken as given and 0 when an edge had to be moved, in which case the adjusted
// window is still in force.
int LCD_SetClipWindow(const DisplayRect* rect, int flags) {
  LcdScreen& s = LCD_Screen;
  const int w = s.width, h = s.height;
  if (!rect) {
    s.window = {0, 0, int16_t(w - 1), int16_t(h - 1)};
    return 1;
  }
  int x1 = rect->x1, y1 = rect->y1, x2 = rect->x2, y2 = rect->y2;
  // With flags 2 the rectangle counts character cells. At a cell width of 8, columns 2 to 3 become
  // pixels 16 to 31, the right edge covering its whole cell.
  if (flags == 2) {
    const int cw = s.zoomedCellWidth, ch = s.zoomedCellHeight;
    x1 *= cw, y1 *= ch;
    x2 = x2 * cw + cw - 1;
    y2 = y2 * ch + ch - 1;
  }
  int ok = 1;
  // The left edge is settled first because the right edge is checked against it, which keeps the
  // window at least two pixels wide. On an 800-pixel screen x1 = 900 becomes 798, and an x2 at or
  // below that becomes 799.
  if (x1 < 0) x1 = 0, ok = 0;
  if (x1 >= w - 2) x1 = w - 2, ok = 0;
  if (x2 <= x1) x2 = x1 + 1, ok = 0;
  if (x2 > w - 1) x2 = w - 1, ok = 0;
  if (y1 < 0) y1 = 0, ok = 0;
  if (y1 >= h - 2) y1 = h - 2, ok = 0;
  if (y2 <= y1) y2 = y1 + 1, ok = 0;
  if (y2 > h - 1) y2 = h - 1, ok = 0;
  s.window = {int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  return ok;
}

int LCD_SetClipWindowXY(int x1, int y1, int x2, int y2) {
  const DisplayRect r{int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2)};
  return LCD_SetClipWindow(&r, 1);
}

void LCD_GetClipWindow(DisplayRect* rect) {
  if (rect) *rect = LCD_Screen.window;
}

int LCD_PointInRect(int x, int y, const DisplayRect* rect) {
  return rect && x >= rect->x1 && x <= rect->x2 && y >= rect->y1 && y <= rect->y2;
}

// Draws one pixel in both buffers according to the draw mode. The 16-bit case is handled apart,
// because there modes 6 and 9 write the background and the others the foreground, with no
// per-buffer operation.
void LCD_SetPixel(int x, int y) {
  LcdScreen& s = LCD_Screen;
  // Never outside the window and the screen (a negative coordinate would land before the buffer).
  if (!LCD_PointInRect(x, y, &s.window) || x >= s.width || y >= s.height) return;
  const uint8_t mode = s.drawMode;
  const int d = s.bitsPerPixel;
  if (d == 16) {
    const uint32_t off = (uint32_t(y) * s.pixelsPerLine + x) * 2;
    if (off >= uint32_t(s.frameSize)) return;
    s.displayChanged = 1;
    // In mode 0 a foreground equal to the transparent key draws nothing, though the display has
    // already been flagged as changed.
    if (mode == 0 && s.fg == s.transparentKey) return;
    const uint16_t v = (mode == 6 || mode == 9) ? s.bg : s.fg;
    std::memcpy(s.bufferA + off, &v, 2);
    std::memcpy(s.bufferB + off, &v, 2);
    return;
  }
  uint32_t off;
  uint8_t bit = 0;
  // At 1 bit per pixel, x = 10 is byte 1 of the line with bit 0x20, since the leftmost pixel is
  // the top bit.
  if (d == 1) off = uint32_t(y) * s.bytesPerLine + x / 8, bit = uint8_t(0x80 >> (x % 8));
  else if (d == 4) off = uint32_t(y) * s.bytesPerLine + x / 2;
  else off = uint32_t(y) * s.bytesPerLine + x;
  if (off >= uint32_t(s.frameSize)) return;
  s.displayChanged = 1;
  if (d == 8 && mode == 0 && s.fg == s.transparentKey) return;
  const uint32_t fgv = LCD_ColorToPixel(s.fg, d), bgv = LCD_ColorToPixel(s.bg, d);
  for (int b = 0; b < 2; ++b) {
    const uint8_t op = mode < 14 ? kPixelOps[mode][b] : uint8_t(PX_FG);
    if (op == PX_NONE) continue;
    uint8_t* p = Buffer(b) + off;
    if (d == 1) {
      if (op == PX_FG) *p |= bit;
      else if (op == PX_BG) *p = uint8_t(*p & ~bit);
      else *p ^= bit;
    } else if (d == 4) {
      // Even pixels sit in the high nibble. Toggling XORs the colour index with 15, so toggling
      // twice restores it.
      const int shift = (x & 1) ? 0 : 4;
      uint8_t nib = uint8_t((*p >> shift) & 15);
      nib = op == PX_FG ? uint8_t(fgv) : op == PX_BG ? uint8_t(bgv) : uint8_t(nib ^ 15);
      *p = uint8_t((*p & ~(15 << shift)) | (nib << shift));
    } else {
      *p = uint8_t(op == PX_FG ? fgv : bgv);   // toggle writes the background at 8 bits
    }
  }
}

// Buffer B is shown in phase 1, provided the second buffer is enabled; otherwise it is A.
uint8_t* LCD_ShownBuffer() {
  const LcdScreen& s = LCD_Screen;
  return (s.shownPhase == 1 && s.secondBuffer) ? s.bufferB : s.bufferA;
}

uint8_t* LCD_OtherBuffer() {
  const LcdScreen& s = LCD_Screen;
  return LCD_ShownBuffer() == s.bufferA ? s.bufferB : s.bufferA;
}

namespace {
// Byte offset of the byte holding the pixel, or -1. The limits are the padded line length and the
// buffer size, not the screen's width and height, so an offset is also returned for padding
// pixels.
int64_t PixelOffset(int x, int y) {
  const LcdScreen& s = LCD_Screen;
  if (x < 0 || y < 0 || x >= s.pixelsPerLine) return -1;
  int64_t off;
  switch (s.bitsPerPixel) {
    case 1: off = int64_t(y) * s.bytesPerLine + x / 8; break;
    case 4: off = int64_t(y) * s.bytesPerLine + x / 2; break;
    case 8: off = int64_t(y) * s.bytesPerLine + x; break;
    default: off = int64_t(y) * s.bytesPerLine + x * 2; break;
  }
  return off < int64_t(LCD_FRAME_BYTES) ? off : -1;
}
}  // namespace

// Null for coordinates outside the buffer, so callers must check. At 1 and 4 bits per pixel the
// caller still has to pick the bit or nibble within the byte.
uint8_t* LCD_GetPixelPtr(int x, int y) {
  const int64_t off = PixelOffset(x, y);
  return off < 0 ? nullptr : LCD_ShownBuffer() + off;
}
uint8_t* LCD_GetPixelPtrOther(int x, int y) {
  const int64_t off = PixelOffset(x, y);
  return off < 0 ? nullptr : LCD_OtherBuffer() + off;
}
uint16_t* LCD_GetPixelPtr16(int x, int y) { return reinterpret_cast<uint16_t*>(LCD_GetPixelPtr(x, y)); }
uint16_t* LCD_GetPixelPtr16Other(int x, int y) { return reinterpret_cast<uint16_t*>(LCD_GetPixelPtrOther(x, y)); }

// Clears the current window, not the whole screen, and moves the cursor to the window's top-left
// corner.
void LCD_ClearScreen() {
  LcdScreen& s = LCD_Screen;
  s.cursorX = s.window.x1;
  s.cursorY = s.window.y1;
  s.displayChanged = 1;
  if (s.bitsPerPixel == 8 && s.drawMode == 0)
    LCD_FillRectSolid8(s.window.x1, s.window.y1, s.window.x2 - s.window.x1 + 1, s.window.y2 - s.window.y1 + 1, s.bg);
  else
    LCD_FillRectPattern(s.window.x1, s.window.y1, s.window.x2, s.window.y2, 0, 0);
}

void LCD_SaveDrawContext(LcdDrawContext* c) {
  if (!c) return;
  const LcdScreen& s = LCD_Screen;
  *c = LcdDrawContext{s.fg, s.bg, s.drawMode, s.font, s.cellWidth, s.cellHeight, s.fontType, s.fontFormat,
                      s.ascent, s.descent, s.firstCode, s.lastCode, s.window, s.zoomX, s.zoomY,
                      s.zoomedCellWidth, s.zoomedCellHeight, s.underline, s.bold, s.italic};
}

// Plain fields are copied back, while mode, colours and zoom go through their setters so that the
// writer and colour tables follow. The colour setters also drop the transparent key, which the
// context does not hold.
void LCD_RestoreDrawContext(const LcdDrawContext* c) {
  if (!c) return;
  LcdScreen& s = LCD_Screen;
  s.font = c->font;
  s.cellWidth = c->cellWidth;
  s.cellHeight = c->cellHeight;
  s.fontType = c->fontType;
  s.fontFormat = c->fontFormat;
  s.ascent = c->ascent;
  s.descent = c->descent;
  s.firstCode = c->firstCode;
  s.lastCode = c->lastCode;
  s.window = c->window;
  s.underline = c->underline;
  s.bold = c->bold;
  s.italic = c->italic;
  LCD_SetDrawMode(c->drawMode);
  LCD_SetFgColor(c->fg);
  LCD_SetBgColor(c->bg);
  LCD_SetZoom(c->zoomX, c->zoomY);
  // Written after LCD_SetZoom so that the saved cell sizes stand, whatever that call leaves in
  // them.
  s.zoomedCellWidth = c->zoomedCellWidth;
  s.zoomedCellHeight = c->zoomedCellHeight;
}

// Null hooks are allowed. An update hook replaces LCD_Service in LCD_Update, so it has to call
// LCD_Service itself if blinking and change reporting are to go on.
void (*LCD_UpdateHook)() = nullptr;
void (*LCD_AdcPollHook)() = nullptr;
void (*LCD_ContrastLoadHook)() = nullptr;
void (*LCD_AnalogOutputHook)(uint8_t value) = nullptr;

namespace {
void PollAdc() {
  if (LCD_AdcPollHook) LCD_AdcPollHook();
}
}  // namespace

void LCD_Update() {
  if (LCD_UpdateHook) LCD_UpdateHook();
  else LCD_Service();
}

// Runs one service step and returns 1 if the display changed since the last one, consuming the
// flag. The blink countdown is tested and reloaded here but not decremented.
int LCD_Service() {
  LcdScreen& s = LCD_Screen;
  PollAdc();
  if (s.blinkCountdown == 0) {
    s.blinkCountdown = s.blinkReload;
    // With a second buffer, blinking swaps the shown buffer under palette A. Without one, buffer A
    // stays shown and the two palettes alternate, so colours 8 to 15 blink.
    if (s.secondBuffer) {
      s.displayChanged = 1;
      s.shownPhase ^= 1;
      LCD_SetPalette(&s.paletteA.marker, 0);
    } else {
      s.shownPhase = 0;
      s.palettePhase ^= 1;
      LCD_SetPalette(s.palettePhase ? &s.paletteB.marker : &s.paletteA.marker, 0);
    }
  }
  if (s.displayChanged) {
    s.displayChanged = 0;
    LCD_UpdateBacklight();
    s.simDisplayChanged = 1;
    return 1;
  }
  return 0;
}

namespace {

// Colour tables of one conversion: 1 bit per pixel as 8 pixels a byte, 4 bits as
// 2 pixels a byte, 8 bits as one.
struct PictureTables {
  uint32_t on, off;
  uint32_t colours[256];
};

// Builds the pixel-to-colour tables once per conversion, with alpha 0xFF throughout. Inversion
// swaps the on and off colours and so affects 1 bit per pixel alone.
void MakeTables(const LcdScreen& s, PictureTables* t) {
  t->on = 0xFF000000u;
  t->off = s.width <= 128 ? 0xFFC0FFC0u : 0xFFFFFFFFu;
  if (s.inverseDisplay) std::swap(t->on, t->off);
  if (s.bitsPerPixel == 4) {
    // Each 4-bit component goes into the top nibble of its byte, so 15 becomes 0xF0 and full white
    // is 0xF0F0F0.
    for (int v = 0; v < 16; ++v)
      t->colours[v] = 0xFF000000u | uint32_t(s.palette.rgb[v][0]) << 20 | uint32_t(s.palette.rgb[v][1]) << 12 |
                      uint32_t(s.palette.rgb[v][2]) << 4;
  } else if (s.bitsPerPixel == 8) {
    // Components are stretched to the full range: v = 0xC7 has red 7, green 0 and blue 3, giving
    // 255, 0, 255.
    for (uint32_t v = 0; v < 256; ++v)
      t->colours[v] =
          0xFF000000u | ((v & 7) * 255 / 7) << 16 | (((v >> 3) & 7) * 255 / 7) << 8 | ((v >> 6) & 3) * 255 / 3;
  }
}

// Components are shifted up without filling their low bits, so 0xFFFF becomes 0xFFF8FCF8.
inline uint32_t Rgb565ToRgb32(uint16_t w) {
  return 0xFF000000u | uint32_t(w & 0xF800u) << 8 | uint32_t(w & 0x07E0u) << 5 | uint32_t(w & 0x1Fu) << 3;
}

// Pixels x1..x2 of scanline y into row[x1..x2]; pixels whose bytes lie past the end
// of the buffer read as 0 (1 bit per pixel: a clear pixel).
void ConvertSpan(const LcdScreen& s, const PictureTables& t, const uint8_t* fb, int y, int x1, int x2, uint32_t* row) {
  const int64_t end = LCD_FRAME_BYTES;
  const int64_t line = int64_t(y) * s.bytesPerLine;
  int last;   // last pixel whose bytes are all inside the buffer
  uint32_t zero;
  switch (s.bitsPerPixel) {
    case 1: last = int(std::min<int64_t>(x2, (end - line) * 8 - 1)), zero = t.off; break;
    case 4: last = int(std::min<int64_t>(x2, (end - line) * 2 - 1)), zero = t.colours[0]; break;
    case 8: last = int(std::min<int64_t>(x2, end - line - 1)), zero = t.colours[0]; break;
    default: last = int(std::min<int64_t>(x2, (end - line) / 2 - 1)), zero = 0xFF000000u; break;
  }
  // When the line starts at or past the buffer's end, last is negative; the whole span is then
  // filled here and nothing is read.
  for (int x = std::max(last + 1, x1); x <= x2; ++x) row[x] = zero;
  if (last < x1) return;
  const uint8_t* p = fb + line;
  switch (s.bitsPerPixel) {
    case 1:
      for (int x = x1; x <= last; ++x) row[x] = (p[x >> 3] & (0x80 >> (x & 7))) ? t.on : t.off;
      break;
    case 4: {
      int x = x1;
      // An odd start takes the low nibble alone so that the loop can work on whole bytes. For
      // pixels 3 to 6: 3 comes from byte 1, the pair 4 and 5 from byte 2, and 6 from the high
      // nibble of byte 3.
      if (x & 1) row[x] = t.colours[p[x >> 1] & 15], ++x;
      for (; x + 1 <= last; x += 2) {
        const uint8_t b = p[x >> 1];
        row[x] = t.colours[b >> 4];
        row[x + 1] = t.colours[b & 15];
      }
      if (x == last) row[x] = t.colours[p[x >> 1] >> 4];
      break;
    }
    case 8:
      for (int x = x1; x <= last; ++x) row[x] = t.colours[p[x]];
      break;
    default: {
      // Straight conversion of whole rows of words; the compiler turns it into vector code.
      const int n = last - x1 + 1;
      const uint8_t* src = p + 2 * x1;
      uint32_t* out = row + x1;
      for (int i = 0; i < n; ++i) {
        uint16_t w;
        // memcpy reads the word without requiring the byte pointer to be aligned.
        std::memcpy(&w, src + 2 * i, 2);
        out[i] = Rgb565ToRgb32(w);
      }
      break;
    }
  }
}

}  // namespace

// Converts the inclusive rectangle, clipped to the view. The output is laid out as a full view
// image with viewWidth pixels per row, and pixels outside the rectangle are not touched.
void LCD_FrameBufferRectToRGB32(const uint8_t* fb, uint32_t* out, int x1, int y1, int x2, int y2) {
  const LcdScreen& s = LCD_Screen;
  const int vw = s.viewWidth, vh = s.viewHeight;
  if (!out || vw <= 0 || vh <= 0) return;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, vw - 1), y2 = std::min(y2, vh - 1);
  if (x2 < x1 || y2 < y1) return;
  PictureTables t;
  if (fb) MakeTables(s, &t);
  for (int y = y1; y <= y2; ++y) {
    uint32_t* row = out + size_t(y) * vw;
    if (fb) {
      ConvertSpan(s, t, fb, y, x1, x2, row);
      continue;
    }
    // Without a frame buffer a gradient is drawn: red grows to the right, green downwards, and
    // blue fades from the top-left corner. Blue can go below zero and is held at 0; in a 100 x 100
    // view the centre pixel (50, 50) gets 127, 127, 1.
    for (int x = x1; x <= x2; ++x) {
      const int bb = 255 - x * 255 / vw - y * 255 / vh;
      row[x] = 0xFF000000u | uint32_t(x * 255 / vw) << 16 | uint32_t(y * 255 / vh) << 8 | uint32_t(bb < 0 ? 0 : bb);
    }
  }
}

void LCD_FrameBufferToRGB32(const uint8_t* fb, uint32_t* out) {
  LCD_FrameBufferRectToRGB32(fb, out, 0, 0, LCD_Screen.viewWidth - 1, LCD_Screen.viewHeight - 1);
}

// The view takes over the screen size here; the converters work with viewWidth and viewHeight, so
// a new size does not reach them before this call.
void LCD_MarkResized() {
  LCD_Screen.viewWidth = LCD_Screen.width;
  LCD_Screen.viewHeight = LCD_Screen.height;
  LCD_Screen.simDisplayChanged = 0;
  LCD_MarkViewRedraw();
}

// Grows the changed rectangle to enclose the new one: (10,10)-(20,20) joined with (40,5)-(50,8)
// gives (10,5)-(50,20). Empty input is ignored.
void LCD_MarkViewChanged(int x1, int y1, int x2, int y2) {
  LcdViewChange& c = LCD_Screen.viewChange;
  if (x2 < x1 || y2 < y1) return;
  if (c.x2 < c.x1 || c.y2 < c.y1) {
    c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
    return;
  }
  c.x1 = std::min(c.x1, int32_t(x1)), c.y1 = std::min(c.y1, int32_t(y1));
  c.x2 = std::max(c.x2, int32_t(x2)), c.y2 = std::max(c.y2, int32_t(y2));
}

void LCD_MarkViewRedraw() { LCD_Screen.viewChange.all = 1; }

namespace {
// First and last index at which two byte ranges of n bytes differ; false when equal.
bool DifferingSpan(const uint8_t* a, const uint8_t* b, long n, long* first, long* last) {
  // Equal ranges leave here, so at least one byte differs below and the byte-by-byte loops are
  // sure to stop. They first skip equal blocks of 8 from both ends: with n = 20 and a difference
  // at byte 9 alone, both indexes end at 9.
  if (std::memcmp(a, b, size_t(n)) == 0) return false;
  long i = 0, j = n - 1;
  while (i + 8 <= n && std::memcmp(a + i, b + i, 8) == 0) i += 8;
  while (a[i] == b[i]) ++i;
  while (j >= 8 && std::memcmp(a + j - 7, b + j - 7, 8) == 0) j -= 8;
  while (a[j] == b[j]) --j;
  *first = i, *last = j;
  return true;
}
}  // namespace

// Brings a copy of the shown buffer up to date row by row, copying the span from the first to the
// last differing byte and marking its pixels as changed. The view uses the same byte layout as the
// frame, and size limits what may be written.
void LCD_CopyToView(uint8_t* view, int32_t size) {
  const int w = LCD_GetWidth(), h = LCD_GetHeight();
  uint8_t* origin = LCD_GetPixelPtr(0, 0);
  if (!view || !origin || w <= 0 || h <= 0) return;
  LCD_Screen.viewChange.tracked = 1;
  const int d = LCD_Screen.bitsPerPixel;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = LCD_GetPixelPtr(0, y);
    uint8_t* last = LCD_GetPixelPtr(w - 1, y);
    if (!row || !last) break;
    const long offset = long(row - origin);
    // At 16 bits per pixel the pointer to the last pixel addresses the first of its two bytes, so
    // one more byte is added.
    long bytes = std::min(long(last - row) + 1 + (d == 16), long(LCD_Screen.bytesPerLine));
    if (offset < 0 || offset >= size) break;
    if (offset + bytes > size) bytes = size - offset;
    long b1, b2;
    if (!DifferingSpan(row, view + offset, bytes, &b1, &b2)) continue;
    std::memcpy(view + offset + b1, row + b1, size_t(b2 - b1 + 1));
    // Turns the byte span into pixel columns, widened to all pixels the bytes touch: at 1 bit per
    // pixel bytes 2 to 3 are columns 16 to 31, at 16 bits bytes 5 to 8 are columns 2 to 4.
    switch (d) {
      case 1: b1 *= 8, b2 = b2 * 8 + 7; break;
      case 4: b1 *= 2, b2 = b2 * 2 + 1; break;
      case 8: break;
      default: b1 /= 2, b2 /= 2; break;
    }
    // Padding bits can push the right edge past the screen: at width 100 and 1 bit per pixel, byte
    // 12 ends at column 103 and is cut to 99.
    LCD_MarkViewChanged(int(b1), y, int(std::min<long>(b2, w - 1)), y);
  }
}

void LCD_Shutdown() {}

namespace {
std::mutex g_statusLock;  // the simulated display may post from the transfer thread
}  // namespace

// Puts a message into the next ring slot. A slot that has not been taken is overwritten, so when
// the reader falls behind, the oldest message is lost. Null text is stored as an empty string.
void SIM_PostStatusMessage(uint8_t kind, const char* text) {
  std::lock_guard<std::mutex> guard(g_statusLock);
  SimStatusSlot& slot = SIM_StatusRing[SIM_StatusWriteIndex];
  StrCopyBounded(slot.text, text ? text : "", int(sizeof slot.text));
  slot.kind = kind;
  slot.pending = 1;
  SIM_StatusWriteIndex = (SIM_StatusWriteIndex + 1) % SIM_STATUS_SLOTS;
}

// Takes the message of one slot, not the oldest one; the caller chooses the index. The text buffer
// is written when 1 is returned and left alone otherwise.
int SIM_TakeStatusMessage(int index, char* text, int size) {
  if (index < 0 || index >= SIM_STATUS_SLOTS) return 0;
  std::lock_guard<std::mutex> guard(g_statusLock);
  SimStatusSlot& slot = SIM_StatusRing[index];
  if (!slot.pending) return 0;
  slot.pending = 0;
  StrCopyBounded(text, slot.text, size);
  return 1;
}

// Clears the pending marks but not the write index, so posting carries on at the next slot.
void SIM_DropStatusMessages() {
  std::lock_guard<std::mutex> guard(g_statusLock);
  for (SimStatusSlot& slot : SIM_StatusRing) slot.pending = 0;
}

// Initialises from the width, height and depth already in LCD_Screen. Geometry comes first, then
// buffers, palettes, writer and window, since the final clear needs all of them.
void LCD_InitState() {
  LcdScreen& s = LCD_Screen;
  s.transparentKey = LCD_NO_KEY;
  s.font = FONT_Default();
  s.textScaleX = s.textScaleY = 16;
  s.strokeWidth = 0;
  if (s.bitsPerPixel != 1 && s.bitsPerPixel != 4 && s.bitsPerPixel != 8 && s.bitsPerPixel != 16) s.bitsPerPixel = 1;
  // Lines are rounded up to whole bytes and pixelsPerLine includes the padding: width 100 at 1 bit
  // per pixel gives 13 bytes and 104 pixels.
  switch (s.bitsPerPixel) {
    case 1: s.bytesPerLine = (s.width + 7) / 8, s.pixelsPerLine = 8 * s.bytesPerLine; break;
    case 4: s.bytesPerLine = (s.width + 1) / 2, s.pixelsPerLine = 2 * s.bytesPerLine; break;
    case 8: s.bytesPerLine = s.width, s.pixelsPerLine = s.width; break;
    default: s.bytesPerLine = 2 * s.width, s.pixelsPerLine = s.width; break;
  }
  const int64_t frame = int64_t(s.height) * s.bytesPerLine;
  // Capped at the size of the buffers; the pixel writers test their offsets against this value, so
  // a larger screen loses its lower rows instead of overrunning memory.
  s.frameSize = int32_t(frame > LCD_FRAME_BYTES ? LCD_FRAME_BYTES : frame);
  AllocateBuffers();
  s.shownPhase = 0;
  s.fg = 0xFFFF;
  s.bg = 0x0000;
  std::memset(&s.palette, 0, sizeof s.palette);
  s.palette.marker = 0xFE;
  s.palette.bitsPerComponent = 4;
  s.palette.count = 16;
  s.textFlags = 3;
  s.underline = s.bold = s.italic = 0;
  s.backlightPwm = 0;
  if (LCD_ContrastLoadHook) LCD_ContrastLoadHook();
  s.backlightLevel = 127;
  if (LCD_AnalogOutputHook) LCD_AnalogOutputHook(127);
  PollAdc();
  s.blinkReload = s.blinkCountdown = 50;
  LCD_MarkResized();
  LCD_LoadDefaultPalette();
  // Taken after the default palette is loaded, as the blink palettes are copies of it, B with its
  // upper half inverted.
  s.paletteA = s.palette;
  s.paletteB = s.paletteA;
  InvertUpperEntries(&s.paletteB);
  s.palettePhase = 0;
  s.shownPhase = 0;
  s.initialised = 1;
  PollAdc();
  // Installs the writer for the depth chosen above and builds the colour tables, which the direct
  // assignments to fg and bg did not do.
  LCD_SetDrawMode(0);
  // The window must span the screen before the clear, which would otherwise reach no further than
  // the old window.
  LCD_SetClipWindow(nullptr, 0);
  LCD_ClearScreen();
  s.displayChanged = 1;
  LCD_Service();
  s.shownPhase = 1;
  LCD_ResetZoomTables();
  LCD_SetZoom(1, 1);
  PollAdc();
  LCD_UpdateBacklight();
}

void LCD_Init() {
  LCD_InitState();
  LCD_SetFont(FONT_Default());
}
