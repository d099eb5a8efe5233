/*
 * Converts icons between packed pixel rows, an IconBitmap of 24-bit colours, BMP files and C
 * source text. The bitmap is the hub: Bmp_Read or IconToBitmap fills one, and BitmapToIcon,
 * Bmp_Write or ExportIconAsCSource turns one into bytes. Colours are reduced through one file-wide
 * palette, which must be set before a nearest colour is looked up; the converters that need it set
 * it themselves and leave it set. That palette and the export text pointer are shared without a
 * lock, so conversions must not run in parallel.
 */
#include "pageeditor/icon_convert.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/common_bytes.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace {
constexpr int32_t kMaxIconSide = 800;
constexpr int32_t kMaxBmpSide = 16384;

uint32_t Palette[256];
int32_t PaletteUsed = 0;

int R(uint32_t c) { return int(c >> 16 & 0xFF); }
int G(uint32_t c) { return int(c >> 8 & 0xFF); }
int B(uint32_t c) { return int(c & 0xFF); }

// Bits 0 to 2 hold the red level, 3 to 5 green, 6 and 7 blue. Index 10 is red level 2 and green
// level 1, so (72, 36, 0).
uint32_t Colour8(int32_t i) {
  return Rgb((i & 7) * 255 / 7, ((i >> 3) & 7) * 255 / 7, ((i >> 6) & 3) * 255 / 3);
}
const uint32_t kColours16[8] = {Rgb(0, 0, 0),     Rgb(0, 0, 255),   Rgb(0, 255, 0),   Rgb(0, 255, 255),
                                Rgb(255, 0, 0),   Rgb(255, 0, 255), Rgb(255, 255, 0), Rgb(255, 255, 255)};

bool Dark(uint32_t c) { return R(c) < 127 && G(c) < 127 && B(c) < 127; }
int32_t Nearest(uint32_t c) { return IconExport_NearestColour(R(c), G(c), B(c)); }

// The size checks shared by both directions; 1 when the icon can be converted.
int CheckIcon(const IconHeader* icon) {
  if (!icon) {
    LogPrintf(MSG_LEVEL_ERROR, "%s", TranslateText(0, "Error: Icon-source or destination is NULL pointer."));
    return 0;
  }
  if (icon->width < 1 || icon->width > kMaxIconSide || icon->height < 1 || icon->height > kMaxIconSide ||
      !ICON_Pixels(icon)) {
    LogPrintf(MSG_LEVEL_ERROR, TranslateText(0, "Error: Icon-size %d*%d not supported."), int(icon->width), int(icon->height));
    return 0;
  }
  return 1;
}
}  // namespace

// Builds the first output row of each bitmap row pixel by pixel, then copies it zoom - 1 times. A
// 3*2 bitmap at zoom 2 gives 6*4 = 24 pixels. The top byte becomes 0xFF, opaque in ARGB.
void IconBitmap_Zoom(const IconBitmap& bitmap, int32_t zoom, std::vector<uint32_t>* out) {
  if (!out) return;
  if (zoom < 1) zoom = 1;
  if (zoom > 5) zoom = 5;
  const size_t w = size_t(bitmap.width) * size_t(zoom);
  out->resize(w * size_t(bitmap.height) * size_t(zoom));
  uint32_t* dst = out->data();
  for (int32_t y = 0; y < bitmap.height; ++y) {
    uint32_t* first = dst;
    const uint32_t* src = &bitmap.pixels[size_t(y) * size_t(bitmap.width)];
    for (int32_t x = 0; x < bitmap.width; ++x)
      for (int32_t i = 0; i < zoom; ++i) *dst++ = 0xFF000000u | src[x];
    for (int32_t i = 1; i < zoom; ++i, dst += w) std::memcpy(dst, first, w * sizeof(uint32_t));
  }
}

void IconExport_SetPalette(int32_t kind) {
  if (kind == 0) {
    Palette[0] = Rgb(0, 0, 0);
    Palette[1] = Rgb(255, 255, 255);
    PaletteUsed = 2;
  } else if (kind == 1) {
    std::memcpy(Palette, kColours16, sizeof kColours16);
    PaletteUsed = 8;
  } else {
    for (int32_t i = 0; i < 256; ++i) Palette[i] = Colour8(i);
    PaletteUsed = 256;
  }
}

namespace {
// The 256-entry palette is a grid of 8 red, 8 green and 4 blue levels, and the
// distance is a sum over the components: the nearest entry is the nearest level
// of each component, the lower level on a tie (the lower index comes first).
struct GridTables {
  // Each table holds the level already multiplied by its weight in the index, so the three entries
  // just add up. For (100, 200, 30) red gives level 3, green lies 18 from both 182 and 218 and
  // takes the lower level 5, and blue gives 0: 3 + 40 + 0 = 43.
  uint8_t red[256], green[256], blue[256];
  GridTables() {
    auto fill = [](uint8_t* table, int levels, int step) {
      for (int v = 0; v < 256; ++v) {
        int best = 0, distance = 1000;
        for (int l = 0; l < levels; ++l) {
          const int d = std::abs(v - l * 255 / (levels - 1));
          if (d < distance) {
            distance = d;
            best = l;
          }
        }
        table[v] = uint8_t(best * step);
      }
    };
    fill(red, 8, 1);
    fill(green, 8, 8);
    fill(blue, 4, 64);
  }
};
const GridTables Grid;
}  // namespace

int32_t IconExport_NearestColour(int32_t red, int32_t green, int32_t blue) {
  // The tables fit only the 256-entry palette and components from 0 to 255; anything else is
  // searched for below.
  if (PaletteUsed == 256 && red >= 0 && red < 256 && green >= 0 && green < 256 && blue >= 0 && blue < 256)
    return Grid.red[red] + Grid.green[green] + Grid.blue[blue];
  // 765 is 3 * 255, the largest distance between two colours. With the 8-colour palette (128, 0,
  // 0) is 128 from black and 127 from red, so it becomes index 4; on a tie the lower index stays.
  int32_t best = 0, distance = 765;
  for (int32_t i = 0; i < PaletteUsed; ++i) {
    const int32_t d = std::abs(red - R(Palette[i])) + std::abs(green - G(Palette[i])) + std::abs(blue - B(Palette[i]));
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

void IconExport_PrepareBitmap(IconBitmap*) { IconExport_SetPalette(2); }

// For type 0 a set bit is black, the reverse of palette kind 0, whose entry 0 is black. Type 1
// drops bit 3 of the index, so the 15 that IconPixel writes shows as 7, white.
uint32_t IconPaletteColour(int32_t type, int32_t index) {
  if (type == 0) return index ? Rgb(0, 0, 0) : Rgb(255, 255, 255);
  if (type == 1) return kColours16[index & 7];
  return Colour8(index & 0xFF);
}

// The caller sets the icon's type and size beforehand, and they choose the packing. A larger
// bitmap is cut to its top left part, not scaled; a smaller one is refused because the loops would
// read past its edge.
int BitmapToIcon(const IconBitmap& bitmap, IconHeader* icon) {
  if (!CheckIcon(icon)) return 0;
  if (bitmap.width < 1 || bitmap.height < 1 || bitmap.width < icon->width || bitmap.height < icon->height) {
    LogPrintf(MSG_LEVEL_ERROR, "%s", TranslateText(0, "Error: Illegal bitmap-size."));
    return 0;
  }
  if (icon->type > 4) {
    LogPrintf(MSG_LEVEL_ERROR, TranslateText(0, "Error: bitmap-type #%d not supported."), int(icon->type));
    return 0;
  }
  uint8_t* data = ICON_Pixels(icon);
  const int32_t perLine = ICON_GetBytesPerLine(icon), w = icon->width;
  // Nearest searches whichever palette is set, so it must match the type before the loops. Types 0
  // and 4 use none.
  if (icon->type == 1) IconExport_SetPalette(1);
  if (icon->type == 2 || icon->type == 3) IconExport_SetPalette(2);
  for (int32_t y = 0; y < icon->height; ++y) {
    uint8_t* row = data + size_t(y) * size_t(perLine);
    for (int32_t i = 0; i < perLine; ++i) {
      uint8_t byte = 0;
      switch (icon->type) {
        case 0:
          for (int32_t bit = 0; bit < 8; ++bit) {
            const int32_t x = i * 8 + bit;
            // The leftmost pixel goes to the top bit and bits past the width stay 0: at width 10
            // the second byte uses just its top two bits.
            if (x < w && Dark(bitmap.At(x, y))) byte |= uint8_t(0x80 >> bit);
          }
          break;
        case 1:
          for (int32_t half = 0; half < 2; ++half) {
            const int32_t x = i * 2 + half;
            const int32_t index = x < w ? Nearest(bitmap.At(x, y)) : 0;
            byte |= uint8_t(index << (half ? 0 : 4));
          }
          break;
        case 2:
        case 3: byte = uint8_t(Nearest(bitmap.At(i, y))); break;
        // Two bytes a pixel, low byte first, with 5 bits red, 6 green and 5 blue. (255, 128, 64)
        // gives low byte 0x08 and high byte 0xFC.
        case 4: {
          const uint32_t c = bitmap.At(i / 2, y);
          byte = (i & 1) ? uint8_t((R(c) & 0xF8) | (G(c) >> 5)) : uint8_t(((G(c) << 3) & 0xE0) | (B(c) >> 3));
          break;
        }
      }
      row[i] = byte;
    }
  }
  return 1;
}

int IconToBitmap(const IconHeader* icon, IconBitmap* bitmap) {
  if (!CheckIcon(icon)) return 0;
  if (!bitmap) {
    LogPrintf(MSG_LEVEL_ERROR, "%s", TranslateText(0, "Error: failed to initialize destination bitmap."));
    return 0;
  }
  bitmap->Resize(icon->width, icon->height);
  const uint8_t* data = ICON_Pixels(icon);
  const int32_t perLine = ICON_GetBytesPerLine(icon);
  for (int32_t y = 0; y < icon->height; ++y) {
    const uint8_t* row = data + size_t(y) * size_t(perLine);
    for (int32_t x = 0; x < icon->width; ++x) {
      switch (icon->type) {
        case 0: bitmap->Set(x, y, IconPaletteColour(0, row[x / 8] & (0x80 >> (x % 8)))); break;
        case 1: bitmap->Set(x, y, IconPaletteColour(1, (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)); break;
        case 2:
        case 3: bitmap->Set(x, y, IconPaletteColour(2, row[x])); break;
        case 4: {
          const uint32_t v = uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8;
          // The low bits lost in packing come back as 0: 0xFC08 gives (248, 128, 64), and white
          // returns as (248, 252, 248).
          bitmap->Set(x, y, Rgb(int((v >> 11) << 3), int(((v >> 5) & 63) << 2), int((v & 31) << 3)));
          break;
        }
        default: break;
      }
    }
  }
  return 1;
}

// Operation 0 clears the pixel, 1 sets all its bits and other values just read. The result is the
// pixel after the change, or -1 for a position outside the icon, a type above 2 or no pixels.
int32_t IconPixel(IconHeader* icon, int32_t x, int32_t y, int32_t operation) {
  if (!icon || x < 0 || y < 0 || x >= icon->width || y >= icon->height || icon->type > 2) return -1;
  uint8_t* data = ICON_Pixels(icon);
  if (!data) return -1;
  uint8_t* row = data + size_t(y) * size_t(ICON_GetBytesPerLine(icon));
  switch (icon->type) {
    case 0: {
      uint8_t& b = row[x / 8];
      const uint8_t mask = uint8_t(0x80 >> (x % 8));
      if (operation == 0) b &= uint8_t(~mask);
      if (operation == 1) b |= mask;
      return (b & mask) ? 1 : 0;
    }
    case 1: {
      uint8_t& b = row[x / 2];
      const int shift = (x & 1) ? 0 : 4;
      if (operation == 0) b &= uint8_t(~(15 << shift));
      if (operation == 1) b |= uint8_t(15 << shift);
      return (b >> shift) & 15;
    }
    default:
      if (operation == 0) row[x] = 0;
      if (operation == 1) row[x] = 255;
      return 0x10000 + row[x];
  }
}

// The result fits IconPixel's operation and turns the pixel over: a type 2 pixel of 0 arrives as
// 0x10000 and gives 1, while 0x100FF gives 0.
int32_t IconPaintModeFor(int32_t value) {
  // A type 2 pixel reads 0x10000 + its byte: the byte decides.
  if (value >= 0x10000) value &= 0xFF;
  return value == 0 ? 1 : 0;
}

// ---- BMP files ----

namespace {
struct FileBytes {
  std::vector<uint8_t> data;
  // Comparing count with what is left avoids the sum offset + count, which could wrap round. U32
  // and U16 check nothing, so Has must cover their offsets first.
  bool Has(size_t offset, size_t count) const { return offset <= data.size() && count <= data.size() - offset; }
  uint32_t U32(size_t o) const { return GetLE32(&data[o]); }
  uint16_t U16(size_t o) const { return GetLE16(&data[o]); }
};

bool ReadWhole(const char* path, FileBytes* out) {
  // Only a regular file, and the open never waits on a FIFO.
  std::string bytes;
  if (!ReadRegularFile(path, &bytes, size_t(256) << 20, nullptr)) return false;
  out->data.assign(bytes.begin(), bytes.end());
  return true;
}
}  // namespace

int Bmp_Read(const char* path, IconBitmap* bitmap) {
  FileBytes f;
  // 54 is the 14-byte file header plus a 40-byte info header, so the fixed fields read below lie
  // inside the data.
  if (!bitmap || !ReadWhole(path, &f) || !f.Has(0, 54) || f.data[0] != 'B' || f.data[1] != 'M') return 0;
  const uint32_t pixelOffset = f.U32(10), headerSize = f.U32(14);
  if (headerSize < 40 || !f.Has(14, headerSize)) return 0;
  const int32_t width = int32_t(f.U32(18)), rawHeight = int32_t(f.U32(22));
  const int32_t bpp = f.U16(28);
  const uint32_t compression = f.U32(30);
  uint32_t colours = f.U32(46);
  if (rawHeight == INT32_MIN) return 0;  // no positive height
  const bool topDown = rawHeight < 0;
  const int32_t height = topDown ? -rawHeight : rawHeight;
  if (width < 1 || height < 1 || width > kMaxBmpSide || height > kMaxBmpSide || f.U16(26) != 1) return 0;
  if (compression != 0 && !(compression == 3 && bpp == 32)) return 0;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  uint32_t palette[256] = {};
  if (bpp <= 8) {
    if (colours == 0) colours = 1u << bpp;
    if (colours > (1u << bpp)) return 0;
    const size_t at = 14 + headerSize;
    // The palette must end before the pixel data starts. Its entries are blue, green, red and an
    // unused byte.
    if (!f.Has(at, size_t(colours) * 4) || at + colours * 4 > pixelOffset) return 0;
    for (uint32_t i = 0; i < colours; ++i)
      palette[i] = Rgb(f.data[at + i * 4 + 2], f.data[at + i * 4 + 1], f.data[at + i * 4]);
  }
  // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 30 bytes and take 32.
  const size_t stride = (size_t(width) * size_t(bpp) + 31) / 32 * 4;
  if (!f.Has(pixelOffset, stride * size_t(height))) return 0;
  // Filled apart from the caller's bitmap, which keeps its content if a bad index ends the read.
  IconBitmap out;
  out.Resize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = &f.data[pixelOffset + stride * size_t(topDown ? y : height - 1 - y)];
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c;
      if (bpp <= 8) {
        const int32_t perByte = 8 / bpp;
        // The leftmost pixel sits in the top bits: at 4 bits x = 0 shifts by 4 and x = 1 by 0; at
        // 1 bit x = 9 takes byte 1 shifted by 6.
        const int32_t shift = 8 - bpp - (x % perByte) * bpp;
        const uint32_t index = (row[x / perByte] >> shift) & ((1u << bpp) - 1);
        if (index >= colours) return 0;  // a pixel beyond the palette
        c = palette[index];
      } else {
        const uint8_t* p = row + size_t(x) * size_t(bpp / 8);
        c = Rgb(p[2], p[1], p[0]);
      }
      out.Set(x, y, c);
    }
  }
  out.monochrome = bpp == 1;
  *bitmap = std::move(out);
  return 1;
}

int Bmp_Write(const char* path, const IconBitmap& bitmap) {
  if (!path || bitmap.width < 1 || bitmap.height < 1) return 0;
  const int32_t bpp = bitmap.monochrome ? 1 : 24;
  const uint32_t paletteBytes = bitmap.monochrome ? 8 : 0;
  const size_t stride = (size_t(bitmap.width) * size_t(bpp) + 31) / 32 * 4;
  const uint32_t offset = 54 + paletteBytes;
  // The zero fill also supplies what is not written below: reserved fields, compression 0, the
  // black palette entry and the row padding. A monochrome 10*2 bitmap takes 62 + 2 * 4 = 70 bytes.
  std::vector<uint8_t> out(offset + stride * size_t(bitmap.height), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLE32(&out[2], uint32_t(out.size()));
  PutLE32(&out[10], offset);
  PutLE32(&out[14], 40);
  PutLE32(&out[18], uint32_t(bitmap.width));
  PutLE32(&out[22], uint32_t(bitmap.height));
  PutLE16(&out[26], 1);
  PutLE16(&out[28], uint16_t(bpp));
  PutLE32(&out[34], uint32_t(stride * size_t(bitmap.height)));
  PutLE32(&out[38], 2835);
  PutLE32(&out[42], 2835);
  if (bitmap.monochrome) {
    PutLE32(&out[46], 2);
    PutLE32(&out[58], 0xFFFFFF);  // entry 0 black, entry 1 white
  }
  for (int32_t y = 0; y < bitmap.height; ++y) {
    uint8_t* row = &out[offset + stride * size_t(bitmap.height - 1 - y)];
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint32_t c = bitmap.At(x, y);
      if (bitmap.monochrome) {
        // A set bit is white here, the reverse of a type 0 icon, because palette entry 1 is white.
        if (!Dark(c)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      } else {
        row[x * 3] = uint8_t(B(c));
        row[x * 3 + 1] = uint8_t(G(c));
        row[x * 3 + 2] = uint8_t(R(c));
      }
    }
  }
  return AtomicFile_Replace(path, out.data(), out.size(), 0644, nullptr);
}

// ---- C source ----

void IconExport_ArrayName(const char* path, char* name, int size) {
  if (!name || size <= 0) return;
  const char* base = path ? path : "";
  for (const char* p = base; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // The cut is at the first dot, so "logo.old.c" gives logo; a name without a dot or starting with
  // one becomes unnamed.
  const char* dot = std::strchr(base, '.');
  std::string out = (!dot || dot == base) ? std::string("unnamed") : std::string(base, dot);
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    // A digit cannot start a C identifier, so "2nd-logo.c" gives _nd_logo.
    if (!letter && !(digit && i > 0)) out[i] = '_';
  }
  StrCopyBounded(name, out.c_str(), size);
}

namespace {
// The C source being exported; it replaces the file whole when complete.
std::string* ExportText = nullptr;
}  // namespace

// Does nothing and returns 0 while no export is open. One call adds at most 511 characters and
// cuts the rest, so long text has to be split over calls.
int IconExport_Printf(const char* format, ...) {
  if (!ExportText) return 0;
  char text[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return 0;
  ExportText->append(text);
  return 1;
}

int ExportIconAsCSource(const IconBitmap* bitmap, int32_t iconType, const char* path) {
  if (!bitmap || bitmap->width < 1 || bitmap->height < 1 || !path || iconType == 4) return 0;
  const int32_t bpp = iconType == 1 ? 4 : (iconType == 2 || iconType == 3) ? 8 : 1;
  const int32_t w = bitmap->width, h = bitmap->height;
  // The short header has one byte for each side; larger or coloured bitmaps get the long one,
  // where a width of 300 is stored as 44 and 1.
  const bool version0 = bpp == 1 && w <= 128 && h <= 128;
  char name[256];
  IconExport_ArrayName(path, name, sizeof name);
  std::string text;
  // Points at a local string, so it must be cleared before the return, or a later
  // IconExport_Printf would write to a dead object.
  ExportText = &text;
  IconExport_Printf("/* Bitmap Source file generated by Korvo's Glyphport */\r\n");
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  IconExport_Printf("/*  Compiled : %s       Saved : %04d-%02d-%02d   */\r\n", BuildDateText, local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday);
  IconExport_Printf("ROMTABLE BYTE CODE %s[] = {\r\n", name);
  if (version0) {
    IconExport_Printf("   0, /* struct version:  0=old Korvo format */\r\n");
    IconExport_Printf(" %3d, /* width  (in pixels) */\r\n", int(w));
    IconExport_Printf(" %3d, /* height (in pixels) */\r\n", int(h));
  } else {
    IconExport_Printf("   1, /* struct version: 1= January 2001 */\r\n");
    IconExport_Printf(" %3d, /* color type (bits/pixel)   */\r\n", int(bpp));
    IconExport_Printf(" %3d, /* width in pixels, lo byte  */\r\n", int(w & 0xFF));
    IconExport_Printf(" %3d, /* width in pixels, hi byte  */\r\n", int(w >> 8));
    IconExport_Printf(" %3d, /* height in pixels, lo byte */\r\n", int(h & 0xFF));
    IconExport_Printf(" %3d, /* height in pixels, hi byte */\r\n", int(h >> 8));
    IconExport_Printf(" %3d, /* transparency flags        */\r\n", 0);
    IconExport_Printf(" %3d, /* transparent color index   */\r\n", 0);
    IconExport_Printf(" %3d, /* size of palette, lo byte  */\r\n", 0);
    IconExport_Printf(" %3d, /* size of palette, hi byte  */\r\n", 0);
  }
  IconExport_Printf(bpp == 8 ? " /* pixel data, here one byte per pixel: */\r\n"
                             : " /* pixel data, 1st pixel in MSB of 1st byte: */\r\n");
  IconExport_SetPalette(bpp == 4 ? 1 : 2);
  // Rounds up to whole bytes: 11 pixels take 2 bytes at one bit, 6 at four and 11 at eight.
  const int32_t perRow = bpp == 1 ? (w + 7) / 8 : bpp == 4 ? (w + 1) / 2 : w;
  std::string line;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t i = 0; i < perRow; ++i) {
      uint8_t byte = 0;
      if (bpp == 1) {
        for (int32_t bit = 0; bit < 8; ++bit)
          if (i * 8 + bit < w && Dark(bitmap->At(i * 8 + bit, y))) byte |= uint8_t(0x80 >> bit);
      } else if (bpp == 4) {
        for (int32_t half = 0; half < 2; ++half)
          if (i * 2 + half < w) byte |= uint8_t(Nearest(bitmap->At(i * 2 + half, y)) << (half ? 0 : 4));
      } else {
        byte = uint8_t(Nearest(bitmap->At(i, y)));
      }
      char item[8];
      std::snprintf(item, sizeof item, "0x%02X%s", byte, (y == h - 1 && i == perRow - 1) ? "" : ",");
      line += item;
      // An item with its comma is 5 characters, so a line goes out after 16 bytes. What remains is
      // written after each pixel row, so every row starts on a new source line.
      if (line.size() >= 80) {
        IconExport_Printf(" %s\r\n", line.c_str());
        line.clear();
      }
    }
    if (!line.empty()) {
      IconExport_Printf(" %s\r\n", line.c_str());
      line.clear();
    }
  }
  IconExport_Printf("};  /* end of  \"%s\" */\r\n\r\n", name);
  ExportText = nullptr;
  return AtomicFile_Replace(path, text.data(), text.size(), 0644, nullptr);
}
