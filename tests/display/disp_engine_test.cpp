// Colours, fonts, coordinates, the bitmap store and display texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tool_settings.h"
#include "devices/file_system.h"
#include "devices/gui.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "disp_test_util.h"
#include "display/lcd/color_tables.h"
#include "display/disp_bitmaps.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_text.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/terminal_memory.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"

namespace {

// Codes with bit 31 set carry their colour as 0x80BBGGRR, red in the low byte, so 0x800000FF is
// pure red and becomes 0xF800. Small numbers such as 4 are palette codes.
TEST(DisplayColors, CodeConversionsFollowTheTable) {
  struct Case {
    uint32_t code;
    uint16_t rgb565;
  } cases[] = {{0x000100FF, 0xFFFF}, {0x800000FF, 0xF800}, {0x20, 0x0000}, {4, 0xF800}, {0x00010001, 0x2000}};
  for (const Case& c : cases) EXPECT_EQ(DISP_ColorCodeToRGB565(c.code), c.rgb565) << std::hex << c.code;
  // Pure red has a palette code and gets it. 0xF801 has none, so it is spelled out: the five red
  // bits 31 become 0xF8 and the single blue step becomes 0x08.
  EXPECT_EQ(DISP_RGB565ToColorCode(0xF800), 4u);
  EXPECT_EQ(DISP_RGB565ToColorCode(0xF801), 0x800800F8u);
  // The low byte is inverted, 0x45 to 0xBA, and bit 16 is kept; the 0x23 in between does not come
  // through. A palette code is inverted within three bits, so 1 gives 6.
  EXPECT_EQ(DISP_InvertColorCode(0x12345), 0x100BAu);
  EXPECT_EQ(DISP_InvertColorCode(1), 6u);
  EXPECT_EQ(DISP_ContrastColorCode(7), 0x80AAAAAAu);
  EXPECT_EQ(DISP_ContrastColorCode(0), 0x807F7F7Fu);
  EXPECT_EQ(DISP_ContrastColorCode(4), 0x807F7FFFu);
}

TEST(DisplayColors, TransparentForegroundAndBackgroundKeepTheForegroundVisible) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 320, 240);
  // Foreground and background start out equal, and two transparent codes would leave them so. The
  // background then moves one step to 0x1235 and also becomes the transparent key, which keeps
  // text in 0x1234 visible.
  LCD_SetFgColor(0x1234);
  LCD_SetBgColor(0x1234);
  DISP_SetColors(DCOL_TRANSPARENT, DCOL_TRANSPARENT);
  EXPECT_EQ(LCD_Screen.bg, 0x1235);
  EXPECT_EQ(LCD_Screen.transparentKey, 0x1235u);
}

TEST(DisplayColors, NightModeRequestsARedrawOnlyWhenItChanges) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 320, 240);
  // Night mode is off after the reset, so switching it off again asks for no redraw. The 3 further
  // down is stored as 1.
  EXPECT_EQ(DISP_SetNightMode(0), 0);
  EXPECT_EQ(DISP_RedrawAllRequest, 0);
  EXPECT_EQ(DISP_SetNightMode(3), 0);
  EXPECT_EQ(DISP_GetNightMode(), 1);
  EXPECT_EQ(DISP_RedrawAllRequest, 1);
}

TEST(DisplayFonts, AutomaticFontAndCellChoice) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 800, 480);
  const struct {
    int w, h, font;
  } sizes[] = {{320, 240, 2}, {480, 272, 5}, {800, 480, 6}};
  for (auto s : sizes) {
    // The choice follows the page size in the header, not the screen: the screen stays at 800 x
    // 480 while the font changes from 2 to 5 to 6.
    display_page.hdr.dw = int16_t(s.w), display_page.hdr.dh = int16_t(s.h);
    DISP_SelectFont(0);
    EXPECT_EQ(DISP_CurrentFontNumber(), s.font) << s.w;
  }
  int font = 0, zy = 0, zx = 0;
  // The vertical zoom is returned before the horizontal one. A cell of 16 x 32 is filled by font 7
  // without zoom, whereas no font fits into 3 x 5 and the call returns 0.
  ASSERT_EQ(DISP_ChooseFontForCell(16, 32, &font, &zy, &zx), 1);
  EXPECT_EQ(font, 7);
  EXPECT_EQ(zx, 1);
  EXPECT_EQ(zy, 1);
  EXPECT_EQ(DISP_ChooseFontForCell(3, 5, &font, &zy, &zx), 0);
  EXPECT_EQ(DISP_SetLineAttrModes(1), 0);   // no second buffer at 16 bits
  EXPECT_EQ(DISP_HighlightDrawMode(), 6);
}

TEST(DisplayCoordinates, ScaleClampAndParse) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 800, 480);
  display_page.hdr.dw = 320, display_page.hdr.dh = 240;
  DISP_ScalingActive = 1;
  // A page of 320 on a screen of 800 gives a factor of 2.5. 100 becomes 250, 319 becomes 797.5 and
  // is cut to 797, and -400 would be -1000 but stops at minus the screen width.
  const struct {
    int32_t in, out;
  } xs[] = {{100, 250}, {319, 797}, {-400, -800}};
  for (auto c : xs) {
    int32_t v = c.in;
    DISP_ScaleX(&v);
    EXPECT_EQ(v, c.out) << c.in;
  }
  Intp->ScanPtr = "-400,10";
  // The arguments are offsets added after scaling: y is 10 * 2 + 5 = 25. The negative x stays
  // below zero even with its offset and is raised to 0.
  ASSERT_EQ(DISP_ParseXY(5, 5), 1);
  EXPECT_EQ(DISP_LastRect.x1, 0);
  EXPECT_EQ(DISP_LastRect.y1, 25);
  DISP_ScalingActive = 0;
  // Only two of the four numbers are given below. The missing corner keeps its value from the
  // previous rectangle, so x2 and y2 stay at 300 and 200.
  DISP_LastRect = {0, 0, 300, 200};
  Intp->ScanPtr = "10,20";
  ASSERT_EQ(DISP_ParseRect(0, 0), 1);
  EXPECT_EQ(DISP_LastRect.x1, 10);
  EXPECT_EQ(DISP_LastRect.y1, 20);
  EXPECT_EQ(DISP_LastRect.x2, 300);
  EXPECT_EQ(DISP_LastRect.y2, 200);
  // A single number is not enough for a position; the call reports this with 0.
  Intp->ScanPtr = "10";
  EXPECT_EQ(DISP_ParseXY(0, 0), 0);
}

TEST(DisplayCoordinates, RawAndScaledValues) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 320, 240);
  EEP_VarDef& d = APPL_VarDefs()[3];
  VarVals& v = APPL_VarValues()[3];
  v.raw_input = 7;
  d.ScaleOffset = 5;
  ASSERT_EQ(DISP_RawToScaled(3), 1);
  EXPECT_EQ(v.scaled_int, 12);
  EXPECT_DOUBLE_EQ(v.scaled_double, 12.0);
  // The raw 7 gives 7 * 10 / 4 = 17.5. The floating-point value keeps the fraction and the integer
  // one cuts it to 17. The way back turns 25.0 into 25 * 4 / 10 = 10.
  d.ScaleFactor = 10, d.ScaleDivisor = 4, d.ScaleOffset = 0;
  ASSERT_EQ(DISP_RawToScaled(3), 1);
  EXPECT_EQ(v.scaled_int, 17);
  EXPECT_DOUBLE_EQ(v.scaled_double, 17.5);
  v.scaled_double = 25.0;
  ASSERT_EQ(DISP_ScaledToRaw(3), 1);
  EXPECT_EQ(v.raw_output, 10);
  // Scaled values that do not fit into 32 bits stop at the nearest limit, and NAN gives 0. The
  // call still returns 1 in these cases.
  const struct {
    double scaled;
    int32_t raw;
  } saturated[] = {{1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
  for (const auto& c : saturated) {
    v.scaled_double = c.scaled;
    ASSERT_EQ(DISP_ScaledToRaw(3), 1);
    EXPECT_EQ(v.raw_output, c.raw) << c.scaled;
  }
  v.raw_input = 0x7FFFFFFF;   // product beyond 32 bits
  EXPECT_EQ(DISP_RawToScaled(3), 1);
  // 255 and 300 do not name a variable, and each of the three functions answers such an index with
  // 0.
  EXPECT_EQ(DISP_RawToScaled(255), 0);
  EXPECT_EQ(DISP_ScaledToRaw(255), 0);
  float lo = 0, hi = 0;
  EXPECT_EQ(DISP_GetVariableRange(300, &lo, &hi), 0);
}

// ---- bitmap store ----

struct BitmapStore : ::testing::Test {
  GuardedFrames frames;
  std::filesystem::path temp;
  void SetUp() override {
    ResetDisplayWorld(frames, 320, 240);
    // The process number is part of the directory name, so test programs running side by side do
    // not overwrite or delete each other's files.
    temp = std::filesystem::temp_directory_path() / ("w08_bitmaps_" + std::to_string(::getpid()));
    std::filesystem::create_directories(temp);
  }
  void TearDown() override { std::filesystem::remove_all(temp); }
  // Bitmaps are looked up in the fonts directory of the tool settings. A test must call this
  // before it loads a file of its own; otherwise the search stays where the reset pointed it.
  void UseTemp() { StrCopyBounded(ToolDirs.Fonts, temp.c_str(), sizeof ToolDirs.Fonts); }
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(temp / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::vector<uint8_t> ReadFixture(const char* name) {
    std::ifstream in(FixtureDir() + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // The header holds a terminal address, not a pointer, so it has to be translated before the
  // pixels can be read.
  static const uint8_t* Pixels(const IconHeader* h) { return static_cast<const uint8_t*>(TA_ToPtr(h->data, 1)); }
};

// Writes the low byte first: 1024, which is 0x400, becomes 00 04 00 00.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A BMP with a 40-byte header of the given depth; rows of zero bytes, palette of `colours` entries.
std::vector<uint8_t> MakeBmp(int width, int height, int depth, int colours, uint8_t fill = 0) {
  // Rows are rounded up to whole groups of 32 bits: 10 pixels of 4 bits are 40 bits and take 8
  // bytes. The pixels begin after 14 + 40 = 54 header bytes and four bytes per palette entry.
  const int row = ((width * depth + 31) / 32) * 4;
  const size_t offset = 54 + size_t(colours) * 4;
  std::vector<uint8_t> b(offset + size_t(row) * height, fill);
  // The fill value first covers the whole file. Header and palette are set back to zero here, so
  // just the rows keep it, and header fields not written below are zero.
  std::fill(b.begin(), b.begin() + long(offset), 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(offset));
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(width));
  Put32(b, 22, uint32_t(height));
  b[26] = 1;
  b[28] = uint8_t(depth);
  Put32(b, 46, uint32_t(colours));
  return b;
}

TEST_F(BitmapStore, TwentyFourBitFileIsCachedUnderItsName) {
  uint8_t* px = nullptr;
  IconHeader* h = LoadBitmapFromFile("logo", &px);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->type, 4);
  EXPECT_EQ(h->width, 6);
  EXPECT_EQ(h->height, 4);
  EXPECT_STREQ(h->name, "logo");
  // The file has 24 bits per pixel but is stored with 16. The stored rows start at the top and are
  // 6 pixels long, so index 3 * 6 + 1 is the second pixel of the last row.
  const uint16_t* p = reinterpret_cast<const uint16_t*>(px);
  EXPECT_EQ(p[0], 0xF800);          // top row, red column
  EXPECT_EQ(p[2], 0x001F);          // blue column
  EXPECT_EQ(p[3 * 6 + 1], 0xFFFF);  // bottom row white
  EXPECT_EQ(DISP_BitmapFileOpens, 1);
  // The second load returns the same header, and the open counter stays at 1, so it came from the
  // store.
  EXPECT_EQ(LoadBitmapFromFile("logo", nullptr), h);
  EXPECT_EQ(DISP_BitmapFileOpens, 1);
}

TEST_F(BitmapStore, MonochromeRowsAreInvertedSoSetBitsAreDark) {
  // The name is given with its extension here, while other tests leave it out; both forms find the
  // file.
  IconHeader* h = LoadBitmapFromFile("mono.bmp", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->type, 0);
  const uint8_t* p = Pixels(h);
  EXPECT_EQ(p[0], 0xAA);
  EXPECT_EQ(p[2], 0x55);
}

TEST_F(BitmapStore, EightBitFileKeepsItsPalette) {
  IconHeader* h = LoadBitmapFromFile("pal8", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->type, 3);
  // The data starts with 256 palette entries of four bytes in the order blue, green, red, so the
  // red of entry 1 is at byte 6. The pixel indices follow at byte 1024, here three to a row
  // without padding.
  const uint8_t* pal = Pixels(h);
  EXPECT_EQ(pal[4 + 2], 255);   // entry 1: red
  EXPECT_EQ(pal[8 + 0], 255);   // entry 2: blue
  EXPECT_EQ(pal[1024 + 1], 1);  // top row: 0, 1, 2
  EXPECT_EQ(pal[1024 + 2], 2);
  EXPECT_EQ(pal[1024 + 3], 2);  // bottom row: 2, 1, 0
  EXPECT_EQ(DISP_PrepareBitmapBlit(h, 1), 1);
  // Preparing the blit turns the stored palette into screen colours: entry 1, pure red, arrives as
  // 0xF800.
  EXPECT_EQ(LCD_Screen.blit.palette[1], 0xF800);
}

TEST_F(BitmapStore, HeaderLimitsAndDepths) {
  UseTemp();
  Write("four.bmp", MakeBmp(10, 2, 4, 16));
  IconHeader* h = LoadBitmapFromFile("four", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->type, 1);
  IconHeader* next = LoadBitmapFromFile("wide", nullptr);
  EXPECT_EQ(next, nullptr);
  Write("wide.bmp", MakeBmp(1024, 1, 8, 256));
  EXPECT_EQ(LoadBitmapFromFile("wide", nullptr), nullptr);
  // Same size and depth as wide.bmp, which is refused; behind the shorter header the picture
  // loads.
  std::vector<uint8_t> core(26 + 1024, 0);   // 12-byte core header, 1024 x 1 at 8 bits, no palette entries used
  core[0] = 'B', core[1] = 'M';
  // This header kind has palette entries of three bytes, so 256 of them take 768 and the pixels
  // start at 26 + 768. The file is brought to its full length further down, with 1024 pixel bytes
  // at the end.
  Put32(core, 10, 26 + 768);
  Put32(core, 14, 12);
  core[18] = 0x00, core[19] = 0x04;   // width 1024
  core[20] = 1;                       // height 1
  core[22] = 1, core[24] = 8;
  core.resize(26 + 768 + 1024, 0);
  Write("core.bmp", core);
  h = LoadBitmapFromFile("core", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->width, 1024);
  // The file is named .bmp but starts with a PNG signature. The content decides, and the load is
  // refused.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0};
  Write("pic.bmp", png);
  EXPECT_EQ(LoadBitmapFromFile("pic", nullptr), nullptr);
  EXPECT_EQ(LoadBitmapFromFile("four", nullptr), LoadBitmapFromFile("four", nullptr));
}

TEST_F(BitmapStore, AFileThatEndsInsideItsRowsIsNotServedLater) {
  UseTemp();
  std::vector<uint8_t> cut = ReadFixture("lamp.bmp");
  // The header is still complete and announces the full size, so the shortage shows only while the
  // rows are being read.
  cut.resize(cut.size() - 40);
  Write("cut.bmp", cut);
  EXPECT_EQ(LoadBitmapFromFile("cut", nullptr), nullptr);
  EXPECT_EQ(LoadBitmapFromFile("cut", nullptr), nullptr);
  EXPECT_EQ(DISP_BitmapFileOpens, 2);   // read again, never from the store
  Write("whole.bmp", ReadFixture("lamp.bmp"));
  // The same picture with all its rows loads after the two failures and is then served from the
  // store.
  IconHeader* h = LoadBitmapFromFile("whole", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->width, 16);
  EXPECT_EQ(LoadBitmapFromFile("whole", nullptr), h);
}

TEST_F(BitmapStore, NamesOutsideTheStorageOrTooLongAreRefusedOnce) {
  int32_t s, l;
  char t[300];
  EXPECT_EQ(LoadBitmapFromFile("../fixtures/logo", nullptr), nullptr);
  EXPECT_EQ(LoadBitmapFromFile("/etc/passwd", nullptr), nullptr);
  // Both names are turned down before any file is opened. Each leaves one message, and reading
  // until the queue is empty makes sure that later messages belong to the next step.
  EXPECT_EQ(DISP_BitmapFileOpens, 0);
  ASSERT_TRUE(MsgQueue_Get(&s, &l, t, sizeof t));
  EXPECT_NE(std::strstr(t, "../fixtures/logo"), nullptr);
  ASSERT_TRUE(MsgQueue_Get(&s, &l, t, sizeof t));
  EXPECT_FALSE(MsgQueue_Get(&s, &l, t, sizeof t));
  EXPECT_EQ(LoadBitmapFromFile("a_very_long_bitmap_name", nullptr), nullptr);
  // This name has already been reported, so it is refused again without a message. The long name
  // is tried twice and also reported once, which leaves exactly one message to read.
  EXPECT_EQ(LoadBitmapFromFile("../fixtures/logo", nullptr), nullptr);
  EXPECT_EQ(LoadBitmapFromFile("a_very_long_bitmap_name", nullptr), nullptr);
  ASSERT_TRUE(MsgQueue_Get(&s, &l, t, sizeof t));
  EXPECT_NE(std::strstr(t, "15 characters"), nullptr);
  EXPECT_FALSE(MsgQueue_Get(&s, &l, t, sizeof t));
}

TEST_F(BitmapStore, AFullStoreStartsAgainFromItsBeginning) {
  UseTemp();
  // Each picture needs 500 * 300 * 2 = 300000 bytes, and the store cannot hold two of them.
  Write("big1.bmp", MakeBmp(500, 300, 16, 0, 0x40));
  Write("big2.bmp", MakeBmp(500, 300, 16, 0, 0x80));
  IconHeader* first = LoadBitmapFromFile("big1", nullptr);
  ASSERT_NE(first, nullptr);
  IconHeader* second = LoadBitmapFromFile("big2", nullptr);
  ASSERT_NE(second, nullptr);
  // From here on the pointer first refers to the header of big2, so header pointers must not be
  // kept across a load that may clear the store. Loading big1 again opens its file a third time.
  EXPECT_EQ(second, first);   // placed at the start of the cleared store
  EXPECT_NE(LoadBitmapFromFile("big1", nullptr), nullptr);
  EXPECT_EQ(DISP_BitmapFileOpens, 3);
}

TEST_F(BitmapStore, SplashPictureIsCentred) {
  UseTemp();
  std::vector<uint8_t> lamp = ReadFixture("lamp.bmp");
  Write("bootscrn.bmp", lamp);
  ASSERT_NE(DISP_LoadSplashBitmap(), nullptr);
  ASSERT_EQ(DISP_DrawSplashBitmap(), 1);
  // The picture is 16 x 12, so its corner is at (320 - 16) / 2 = 152 and (240 - 12) / 2 = 114. The
  // probes check its first and last pixel and the neighbours just outside.
  EXPECT_EQ(ShownPixel(152, 114), 0xFC00);
  EXPECT_EQ(ShownPixel(151, 114), 0x0000);
  EXPECT_EQ(ShownPixel(167, 125), 0xFC00);
  EXPECT_EQ(ShownPixel(168, 125), 0x0000);
}

TEST(DisplayWindows, OrphanedSlotsAreReportedAndFreed) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 320, 240);
  GuiWindow* a = DISP_AllocWindowSlot();
  GuiWindow* b = DISP_AllocWindowSlot();
  ASSERT_TRUE(a && b && a != b);
  GUI_ResetModule();
  // Only the first slot gets a window; the second is merely allocated.
  ASSERT_EQ(GUI_CreateWindow(a, "Desktop", "page window", GUI_WS_VISIBLE, nullptr, 10, 10, 50, 30, nullptr, 0), a);
  DISP_CloseOrphanWindows();
  EXPECT_FALSE(GUI_IsWindowVisible(a));
  EXPECT_FALSE(GUI_IsTopLevel(a)) << "destroyed";
  int32_t s, l;
  char t[300];
  ASSERT_TRUE(MsgQueue_Get(&s, &l, t, sizeof t));
  EXPECT_STREQ(t, "Orphaned window[1] on display page ?");
  EXPECT_EQ(l, 127);
  // The freed slot is handed out again, which shows that closing gave back the slot as well as the
  // window.
  EXPECT_EQ(DISP_AllocWindowSlot(), a);
}

// ---- texts ----

TEST(DisplayTexts, MeasuredExtentOfEscapes) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 480, 272);
  display_page.hdr.dw = 480, display_page.hdr.dh = 272;
  // Plain cells are 8 x 16. A line break gives the widest row and the sum of the heights, an
  // unknown escape or tag counts as the characters it is written with, and the control character 1
  // ends the text after "ab".
  const struct {
    const char* text;
    int width, height;
  } cases[] = {
      {"abc", 24, 16},          {"\\\\", 8, 16},         {"\\q", 16, 16},           {"a\\nbc", 16, 32},
      {"\\f6ab", 32, 16},       {"\\z2ab", 32, 32},      {"\\x414243", 24, 16},     {"\\chr(65)", 8, 16},
      {"\\chr(10004)", 16, 16}, {"<b>bold</b>", 32, 16}, {"<x>", 24, 16},           {"\\c4Hot", 24, 16},
      {"\\*\\#\\0", 24, 16},    {"\\U+263A", 8, 16},     {"x\\ahyz", 48, 16},       {"ab\001cd", 16, 16},
  };
  for (const auto& c : cases) {
    // Escapes such as \f6 and \z2 change font and zoom, so these are set back before every case;
    // otherwise one case would alter the size of the next.
    DISP_SelectFont(5);
    LCD_SetTextScale(16, 16);
    LCD_SetZoom(1, 1);
    LCD_GetGlyph(' ', nullptr, nullptr);
    int w = -1, h = -1;
    DISP_MeasureText(-1, 0, c.text, &h, &w);
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, c.height) << c.text;
  }
}

// Reads text back from the screen by comparing each 8-pixel cell with the characters 32 to 126. A
// cell that matches none of them appears as a question mark.
std::string DrawnText(int x, int y, int cells, uint16_t fg = 0xFFFF, uint16_t bg = 0x0000) {
  std::string s;
  for (int i = 0; i < cells; ++i) {
    char found = '?';
    for (int code = 32; code < 127 && found == '?'; ++code)
      if (GlyphAt(x + 8 * i, y, uint8_t(code), fg, bg)) found = char(code);
    s += found;
  }
  return s;
}

TEST(DisplayTexts, FormattedTextDrawsEscapesAndIgnoresTags) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 480, 272);
  // Where the expected text ends in a blank, the cell after the result must be empty, so leftovers
  // of the escape would be noticed. Unfinished tags such as "a<" are drawn as they stand.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"\\\\", "\\ "}, {"\\q", "\\q"}, {"<b>bold</b>", "bold"}, {"<x>", "<x>"}, {"\\x4142", "AB"},
               {"\\chr(65)", "A "}, {"a<", "a<"}, {"</", "</"}};
  for (const auto& c : cases) {
    LCD_ClearScreen();
    DISP_SelectFont(5);
    DISP_SetColors(7, 0);
    LCD_SetCursorPos(0, 0);
    DISP_DrawFormattedText(c.text, 0, -1);
    EXPECT_EQ(DrawnText(0, 0, int(std::strlen(c.shown))), c.shown) << c.text;
    EXPECT_EQ(LCD_Screen.bold, 0);
  }
  LCD_ClearScreen();
  LCD_SetCursorPos(0, 0);
  DISP_DrawFormattedText("\\c4Hot", 0, -1);
  EXPECT_TRUE(GlyphAt(0, 0, 'H', 0xF800, 0x0000));
  // The second text goes on at the cursor, after three letters of 8 pixels, and is still red: the
  // colour set by the first text outlasts the call.
  DISP_DrawFormattedText("\\c20o", 0, -1);
  EXPECT_TRUE(GlyphAt(24, 0, 'o', 0xF800, 0x0000));
}

TEST(DisplayTexts, EncodedCharactersBecomeCodePage850) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 480, 272);
  // Encoding 3 is UTF-8, 2 takes one byte per character and 0 passes code page 850 through
  // unchanged. The euro sign has no place in that code page and is shown as character 168, and so
  // is a sequence that breaks off after its first byte.
  const struct {
    const char* text;
    int encoding;
    uint8_t shown;
  } cases[] = {{"\xC3\xA4", 3, 0x84}, {"\xE4", 2, 0x84}, {"\x84", 0, 0x84}, {"\xE2\x82\xAC", 3, 168}, {"\xC3", 3, 168}};
  for (const auto& c : cases) {
    LCD_ClearScreen();
    DISP_SelectFont(5);
    DISP_SetColors(7, 0);
    LCD_SetCursorPos(0, 0);
    DISP_DrawFormattedText(c.text, c.encoding, -1);
    EXPECT_TRUE(GlyphAt(0, 0, c.shown, 0xFFFF, 0x0000)) << c.text;
    // However many bytes a character takes, the cursor moves on by one cell.
    EXPECT_EQ(LCD_Screen.cursorX, 8) << c.text;
  }
}

}  // namespace
