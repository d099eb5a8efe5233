// The demo application's table and diagram in the tool's windows: a run fills
// them, and another application loaded afterwards shows nothing of that run.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_window.h"
#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_table.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"

namespace {

// The demo's first page: the table's and the diagram's plot areas, and the
// colour codes of the diagram's two curves.
constexpr int kTable[4] = {152, 28, 316, 130}, kPlot[4] = {30, 136, 316, 200};
constexpr int kCurveColours[2] = {2, 4};

std::vector<uint16_t> Pixels(const int* r) {
  std::vector<uint16_t> px;
  for (int y = r[1]; y < r[3]; ++y)
    for (int x = r[0]; x < r[2]; ++x) px.push_back(*LCD_GetPixelPtr16(x, y));
  return px;
}

int CurvePixels() {
  int n = 0;
  for (uint16_t p : Pixels(kPlot))
    for (int c : kCurveColours) n += p == DISP_ColorCodeToRGB565(c);
  return n;
}

using DemoViewsWindowTest = DemoWindowTest;

TEST_F(DemoViewsWindowTest, AnotherApplicationLoadedShowsNothingOfTheOldRun) {
  Show();
  APPL_SetRunMode(1);
  Ticks(5);
  const std::vector<uint16_t> emptyTable = Pixels(kTable);
  Ticks(300);  // six seconds: table rows and curves
  TableElement* table = TABLE_FindScriptTable("tab");
  ASSERT_NE(table, nullptr);
  ASSERT_STRNE(TABLE_GetCellText(table, 0, 0, nullptr, 1), "0");
  ASSERT_NE(Pixels(kTable), emptyTable);
  ASSERT_GT(CurvePixels(), 50);

  const std::string copy = dir_ / "copy.xut";
  std::filesystem::copy_file(XUT_SOURCE_DIR "/data/programs/default.xut", copy);
  form_->LoadProgramFile(copy.c_str(), 1);
  ASSERT_STREQ(CurrentFileName, copy.c_str());
  table = TABLE_FindScriptTable("tab");
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(TABLE_GetCellText(table, 0, 0, nullptr, 1), "0");
  EXPECT_EQ(Pixels(kTable), emptyTable) << "table cells of the old run";
  EXPECT_EQ(CurvePixels(), 0) << "curves of the old run";
  for (const DiagramChannelRing& ring : DIA_Rings) EXPECT_EQ(ring.fill_count, 0);
  Ticks(10);  // a fifth of a second more: only the samples taken since the load
  EXPECT_EQ(Pixels(kTable), emptyTable);
  for (const DiagramChannelRing& ring : DIA_Rings) EXPECT_LT(ring.fill_count, 15);
}

}  // namespace
