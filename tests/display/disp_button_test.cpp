// Buttons and bargraphs: parsing, frame styles, pressed look, gradient and
// literal labels, bargraph kinds, value-to-pixel mapping and touch. Pictures go
// to PNG and are probed with PIL.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "python_lines.h"
#include "disp_test_util.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "runtime/appl_events.h"
#include "runtime/interp/interp_state.h"

namespace {

struct Elements : ::testing::Test {
  GuardedFrames frames;
  void SetUp() override { ResetDisplayWorld(frames, 320, 240); }
  void TearDown() override { EXPECT_TRUE(frames.Intact()); }

  // Parses a definition at the scan cursor into a record over the geometry.
  static int ParseButton(const char* text, ButtonElement* b, int16_t* geometry) {
    BTN_Init(b, geometry);
    ScanCursorGuard guard;
    Intp->ScanPtr = text;
    return BTN_ParseArgs(b);
  }
  static int ParseBar(const char* text, BargraphElement* g, int16_t* geometry) {
    BAR_Init(g, geometry);
    ScanCursorGuard guard;
    Intp->ScanPtr = text;
    return BAR_ParseArgs(g);
  }
  static EEP_DisplDef& Button(int line, int x, int y, int w, int h, const char* text) {
    EEP_DisplDef& d = DefineLine(0, line, x, y, text);
    d.wp = int16_t(w), d.hp = int16_t(h);
    d.fc = 7, d.bc = 1;   // white on blue
    return d;
  }
};

TEST_F(Elements, ButtonDefinitionsParse) {
  const struct {
    const char* text;
    int result, style, width, height, group;
    const char* label;
    const char* reaction;
  } cases[] = {
      {"\\btn($02,\"New\")", 1, 2, 40, 20, 0, "New", ""},
      {"\\btn(64,24,$02,\"New\")", 1, 2, 64, 24, 0, "New", ""},
      {"\\btn($3,\"Go\",5,g\"Main\")", 1, 3, 40, 20, 5, "Go", "g\"Main\""},
      {"\\btn($7,(1)?\"on\":\"off\")", 1, 3, 40, 20, 0, "on", ""},
      {"\\btn($1,,2)", 1, 1, 40, 20, 2, "", ""},
      {"\\btn(2,1,$1,\"x\")", 1, 1, 40, 20, 0, "x", ""},   // sizes of 2 or less leave the line's
      {"\\btn(64 24 $02)", 0, 0, 40, 20, 0, "", ""},
      {"\\btn Legacy label ", 1, 1, 40, 20, 0, "Legacy label", ""},
  };
  for (const auto& c : cases) {
    int16_t geometry[4] = {0, 0, 40, 20};
    ButtonElement b;
    EXPECT_EQ(ParseButton(c.text, &b, geometry), c.result) << c.text;
    if (!c.result) continue;
    EXPECT_EQ(b.style, c.style) << c.text;
    EXPECT_EQ(geometry[2], c.width) << c.text;
    EXPECT_EQ(geometry[3], c.height) << c.text;
    EXPECT_EQ(b.group, c.group) << c.text;
    EXPECT_STREQ(b.text, c.label) << c.text;
    EXPECT_STREQ(b.reaction, c.reaction) << c.text;
  }
  // A page scaled to the display keeps a size it has.
  int16_t geometry[4] = {0, 0, 40, 20};
  ButtonElement b;
  DISP_ScalingActive = 1;
  ParseButton("\\btn(64,24,$02,\"New\")", &b, geometry);
  DISP_ScalingActive = 0;
  EXPECT_EQ(geometry[2], 40);
}

TEST_F(Elements, BargraphDefinitionsParse) {
  int16_t geometry[4] = {0, 0, 0, 0};
  BargraphElement g;
  ASSERT_EQ(ParseBar("\\bar(120,16,$54,5,$BBEE,$1144,0,100)", &g, geometry), 1);
  EXPECT_EQ(g.width, 120);
  EXPECT_EQ(g.height, 16);
  EXPECT_EQ(geometry[2], 120);   // fills a line size of 0
  EXPECT_EQ(g.orientation, 0);
  EXPECT_EQ(g.frame_style, 1);   // inner frame
  EXPECT_EQ(g.tick_style, 1);    // ticks at the bottom
  EXPECT_EQ(g.range_source, 1);  // range from the arguments
  EXPECT_EQ(g.tick_count, 5);
  EXPECT_EQ(g.fill_pattern, 0xBBEE);
  EXPECT_EQ(g.erase_pattern, 0x1144);
  EXPECT_FLOAT_EQ(g.maximum, 100.0f);
  int16_t box[4] = {5, 6, 80, 30};
  ASSERT_EQ(ParseBar("ar($1301,3,$FFFF,0,o25.5,pb($F0F0,30),-1.5,9)", &g, box), 1);   // behind "\b"
  EXPECT_EQ(g.width, 80);
  EXPECT_EQ(g.orientation, 5);   // vertical, flipped
  EXPECT_EQ(g.label_size, 3);
  EXPECT_EQ(g.origin_mode, 2);
  EXPECT_FLOAT_EQ(g.origin_value, 25.5f);
  EXPECT_EQ(g.indicator, 4 | 1);
  EXPECT_EQ(g.indicator_pattern, 0xF0F0);
  EXPECT_FLOAT_EQ(g.target_value, 30.0f);
  EXPECT_FLOAT_EQ(g.minimum, -1.5f);
  ASSERT_EQ(ParseBar("\\bar($0,1,2,3,ol,ta())", &g, box), 1);
  EXPECT_EQ(g.origin_mode, 0);
  EXPECT_EQ(g.indicator, 0);
  EXPECT_EQ(g.indicator_pattern, 0x55AA);
  ASSERT_EQ(ParseBar("\\bar($0,1,2,3,oh)", &g, box), 1);
  EXPECT_EQ(g.origin_mode, 1);
  EXPECT_EQ(ParseBar("\\bar($0,1)", &g, box), 0);   // fill and erase missing
  EXPECT_EQ(g.fill_pattern, 0xFFFF);
  EXPECT_EQ(g.erase_pattern, 0x1144);
  EXPECT_EQ(ParseBar("\\bar($0,1,2,3,4)", &g, box), 0);   // a minimum without a maximum
}

// Frame styles on a wide display, a gradient and the pressed look, as a PNG.
TEST_F(Elements, ButtonStylesAsPng) {
  DefinePage(0, "Buttons", 320, 240);
  for (int style = 0; style < 4; ++style) {
    char text[40];
    std::snprintf(text, sizeof text, "\\btn($%d,\"\")", style);
    Button(style, 10 + 70 * style, 10, 60, 30, text);
  }
  Button(4, 10, 60, 60, 30, "\\btn($1,\"\")").b2 = 4;   // blue to red
  Button(5, 80, 60, 60, 30, "\\btn($1,\"\")");          // pressed
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  DISP_RunState(&display_page.line[5])->button_state = 2;
  DISP_MarkLineDirty(5);
  UpdatePage();
  const std::vector<std::pair<int, int>> points = {
      {10, 10}, {30, 25},                        // style 0: no frame
      {10, 10 + 0}, {11, 11}, {30, 11},          // style 1 (x + 70)
      {11, 11}, {30, 11}, {11, 20}, {30, 38}, {68, 20}, {12, 37},   // style 2 (x + 140)
      {11, 11}, {13, 11}, {30, 11}, {11, 13}, {68, 30},             // style 3 (x + 210)
      {30, 62}, {30, 87},                        // gradient: top and bottom rows
      {100, 75}};                                // pressed
  std::vector<std::pair<int, int>> placed = points;
  for (size_t i = 2; i < 5; ++i) placed[i].first += 70;
  for (size_t i = 5; i < 11; ++i) placed[i].first += 140;
  for (size_t i = 11; i < 16; ++i) placed[i].first += 210;
  const std::vector<Rgb> c = ProbePng("button_styles", placed);
  ASSERT_EQ(c.size(), placed.size()) << "the PIL probe did not run";
  EXPECT_TRUE(c[0].Blue() && c[1].Blue());
  EXPECT_TRUE(c[2].Blue() && c[3].White() && c[4].White());
  EXPECT_TRUE(c[5].Blue() && c[6].White() && c[7].White() && c[8].White() && c[9].White());
  EXPECT_TRUE(c[10].White());                        // corner piece C
  EXPECT_TRUE(c[11].Blue() && c[12].White() && c[13].White() && c[14].White() && c[15].White());
  EXPECT_GT(c[16].b, c[16].r);                       // gradient from blue ...
  EXPECT_GT(c[17].r, c[17].b);                       // ... to red
  EXPECT_FALSE(c[18].Blue());                        // pressed: inverted fill
}

TEST_F(Elements, SmallDisplayKeepsTinyButtonsFlatAndEqualInvertedColoursKeepTheFill) {
  ResetDisplayWorld(frames, 128, 64);
  DefinePage(0, "Small", 128, 64);
  Button(0, 10, 10, 5, 20, "\\btn($2,\"\")");
  Button(1, 40, 10, 20, 20, "\\btn($2,\"\")");
  EEP_DisplDef& same = Button(2, 80, 10, 20, 20, "\\btn($0,\"\")");
  same.fc = same.bc = same.b2 = 3;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(ShownPixel(11, 11), 0x001F);   // 5 pixels wide: no 3D frame
  EXPECT_EQ(ShownPixel(42, 11), 0xFFFF);   // small 3D: top line
  EXPECT_EQ(ShownPixel(41, 27), 0x001F);   // corner piece A leaves its corner
  DISP_RunState(&display_page.line[2])->button_state = 1;
  DISP_MarkLineDirty(2);
  UpdatePage();
  EXPECT_EQ(ShownPixel(90, 20), 0x07FF);   // all three inverted codes equal: the own fill
}

TEST_F(Elements, LabelsAreDrawnLiterallyUnlessFormatted) {
  DefinePage(0, "Labels", 320, 240);
  Button(0, 0, 0, 80, 20, "\\btn($0,\"50%d\")");
  Button(1, 0, 40, 80, 20, "\\btn($0,\"\\alLeft\")");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  const char* label = "50%d";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(GlyphAt(24 + 8 * i, 2, uint8_t(label[i]), 0xFFFF, 0x001F)) << i;
  EXPECT_TRUE(GlyphAt(0, 42, 'L', 0xFFFF, 0x001F));   // "\al": at the left edge
}

// Bargraph kinds, frames, labels and ticks as a PNG.
TEST_F(Elements, BargraphKindsAsPng) {
  DefineVariable(0, "LEVEL", 5, 25);
  APPL_VarDefs()[0].MinValue = 0, APPL_VarDefs()[0].MaxValue = 100;
  DefinePage(0, "Bars", 320, 240);
  const char* kinds[] = {"\\bar($0,0,$FFFF,0)",   "\\bar($400,0,$FFFF,0)", "\\bar($800,0,$FFFF,0)",
                         "\\bar($C00,0,$FFFF,0)", "\\bar($1000,0,$FFFF,0)", "\\bar($0,0,$FFFF,0,oh)",
                         "\\bar($31C,4,$FFFF,0)"};
  for (int i = 0; i < 7; ++i) {
    EEP_DisplDef& d = DefineLine(0, i, 10, 10 + 30 * i, kinds[i], "LEVEL");
    d.wp = 101, d.hp = i == 6 ? 40 : 20;
  }
  EEP_DisplDef& v = DefineLine(0, 7, 200, 10, "\\bar($1,0,$FFFF,0)", "LEVEL");
  v.wp = 20, v.hp = 101;
  EEP_DisplDef& low = DefineLine(0, 8, 10, 225, "\\bar($C00,0,$FFFF,0)", "LEVEL");
  low.wp = 101, low.hp = 6;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // Value 25 of 0..100 on an area 10..110 is pixel 35, flipped 85.
  const std::vector<std::pair<int, int>> points = {
      {20, 20},  {36, 20},                      // bar from the left edge
      {35, 50},  {34, 50},  {36, 50},           // needle
      {34, 80},  {36, 80},  {37, 80},           // stripe
      {31, 110}, {40, 110}, {41, 110},          // block of 9 (p - 4 .. p + 5)
      {80, 140}, {86, 140},                     // flipped: to pixel 85, from the left edge
      {90, 170}, {34, 170},                     // origin at the right edge
      {210, 100}, {210, 40},                    // vertical from the bottom
      {10, 190}, {110, 190},                    // outer frame with ticks and labels
      {33, 227}, {38, 227}, {39, 227}, {32, 227},   // block in an area 5 high: p - 2 .. p + 3
  };
  const std::vector<Rgb> c = ProbePng("bargraph_kinds", points);
  ASSERT_EQ(c.size(), points.size()) << "the PIL probe did not run";
  EXPECT_TRUE(c[0].White() && c[1].Black());
  EXPECT_TRUE(c[2].White() && c[3].Black() && c[4].Black());
  EXPECT_TRUE(c[5].White() && c[6].White() && c[7].Black());
  EXPECT_TRUE(c[8].White() && c[9].White() && c[10].Black());
  EXPECT_TRUE(c[11].White() && c[12].Black());
  EXPECT_TRUE(c[13].White() && c[14].Black());
  EXPECT_TRUE(c[15].White() && c[16].Black());
  EXPECT_TRUE(c[17].White() && c[18].White());
  EXPECT_TRUE(c[19].White() && c[20].White() && c[21].Black() && c[22].Black());
  // Labels of the framed bar: the minimum at the left, the maximum right-aligned.
  EXPECT_EQ(DISP_LineBargraphs[6].label_size, 3);
  EXPECT_TRUE(GlyphAt(12, 212, '0', 0xFFFF, 0x0000));
  EXPECT_TRUE(GlyphAt(109 - 2 - 24, 212, '1', 0xFFFF, 0x0000));
}

TEST_F(Elements, ValueToPixelTable) {
  BargraphElement g;
  BAR_Init(&g, nullptr);
  // The mapping reads the area of the bargraph drawn last.
  DefinePage(0, "Map", 320, 240);
  EEP_DisplDef& d = DefineLine(0, 0, 10, 10, "\\bar($0,0,$FFFF,0)");
  d.wp = 101, d.hp = 10;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  const struct {
    int orientation;
    float minimum, maximum;
    double value;
    int pixel;
  } cases[] = {{0, 0, 100, 50, 60},    {4, 0, 100, 50, 60},   {4, 0, 100, 25, 85},  {0, 0, 100, -5, 10},
               {0, 0, 100, 500, 110},  {0, 50, 50, 70, 10},   {4, 60, 10, 30, 110}, {1, 0, 100, 50, 15},
               {5, 0, 100, 100, 19}};
  for (const auto& c : cases) {
    g.orientation = uint8_t(c.orientation), g.minimum = c.minimum, g.maximum = c.maximum;
    EXPECT_EQ(BAR_ValueToPixel(&g, c.value), c.pixel) << c.orientation << " " << c.value;
  }
  g.width = 100, g.height = 50, g.minimum = 0, g.maximum = 200;
  g.orientation = 0;
  EXPECT_FLOAT_EQ(BAR_PixelToValue(&g, 25, 0), 50.0f);
  g.orientation = 4;
  EXPECT_FLOAT_EQ(BAR_PixelToValue(&g, 25, 0), 150.0f);
  g.orientation = 1;
  EXPECT_FLOAT_EQ(BAR_PixelToValue(&g, 0, 10), 160.0f);
  g.orientation = 5;
  EXPECT_FLOAT_EQ(BAR_PixelToValue(&g, 0, 10), 40.0f);
  g.height = 1;
  EXPECT_FLOAT_EQ(BAR_PixelToValue(&g, 0, 10), 0.0f);
}

TEST_F(Elements, TouchSetsTheVariableInsideTheRangeOnly) {
  DefineVariable(0, "LEVEL", 5, 50);
  APPL_VarDefs()[0].MinValue = 0, APPL_VarDefs()[0].MaxValue = 100;
  DefinePage(0, "Touch", 320, 240);
  EEP_DisplDef& d = DefineLine(0, 0, 10, 10, "\\bar($0,0,$FFFF,0)", "LEVEL");
  d.wp = 100, d.hp = 20, d.ar = 1;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  ASSERT_EQ(DISP_BarTouchable(0), 1);
  int dx = 0, dy = 0;
  ASSERT_EQ(APPL_FindLineAtPoint(35, 15, &dx, &dy), 0);
  APPL_SetLineButtonState(0, 4, dx, 0, dy);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 25);
  BargraphElement& g = DISP_LineBargraphs[0];
  g.orientation = 4;   // flipped: a touch left of the corner would map above the maximum
  BAR_SetValueFromTouch(&g, 1, -10, 0);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 25);
  BAR_SetValueFromTouch(&g, 2, 10, 0);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 90);
}

TEST_F(Elements, HugeTickCountsTakeOneTickPerPixel) {
  DefinePage(0, "Ticks", 320, 240);
  EEP_DisplDef& a = DefineLine(0, 0, 10, 10, "\\bar($10,2147483647,0,0)");
  a.wp = 100, a.hp = 20;
  EEP_DisplDef& b = DefineLine(0, 1, 10, 50, "\\bar($10,100,0,0)");
  b.wp = 100, b.hp = 20;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int x = 10; x < 110; ++x)
    for (int y = 0; y < 6; ++y) EXPECT_EQ(ShownPixel(x, 25 + y), ShownPixel(x, 65 + y)) << x << "," << y;
  EXPECT_EQ(ShownPixel(30, 27), 0xFFFF);
}

}  // namespace
