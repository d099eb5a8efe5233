// Every drawing primitive at every depth and draw mode, in both blink phases,
// with and without a transparent key, clipped and zoomed, compared bit for bit
// with the golden frame buffers in golden/lcd_scenes.txt. One entry per depth
// and mode covers all its scenes; XUT_GOLDEN_DETAIL=<file> appends the hash of
// every scene and section to that file, to find which one differs.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolbase/lcd_bitmap_qt.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "lcd_golden.h"
#include "lcd_test_util.h"

namespace {

constexpr int kWidth = 131, kHeight = 97;   // odd: partial bytes at both ends of a row

// Deterministic source data.
struct Lcg {
  uint32_t state;
  // Returns the top byte because the low bits of a generator of this kind repeat after short
  // periods.
  uint8_t Next() {
    state = state * 1664525u + 1013904223u;
    return uint8_t(state >> 24);
  }
};

struct SceneData {
  std::vector<uint8_t> mono;                  // 1-bit rows, up to 48 x 24
  std::vector<uint8_t> nibbles;               // 4-bit rows, up to 24 x 8
  std::vector<uint8_t> bytes;                 // 8-bit rows, up to 24 x 8
  // The two spare bytes let Colour start one byte in: 24 x 8 pixels take 384 bytes, so from offset
  // 1 they still end inside the 386.
  alignas(4) std::array<uint8_t, 2 * 24 * 8 + 2> words;   // 16-bit rows, up to 24 x 8
  std::array<uint16_t, 256> palette;
  SceneData() {
    // One generator feeds all the arrays in turn, so changing a size or the order of the fills
    // shifts the bytes of every later array, and the golden hashes with them.
    Lcg r{12345};
    // A 48 x 24 bitmap takes 6 * 24 = 144 bytes; the extra 8 cover the start offsets of up to 6
    // that Mono uses.
    mono.resize(6 * 24 + 8);
    for (uint8_t& b : mono) b = r.Next();
    nibbles.resize(12 * 8);
    for (uint8_t& b : nibbles) b = r.Next();
    bytes.resize(24 * 8);
    for (uint8_t& b : bytes) b = r.Next();
    for (uint8_t& b : words) b = r.Next();
    for (uint16_t& c : palette) c = uint16_t(r.Next() << 8 | r.Next());
  }
};
const SceneData& Data() {
  static const SceneData d;
  return d;
}

// What a scene runs under.
struct Condition {
  int depth, mode;
  int secondBuffer, phase;
  int key;   // 0 none, 1 key = foreground, 2 key = background, 3 background set behind the setters' back as the key
};

std::string Name(const Condition& c) {
  // Gives, for example, d8-m0-s1-p0-k2 for depth 8, mode 0, second buffer on, phase 0 and key case
  // 2.
  char n[64];
  std::snprintf(n, sizeof n, "d%d-m%d-s%d-p%d-k%d", c.depth, c.mode, c.secondBuffer, c.phase, c.key);
  return n;
}

const uint16_t kColours[2][2] = {{0xF800, 0x001F}, {0xFFFF, 0x0000}};

void UseColours(const Condition& c, int set) {
  LCD_SetFgColor(kColours[set][0]);
  LCD_SetBgColor(kColours[set][1]);
  LCD_SetDrawMode(uint8_t(c.mode));
  LcdScreen& s = LCD_Screen;
  // The key is copied from the screen after the setters have run, so it matches the colour in the
  // form they stored it. Case 0 leaves the key as it was, and case 3 writes bg without going
  // through LCD_SetBgColor.
  switch (c.key) {
    case 1: s.transparentKey = s.fg; break;
    case 2: s.transparentKey = s.bg; break;
    case 3: s.bg = 0x07E0, s.transparentKey = s.bg; break;
    default: break;
  }
}

// Runs the drawing sections for one pair of depth and mode. Each section starts with Prepare,
// draws, and ends with Finish, which chains the section's hash into combined and adds a line to
// detail. Because of the chaining, the order of sections and conditions is part of the golden
// value.
class GoldenScene : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  GuardedFrames frames;
  uint32_t combined = kHashSeed;
  std::string detail;

  void SetUp() override { frames.golden = false; }
  void TearDown() override {
    if (const char* path = std::getenv("XUT_GOLDEN_DETAIL")) AppendToFile(path, detail);
    EXPECT_TRUE(frames.Intact());
  }

  // Sets up a fresh screen and fills both buffers with known bytes before a section. InitLcd has
  // to come first, since the frame size and buffer pointers are read from the screen afterwards.
  // The two fill bytes are bitwise complements, so a write that lands in the wrong buffer shows.
  // The 64 bytes after the frame are filled too, because Finish hashes them and so notices writes
  // just past the end.
  void Prepare(const Condition& c, int width = kWidth, int height = kHeight) {
    InitLcd(frames, width, height, c.depth);
    LcdScreen& s = LCD_Screen;
    s.secondBuffer = c.secondBuffer;
    s.shownPhase = uint8_t(c.phase);
    const size_t n = std::min<size_t>(size_t(s.frameSize) + 64, LCD_FRAME_BYTES);
    std::memset(s.bufferA, 0x3C, n);
    std::memset(s.bufferB, 0xC3, n);
    UseColours(c, 0);
  }

  // Hashes the frame and the text state after a section.
  void Finish(const Condition& c, const char* section, uint32_t results) {
    const LcdScreen& s = LCD_Screen;
    uint32_t h = HashFrames(64);
    // Copied into an array of one fixed-width type, so that no padding bytes or field sizes of
    // LcdScreen get into the hash.
    const int32_t state[] = {s.cursorX, s.cursorY, s.zoomedCellWidth, s.zoomedCellHeight, s.zoomX, s.zoomY,
                             s.drawMode, int32_t(results)};
    h = HashMore(state, sizeof state, h);
    // Hashes the section's hash rather than adding it, so the same sections in another order give
    // another value.
    combined = HashMore(&h, sizeof h, combined);
    char line[96];
    std::snprintf(line, sizeof line, "%s-%s %08" PRIx32 "\n", Name(c).c_str(), section, h);
    detail += line;
  }

  void Fills(const Condition& c) {
    Prepare(c);
    static const uint8_t kPatterns[][2] = {{0x00, 0x00}, {0xFF, 0xFF}, {0x55, 0xAA}, {0x0F, 0x3C},
                                           {0xFF, 0x00}, {0x00, 0xFF}, {0x81, 0x7E}};
    // Every return value is folded in as results * 3 + value, which makes the hash depend on which
    // call returned what, not just on the total.
    uint32_t results = 0;
    LCD_SetClipWindowXY(5, 4, 90, 70);
    LCD_ClearScreen();
    LCD_SetClipWindow(nullptr, 0);
    for (int set = 0; set < 2; ++set) {
      UseColours(c, set);
      int i = 0;
      // Widths up to 20 are tried at 12 neighbouring start columns and wider ones at every third,
      // 4 each, which makes 8 * 12 + 3 * 4 = 108 fills per colour set. The counter i also picks
      // the pattern, height and position.
      for (int w : {1, 2, 3, 7, 8, 9, 16, 17, 23, 40, 131})
        for (int x1 = -2; x1 < 10; x1 += (w > 20 ? 3 : 1), ++i) {
          const uint8_t* p = kPatterns[i % 7];
          const int y1 = (i * 7) % (kHeight + 4) - 3, h = 1 + i % 4;
          const int x = x1 + (i * 13) % 100;
          // Odd rounds pass the corners in reverse. For i = 1, w is 1 and x1 is -1, so x = -1 + 13
          // = 12, y1 = 7 - 3 = 4 and h = 2: the call goes from (12, 5) to (12, 4).
          if (i & 1) results = results * 3 + LCD_FillRectPattern(x + w - 1, y1 + h - 1, x, y1, p[0], p[1]);
          else results = results * 3 + LCD_FillRectPattern(x, y1, x + w - 1, y1 + h - 1, p[0], p[1]);
        }
      LCD_SetClipWindowXY(17, 9, 60, 40);
      for (int k = 0; k < 7; ++k)
        results = results * 3 +
                  LCD_FillRectRel(k * 6 - 4, k * 5 - 2, k * 6 + 9, k * 5 + 4, kPatterns[k][0], kPatterns[k][1]);
      // Column 16 and row 8 are the last ones before the window's corner at (17, 9), so an edge
      // test that is off by one would draw here.
      results = results * 3 + LCD_FillRectPattern(0, 0, 16, 8, 0xFF, 0xFF);   // outside the window
      LCD_ClearScreen();
      LCD_SetClipWindow(nullptr, 0);
    }
    Finish(c, "fills", results);
  }

  void Runs(const Condition& c) {
    Prepare(c);
    for (int set = 0; set < 2; ++set) {
      UseColours(c, set);
      LCD_SetClipWindowXY(3, 2, 120, 90);
      for (int k = 0; k < 9; ++k) {
        LCD_FillRectSolid8(k * 14 - 5, k * 9 - 4, 9 + k * 3, 3 + k, uint16_t(0x1234 * k + set));
        // The cast keeps the low 16 bits: at k = 4 the product 0x10C84 becomes 0x0C84.
        LCD_FillHRun(k * 15 - 7, 1 + k * 10, 5 + k * 11, uint16_t(0x4321 * k));
      }
      // Paints in the key colour itself, the case where a solid fill and the transparent key meet.
      LCD_FillRectSolid8(10, 10, 20, 5, uint16_t(LCD_Screen.transparentKey));
      // One run is far longer than the 131 columns, and the next starts left of the screen and
      // ends inside the window.
      LCD_FillHRun(20, 50, 1000, 0xFFFF);
      LCD_FillHRun(-10, 60, 30, 0x0000);
      LCD_FillGradientRect(5, 20, 125, 80, 0, 0xF800, 0x07FF);
      LCD_FillGradientRect(-10, -10, 40, 100, 0, 0x001F, 0xFFE0);
      LCD_FillGradientRect(30, 30, 31, 31, 0, 0x0000, 0xFFFF);
      LCD_FillGradientRect(30, 30, 60, 60, 1, 0x0000, 0xFFFF);
      LCD_SetClipWindow(nullptr, 0);
    }
    Finish(c, "runs", 0);
  }

  void Lines(const Condition& c) {
    Prepare(c);
    uint32_t results = 0;
    LCD_SetClipWindowXY(2, 3, 125, 92);
    for (int set = 0; set < 2; ++set) {
      UseColours(c, set);
      int k = 0;
      for (int width : {0, 1, 2, 3, 4, 5, 7, 16, 20})
        for (uint16_t pattern : {uint16_t(0xFFFF), uint16_t(0xF0F0), uint16_t(0x1234)})
          for (uint8_t flags = 0; flags < 4; ++flags, ++k) {
            // The moduli spread the end points over x from -10 to 139 and y from -6 to 103, past
            // all four sides of the clip window, so lines get cut at either end or miss it. At k =
            // 0 both ends are the same point, (-10, -6).
            const int x1 = (k * 37) % 150 - 10, y1 = (k * 23) % 110 - 6;
            const int x2 = (k * 53) % 150 - 10, y2 = (k * 41) % 110 - 6;
            results = results * 5 + LCD_DrawLineAbs(x1, y1, x2, y2, uint8_t(width), pattern, flags);
          }
      results = results * 5 + LCD_DrawLine(0, 0, 40, 17, 1, 0xFFFF, 0);
      // Both loops start at -1, so the grid also asks for pixels off the screen.
      for (int y = -1; y < kHeight + 1; y += 5)
        for (int x = -1; x < kWidth + 1; x += 7) {
          LCD_SetPixel(x, y);
          LCD_SetPixelClipped(x + 1, y + 2);
        }
      for (int w = 0; w <= 17; ++w) LCD_DrawThickPoint(w * 7, w * 5, w);
      // Both points are centred outside the clip window, which starts at (2, 3) and ends at (125,
      // 92).
      LCD_DrawThickPoint(0, 0, 3);
      LCD_DrawThickPoint(kWidth - 1, kHeight - 1, 6);
    }
    Finish(c, "lines", results);
  }

  void Ellipses(const Condition& c) {
    Prepare(c);
    uint32_t results = 0;
    for (int set = 0; set < 2; ++set) {
      UseColours(c, set);
      results += LCD_DrawEllipse(10, 5, 120, 90, 1);
      // This one extends past the left and bottom edges of the screen; the next has a box only two
      // pixels wide and high.
      results += LCD_DrawEllipse(-20, 30, 50, 110, 3);
      results += LCD_DrawEllipse(60, 40, 61, 41, 2);
      LCD_FillEllipse(65, 48, 40, 30, 10, 10, 120, 80, 0x07E0);
      LCD_FillEllipse(20, 20, 50, 50, -100, -100, 1000, 1000, uint16_t(0xABCD + set));
      LCD_FillEllipse(100, 70, 1, 0, 0, 0, 130, 96, 0xF81F);
    }
    Finish(c, "ellipses", results);
  }

  void Mono(const Condition& c, bool slanted) {
    Prepare(c);
    const SceneData& d = Data();
    LcdBlitSource& b = LCD_Screen.blit;
    static const uint8_t kZooms[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {5, 3}, {8, 1}, {4, 4}, {7, 1}};
    // k runs on across both colour sets, 8 zooms * 10 widths * 3 heights = 240 rounds in each, and
    // drives depth, data offset and position. The offset, depth and position cycles have different
    // lengths, so a given size meets varied combinations.
    int k = 0;
    for (int set = 0; set < 2; ++set) {
      UseColours(c, set);
      if (set) LCD_SetClipWindowXY(9, 7, 101, 77);
      for (const uint8_t* z : kZooms) {
        LCD_SetZoom(z[0], z[1]);
        for (int w : {1, 3, 8, 9, 13, 16, 17, 31, 40, 48}) {
          for (int h : {1, 5, 24}) {
            const uint8_t depth = k % 3 ? 1 : 0;   // 0 counts as 1
            b = LcdBlitSource{d.mono.data() + (k % 7), uint16_t(w), uint16_t(h), depth, 0, 0, 0, nullptr};
            // At k = 3, for example, the depth is 0, the data starts at byte 3, and the bitmap
            // goes to x = 87 - 12 = 75 and y = 51 - 8 = 43.
            const int x = (k * 29) % (kWidth + 20) - 12, y = (k * 17) % (kHeight + 10) - 8;
            LCD_BlitBitmapSlanted(x, y, slanted);
            ++k;
          }
        }
      }
      LCD_SetClipWindow(nullptr, 0);
    }
    LCD_SetZoom(1, 1);
    for (int x = -3; x < 12; ++x) {   // every byte alignment, unzoomed
      b = LcdBlitSource{d.mono.data(), 21, 4, 1, 0, 0, 0, nullptr};
      // The bitmap is 4 rows high, and x & 3 picks one of four bands at rows 80, 84, 88 and 92, so
      // bitmaps at neighbouring x don't cover each other. For x = -3 the band is 1, giving row 84.
      LCD_BlitBitmapSlanted(x, 80 + (x & 3) * 4, slanted);
    }
    Finish(c, slanted ? "slanted" : "mono", uint32_t(k));
  }

  void Colour(const Condition& c) {
    Prepare(c);
    const SceneData& d = Data();
    LcdBlitSource& b = LCD_Screen.blit;
    // A copy, because Data() is shared by all tests and two entries are replaced here to suit the
    // current colours.
    std::array<uint16_t, 256> palette = d.palette;
    palette[17] = LCD_Screen.fg;   // so a key on the foreground finds an index
    palette[40] = LCD_Screen.bg;
    static const uint8_t kZooms[][2] = {{1, 1}, {2, 3}, {3, 1}};
    int k = 0;
    for (const uint8_t* z : kZooms) {
      LCD_SetZoom(z[0], z[1]);
      for (int w : {1, 2, 5, 8, 13, 24}) {
        for (int x : {-3, 0, 1, 6, 7, 100, 125}) {
          const int y = (k * 11) % (kHeight + 6) - 4;
          const int h = 1 + k % 8;
          b = LcdBlitSource{d.nibbles.data(), uint16_t(w), uint16_t(h), 4, 0, 0, 0, nullptr};
          LCD_BlitBitmap(x, y);
          // Odd rounds bring their own palette, even ones pass null.
          b = LcdBlitSource{d.bytes.data(), uint16_t(w), uint16_t(h), 8, 0, 0, 0, k & 1 ? palette.data() : nullptr};
          LCD_BlitBitmap(x + 3, y + 2);
          // Every third round starts at an odd address, as words is aligned to 4, so reading
          // 16-bit pixels from unaligned data is covered as well.
          b = LcdBlitSource{d.words.data() + (k % 3 == 2 ? 1 : 0), uint16_t(w), uint16_t(h), 16, 0, 0, 0, nullptr};
          LCD_BlitBitmap(x + 5, y + 4);
          ++k;
        }
      }
    }
    LCD_SetZoom(1, 1);
    // Icons of both formats, and a format that draws nothing.
    const uint8_t mono[] = {0, 10, 3, 0xDE, 0xC0, 0x12, 0x40, 0xFF, 0x80};
    LCD_DrawIcon(33, 44, 0, mono);
    std::vector<uint8_t> icon = {1, 4, 5, 0, 2, 0, 1, 7, 3, 0, 0xAA, 0xBB, 0xCC, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    LCD_DrawIcon(50, 60, 0, icon.data());
    icon[0] = 2;
    LCD_DrawIcon(70, 60, 0, icon.data());
    LCD_DrawIcon(70, 60, 0, nullptr);
    Finish(c, "colour", uint32_t(k));
  }

  void Text(const Condition& c) {
    Prepare(c);
    LcdScreen& s = LCD_Screen;
    static const uint8_t kZooms[][2] = {{1, 1}, {2, 1}, {3, 2}, {1, 3}, {8, 2}, {5, 1}};
    // The literal is split after \xDB because a hex escape takes in every hex digit that follows,
    // and the letter a would be one. The text mixes printable characters with tab, line ends,
    // control bytes and bytes above 0x7F.
    const char* text = "Ag\x84~ 0\x01\xDB" "a\tB\r\nxy\xB0Q";
    for (int set = 0; set < 2; ++set) {
      UseColours(c, set);
      if (set) LCD_SetClipWindowXY(7, 5, 111, 85);
      for (int f = 0; f < FONT_BUILTIN_COUNT; ++f) {
        LCD_SetFont(FONT_BuiltinBitmap[f]);
        for (int z = 0; z < 6; ++z) {
          // Font 0 gets zoom entries 0, 1 and 3, font 1 gets 0, 1, 2 and 5, and font 2 gets 0, 1
          // and 4; then the pattern repeats.
          if ((f + z) % 3 && z > 1) continue;   // every font at zoom 1 and 2 x 1, the rest sampled
          LCD_SetZoom(kZooms[z][0], kZooms[z][1]);
          // The three low bits stand for bold, underline and italic, so f = 1, z = 2, set = 1
          // gives 4, italic alone. Adding set makes the second pass use a different style for the
          // same font and zoom.
          const int style = (f + z + set) % 8;
          s.bold = style & 1;
          s.underline = (style >> 1) & 1;
          s.italic = (style >> 2) & 1;
          s.textFlags = uint8_t(3 - ((f + z) & 1));
          LCD_SetCursorPos((f * 19 + z * 7) % kWidth - 4, (f * 23 + z * 11) % kHeight - 5);
          LCD_PutString(text);
          // This code does not fit in one byte, so it is passed as a number instead of as part of
          // the text.
          LCD_WriteChar(0x2192);
        }
      }
      LCD_ResetTextStyle();
      LCD_SetFont(FONT_Default());
      LCD_SetZoom(1, 1);
      LCD_GotoCell(1, 2);
      LCD_Printf("%d|%s", 42, "\x10\x11");
      LCD_ClearToEndOfLine();
      LCD_SetTextScale(40, 24);
      LCD_SetCursorPos(3, 60);
      LCD_PutString("Zz");
      LCD_SetTextScale(16, 16);
      LCD_SetFont(FONT_Unicode());
      LCD_SetCursorPos(20, 40);
      LCD_PutString("Wa");
      LCD_SetFont(&FONT_StrokeDuplex.header);
      LCD_PutString("\x82k");
      LCD_SetFont(FONT_Default());
      LCD_SetClipWindow(nullptr, 0);
    }
    Finish(c, "text", 0);
  }

  // Windows two pixels wide and high, at the corners.
  void Corners(const Condition& c) {
    Prepare(c);
    const SceneData& d = Data();
    // Corners are inclusive. The third window is two columns wide over the full height; at 1 bit
    // per pixel, columns 63 and 64 fall in different bytes, so each row needs a partial write on
    // both sides of the boundary.
    for (const DisplayRect& w : {DisplayRect{0, 0, 1, 1}, DisplayRect{129, 95, 130, 96}, DisplayRect{63, 0, 64, 96}}) {
      LCD_SetClipWindow(&w, 1);
      LCD_ClearScreen();
      LCD_FillRectPattern(-5, -5, 200, 200, 0x5A, 0xA5);
      LCD_Screen.blit = LcdBlitSource{d.mono.data(), 40, 20, 1, 0, 0, 0, nullptr};
      // Starts one pixel above and left of the window, so source rows and columns must be skipped;
      // the next starts in the window's second column, where only one column is left.
      LCD_BlitBitmap(w.x1 - 1, w.y1 - 1);
      LCD_BlitBitmap(w.x1 + 1, w.y1);
      LCD_SetCursorPos(w.x1, w.y1);
      LCD_PutString("MW");
      LCD_DrawLineAbs(0, 0, 130, 96, 3, 0xFFFF, 0);
    }
    Finish(c, "corners", 0);
  }

  void RunAll(const Condition& c) {
    Fills(c);
    Runs(c);
    Lines(c);
    Ellipses(c);
    Mono(c, false);
    Mono(c, true);
    Colour(c);
    Text(c);
    Corners(c);
  }
};

TEST_P(GoldenScene, EveryPrimitive) {
  const int depth = GetParam().first, mode = GetParam().second;
  // Depths below 8 run only without a key and with key case 3, which the call below puts in place
  // of case 1.
  const int keys = depth >= 8 ? 4 : 2;
  for (int second = 0; second < 2; ++second)
    for (int phase = 0; phase < 2; ++phase) {
      // Three of the four pairs are run, leaving out phase 0 with the second buffer off. With 4
      // key cases that makes 12 runs of the 9 sections for depths 8 and 16, and 6 runs for depths
      // 1 and 4.
      if (!second && !phase) continue;
      for (int key = 0; key < keys; ++key) RunAll({depth, mode, second, phase, key == 1 && keys == 2 ? 3 : key});
    }
  char name[32];
  std::snprintf(name, sizeof name, "d%d-m%d", depth, mode);
  CheckGolden("lcd_scenes", name, combined, true);
}

std::vector<std::pair<int, int>> AllDepthsAndModes() {
  std::vector<std::pair<int, int>> v;
  // Modes 0 to 13 are used as they are and the fifteenth value becomes 200, far outside that
  // range, which gives 60 parameter pairs.
  for (int depth : {1, 4, 8, 16})
    for (int mode = 0; mode <= 14; ++mode) v.push_back({depth, mode == 14 ? 200 : mode});
  return v;
}
INSTANTIATE_TEST_SUITE_P(, GoldenScene, ::testing::ValuesIn(AllDepthsAndModes()),
                         [](const auto& info) {
                           // Names such as d8m200 leave out the dash used in the golden keys,
                           // since GoogleTest wants plain letters and digits in parameter names.
                           return "d" + std::to_string(info.param.first) + "m" + std::to_string(info.param.second);
                         });

class GoldenFrame : public ::testing::Test {
 protected:
  GuardedFrames frames;
  void SetUp() override { frames.golden = false; }
  void TearDown() override { EXPECT_TRUE(frames.Intact()); }
};

// The bottom of a frame that the 1,280,000-byte cap cuts: nothing is written past it.
TEST_F(GoldenFrame, FramesCutAtTheSizeCap) {
  uint32_t h = kHashSeed;
  const SceneData& d = Data();
  for (int depth : {8, 16}) {
    // A row takes 800 bytes at depth 8 and 1600 at depth 16, so the cap falls after row 1599 or
    // row 799. Both heights go 100 rows further, and the calls below aim at rows near 790 and near
    // 1590 to meet either cut.
    InitLcd(frames, 800, depth == 16 ? 900 : 1700, depth);
    LCD_SetFgColor(0xF800);
    LCD_FillRectPattern(0, 790, 799, 1699, 0x55, 0xAA);
    LCD_FillGradientRect(0, 1590, 700, 1699, 0, 0x001F, 0xFFFF);
    LCD_FillHRun(5, 1599, 800, 0x07E0);
    // At depth 8 two of these five rows, 1598 and 1599, lie inside the cap and three past it.
    LCD_FillRectSolid8(0, 1598, 800, 5, 0x07E0);
    LCD_Screen.blit = LcdBlitSource{d.mono.data(), 48, 24, 1, 0, 0, 0, nullptr};
    LCD_BlitBitmap(10, 1590);
    LCD_BlitBitmap(10, 790);
    LCD_SetZoom(2, 2);
    LCD_SetCursorPos(100, 1590);
    LCD_PutString("Bottom");
    LCD_SetCursorPos(100, 790);
    LCD_PutString("Bottom");
    h = HashFrames(LCD_FRAME_BYTES, h);   // the whole buffers
  }
  CheckGolden("lcd_scenes", "size-cap", h, true);
}

// The same at 1 and 4 bits per pixel, through the pixel writer.
TEST_F(GoldenFrame, ShallowFramesCutAtTheSizeCap) {
  uint32_t h = kHashSeed;
  const SceneData& d = Data();
  for (int depth : {1, 4}) {
    // Works out to 12800 rows at depth 1 and 3200 at depth 4, so last is also the first row past
    // the cap. The fills from last - 6 to last + 5 have six rows on each side of it.
    const int height = depth == 1 ? 12900 : 3300, last = 1280000 * 8 / depth / 800;   // rows inside the cap
    InitLcd(frames, 800, height, depth);
    for (int mode : {0, 3, 6}) {
      LCD_SetDrawMode(uint8_t(mode));
      LCD_SetFgColor(uint16_t(0xF800 >> mode));
      LCD_FillRectPattern(3, last - 6, 798, last + 5, 0x5A, 0xFF);
      LCD_FillRectPattern(0, last - 3, 799, last + 5, 0x00, 0x00);
      LCD_Screen.blit = LcdBlitSource{d.mono.data(), 48, 24, 1, 0, 0, 0, nullptr};
      // Steps of 8 * mode keep the same bit offset, 5, within a byte at depth 1. Of the 24 rows,
      // 20 lie inside the cap and 4 past it.
      LCD_BlitBitmap(8 * mode + 5, last - 20);
      LCD_SetZoom(2, 1);
      LCD_SetCursorPos(100 + 50 * mode, last - 9);
      LCD_PutString("Bottom");
      // The zoom applies to bitmaps too, so it is put back before the next mode draws its blit.
      LCD_SetZoom(1, 1);
    }
    h = HashFrames(LCD_FRAME_BYTES, h);   // the whole buffers
  }
  CheckGolden("lcd_scenes", "size-cap-shallow", h, true);
}

// The simulator window's 32-bit picture of a scene at every depth.
TEST_F(GoldenFrame, PictureOfTheFrameBuffer) {
  uint32_t h = kHashSeed;
  const SceneData& d = Data();
  struct Case {
    int depth, width, inverse;
  };
  // At 1 bit per pixel a width of 128 fills whole bytes, while 131 leaves 3 pixels in the last
  // byte of a row.
  for (const Case& k : {Case{1, 128, 0}, Case{1, 131, 0}, Case{1, 131, 1}, Case{4, 131, 0}, Case{8, 131, 0},
                        Case{16, 131, 0}}) {
    InitLcd(frames, k.width, 61, k.depth);
    LCD_SetInverseDisplay(uint8_t(k.inverse));
    if (k.depth == 4) {
      const uint8_t pal[] = {0xFE, 8, 3, 0x12, 0x34, 0x56, 0xFF, 0x80, 0x01, 0x77, 0x88, 0x99};
      LCD_SetPalette(pal, 5);
    }
    for (int y = 0; y < 61; ++y) {
      // Every row gets its own colour and pattern, so swapped or skipped rows show up. Row 5 has
      // 0x2945 + 0x1234 = 0x3B79 and pattern 0x5F; for higher rows the cast drops what exceeds 16
      // bits.
      LCD_SetFgColor(uint16_t(y * 0x0841 + 0x1234 * (y & 3)));
      LCD_FillRectPattern(0, y, 130, y, uint8_t(0x5A ^ y), 0);
    }
    LCD_Screen.blit = LcdBlitSource{d.mono.data(), 48, 24, 1, 0, 0, 0, nullptr};
    LCD_BlitBitmap(60, 20);
    std::vector<uint32_t> pixels(size_t(k.width) * 61);
    LCD_FrameBufferToRGB32(LCD_ShownBuffer(), pixels.data());
    h = HashMore(pixels.data(), pixels.size() * 4, h);
    QImage image;
    LCD_FrameBufferToBitmap(LCD_ShownBuffer(), &image);
    // The comparison below treats the image as one block, which works only if rows have no
    // padding. A fatal assertion is used so that a different row length ends the test before
    // memcmp runs.
    ASSERT_EQ(image.bytesPerLine(), k.width * 4);
    EXPECT_EQ(0, std::memcmp(image.constBits(), pixels.data(), pixels.size() * 4));
  }
  // Sized for the last case above, whose 131 x 61 screen is still set up when the null buffer is
  // converted.
  std::vector<uint32_t> pattern(size_t(131) * 61);
  LCD_FrameBufferToRGB32(nullptr, pattern.data());
  h = HashMore(pattern.data(), pattern.size() * 4, h);
  CheckGolden("lcd_scenes", "picture", h, true);
}

}  // namespace
