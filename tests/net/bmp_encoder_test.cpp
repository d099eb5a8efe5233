// The screenshot encoder: row encodings, header fields, and the files read back
// by Pillow, pixel for pixel against the frame buffer.
#include "net/bmp_encoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_bytes.h"
#include "py_process.h"

namespace {

// Resets the driver, sets the geometry and then initialises it. Calls through LCD_GetPixelPtr and
// Encode work on the screen set up last.
void Screen(int width, int height, int bits) {
  LCD_ResetModule();
  LCD_Screen.width = uint16_t(width);
  LCD_Screen.height = uint16_t(height);
  LCD_Screen.bitsPerPixel = uint16_t(bits);
  LCD_Screen.secondBuffer = 0;
  LCD_Init();
}

// Random pixels, rows of runs and short random stretches (so RLE8 pays), the
// uniform row and the three-pixel row of the encoder's cases.
void FillFrame16(bool compressible, unsigned seed) {
  // The fixed seed gives the same frame on each run, so a mismatch can be reproduced.
  std::mt19937 rng(seed);
  for (int y = 0; y < LCD_Screen.height; ++y) {
    uint16_t* row = LCD_GetPixelPtr16(0, y);
    for (int x = 0; x < LCD_Screen.width;) {
      // A compressible row is built from stretches of 1 to 20 pixels, each by chance one colour or
      // noise. Otherwise one stretch of noise covers the row.
      int n = compressible ? int(rng() % 20) + 1 : LCD_Screen.width;
      bool run = compressible && rng() % 2;
      uint16_t colour = uint16_t(rng());
      for (int i = 0; i < n && x < LCD_Screen.width; ++i, ++x) row[x] = run ? colour : uint16_t(rng());
    }
  }
  // Rows 7 and 8 are overwritten after the random fill, so the screen needs at least nine rows.
  // Behind its three fixed pixels row 8 keeps its random ones.
  uint16_t* uniform = LCD_GetPixelPtr16(0, 7);
  for (int x = 0; x < LCD_Screen.width; ++x) uniform[x] = 0x07E0;
  uint16_t* three = LCD_GetPixelPtr16(0, 8);
  three[0] = 0xF800, three[1] = 0x001F, three[2] = 0xFFFF;
}

// The defaults describe a failed read: no pixels and a compression of -1, which is no BMP value.
struct PilPicture {
  int width = 0, height = 0, compression = -1;
  std::string mode;
  std::vector<uint8_t> rgb;
};

// Pillow's view of a file: the Debian interpreter carries python3-pil.
PilPicture ReadWithPil(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& file) {
  std::string path = dir / name, rgbPath = dir / (name + ".rgb");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  PyProcess pil("bmp_read.py", {path, rgbPath}, python);
  std::string line = pil.ReadLine(20000);
  // The script has to finish before its pixel file is opened; read earlier, the file could be
  // incomplete.
  EXPECT_EQ(pil.Wait(20000), 0) << line;
  PilPicture p;
  char mode[16] = "";
  // The width 15 leaves room for the terminator in mode. If a field is missing, the picture
  // returns without pixels and the caller's assertion reports it.
  if (std::sscanf(line.c_str(), "%d %d %15s %d", &p.width, &p.height, mode, &p.compression) != 4) return p;
  p.mode = mode;
  std::ifstream in(rgbPath, std::ios::binary);
  p.rgb.assign(std::istreambuf_iterator<char>(in), {});
  return p;
}

std::vector<uint8_t> Encode(int mode) {
  int width = LCD_Screen.width, height = LCD_Screen.height;
  // Two bytes a pixel suit the larger 16-bit form; the extra 65536 covers headers, palette and row
  // padding.
  std::vector<uint8_t> buf(size_t(width) * height * 2 + 65536);
  // Mode 1 writes the 8-bit file, with RLE8 where that is smaller, and mode 2 the 16-bit one.
  // Height comes before width in this call, and y0 stands last, apart from x0.
  int32_t n = Bmp_EncodeScreen(buf.data(), uint32_t(buf.size()), 0, mode, height, width, 0);
  EXPECT_GT(n, 0);
  buf.resize(n > 0 ? size_t(n) : 0);
  return buf;
}

// The colour a BBGGGRRR code stands for.
void PaletteColour(uint8_t c, uint8_t rgb[3]) {
  // Red sits in the low three bits, green in the middle three and blue in the top two. The bits
  // are not widened: 0xFF becomes 224, 224, 192 and not white.
  rgb[0] = uint8_t((c & 7) << 5), rgb[1] = uint8_t((c & 0x38) << 2), rgb[2] = uint8_t(c & 0xC0);
}

// Pillow's pixels against the frame buffer: screen16 keeps RGB565 (Pillow
// widens 5 and 6 bits, whose top bits are the originals), screen1 holds the
// reduction to BBGGGRRR shown through the palette.
int CountMismatches(const PilPicture& p, int bits) {
  int bad = 0;
  for (int y = 0; y < LCD_Screen.height; ++y)
    for (int x = 0; x < LCD_Screen.width; ++x) {
      // Rows are found by the picture's width but counted by the screen's, so callers must check
      // the picture's size first.
      const uint8_t* got = &p.rgb[(size_t(y) * p.width + x) * 3];
      uint8_t want[3];
      if (LCD_Screen.bitsPerPixel == 16) {
        uint16_t v = LCD_GetPixelPtr16(x, y)[0];
        int r5 = v >> 11, g6 = v >> 5 & 63, b5 = v & 31;
        if (bits == 16) {
          // The comparison adds 0 or 1, so a pixel counts once however many of its channels
          // differ.
          bad += (got[0] >> 3) != r5 || (got[1] >> 2) != g6 || (got[2] >> 3) != b5;
          continue;
        }
        // The top bits of each channel are kept: 0xF800 has red 31 and gives 0x07, 0x07E0 has
        // green 63 and gives 0x38. It has to match Bmp_Rgb565To8Bit.
        PaletteColour(uint8_t((b5 >> 3) << 6 | (g6 >> 3) << 3 | r5 >> 2), want);
      } else {
        PaletteColour(*LCD_GetPixelPtr(x, y), want);
        if (bits == 16) {
          // The palette colours went through RGB565 on their way into the file, so they are
          // compared to 5, 6 and 5 bits.
          bad += (got[0] >> 3) != want[0] >> 3 || (got[1] >> 2) != want[1] >> 2 || (got[2] >> 3) != want[2] >> 3;
          continue;
        }
      }
      bad += std::memcmp(got, want, 3) != 0;
    }
  return bad;
}

}  // namespace

TEST(BmpEncoder, RowEncodings) {
  // A run is a count and a colour, at most 255 long: 800 = 3 * 255 + 35. A literal stretch is 0,
  // the count and the pixels, padded to an even length, and needs three pixels, so {1, 2} becomes
  // two runs of one. A row ends with 0, 0 and the last row with 0, 1.
  struct Case {
    std::vector<uint8_t> pixels;
    int lastRow, room;
    std::vector<uint8_t> out;  // empty: the encoder refuses (-1)
  } cases[] = {
      {std::vector<uint8_t>(800, 9), 0, 2000, {255, 9, 255, 9, 255, 9, 35, 9, 0, 0}},
      {{1, 2, 3}, 0, 100, {0, 3, 1, 2, 3, 0, 0, 0}},
      {{1, 2, 3}, 1, 100, {0, 3, 1, 2, 3, 0, 0, 1}},
      {{5, 5}, 1, 100, {2, 5, 0, 1}},
      {{1, 2}, 0, 100, {1, 1, 1, 2, 0, 0}},
      {{1, 2, 2, 3}, 0, 100, {1, 1, 2, 2, 1, 3, 0, 0}},
      {{1, 2, 2, 3, 4}, 0, 100, {0, 5, 1, 2, 2, 3, 4, 0, 0, 0}},
      {{1, 2, 3, 4, 4, 4, 4}, 0, 100, {0, 3, 1, 2, 3, 0, 4, 4, 0, 0}},
      {{1, 2, 3}, 0, 6, {}},
      {std::vector<uint8_t>(800, 9), 0, 9, {}},
  };
  for (const Case& c : cases) {
    // The filling makes a byte that was counted but not written visible, such as the pad after
    // three literal pixels.
    std::vector<uint8_t> out(2000, 0xEE);
    int n = Bmp_EncodeRle8Row(c.pixels.data(), int(c.pixels.size()), out.data(), c.lastRow, c.room);
    if (c.out.empty()) {
      // The room must hold the end mark too: three literal pixels need 8 bytes and get 6, the
      // uniform row needs 10 and gets 9.
      EXPECT_EQ(n, -1) << c.pixels.size() << " pixels, room " << c.room;
    } else {
      ASSERT_GT(n, 0);
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.out) << c.pixels.size() << " pixels";
    }
  }
  uint8_t reduced[3];
  const uint16_t rgb565[3] = {0xFFFF, 0xF800, 0x07E0};
  Bmp_Rgb565To8Bit(rgb565, 3, reduced);
  // White, red and green in turn, with red in the low bits of the code, opposite to RGB565.
  EXPECT_EQ(reduced[0], 0xFF);
  EXPECT_EQ(reduced[1], 0x07);
  EXPECT_EQ(reduced[2], 0x38);
}

// Displays of other depths, rectangles outside the frame buffer, a buffer too
// small, and the 801-pixel row stride.
TEST(BmpEncoder, DepthsRectanglesAndStride) {
  std::vector<uint8_t> buf(2 << 20);
  struct Case {
    int bits, x0, y0, width, height, mode;
    // The result is the file size, or 0 for a depth or rectangle that is refused. The 3 x 2
    // rectangle has rows of 6 bytes padded to 8, so 66 + 16; x0 = 311 with width 10 passes the
    // edge at 320.
    int32_t result;
  } cases[] = {
      {4, 0, 0, 320, 240, 1, 0},     {1, 0, 0, 320, 240, 2, 0},      {16, 0, 0, 320, 241, 2, 0},
      {16, -1, 0, 10, 10, 2, 0},     {16, 311, 0, 10, 10, 2, 0},     {16, 0, 0, 0, 10, 1, 0},
      {16, 0, 0, 320, 240, 2, 66 + 320 * 240 * 2},                   {16, 10, 20, 3, 2, 2, 66 + 8 * 2},
      {8, 0, 0, 320, 240, 0, 1078 + 320 * 240},                      {8, 0, 0, 3, 1, 2, 66 + 8},
  };
  for (const Case& c : cases) {
    Screen(320, 240, c.bits);
    EXPECT_EQ(Bmp_EncodeScreen(buf.data(), uint32_t(buf.size()), c.x0, c.mode, c.height, c.width, c.y0), c.result)
        << c.bits << " bpp " << c.x0 << "," << c.y0 << " " << c.width << "x" << c.height;
  }
  Screen(320, 240, 16);
  // A buffer that is too small returns the needed size as a negative number, so a caller can tell
  // it from a refused rectangle, which gives 0.
  EXPECT_EQ(Bmp_EncodeScreen(buf.data(), 1000, 0, 2, 240, 320, 0), -(66 + 320 * 240 * 2));

  Screen(801, 20, 8);
  int32_t n = Bmp_EncodeScreen(buf.data(), uint32_t(buf.size()), 0, 0, 20, 801, 0);
  // Rows are padded to a multiple of four, from 801 to 804 bytes. The 1078 before them are headers
  // of 14 and 40 bytes and 256 palette entries of 4.
  EXPECT_EQ(n, 1078 + 804 * 20);
  // Offset 34 holds the size of the pixel data with padding, 10 the start of the pixels and 46 the
  // number of palette colours.
  EXPECT_EQ(GetLE32(&buf[34]), 804u * 20u);
  EXPECT_EQ(GetLE32(&buf[10]), 1078u);
  EXPECT_EQ(GetLE32(&buf[46]), 256u);
  // The padding behind the 801 pixels of the first stored row must be zero, not leftover bytes.
  EXPECT_EQ(buf[1078 + 801], 0);
  EXPECT_EQ(buf[1078 + 803], 0);
}

// An 800 x 480 x 16 frame of random pixels and one of runs and noise: Pillow
// reads both files of each, and every pixel is the frame buffer's.
TEST(BmpEncoder, PillowReadsBothFilesOfA16BitFrame) {
  TempDir dir;
  for (bool compressible : {false, true}) {
    Screen(800, 480, 16);
    FillFrame16(compressible, compressible ? 7u : 8u);
    std::vector<uint8_t> screen16 = Encode(2), screen1 = Encode(1);
    // 66 bytes of headers and colour masks plus 800 * 480 * 2 for the pixels. These rows need no
    // padding.
    ASSERT_EQ(screen16.size(), 768066u);
    EXPECT_EQ(GetLE32(&screen16[10]), 66u);
    EXPECT_EQ(GetLE32(&screen16[30]), 3u) << "bit fields";
    EXPECT_EQ(GetLE32(&screen1[10]), 1078u);
    EXPECT_EQ(GetLE32(&screen1[30]), compressible ? 1u : 0u) << "RLE8 is kept only where it is smaller";
    // The size field must give the final length, also when RLE8 has made the file shorter.
    EXPECT_EQ(GetLE32(&screen1[2]), screen1.size());
    if (compressible) {
      EXPECT_LT(screen1.size(), 1078u + 800u * 480u);
      EXPECT_EQ(screen1[screen1.size() - 2], 0);
      EXPECT_EQ(screen1[screen1.size() - 1], 1) << "the last row ends the bitmap";
    }
    PilPicture p16 = ReadWithPil(dir, "screen16.bmp", screen16);
    // Stops here if Pillow could not read the file, since CountMismatches would index an empty
    // vector.
    ASSERT_EQ(p16.rgb.size(), 800u * 480u * 3u) << p16.mode;
    EXPECT_EQ(p16.compression, 3);
    EXPECT_EQ(CountMismatches(p16, 16), 0);
    PilPicture p1 = ReadWithPil(dir, "screen1.bmp", screen1);
    ASSERT_EQ(p1.rgb.size(), 800u * 480u * 3u) << p1.mode;
    EXPECT_EQ(p1.mode, "P");
    EXPECT_EQ(p1.compression, compressible ? 1 : 0);
    EXPECT_EQ(CountMismatches(p1, 8), 0);
  }
}

// An 8-bit display: screen1 holds its codes, screen16 their palette colours.
TEST(BmpEncoder, PillowReadsBothFilesOfAn8BitFrame) {
  TempDir dir;
  // The odd width makes padding necessary in both files: 801 to 804 bytes with 8 bits, 1602 to
  // 1604 with 16.
  Screen(801, 60, 8);
  std::mt19937 rng(3);
  // The upper 30 rows are noise, the lower 30 runs of 40 equal pixels with the codes 0 to 20.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 801; ++x) *LCD_GetPixelPtr(x, y) = uint8_t(y < 30 ? rng() : x / 40);
  PilPicture p1 = ReadWithPil(dir, "a.bmp", Encode(1));
  // CountMismatches steps through the picture by this width, so a wrong one must end the test
  // first.
  ASSERT_EQ(p1.width, 801);
  EXPECT_EQ(CountMismatches(p1, 8), 0);
  PilPicture p16 = ReadWithPil(dir, "b.bmp", Encode(2));
  ASSERT_EQ(p16.width, 801);
  EXPECT_EQ(CountMismatches(p16, 16), 0);
}
