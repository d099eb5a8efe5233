/*
 * Checks the polygon presets, the distance from a point to a segment, and the editing of a point
 * list. Expected geometry comes from a Python script run during the test, so the C++ results are
 * held against a separate calculation. The preset tests let BuildPolygonPreset write a definition
 * text into a display line and read it back through the display's own parser, which means builder
 * and parser must agree. The list tests work on a local PolygonElement without any application.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "appl_test_hooks.h"
#include "display/disp_polygon.h"
#include "model/appl_data.h"
#include "project/polygon_presets.h"
#include "python_reference.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"

namespace {

// The mode selects the set of cases. Callers check the number of lines first, so a Python that did
// not run fails with a clear message instead of passing over an empty list.
std::vector<std::string> GeometryReference(const char* mode) {
  return PythonScriptLines("tests/project/reference_geometry.py", mode);
}

struct Presets : ::testing::Test {
  EEP_Command line{};
  void SetUp() override {
    TestAppl_Clear();
    Interp_Reset();
    Eval_ResetModule();
  }
  PolygonElement Parsed(const char* text) {
    PolygonElement e{};
    DISP_ParsePolygonArgs(text, nullptr, &e, 0);
    return e;
  }
};

TEST(PointToSegment, DistancesAgreeWithPythonMath) {
  const std::vector<std::string> lines = GeometryReference("distance");
  ASSERT_GT(lines.size(), 300u) << "python3 reference failed";
  for (const std::string& l : lines) {
    std::istringstream in(l);
    // Each line holds six coordinates, followed by the expected t and distance.
    float c[6];
    double t, d;
    for (float& v : c) in >> v;
    in >> t >> d;
    float ourT = 0;
    const float ourD = PointToSegmentDistance(&ourT, c[0], c[1], c[2], c[3], c[4], c[5]);
    // The tolerance has a fixed and a relative part, as a float loses absolute precision with
    // size: for d = 100 it is about 0.01.
    EXPECT_NEAR(ourD, d, 1e-4 * (1 + d)) << l;
    EXPECT_NEAR(ourT, t, 1e-6 * (1 + std::abs(t))) << l;
  }
  // The point comes last: (5,5) lies 5 above the segment from (10,0) to (0,0). A caller that does
  // not need t may pass null.
  EXPECT_FLOAT_EQ(PointToSegmentDistance(nullptr, 10, 0, 0, 0, 5, 5), 5.0f);
}

TEST_F(Presets, CircleCornersMatchSinglePrecisionPython) {
  const std::vector<std::string> lines = GeometryReference("circle");
  ASSERT_EQ(lines.size(), 36u) << "python3 reference failed";
  // Without a line nothing can be written, and the call only tells how many points the preset has.
  EXPECT_EQ(BuildPolygonPreset(nullptr, 5, 0, 0, 0, 0, 0, nullptr), 36);
  ASSERT_EQ(BuildPolygonPreset(&line, 5, 10, 20, 100, 100, 0, nullptr), 36);
  EXPECT_EQ(line.def.displ.b2, 4u);
  EXPECT_EQ(line.def.displ.fl, 8);
  EXPECT_EQ(line.def.displ.bc, 0x400000FEu);
  const PolygonElement e = Parsed(line.def.displ.fs);
  ASSERT_EQ(e.count, 36);
  for (int i = 0; i < 36; ++i) {
    // The corners are whole numbers and compared exactly, so the reference has to calculate in
    // single precision too, or a corner near a rounding limit could differ by one.
    std::istringstream in(lines[size_t(i)]);
    int x, y;
    in >> x >> y;
    EXPECT_EQ(e.points[i].x, x) << i;
    EXPECT_EQ(e.points[i].y, y) << i;
    EXPECT_EQ(e.points[i].width, 3) << i;
  }
  EXPECT_EQ(e.points[0].flags & POLY_FILLED, POLY_FILLED);
  EXPECT_EQ(e.points[35].flags & POLY_GROUP_END, POLY_GROUP_END);
}

TEST_F(Presets, SquareFollowsTheLineSize) {
  for (int size : {100, 51}) {
    ASSERT_EQ(BuildPolygonPreset(&line, 4, 0, 0, size, size, 0, nullptr), 4);
    const PolygonElement e = Parsed(line.def.displ.fs);
    // The far corners lie on the last pixel inside the size: 100 gives 99 and 51 gives 50.
    const int m = size - 1;
    const int expected[4][2] = {{0, 0}, {m, 0}, {m, m}, {0, m}};
    ASSERT_EQ(e.count, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(e.points[i].x, expected[i][0]) << size << " " << i;
      EXPECT_EQ(e.points[i].y, expected[i][1]) << size << " " << i;
    }
  }
}

// Every preset written into its line parses to what was built and writes back
// to the same text.
TEST_F(Presets, EveryPresetWritesBackUnchanged) {
  for (int preset = 0; preset <= 11; ++preset) {
    BuildPolygonPreset(&line, preset, 5, 6, 100, 80, 0, "Hi there");
    const std::string text = line.def.displ.fs;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    ASSERT_EQ(text.rfind("\\li(", 0), 0u) << preset;
    const PolygonElement e = Parsed(text.c_str());
    char again[600];
    DISP_WritePolygonDefinition(&e, -1, 0, sizeof again, again);
    EXPECT_EQ(std::string(again), text) << preset;
  }
  // A text preset has one point per character: "AB" gives 2, "A" gives 1 and an empty text 0.
  EXPECT_EQ(BuildPolygonPreset(&line, 9, 0, 0, 10, 10, 0, "AB"), 2);
  EXPECT_GT(line.def.displ.hp, 0);
  EXPECT_GT(line.def.displ.wp, 0);
  EXPECT_STREQ(line.def.displ.fs, "\\li(\"AB\")");
  const PolygonElement e = Parsed(line.def.displ.fs);
  ASSERT_EQ(e.count, 2);
  EXPECT_EQ(e.points[0].flags, POLY_LABEL_FONT1);
  EXPECT_EQ(BuildPolygonPreset(&line, 10, 0, 0, 10, 10, 0, "A"), 1);
  EXPECT_EQ(Parsed(line.def.displ.fs).points[0].flags, POLY_LABEL_FONT2);
  EXPECT_EQ(BuildPolygonPreset(&line, 9, 0, 0, 10, 10, 0, ""), 0);
  // The width follows the text and not the size of 10 passed in, so it is 0 here.
  EXPECT_EQ(line.def.displ.wp, 0);
}

TEST(PointList, InsertAndDelete) {
  PolygonElement list{};
  // The first point has no neighbour to copy from and therefore gets the default value, width and
  // flags checked below.
  PolygonPoint* p = InsertPolygonPoint(&list, 0, 3, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(p->value, 0xFFFF);
  EXPECT_EQ(p->width, 1);
  EXPECT_EQ(p->flags, POLY_JOINED);
  InsertPolygonPoint(&list, -1, 5, 6);
  // The end mark is set by hand so that the next append has something to hand over.
  list.points[1].flags = POLY_JOINED | POLY_GROUP_END;
  list.points[1].width = 7;
  InsertPolygonPoint(&list, 99, 8, 9);   // appended: a copy of the last point
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.points[1].flags, POLY_JOINED);   // only the former last point loses the end mark
  EXPECT_EQ(list.points[2].flags, POLY_JOINED | POLY_GROUP_END);
  EXPECT_EQ(list.points[2].width, 7);
  EXPECT_EQ(list.points[2].x, 8);
  // The list holds x = 3, 5, 8 before this call. The new point takes place 1 with the width of the
  // point it pushes to place 2, giving 3, 1, 5, 8.
  InsertPolygonPoint(&list, 1, 1, 1);
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.points[1].x, 1);
  EXPECT_EQ(list.points[1].width, 7);
  EXPECT_EQ(list.points[2].x, 5);
  // The index 4 equals the count and is thus the first one behind the list. Such indexes are
  // ignored.
  for (int bad : {256, -1, 4}) {
    DeletePolygonPoint(&list, bad);
    EXPECT_EQ(list.count, 4) << bad;
  }
  DeletePolygonPoint(&list, 0);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.points[0].x, 1);
  EXPECT_EQ(list.points[2].x, 8);
}

TEST(PointList, AFullListRefusesMorePoints) {
  PolygonElement list{};
  for (int i = 0; i < POLY_MAX_POINTS; ++i) ASSERT_NE(InsertPolygonPoint(&list, -1, i, i), nullptr) << i;
  ASSERT_EQ(list.count, POLY_MAX_POINTS);
  // Appending and inserting are both refused when the list is full, and the loop below shows that
  // no point was moved by the attempt.
  EXPECT_EQ(InsertPolygonPoint(&list, -1, 1000, 1000), nullptr);
  EXPECT_EQ(InsertPolygonPoint(&list, 3, 1000, 1000), nullptr);
  EXPECT_EQ(list.count, POLY_MAX_POINTS);
  for (int i = 0; i < POLY_MAX_POINTS; ++i) ASSERT_EQ(list.points[i].x, i);
  // An insertion into a list of 255 points keeps them all.
  DeletePolygonPoint(&list, 0);
  ASSERT_NE(InsertPolygonPoint(&list, 0, -5, -5), nullptr);
  EXPECT_EQ(list.count, POLY_MAX_POINTS);
  // Deleting the first point and inserting another in front shifts the rest down and up again, so
  // the last one must still be there.
  EXPECT_EQ(list.points[POLY_MAX_POINTS - 1].x, POLY_MAX_POINTS - 1);
}

}  // namespace
