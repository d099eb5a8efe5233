// Meters: definition keys and write-back, angles, and pictures of the needle
// and the body read back from PNG files with PIL.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "disp_test_util.h"
#include "display/disp_meter.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "runtime/interp/interp_state.h"

namespace {

// GoogleTest builds a new fixture object for each test, so frames is fresh every time and SetUp
// resets a 320 x 240 display around it. Picture tests define page 0 with MeterLine, enter it with
// DISP_SwitchPage and then probe pixels.
struct Meters : ::testing::Test {
  GuardedFrames frames;
  void SetUp() override { ResetDisplayWorld(frames, 320, 240); }
  // A meter line showing variable V (value v): white text on a blue body.
  static EEP_DisplDef& MeterLine(int x, int y, int w, int h, const char* definition, int32_t v) {
    // Page 0 is defined anew on every call, so a test may call this again with another value. The
    // new line shows up only after the page is entered again with DISP_SwitchPage.
    DefinePage(0, "Meter", 320, 240);
    EEP_DisplDef& d = DefineLine(0, 0, x, y, definition, "V");
    d.wp = int16_t(w), d.hp = int16_t(h);
    d.fc = 7, d.bc = 1;
    DefineVariable(0, "V", 4, v);
    return d;
  }
  static bool RedAt(const std::vector<Rgb>& c, size_t i) { return i < c.size() && c[i].Red(); }
};

TEST_F(Meters, DefinitionKeysAndWriteBack) {
  MeterElement m;
  METER_Init(&m, nullptr);
  EXPECT_EQ(m.width, 100);
  char text[400];
  ASSERT_EQ(METER_WriteDefinition(&m, text, sizeof text), 1);
  EXPECT_STREQ(text,
               "\\meter(ATyp=thin_line,SAng=-135,EAng=135,OShape=rect,ScStart=0,ScEnd=100,LWidth=1,ScFrame=none,"
               "SmTicks=10,LgTicks=25,BStyle=none,Unit=\"%\")");
  const char* definition =
      "ATyp=pointer,A2Typ=triangle,A2Val=\"V*2\",ACol=4,A3Col=1,SAng=-90,EAng=90,OShape=round,ScStart=-20,"
      "ScEnd=40,LWidth=2,ScFrame=both,SmTicks=2.5,LgTicks=10,BStyle=3D,Unit=\"\")";
  // Parsing starts behind the opening "\meter(" and consumes the closing parenthesis, so p ends on
  // the terminating zero.
  const char* p = definition;
  ASSERT_EQ(METER_ParseArgs(&p, &m), 1);
  EXPECT_EQ(*p, 0);
  EXPECT_EQ(m.needleTypes[0], 4);
  EXPECT_EQ(m.needleTypes[1], 5);
  EXPECT_STREQ(m.needleValues[0], "V*2");
  EXPECT_EQ(m.needleColours[0], 4u);
  EXPECT_FLOAT_EQ(m.smallTicks, 2.5f);
  EXPECT_EQ(m.borderStyle, 2);
  ASSERT_EQ(METER_WriteDefinition(&m, text, sizeof text), 1);
  // no unit text, yet the needle colours are kept
  EXPECT_STREQ(text,
               "\\meter(ATyp=pointer,A2Typ=triangle,SAng=-90,EAng=90,OShape=round,ScStart=-20,ScEnd=40,LWidth=2,"
               "ScFrame=both,SmTicks=2.5,LgTicks=10,BStyle=3D,A2Val=\"V*2\",ACol=4,A3Col=1)");
  // with a unit the text parses back to itself
  StrCopyBounded(m.unit, "bar", sizeof m.unit);
  ASSERT_EQ(METER_WriteDefinition(&m, text, sizeof text), 1);
  MeterElement again;
  METER_Init(&again, nullptr);
  // Skips the 7 characters of "\meter(", because METER_ParseArgs expects to start at the first
  // key.
  p = text + 7;
  METER_ParseArgs(&p, &again);
  char twice[400];
  METER_WriteDefinition(&again, twice, sizeof twice);
  EXPECT_STREQ(twice, text);
  // The text is longer than 79 characters, so the writer has to report failure with 0.
  EXPECT_EQ(METER_WriteDefinition(&m, text, 79), 0);
  p = "SAng 5";
  EXPECT_EQ(METER_ParseKey(&p, &m, 1), IE_ASSIGNMENT_EXPECTED);
}

TEST_F(Meters, AnglesFollowTheScale) {
  // Whole turns are removed and the sign is kept: 400 - 360 = 40 and -725 + 720 = -5. Exactly 360
  // stays 360, where fmod would give 0.
  EXPECT_DOUBLE_EQ(METER_NormalizeAngle(400), 40);
  EXPECT_DOUBLE_EQ(METER_NormalizeAngle(360), 360);
  EXPECT_DOUBLE_EQ(METER_NormalizeAngle(-725), -5);
  // Subtracting 360 in a loop would take about 2.8 billion steps here.
  EXPECT_DOUBLE_EQ(METER_NormalizeAngle(1e12 + 40), std::fmod(1e12 + 40, 360.0));
  MeterElement m;
  METER_Init(&m, nullptr);
  // The default scale 0 to 100 spans -135 to 135 degrees, so 50 gives -135 + 0.5 * 270 = 0,
  // upright. Values off the scale are held at its ends.
  EXPECT_DOUBLE_EQ(METER_ValueToAngle(&m, 50), 0);
  EXPECT_DOUBLE_EQ(METER_ValueToAngle(&m, -10), -135);
  EXPECT_DOUBLE_EQ(METER_ValueToAngle(&m, 1000), 135);
  METER_SetAngle(&m, 90);
  // Screen y grows downwards, so (0, -100) points up, and 90 degrees clockwise turns it to the
  // right.
  int x = 0, y = -100;
  METER_Rotate(&m, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 0);
}

TEST_F(Meters, TheNeedleStandsUpAtFiftyAndAtTheStartBelowTheScale) {
  // box (100, 70) 100 x 100: the scale's centre is (150, 120)
  MeterLine(100, 70, 100, 100, "\\meter(ACol=4)", 50);
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  auto c = ProbePng("meter_at_50", {{150, 100}, {150, 90}, {150, 140}, {170, 100}, {136, 134}});
  ASSERT_EQ(c.size(), 5u);
  EXPECT_TRUE(c[0].Red());
  EXPECT_TRUE(c[1].Red());
  EXPECT_FALSE(c[2].Red());
  EXPECT_FALSE(c[3].Red());
  EXPECT_FALSE(c[4].Red());
  MeterLine(100, 70, 100, 100, "\\meter(ACol=4)", -10);
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // -10 is held at the start angle of -135 degrees, down to the left. Both red probes lie on that
  // diagonal from the centre (150, 120), at offsets (-14, 14) and (-21, 21).
  c = ProbePng("meter_below_scale", {{150, 100}, {136, 134}, {129, 141}});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_FALSE(c[0].Red());
  EXPECT_TRUE(c[1].Red());
  EXPECT_TRUE(c[2].Red());
}

TEST_F(Meters, ARoundMeterInAWideBoxIsACentredDisc) {
  // box (50, 70) 200 x 100: the disc is the square (100, 70)..(199, 169)
  MeterLine(50, 70, 200, 100, "\\meter(OShape=round,ATyp=none)", 0);
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // The disc's radius is about 50. (110, 75) is some 60 pixels from the centre and (190, 160)
  // about 57, so both fall outside the disc though inside its square.
  const auto c = ProbePng("meter_round", {{149, 150}, {149, 95}, {110, 75}, {60, 119}, {240, 119}, {190, 160}});
  ASSERT_EQ(c.size(), 6u);
  EXPECT_TRUE(c[0].Blue());   // inside the disc
  EXPECT_TRUE(c[1].Blue());
  EXPECT_TRUE(c[2].Black());  // a corner of the square, outside the disc
  EXPECT_TRUE(c[3].Black());  // left and right of the square
  EXPECT_TRUE(c[4].Black());
  EXPECT_TRUE(c[5].Black());
}

TEST_F(Meters, ATinyTickStepReturnsAtOnce) {
  // Stepping through 0 to 100 by 1e-30 would mean 1e32 ticks, and adding so small a step to a
  // float near 1 does not even change it.
  MeterLine(100, 70, 100, 100, "\\meter(SmTicks=1e-30,LgTicks=1e-30)", 50);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
