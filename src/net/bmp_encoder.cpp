/*
 * Turns a rectangle of the simulated display's frame buffer into a complete BMP file in the
 * caller's buffer. Bmp_EncodeScreen checks depth, rectangle and buffer size before it writes a
 * byte, then tries RLE8 if asked and falls back to plain rows when that saves nothing. The cached
 * entry point first compares the whole display with a stored copy and hands out a kept file while
 * the frame serial is unchanged. The palette and both pixel conversions share one BBGGGRRR layout,
 * so they have to change together.
 */
#include "net/bmp_encoder.h"

#include <cstring>
#include <vector>

#include "display/lcd/lcd_driver.h"
#include "base/common_bytes.h"

namespace {

constexpr uint32_t kHeaderSize = 54;
constexpr uint32_t kPaletteSize = 1024;
constexpr uint32_t kMaskSize = 12;  // red, green and blue masks of BI_BITFIELDS
constexpr uint32_t kBitFields = 3;
// A row of a 16-bit display wider than this is not compressed, because it would not fit the
// scratch row; 8-bit rows are read straight from the frame buffer and have no such limit.
constexpr int kScratchWidth = 4096;

// One row of a 16-bit display reduced to 8 bits before RLE.
uint8_t g_scratchRow[kScratchWidth];

// Palette colour components of a BBGGGRRR code.
uint8_t PaletteBlue(int i) { return uint8_t(i & 0xC0); }
// The bits move to the top of the byte and the low ones stay 0, so code 0xFF gives green 0xE0, not
// 0xFF.
uint8_t PaletteGreen(int i) { return uint8_t((i & 0x38) << 2); }
uint8_t PaletteRed(int i) { return uint8_t((i & 0x07) << 5); }

void WriteHeader(uint8_t* b, uint32_t fileSize, uint32_t dataOffset, int width, int height, int bits,
                 uint32_t compression, uint32_t imageSize) {
  std::memset(b, 0, kHeaderSize);
  b[0] = 'B';
  b[1] = 'M';
  PutLE32(b + 2, fileSize);
  PutLE32(b + 10, dataOffset);
  PutLE32(b + 14, 40);
  PutLE32(b + 18, uint32_t(width));
  // A positive height means rows are stored bottom-up, which is why both row loops of
  // Bmp_EncodeScreen start at the lowest display row.
  PutLE32(b + 22, uint32_t(height));
  PutLE16(b + 26, 1);
  PutLE16(b + 28, uint32_t(bits));
  PutLE32(b + 30, compression);
  PutLE32(b + 34, imageSize);
  PutLE32(b + 46, bits == 8 ? 256 : 0);
}

// The row's first pixel at x0 in the shown frame buffer; null when the row
// leaves it.
const uint8_t* RowPixels(int x0, int y, int width) {
  if (!LCD_GetPixelPtr(x0 + width - 1, y)) return nullptr;
  return LCD_GetPixelPtr(x0, y);
}

// Counts the first pixel too, so the result is at least 1. limit must not exceed the pixels left
// from a, or the scan reads past the row.
int RunLength(const uint8_t* p, int a, int limit) {
  int k = 1;
  while (k < limit && p[a + k] == p[a]) ++k;
  return k;
}

// A literal block from a: a run begins at q unless a lone pair there is
// followed by another pair.
int LiteralLength(const uint8_t* p, int a, int n, int width) {
  // After a zero byte the counts 0 to 2 are RLE8 escape codes, so a literal needs three pixels;
  // the caller makes sure that many are left.
  int l = 3;
  while (l <= n && l < 255) {
    int q = a + l;
    if (q + 1 < width && p[q] == p[q + 1]) {
      // With 1 2 3 4 4 5 6 6 the pair 4 4 stays in the literal, as 6 6 follows it; the literal
      // ends before 6 6 with length 6.
      bool lonePair = q + 4 < width && p[q + 2] != p[q] && p[q + 3] == p[q + 4];
      if (!lonePair) break;
    }
    ++l;
  }
  return l;
}

}  // namespace

void Bmp_Rgb565To8Bit(const uint16_t* pixels, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    uint16_t p = pixels[i];
    // Low bits are dropped without rounding: 0x07E0 becomes 0x38, which Bmp_8BitToRgb565 turns
    // back into 0x0700.
    out[i] = uint8_t(((p & 0x001F) >> 3) << 6 | ((p >> 5 & 0x3F) >> 3) << 3 | (p >> 11) >> 2);
  }
}

uint16_t Bmp_8BitToRgb565(uint8_t pixel) {
  return uint16_t((PaletteRed(pixel) >> 3) << 11 | (PaletteGreen(pixel) >> 2) << 5 | PaletteBlue(pixel) >> 3);
}

int Bmp_EncodeRle8Row(const uint8_t* pixels, int width, uint8_t* out, int lastRow, int room) {
  int a = 0, o = 0;
  while (a < width && room - o >= 2) {
    int n = width - a - 1;
    if (n > 255) n = 255;
    // Asks for room for the rest of the row, up to 255 pixels, even if a two-byte run follows, so
    // -1 can come before the buffer is really full.
    if (o + n + 2 >= room) return -1;
    int k = RunLength(pixels, a, n + 1 < 255 ? n + 1 : 255);
    int left = width - a;
    bool literal = false;
    if (k == 1 && left >= 3) {
      if (pixels[a + 1] != pixels[a + 2])
        literal = true;
      else
        literal = left >= 5 && pixels[a + 3] != pixels[a + 1] && pixels[a + 3] != pixels[a + 4];
    }
    if (!literal) {
      out[o++] = uint8_t(k);
      out[o++] = pixels[a];
      a += k;
      continue;
    }
    int l = LiteralLength(pixels, a, n, width);
    if (o + l + 3 >= room) return -1;
    out[o++] = 0;
    out[o++] = uint8_t(l);
    std::memcpy(out + o, pixels + a, size_t(l));
    o += l;
    a += l;
    // Literal blocks are padded to an even length, as RLE8 demands: three pixels take 2 + 3 + 1 =
    // 6 bytes.
    if (o & 1) out[o++] = 0;
  }
  // Also catches a loop that stopped for lack of room, so a partial row is never returned as a
  // length.
  if (room - o < 3) return -1;
  out[o++] = 0;
  out[o++] = lastRow ? 1 : 0;
  return o;
}

int32_t Bmp_EncodeScreen(uint8_t* buffer, uint32_t bufferSize, int x0, int mode, int height, int width, int y0) {
  const int bits = (mode & 3) == 2 ? 16 : 8;
  const int depth = LCD_Screen.bitsPerPixel;
  if (depth != 8 && depth != 16) return 0;
  if (x0 < 0 || y0 < 0 || width <= 0 || height <= 0 || x0 + width > LCD_Screen.width ||
      y0 + height > LCD_Screen.height || !RowPixels(x0, y0 + height - 1, width))
    return 0;
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 8 bits take 8 bytes, 3 pixels at 16 bits
  // also 8.
  const uint32_t stride = (uint32_t(width) * uint32_t(bits / 8) + 3u) & ~3u;
  const uint32_t imageSize = stride * uint32_t(height);
  const uint32_t dataOffset = kHeaderSize + (bits == 8 ? kPaletteSize : kMaskSize);
  const uint32_t fileSize = dataOffset + imageSize;
  // The uncompressed size is required even when RLE8 is asked for, because the fallback needs it.
  if (!buffer || bufferSize < fileSize) return -int32_t(fileSize);

  WriteHeader(buffer, fileSize, dataOffset, width, height, bits, bits == 8 ? 0 : kBitFields, imageSize);
  if (bits == 8) {
    for (int i = 0; i < 256; ++i) {
      uint8_t* e = buffer + kHeaderSize + 4 * i;
      e[0] = PaletteBlue(i), e[1] = PaletteGreen(i), e[2] = PaletteRed(i), e[3] = 0;
    }
  } else {
    PutLE32(buffer + kHeaderSize, 0xF800);
    PutLE32(buffer + kHeaderSize + 4, 0x07E0);
    PutLE32(buffer + kHeaderSize + 8, 0x001F);
  }

  if (bits == 8 && (mode & 1) && (depth == 8 || width <= kScratchWidth)) {
    uint32_t pos = dataOffset;
    bool kept = true;
    for (int y = y0 + height - 1; y >= y0 && kept; --y) {
      if (bufferSize - pos <= 8) {
        kept = false;
        break;
      }
      const uint8_t* row = RowPixels(x0, y, width);
      if (depth == 16) {
        Bmp_Rgb565To8Bit(reinterpret_cast<const uint16_t*>(row), width, g_scratchRow);
        row = g_scratchRow;
      }
      int n = Bmp_EncodeRle8Row(row, width, buffer + pos, y == y0, int(bufferSize - pos));
      if (n <= 0) kept = false;
      else pos += uint32_t(n);
      // Not smaller than plain rows: give up. The header still describes the uncompressed file, so
      // the code below only has to overwrite the pixel data.
      if (pos - dataOffset >= imageSize) kept = false;
    }
    if (kept) {
      uint32_t rleSize = pos - dataOffset;
      PutLE32(buffer + 2, dataOffset + rleSize);
      PutLE32(buffer + 30, 1);
      PutLE32(buffer + 34, rleSize);
      return int32_t(dataOffset + rleSize);
    }
  }

  uint8_t* out = buffer + dataOffset;
  for (int y = y0 + height - 1; y >= y0; --y) {
    const uint8_t* row = RowPixels(x0, y, width);
    const uint16_t* row16 = reinterpret_cast<const uint16_t*>(row);
    if (bits == 8 && depth == 8) {
      std::memcpy(out, row, size_t(width));
    } else if (bits == 8) {
      Bmp_Rgb565To8Bit(row16, width, out);
    } else if (depth == 16) {
      for (int x = 0; x < width; ++x) PutLE16(out + 2 * x, row16[x]);
    } else {
      for (int x = 0; x < width; ++x) PutLE16(out + 2 * x, Bmp_8BitToRgb565(row[x]));
    }
    uint32_t used = uint32_t(width) * uint32_t(bits / 8);
    std::memset(out + used, 0, stride - used);
    out += stride;
  }
  return int32_t(fileSize);
}

namespace {
// The frame last encoded (its rows side by side) and the files made from it.
struct ScreenCache {
  std::vector<uint8_t> frame;
  int width = 0, height = 0, depth = 0;
  uint32_t frameSerial = 0;  // counts frames that differed from the one before
  struct File {
    std::vector<uint8_t> bytes;
    uint32_t frameSerial = 0;
    bool valid = false;
  } files[4];
  uint32_t encodes = 0;
};
ScreenCache g_screenCache;

// Compares the shown frame with the cached one and takes it over; false when
// a row cannot be reached.
bool TakeFrame(ScreenCache& c) {
  const int w = LCD_Screen.width, h = LCD_Screen.height, d = LCD_Screen.bitsPerPixel;
  const size_t rowBytes = size_t(w) * size_t(d / 8);
  bool changed = w != c.width || h != c.height || d != c.depth;
  if (changed) {
    c.frame.assign(rowBytes * size_t(h), 0);
    c.width = w, c.height = h, c.depth = d;
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = RowPixels(0, y, w);
    if (!row) {
      // Width 0 matches no real display, so the next call compares as changed; the new serial
      // makes the kept files stale as well.
      c.width = 0;  // taken over in part only
      ++c.frameSerial;
      return false;
    }
    uint8_t* kept = c.frame.data() + rowBytes * size_t(y);
    if (std::memcmp(kept, row, rowBytes) != 0) {
      std::memcpy(kept, row, rowBytes);
      changed = true;
    }
  }
  if (changed) ++c.frameSerial;
  return true;
}
}  // namespace

int32_t Bmp_EncodeScreenCached(uint8_t* buffer, uint32_t bufferSize, int mode) {
  ScreenCache& c = g_screenCache;
  const int w = LCD_Screen.width, h = LCD_Screen.height, d = LCD_Screen.bitsPerPixel;
  if ((d != 8 && d != 16) || w <= 0 || h <= 0 || !TakeFrame(c)) {
    ++c.encodes;
    return Bmp_EncodeScreen(buffer, bufferSize, 0, mode, h, w, 0);
  }
  ScreenCache::File& f = c.files[mode & 3];
  // A kept RLE8 file needs only its own size here, less than a fresh encode asks for.
  if (f.valid && f.frameSerial == c.frameSerial && buffer && f.bytes.size() <= bufferSize) {
    std::memcpy(buffer, f.bytes.data(), f.bytes.size());
    return int32_t(f.bytes.size());
  }
  ++c.encodes;
  const int32_t length = Bmp_EncodeScreen(buffer, bufferSize, 0, mode, h, w, 0);
  // A failed encode also drops the file kept for this mode.
  f.valid = length > 0;
  if (f.valid) {
    f.bytes.assign(buffer, buffer + length);
    f.frameSerial = c.frameSerial;
  }
  return length;
}

// Counts attempts, refused ones included, and starts again at 0 after Bmp_ResetScreenCache.
uint32_t Bmp_CachedEncodes() { return g_screenCache.encodes; }

void Bmp_ResetScreenCache() { g_screenCache = ScreenCache(); }
