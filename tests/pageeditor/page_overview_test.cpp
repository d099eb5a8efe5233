// The overview without widgets: thumbnail sizes, the layout (every page gets a
// cell however wide the display), the cells of defined pages, the page under a
// point, the cursor, and which requests draw again.
#include "page_fixture.h"

#include "pageeditor/page_overview.h"
#include "toolbase/window_state.h"

namespace {
class PageOverviewTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    Overview_Reset();
    general_settings.nr_display_pages = 8;
    terminal_constants.max_commands_per_page = 100;
    OverviewEmptySpotSelected = 0;
    OverviewRefreshFlags = 0;
  }
  void TearDown() override {
    Overview_Reset();
    PageEditorTest::TearDown();
  }
  static void Screen(int w, int h) {
    static uint8_t a[LCD_FRAME_BYTES], b[LCD_FRAME_BYTES];
    LCD_ResetModule();
    LCD_Screen.width = uint16_t(w);
    LCD_Screen.height = uint16_t(h);
    LCD_Screen.bitsPerPixel = 16;
    LCD_Screen.bufferA = a;
    LCD_Screen.bufferB = b;
    LCD_Init();
    LCD_MarkResized();
  }
  int Render(int32_t flags, OverviewCursor* cursor = nullptr, bool stretch = false, int32_t view = 1000) {
    OverviewRequest r;
    r.stretch = stretch;
    r.viewWidth = view;
    OverviewCursor ignored;
    return Overview_Render(flags, r, &image_, cursor ? cursor : &ignored);
  }
  OverviewImage image_;
};
}  // namespace

TEST_F(PageOverviewTest, ThumbnailSizes) {
  struct Case {
    int w, h;
    bool stretch;
    int tw, th;
  };
  const Case cases[] = {{40, 30, false, 128, 50},   {1024, 600, false, 800, 400}, {800, 480, true, 200, 100},
                        {240, 128, true, 80, 42},   {320, 240, false, 320, 240},  {128, 64, true, 64, 32}};
  for (const Case& c : cases) {
    int32_t tw, th;
    Overview_ThumbSize(c.w, c.h, c.stretch, &tw, &th);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h << (c.stretch ? " stretch" : "");
    EXPECT_EQ(th, c.th) << c.w << "x" << c.h << (c.stretch ? " stretch" : "");
  }
}

TEST_F(PageOverviewTest, LayoutHoldsEveryPage) {
  struct Case {
    int tw, th, view, pages;
    int columns, width, height;
  };
  const Case cases[] = {
      // 800-pixel thumbnails: one column fits (3 were laid out before), 5 rows
      {800, 400, 1000, 5, 1, 1288, 5 * 403 + 20},
      // 320 x 240: three columns in a narrow scroll box, four in a wide one
      {320, 240, 200, 7, 3, 974, 3 * 243 + 20},
      {320, 240, 1200, 8, 3, 974, 3 * 243 + 20},
      {200, 100, 1000, 100, 5, 1018, 20 * 103 + 20},
      // small: six columns in one row, the height's floor
      {64, 32, 100, 2, 6, 404, 100},
      // the height's ceiling
      {320, 240, 1000, 100, 3, 974, 3200},
  };
  for (const Case& c : cases) {
    const OverviewLayout l = Overview_Layout(c.tw, c.th, c.view, c.pages);
    const std::string where = std::to_string(c.tw) + "x" + std::to_string(c.th) + " view " + std::to_string(c.view);
    EXPECT_EQ(l.columns, c.columns) << where;
    EXPECT_EQ(l.width, c.width) << where;
    EXPECT_EQ(l.height, c.height) << where;
    // every cell of the columns ends inside the picture
    EXPECT_LE(2 + l.columns * l.cellW, l.width - 1) << where;
  }
}

TEST_F(PageOverviewTest, WideDisplayGivesEveryDefinedPageACell) {
  Screen(800, 480);
  for (int p : {0, 1, 2, 4}) NamePage(p, ("P" + std::to_string(p)).c_str());
  eep_pages[3].hdr.pn[0] = char(0xFF);  // no cell: the next page closes up
  ASSERT_EQ(Render(0x80), 1);
  EXPECT_EQ(image_.width, 1288);
  int32_t lastTop = -1;
  for (int p : {0, 1, 2, 4}) {
    const OverviewRect& r = OverviewPageRects[p];
    EXPECT_EQ(r.right - r.left + 1, 802) << p;
    EXPECT_EQ(r.bottom - r.top + 1, 402) << p;
    EXPECT_GT(r.top, lastTop) << p;
    EXPECT_LT(r.bottom, image_.height) << p;
    lastTop = r.top;
  }
  EXPECT_EQ(OverviewPageRects[3].right, 0);
  EXPECT_EQ(OverviewPageRects[4].top, 2 + 3 * 403);
  EXPECT_EQ(OverviewLastDrawnPage, 4);
}

TEST_F(PageOverviewTest, CellsPointsAndCursor) {
  Screen(320, 240);
  for (int p : {0, 2, 3}) NamePage(p, ("P" + std::to_string(p)).c_str());
  DisplayLine(2, 0, "Hello", 10, 10);
  SetCurrentPageNr(2);
  OverviewCursor cursor;
  ASSERT_EQ(Render(0x84, &cursor, false, 200), 1);
  // cells 322 x 242 from (2, 2), three per row; the free slot 1 takes none
  const OverviewRect c0 = OverviewPageRects[0], c2 = OverviewPageRects[2], c3 = OverviewPageRects[3];
  EXPECT_EQ(c0.left, 2);
  EXPECT_EQ(c0.right, 323);
  EXPECT_EQ(c2.left, 324);
  EXPECT_EQ(c3.left, 646);
  EXPECT_EQ(OverviewPageRects[1].right, 0);
  struct Point {
    int x, y, page;
  };
  for (const Point& p : {Point{2, 2, 0}, Point{323, 243, 0}, Point{324, 2, 2}, Point{969, 100, -1}, Point{1, 1, -1},
                         Point{100, 300, -1}})
    EXPECT_EQ(PageAtOverviewPoint(p.x, p.y), p.page) << p.x << "," << p.y;
  // the cursor frames the current page, disabled
  EXPECT_TRUE(cursor.placed);
  EXPECT_FALSE(cursor.enabled);
  EXPECT_EQ(cursor.left, c2.left);
  EXPECT_EQ(cursor.width, 322);
  // the page's pixels are the engine's: blue outside the cells, not blue inside
  EXPECT_EQ(image_.pixels[0], 0xFF0000FFu);
  EXPECT_NE(image_.pixels[size_t(5) * size_t(image_.width) + 5], 0xFF0000FFu);

  // an empty spot: a 20-pixel bar right of the last drawn page
  OverviewEmptySpotSelected = 1;
  ASSERT_EQ(Render(0x04, &cursor), 0);  // bit 2 alone moves the cursor only
  EXPECT_TRUE(cursor.enabled);
  EXPECT_EQ(cursor.left, c3.right + 5);
  EXPECT_EQ(cursor.top, c3.top);
  EXPECT_EQ(cursor.width, 20);
  EXPECT_EQ(cursor.height, 242);
}

TEST_F(PageOverviewTest, RequestsAndTheTerminalsPage) {
  Screen(320, 240);
  for (int p : {0, 1}) NamePage(p, ("P" + std::to_string(p)).c_str());
  DISP_SwitchPage(17, 1);
  ASSERT_EQ(DISP_GetCurrentPage(), 1);
  OverviewRequest plain, scripts;
  scripts.sideEffects = true;
  EXPECT_EQ(Overview_Render(0x04, plain, &image_, nullptr), 0);
  EXPECT_EQ(OverviewRefreshFlags & 0x80, 0);
  EXPECT_EQ(Overview_Render(0x04, scripts, &image_, nullptr), 1);  // with scripts every request draws
  EXPECT_EQ(Overview_Render(0x80, plain, &image_, nullptr), 1);
  EXPECT_EQ(DISP_GetCurrentPage(), 1);  // back on the page it showed
  EXPECT_EQ(DISP_OfflineRendering, 0);
  EXPECT_EQ(UiUpdateCounter, 0);
  EditorStartupPending = 1;
  EXPECT_EQ(Overview_Render(0x80, plain, &image_, nullptr), 0);
  EditorStartupPending = 0;
}
