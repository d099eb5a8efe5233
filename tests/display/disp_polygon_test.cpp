// Polygon and line elements: parsing and writing back, drawing with widths,
// labels, rotation and fills (checked against PIL), scaling, hit test, and the
// page adaptation that rewrites "\li(" lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "python_lines.h"
#include "disp_test_util.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/disp_polygon.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "model/appl_data.h"
#include "display/lcd/lcd_text.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF, kRed = 0xF800, kBlack = 0x0000;

// Each test starts on a fresh 420 x 420 display. TearDown checks the frame guards again, so a test
// whose own pixel checks pass still fails if something was written outside the frame.
struct Polygons : ::testing::Test {
  GuardedFrames frames;
  void SetUp() override { ResetDisplayWorld(frames, 420, 420); }
  void TearDown() override { EXPECT_TRUE(frames.Intact()); }

  // With keep 0 an expression stays as text in the element; with keep 1 it is evaluated during
  // parsing. The parser's return value and end pointer are dropped here, so tests that need them
  // call DISP_ParsePolygonArgs themselves.
  static PolygonElement Parse(const std::string& text, int originX = 0, int originY = 0, int keep = 0) {
    PolygonElement e{};
    e.origin_x = originX, e.origin_y = originY;
    DISP_ParsePolygonArgs(text.c_str(), nullptr, &e, keep);
    return e;
  }
  static std::string Write(const PolygonElement& e, int room = 4096, int marked = -1, int mode = 0) {
    std::vector<char> buffer(size_t(room) + 1, 0);
    DISP_WritePolygonDefinition(&e, marked, mode, room, buffer.data());
    return buffer.data();
  }
  // The ASSERT on the counts leaves just this helper, before points beyond the shorter element are
  // compared; the calling test goes on.
  static void ExpectSamePoints(const PolygonElement& a, const PolygonElement& b, const std::string& what) {
    ASSERT_EQ(a.count, b.count) << what;
    for (int i = 0; i < a.count; ++i) {
      const PolygonPoint &p = a.points[i], &q = b.points[i];
      EXPECT_TRUE(p.x == q.x && p.y == q.y && p.value == q.value && p.width == q.width && p.flags == q.flags)
          << what << " point " << i;
    }
  }
  // Clears the whole screen first, so pixels of an earlier shape can't satisfy a check. The parser
  // derives the box from the points, and a flat shape such as 0,0 to 40,0 has next to no height. A
  // size of 1 or less is therefore opened up to the display's edge, otherwise a rotated line would
  // be clipped away.
  static void Draw(PolygonElement& e, uint16_t line = kWhite, uint16_t fill = kRed) {
    LCD_SetFgColor(kWhite);
    LCD_SetBgColor(kBlack);
    LCD_FillRectPattern(0, 0, LCD_GetWidth() - 1, LCD_GetHeight() - 1, 0, 0);
    if (e.box_w <= 1) e.box_w = LCD_GetWidth() - e.origin_x;
    if (e.box_h <= 1) e.box_h = LCD_GetHeight() - e.origin_y;
    DISP_DrawPolygon(&e, line, fill);
  }
};

// ---- parsing and writing back ----

TEST_F(Polygons, DefinitionsParseWriteBackAndParseAgain) {
  const char* preset8 =
      "\\li(polyfill(12,90;10,88;10,85;45,14;50,10;55,14;90,85;90,88;88,90);w=4;polygon(14,86,50,14,86,86);w=6;"
      "50,38,50,66;50,76,50,78)";
  // The count includes one point per label character and one for a rotation: 20,20,"AB",30,30
  // gives 1 + 2 + 1 = 4, and rot=-90,10,10 gives 2. The options w=, p= and font= take no point of
  // their own.
  const struct {
    const char* text;
    const char* written;   // null: unchanged
    int count;
  } cases[] = {
      {"\\li(10,10,100,10,100,50)", nullptr, 3},
      {"\\li(10,10;100,10)", nullptr, 2},
      {"\\li(polygon(0,0,50,0,25,40))", nullptr, 3},
      {"\\li(w=2,10,10,50,50)", nullptr, 2},
      {preset8,
       "\\li(polyfill(12,90;10,88;10,85;45,14;50,10;55,14;90,85;90,88;88,90),w=4,polygon(14,86,50,14,86,86);w=6,"
       "50,38,50,66;50,76,50,78)",
       16},
      {"\\li(rot=-90,10,10)", "\\li(rot=270,10,10)", 2},
      {"\\li(rot=720,10,10)", "\\li(rot=0,10,10)", 2},
      {"\\li(10,10,rot=45,50,50)", "\\li(10,10,rot=45,50,50)", 3},
      {"\\li(20,20,\"AB\",30,30)", "\\li(20,20;\"AB\",30,30)", 4},
      {"\\li(20,20,\"AB\";30,30)", "\\li(20,20;\"AB\";30,30)", 4},
      {"\\li(font=2,\"X\",1,1)", nullptr, 2},
      {"\\li( p=F0F0 , 0,0 , 10,0 ; w=3 , p=FFFF , 5,5,6,6 )", "\\li(p=F0F0,0,0,10,0;w=3,p=FFFF,5,5,6,6)", 4},
      {"\\li(polyfill(0,0,10,0,5,8),20,20)", "\\li(polyfill(0,0,10,0,5,8);20,20)", 4},
      // before a group that opens closed the separator is ",", before an open one ";"
      {"\\li(5,5;polygon(0,0,50,0,25,40))", "\\li(5,5,polygon(0,0,50,0,25,40))", 4},
      {"\\li(5,5,polygon(0,0,50,0;25,40))", "\\li(5,5;polygon(0,0,50,0;25,40))", 4},
      {"\\li()", nullptr, 0},
      {"\\li(w=2,polygon())", "\\li()", 0},   // nothing to write without points
  };
  for (const auto& c : cases) {
    const PolygonElement first = Parse(c.text);
    EXPECT_EQ(first.count, c.count) << c.text;
    const std::string written = Write(first);
    EXPECT_EQ(written, c.written ? c.written : c.text) << c.text;
    // Comparing the points as well as the text shows that a normalised separator or angle still
    // means the same shape.
    ExpectSamePoints(first, Parse(written), c.text);
  }
  // Angles are brought into one turn: -90 + 360 = 270, and 720 becomes 0. The rotation flag stays
  // set even for 0, so the point still counts as a rotation when written back.
  EXPECT_EQ(Parse("\\li(rot=-90,10,10)").points[0].value, 270);
  EXPECT_EQ(Parse("\\li(rot=720,10,10)").points[0].flags, POLY_ROTATION);
  const PolygonElement triangle = Parse("\\li(polygon(0,0,50,0,25,40))");
  EXPECT_EQ(triangle.points[0].flags, POLY_OUTLINE | POLY_JOINED);
  EXPECT_EQ(triangle.points[2].flags, POLY_JOINED | POLY_GROUP_END);
  const PolygonElement shape = Parse(preset8);
  EXPECT_EQ(shape.points[0].flags, POLY_FILLED);   // corners separated by ";": filled, not outlined
  // The nine fill corners take indexes 0 to 8, so the triangle starts at 9 and the loose segments
  // at 12. Each w= holds from where it stands until the next one.
  EXPECT_EQ(shape.points[9].flags, POLY_OUTLINE | POLY_JOINED);
  EXPECT_EQ(shape.points[9].width, 4);
  EXPECT_EQ(shape.points[12].width, 6);
}

TEST_F(Polygons, ParsingStopsAfterTheTokensItKnows) {
  const char* end = nullptr;
  PolygonElement e{};
  const char* text = "\\li(1,2,3,4)rest";
  EXPECT_EQ(DISP_ParsePolygonArgs(text, &end, &e, 0), 1);
  EXPECT_STREQ(end, "rest");
  EXPECT_EQ(DISP_ParsePolygonArgs("rest", &end, &e, 0), 0);
  // Unknown w and p forms and a lone number are passed over; an unknown f ends it.
  e = Parse("\\li(wx,7;px,1,1;9;2,2)");
  // The 7 and the 9 are each followed by ";" instead of a y value, so 1,1 and 2,2 are the points
  // that remain.
  ASSERT_EQ(e.count, 2);
  EXPECT_EQ(e.points[0].x, 1);
  EXPECT_EQ(e.points[1].x, 2);
  EXPECT_EQ(Parse("\\li(1,1,fx,2,2)").count, 1);
  // Box from the points: pad 1 and half the largest width.
  e = Parse("\\li(w=4,0,0,40,20)");
  // 40 + 1 + 4 / 2 = 43, and 20 + 1 + 2 = 23 for the height.
  EXPECT_EQ(e.box_w, 43);
  EXPECT_EQ(e.box_h, 23);
}

TEST_F(Polygons, ExpressionTextsAreKeptAndWrittenBack) {
  Interp_LetterVars['k' - 'a'] = 3;
  PolygonElement e = Parse("\\li(w=k+1,0,0,9,9;rot=k*10,1,1)");
  // The width field holds just a marker here. The text itself sits in the element's expression
  // store and is found by point index and kind.
  EXPECT_EQ(e.points[0].width, POLY_WIDTH_EXPRESSION);
  char text[32];
  ASSERT_EQ(DISP_FindPolyExprText(&e, 0, POLY_EXPR_WIDTH, sizeof text, text), 1);
  EXPECT_STREQ(text, "k+1");
  EXPECT_EQ(DISP_FindPolyExprText(&e, 0, POLY_EXPR_WIDTH, 3, text), 0);   // "k+1" and its zero need 4
  EXPECT_EQ(Write(e), "\\li(w=k+1,0,0,9,9;rot=k*10,1,1)");
  // With keep 1 the expression is evaluated at once, using k = 3: 3 + 1 = 4.
  e = Parse("\\li(w=k+1,0,0,9,9)", 0, 0, 1);
  EXPECT_EQ(e.points[0].width, 4);
  // The letter variables are global, so k is put back for the tests that follow.
  Interp_LetterVars['k' - 'a'] = 0;
}

// An entry takes its text and five bytes; the store never grows past 248.
TEST_F(Polygons, ExpressionStoreTakesOnlyWhatFits) {
  PolygonElement e{};
  const std::string forty(40, 'x');
  int stored = 0;
  while (DISP_AddPolyExprText(&e, stored, POLY_EXPR_WIDTH, 40, forty.c_str())) ++stored;
  EXPECT_EQ(stored, 5);   // 5 x 45 = 225; a sixth would need 270
  EXPECT_EQ(e.expr_used, 225);
  // A refused entry must leave the store as it was: the next one needs 18 + 5 = 23 bytes and fits
  // only if 225 are still in use.
  EXPECT_EQ(DISP_AddPolyExprText(&e, 9, POLY_EXPR_FONT, 19, "abcdefghijklmnopqrs"), 0);   // 225 + 24 > 248
  EXPECT_EQ(DISP_AddPolyExprText(&e, 9, POLY_EXPR_FONT, 18, "abcdefghijklmnopqr"), 1);    // exactly 248
  EXPECT_EQ(e.expr_used, 248);
  EXPECT_EQ(DISP_AddPolyExprText(&e, 10, POLY_EXPR_FONT, 1, "z"), 0);
  char text[64];
  // The last entry is looked up by point 9 and the font kind, and the fifth by point 4 and the
  // width kind, so the search has to step over entries of different lengths.
  ASSERT_EQ(DISP_FindPolyExprText(&e, 9, POLY_EXPR_FONT, sizeof text, text), 1);
  EXPECT_STREQ(text, "abcdefghijklmnopqr");
  ASSERT_EQ(DISP_FindPolyExprText(&e, 4, POLY_EXPR_WIDTH, sizeof text, text), 1);
  EXPECT_EQ(std::string(text), forty);
  EXPECT_EQ(DISP_AddPolyExprText(&e, 0, POLY_EXPR_WIDTH, 0, ""), 0);
}

TEST_F(Polygons, PointsStopAt256EvenInsideALabel) {
  std::string text = "\\li(";
  // Each x equals its point's index, which the checks below use to see whether a point was lost or
  // a number cut.
  for (int i = 0; i < 250; ++i) text += std::to_string(i) + "," + std::to_string(i % 7) + ",";
  text += "\"ABCDEFGHIJKLMNOPQRST\")";
  const char* end = nullptr;
  PolygonElement e{};
  DISP_ParsePolygonArgs(text.c_str(), &end, &e, 0);
  ASSERT_EQ(e.count, POLY_MAX_POINTS);
  // The parser reads on to the end of the text although the points ran out: 250 + 20 label
  // characters would need 270, so the label stops after its sixth letter.
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(e.points[249].x, 249);
  EXPECT_EQ(e.points[250].value, 'A');
  EXPECT_EQ(e.points[255].value, 'F');
  ExpectSamePoints(e, Parse(Write(e, 8192)), "256 points");
  // Into a line's 511 characters: cut, closed, and still a definition.
  const std::string cut = Write(e, 512);
  EXPECT_LE(cut.size(), 511u);
  EXPECT_EQ(cut.back(), ')');
  const PolygonElement again = Parse(cut);
  EXPECT_GT(again.count, 50);
  // If the cut had fallen inside a number, the last x would no longer match its index.
  EXPECT_EQ(again.points[again.count - 1].x, again.count - 1);
}

// Every room size, with expressions, labels, code points that need "\u" and
// marks: nothing is written past the room and the text ends where reported.
TEST_F(Polygons, WritingBackStaysInsideEveryRoom) {
  PolygonElement e = Parse("\\li(w=k+100,0,0,9,9;font=k+2,\"AB\";rot=k*10,1,1,polyfill(0,0,5,5,0,5),p=00FF,7,7)");
  ASSERT_GT(e.count, 8);
  // The points run 0,0 and 9,9, then the two label characters, the rotation and 1,1. Index 3 is
  // therefore the label's B, and the marked index 5 is the point 1,1.
  e.points[3].value = 7;   // a label character below 32
  for (int mode : {0, 1, 2, 3}) {
    for (int room = 1; room < 160; ++room) {
      // The 16 extra bytes keep their '#' unless the writer runs past the room it was given.
      std::vector<char> buffer(size_t(room) + 16, '#');
      const int n = DISP_WritePolygonDefinition(&e, 5, mode, room, buffer.data());
      // The length must be below the room, not equal to it, because the terminating zero needs a
      // place too.
      ASSERT_LT(n, room) << room;
      ASSERT_EQ(int(std::strlen(buffer.data())), n) << room;
      for (size_t i = size_t(room); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << room << " mode " << mode;
    }
  }
  // Mode 0 puts the marks around the point, mode 1 uses highlight escapes and doubles the leading
  // backslash, and mode 2 puts both marks in front of the point.
  EXPECT_EQ(Write(e, 400, 5, 0),
            "\\li(w=k+100,0,0, 9,9; font=k+2,\"A\\u0007\";rot=k*10, >>1,1 <<, polyfill(0,0, 5,5, 0,5); p=00FF,7,7)");
  const std::string rich = Write(e, 400, 5, 1);
  EXPECT_EQ(rich.rfind("\\\\li(w=k+100,", 0), 0u) << rich;
  EXPECT_NE(rich.find("\\highlight4 1,1\\highlight0 "), std::string::npos) << rich;
  EXPECT_EQ(Write(e, 400, 5, 2),
            "\\li(w=k+100,0,0, 9,9; font=k+2,\"A\\u0007\";rot=k*10, >> <<1,1, polyfill(0,0, 5,5, 0,5); p=00FF,7,7)");
}

// ---- drawing ----

TEST_F(Polygons, LinesStrokesAndClosedOutlines) {
  PolygonElement e = Parse("\\li(10,10,100,10,100,50)", 20, 30);
  Draw(e);
  EXPECT_EQ(ShownPixel(75, 40), kWhite);
  EXPECT_EQ(ShownPixel(120, 70), kWhite);
  // With the origin added the line runs from 30,40 over 120,40 to 120,80. The pixel 75,60 is the
  // middle of the missing side from the last point to the first, so it shows that an open line
  // isn't closed.
  EXPECT_EQ(ShownPixel(75, 60), kBlack);
  e = Parse("\\li(10,10;100,10)", 20, 30);
  Draw(e);
  // The ";" starts a new stroke, so two points separated by it have no line between them.
  EXPECT_EQ(ShownPixel(75, 40), kBlack);
  e = Parse("\\li(polygon(0,0,50,0,25,40))", 100, 100);
  Draw(e);
  EXPECT_EQ(ShownPixel(125, 100), kWhite);   // top edge
  // The edge from 150,100 to 125,140 passes y 120 at x 137.5, and the closing edge at 112.5.
  // Rounding may go either way, so both neighbours are accepted.
  EXPECT_TRUE(ShownPixel(137, 120) == kWhite || ShownPixel(138, 120) == kWhite);   // right edge
  EXPECT_TRUE(ShownPixel(112, 120) == kWhite || ShownPixel(113, 120) == kWhite);   // closing edge
  EXPECT_EQ(ShownPixel(125, 120), kBlack);   // not filled
  // A point of width 0 draws nothing; the next joined point starts from it.
  e = Parse("\\li(0,0,w=0,50,0,w=1,50,50)", 10, 200);
  Draw(e);
  EXPECT_EQ(ShownPixel(35, 200), kBlack);
  EXPECT_EQ(ShownPixel(60, 225), kWhite);
}

TEST_F(Polygons, FilledShapeIsNotOutlinedAndTheOutlineFollows) {
  PolygonElement e = Parse(
      "\\li(polyfill(12,90;10,88;10,85;45,14;50,10;55,14;90,85;90,88;88,90);w=4;polygon(14,86,50,14,86,86);w=6;"
      "50,38,50,66;50,76,50,78)",
      0, 0);
  e.box_w = e.box_h = 100;
  Draw(e, kWhite, 0x07E0);
  EXPECT_EQ(ShownPixel(35, 70), 0x07E0);   // inside the outlined triangle the fill shows
  EXPECT_EQ(ShownPixel(50, 86), kWhite);   // the triangle's base, width 4
  EXPECT_EQ(ShownPixel(50, 50), kWhite);   // segment of width 6
  EXPECT_EQ(ShownPixel(53, 50), kWhite);
  EXPECT_EQ(ShownPixel(50, 71), 0x07E0);   // between the two segments: the fill shows
  EXPECT_EQ(ShownPixel(5, 5), kBlack);
  EXPECT_EQ(ShownPixel(150, 50), kBlack);  // clipped to the box
}

TEST_F(Polygons, LabelIsDrawnFromThePointAndTheStrokeGoesOnBehindIt) {
  // Scale 16 draws glyphs at their own size, so the advances from the font record below can be
  // used as screen distances.
  LCD_SetTextScale(16, 16);
  PolygonElement e = Parse("\\li(20,20,\"AB\",20,100)", 10, 10);
  Draw(e);
  // The label names no font, so the expected width is measured with record 21, which must be the
  // one the drawing uses for such a label.
  const LcdFont* font = DISP_GetFontRecord(21);
  const int advance = LCD_FindGlyph(font, 'A')[1] + LCD_FindGlyph(font, 'B')[1];
  int lit = 0;
  for (int y = 30; y < 30 + font->cellHeight; ++y)
    for (int x = 30; x < 30 + advance; ++x) lit += ShownPixel(x, y) == kWhite;
  EXPECT_GT(lit, 20);
  for (int y = 0; y < 29; ++y) EXPECT_EQ(ShownPixel(35, y), kBlack) << y;   // nothing above the point
  // The joined point is reached from where the text ended.
  EXPECT_EQ(ShownPixel(30 + advance, 30), kWhite);
  // The stroke runs from 30 + advance, 30 to 30,110. At y 70 it is halfway, at 30 + advance / 2,
  // so a pixel ten to the right must stay dark.
  EXPECT_EQ(ShownPixel(30 + advance / 2 + 10, 70), kBlack);
  EXPECT_EQ(ShownPixel(30, 110), kWhite);
}

TEST_F(Polygons, RotationTurnsFollowingPointsAboutThePoint) {
  PolygonElement e = Parse("\\li(rot=90,0,0,40,0)", 100, 100);
  Draw(e);
  // The point 40,0 turns to 0,40, so the line runs down from 100,100 to 100,140.
  EXPECT_EQ(ShownPixel(100, 130), kWhite);   // clockwise on the screen
  EXPECT_EQ(ShownPixel(130, 100), kBlack);
  e = Parse("\\li(20,0,rot=180,20,0,40,0)", 100, 100);
  Draw(e);
  EXPECT_EQ(ShownPixel(110, 100), kWhite);   // about (20, 0): (40, 0) goes to (0, 0)
  EXPECT_EQ(ShownPixel(130, 100), kBlack);
}

// The coordinates fit into 32 bits but their differences do not: from -2000000000 to 2000000000 is
// 4000000000. A drawer that walked such a line pixel by pixel would not finish in reasonable time.
TEST_F(Polygons, HugeCoordinatesAreDrawnWithoutStepping) {
  PolygonElement e = Parse("\\li(0,0,2000000000,5;polyfill(0,0,-2000000000,2000000000,2000000000,2000000000))", 10, 10);
  Draw(e);
  EXPECT_EQ(ShownPixel(20, 10), kWhite);
}

// Fill-only groups at 16 bits per pixel against PIL's polygon fill: ours covers
// PIL's shape shrunk by one pixel and stays inside it grown by one.
TEST_F(Polygons, FillsAgreeWithPil) {
  std::string circle, star, shape;
  const int preset8[9][2] = {{12, 90}, {10, 88}, {10, 85}, {45, 14}, {50, 10}, {55, 14}, {90, 85}, {90, 88}, {88, 90}};
  // Four times the size makes the largest corner 360, still inside the 420 pixel screen. The ";"
  // between corners keeps the group fill-only, so no outline widens the shape that is compared.
  for (const auto& c : preset8) shape += std::to_string(c[0] * 4) + "," + std::to_string(c[1] * 4) + ";";
  for (int i = 0; i < 36; ++i) {
    const double a = i * 2 * M_PI / 36;
    circle += std::to_string(int(200 + 180 * std::sin(a))) + "," + std::to_string(int(200 - 180 * std::cos(a))) + ";";
  }
  // Corners alternate between radius 190 and 70, which makes the shape concave: a row can cross it
  // in more than one span.
  for (int i = 0; i < 10; ++i) {
    const double a = i * M_PI / 5;
    const double r = i % 2 ? 70 : 190;
    star += std::to_string(int(200 + r * std::sin(a))) + "," + std::to_string(int(200 - r * std::cos(a))) + ";";
  }
  const struct {
    const char* name;
    std::string corners;
  } shapes[] = {{"fill_preset8", shape}, {"fill_circle36", circle}, {"fill_star", star}};
  for (const auto& s : shapes) {
    std::string corners = s.corners;
    // Drops the ";" left behind the last corner.
    corners.pop_back();
    PolygonElement e = Parse("\\li(polyfill(" + corners + "))", 0, 0);
    ASSERT_GE(e.count, 9) << s.name;
    Draw(e, kRed, kRed);
    SaveFramePng(s.name);
    // The origin is 0,0, so the parsed points are already screen coordinates and can be handed to
    // the script unchanged.
    std::string screen;
    for (int i = 0; i < e.count; ++i)
      screen += (i ? ";" : "") + std::to_string(e.points[i].x) + "," + std::to_string(e.points[i].y);
    const std::string png = (std::filesystem::current_path() / "png" / (std::string(s.name) + ".png")).string();
    const std::vector<std::string> out =
        PythonScriptLines("tests/display/check_polygon_fill.py", ("'" + png + "' '" + screen + "'").c_str());
    ASSERT_EQ(out.size(), 1u) << s.name << ": the PIL check did not run";
    EXPECT_EQ(out[0].rfind("ok ", 0), 0u) << s.name << ": " << out[0];
  }
}

TEST_F(Polygons, FillAt8BitsPerPixelAndClippedToTheBox) {
  ResetDisplayWorld(frames, 200, 100, 8);
  PolygonElement e = Parse("\\li(polyfill(0,0;100,0;100,50;0,50))", 10, 10);
  // The box covers x 10 to 39 and y 10 to 29, while the 100 x 50 shape would reach well past both.
  e.box_w = 30, e.box_h = 20;
  DISP_DrawPolygon(&e, kWhite, 0xFFFF);
  EXPECT_NE(ShownPixel(20, 20), 0u);
  EXPECT_NE(ShownPixel(38, 28), 0u);
  EXPECT_EQ(ShownPixel(41, 20), 0u);   // right of the box
  EXPECT_EQ(ShownPixel(20, 31), 0u);   // below the box
}

// ---- scaling, hit test, page adaptation ----

TEST_F(Polygons, ScalingPointsWidthsAndBox) {
  PolygonElement e = Parse("\\li(w=3,3,3,w=1,10,0)");
  e.box_w = 20, e.box_h = 10;
  DISP_ScalePolygon(&e, 2.0f, 1.5f);
  EXPECT_EQ(e.points[0].x, 6);
  // 3 x 1.5 + 0.5 = 5. Points use the factor of their own axis, whereas widths use the mean of
  // both, (2 + 1.5) / 2 = 1.75.
  EXPECT_EQ(e.points[0].y, 5);
  EXPECT_EQ(e.points[0].width, 5);   // 3 x 1.75 + 0.5 = 5.75
  EXPECT_EQ(e.points[1].width, 2);
  EXPECT_EQ(e.box_w, 40);
  EXPECT_EQ(e.box_h, 15);
  e = Parse("\\li(w=1,0,0,5,5)");
  DISP_ScalePolygon(&e, 0.1f, 0.1f);
  // 1 x 0.1 + 0.5 would truncate to 0, and a width of 0 draws nothing.
  EXPECT_EQ(e.points[1].width, 1);   // a visible width stays visible
}

TEST_F(Polygons, HitTestFindsTheNearestSegmentFromTheOrigin) {
  PolygonElement e = Parse("\\li(0,0,100,0;polygon(0,50,100,50,50,90))", 10, 10);
  // The start values of -7 can't pass for results, so an output left unset shows up.
  int point = -7, distance = -7;
  // Less the origin the position is 50,2, two pixels below the first segment. The result is the
  // index of the segment's second point.
  EXPECT_EQ(DISP_PolygonHitTest(&e, 60, 12, &point, &distance), 1);
  EXPECT_EQ(point, 0);
  EXPECT_EQ(distance, 2);
  EXPECT_EQ(DISP_PolygonHitTest(&e, 60, 57, &point, &distance), 3);   // inside the group
  EXPECT_EQ(point, 2);
  // The side from point 4 back to point 2 has no second point of its own in the list, so it is
  // reported as 5, one past the last index.
  EXPECT_EQ(DISP_PolygonHitTest(&e, 25, 90, &point, &distance), 5);   // the closing segment
  EXPECT_EQ(point, 2);
  PolygonElement single = Parse("\\li(5,5)");
  // A single point forms no segment, so there is nothing to hit.
  EXPECT_EQ(DISP_PolygonHitTest(&single, 5, 5, &point, &distance), -1);
}

TEST_F(Polygons, PageAdaptationRewritesTheDefinitionAndKeepsTheRest) {
  ResetDisplayWorld(frames, 640, 480);
  DefinePage(0, "Scaled", 320, 240);
  EEP_DisplDef& d = DefineLine(0, 0, 10, 10, "\\li(w=2,0,0,100,50)tail");
  d.wp = 120, d.hp = 60;
  // Pages count from 1 here, while DefinePage counts them from 0.
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // The adapted text is read from the page on display, not from the stored definition that d
  // refers to.
  const char* fs = display_page.line[0].cmd.def.displ.fs;
  const PolygonElement e = Parse(fs);
  ASSERT_EQ(e.count, 2);
  EXPECT_EQ(e.points[1].x, 200);   // 100 x 639 / 319 + 0.5, truncated
  EXPECT_EQ(e.points[1].y, 100);
  // 2 x about 2.003 + 0.5 = 4.5, truncated to 4.
  EXPECT_EQ(e.points[0].width, 4);
  EXPECT_NE(std::strstr(fs, ")tail"), nullptr) << fs;
}

}  // namespace
