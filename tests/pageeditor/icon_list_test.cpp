// The icon tab's rules without widgets: adding icons against the page count,
// renaming, inverting, deleting; and the text array's table.
#include <gtest/gtest.h>

#include <string>

#include "page_fixture.h"
#include "model/device_types.h"
#include "pageeditor/icon_list.h"
#include "project/project_editing.h"
#include "pageeditor/text_array_grid.h"

namespace {
// The icon list's functions are called directly and judged by the icon count, the grid model, the
// recorded questions and the log. They read the page count and the memory limits from global
// settings, so a test sets those before it creates an icon. Dialog replaces the memory dialog with
// a scripted answer and counts its calls; its values are static and outlive a test, and SetUp
// resets only the counter. The last test needs no icons: it uses the plain page fixture and moves
// text lines between text_array and a grid.
class IconListTest : public IconEditorTest {
 protected:
  void SetUp() override {
    IconEditorTest::SetUp();
    terminal_constants.icons_shared = 0;
    Dialog::calls = 0;
  }
  // Only name and size are filled in; the rest stays zero, so the icon is of type 0.
  static IconHeader Header(const char* name) {
    IconHeader h{};
    StrCopyBounded(h.name, name, sizeof h.name);
    h.width = 8;
    h.height = 2;
    return h;
  }
  struct Dialog {
    static inline int calls = 0, result = mrOk, pages = 10;
    static int Run(int32_t* p) {
      ++calls;
      // The page count is written only on OK, so a cancelled dialog leaves the caller's number
      // alone: "yesquit" stays at 25 while "yes" drops to 10.
      if (result == mrOk) *p = pages;
      return result;
    }
  };
};

TEST_F(IconListTest, CreateIconFollowsThePageRules) {
  struct Case {
    const char* name;
    // Up to maxPages, or with icons_shared set, the icon is added without a question. Above it,
    // Cancel adds nothing, No adds the icon and keeps the pages, and Yes opens the dialog and adds
    // the icon only if that ends with OK.
    int pages, maxPages, shared, answer, dialog;
    int created, asked, dialogCalls, pagesAfter;
  } cases[] = {
      {"room", 5, 20, 0, mrOk, mrOk, 1, 0, 0, 5},
      {"shared", 25, 20, 2, mrOk, mrOk, 1, 0, 0, 25},
      {"fewpages", 4, 3, 0, mrYes, mrOk, 0, 0, 0, 4},  // no question below 6 pages
      {"cancel", 25, 20, 0, mrCancel, mrOk, 0, 1, 0, 25},
      {"no", 25, 20, 0, mrNo, mrOk, 1, 1, 0, 25},
      {"yes", 25, 20, 0, mrYes, mrOk, 1, 1, 1, 10},
      {"yesquit", 25, 20, 0, mrYes, mrCancel, 0, 1, 1, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_constants.max_display_pages_without_specials = c.maxPages;
    general_settings.nr_display_pages = c.pages;
    terminal_constants.icons_shared = c.shared;
    BoxRecorder::texts.clear();
    BoxRecorder::answer = c.answer;
    Dialog::calls = 0;
    Dialog::result = c.dialog;
    IconList_SetMemoryDialog(Dialog::Run);
    // Icons of earlier rows stay in memory, so the count is compared with its value just before
    // the call.
    const int before = ICON_GetCount();
    const IconHeader h = Header(c.name);
    EXPECT_EQ(CreateIcon(&h), c.created);
    EXPECT_EQ(ICON_GetCount(), before + c.created);
    EXPECT_EQ(int(BoxRecorder::texts.size()), c.asked);
    EXPECT_EQ(Dialog::calls, c.dialogCalls);
    EXPECT_EQ(general_settings.nr_display_pages, c.pagesAfter);
  }
  EXPECT_NE(Log().find("Error: Running out of XUT-icon-memory !"), std::string::npos);
}

// Pages that take more than the shared memory leave no room for icons: the
// panel shows 0 kByte free and says by how much the icon memory is over.
TEST_F(IconListTest, FreeMemoryIsNeverNegativeAndOverSizeIsSaid) {
  terminal_constants.icons_shared = 1;
  terminal_constants.max_display_pages_without_specials = 20;
  general_settings.nr_display_pages = 5;
  const int room = GetFreeIconMemory(5, general_settings.nr_text_lines, 1);
  // More than 1024 bytes, so that the text shows at least 1 and differs from the "~ 0" of the full
  // case.
  ASSERT_GT(room, 1024);
  EXPECT_EQ(IconList_FreeMemoryText(), "~ " + std::to_string(room / 1024));
  EXPECT_EQ(IconList_OverSizeText(), "");

  general_settings.nr_display_pages = 25;
  // Free space is rounded down, but the excess is rounded up: 1 byte too many already reads 1
  // kByte, and 1025 bytes read 2.
  const int over = GetFreeIconMemory(25, general_settings.nr_text_lines, 1);
  ASSERT_LT(over, 0);
  EXPECT_EQ(IconList_FreeMemoryText(), "~ 0");
  EXPECT_EQ(IconList_OverSizeText(),
            "The icon memory is over its size by " + std::to_string((-over + 1023) / 1024) + " kByte.");
}

TEST_F(IconListTest, GridRenameInvertAndDelete) {
  general_settings.nr_display_pages = 5;
  ASSERT_EQ(IconList_CreateNew("first", 8, 2), 1);
  ASSERT_EQ(IconList_CreateNew("second", 16, 1), 1);
  IconList_FillGrid(IconGridModel);
  // A header row, the two icons and one empty row at the end.
  EXPECT_EQ(IconGridModel.RowCount(), 4);
  EXPECT_EQ(IconGridModel.Cell(ICC_NAME, 2), "second");
  EXPECT_EQ(IconGridModel.Cell(ICC_WIDTH, 2), "16");
  EXPECT_EQ(IconGridModel.Cell(ICC_NR, 3), "");

  IconGridModel.SetCell(ICC_NAME, 1, "renamed_long");  // keeps 8 characters
  std::string status;
  ApplicationModified = 0;
  EXPECT_EQ(IconList_ApplyNames(IconGridModel, &status), 1);
  EXPECT_EQ(status, "Renamed first to renamed_");
  EXPECT_EQ(ApplicationModified, 1);
  // Grid rows count from 1 below the header, while icon indexes count from 0, so row 1 is index 0.
  ASSERT_EQ(ICON_SelectByIndex(0), 1);
  EXPECT_STREQ(CurrentIcon.name, "renamed_");

  ASSERT_EQ(IconList_Invert(1), 1);
  ASSERT_EQ(ICON_SelectByIndex(1), 1);
  // The new icon was blank, so inverting turns its first 8 pixels on.
  EXPECT_EQ(ICON_Pixels(CurrentIconPtr)[0], 0xFF);
  EXPECT_EQ(IconList_Delete(0), 1);
  EXPECT_EQ(ICON_GetCount(), 1);
  // One icon is left, so index 5 is refused and logged.
  EXPECT_EQ(IconList_Delete(5), 0);
  EXPECT_NE(Log().find("Error: Cannot delete the icon."), std::string::npos);
}

TEST_F(IconListTest, InsertTakesThePictureOrAnEmpty32x16) {
  general_settings.nr_display_pages = 5;
  IconBitmap empty;
  // The result tells of the conversion, not of the insertion: an empty bitmap gives 0 although the
  // icon is there with its default size.
  ASSERT_EQ(IconList_InsertFromBitmap(empty), 0);  // added, but nothing to convert
  ASSERT_EQ(ICON_SelectByName("icon0"), 1);
  EXPECT_EQ(CurrentIcon.width, 32);
  EXPECT_EQ(CurrentIcon.height, 16);
  for (int i = 0; i < ICON_GetDataSize(CurrentIconPtr); ++i) ASSERT_EQ(ICON_Pixels(CurrentIconPtr)[i], 0) << i;
  IconBitmap dark;
  dark.Resize(3, 2);
  for (uint32_t& p : dark.pixels) p = 0;
  ASSERT_EQ(IconList_InsertFromBitmap(dark), 1);
  ASSERT_EQ(ICON_SelectByName("icon1"), 1);
  // Black pixels become set bits from the left: three in a row give 1110 0000, and the 5 bits
  // beyond the width stay clear.
  EXPECT_EQ(ICON_Pixels(CurrentIconPtr)[0], 0xE0);
}

TEST_F(PageEditorTest, TextArrayGridClampsShowsAndRewritesLines) {
  StringGrid grid;
  general_settings.nr_text_lines = 0;
  TextArray_FillGrid(grid);
  // Even without text lines the grid keeps one empty row below its header.
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(TAC_TEXT, 0), "Text String");
  general_settings.nr_text_lines = 5000;
  TextArray_FillGrid(grid);
  // The setting itself is cut to the limit, not just the display; 4096 lines and the header make
  // 4097 rows.
  EXPECT_EQ(general_settings.nr_text_lines, 4096);
  EXPECT_EQ(grid.RowCount(), 4097);

  general_settings.nr_text_lines = 3;
  // Bytes of 255 mark a line that was never written, and the grid shows such a line as empty
  // cells.
  for (int i = 0; i < 3; ++i) std::memset(&text_array[i].line, 255, sizeof text_array[i].line);
  text_array[1].line.ur = 12;
  StrCopyBounded(text_array[1].line.text, "hallo \x84", sizeof text_array[1].line.text);  // cp850 a-umlaut
  TextArray_FillGrid(grid);
  EXPECT_EQ(grid.Cell(TAC_INDEX, 1), "0");
  EXPECT_EQ(grid.Cell(TAC_REF, 1), "");  // never written
  EXPECT_EQ(grid.Cell(TAC_TEXT, 1), "");
  EXPECT_EQ(grid.Cell(TAC_REF, 2), "12");
  EXPECT_EQ(grid.Cell(TAC_TEXT, 2), "hallo \xE4");  // Windows code page

  grid.SetCell(TAC_REF, 3, "abc");
  grid.SetCell(TAC_TEXT, 3, "gr\xFC\xDF");
  ASSERT_EQ(TextArray_WriteRow(grid, 3), 1);
  // Text that is not a number is stored as -1. Grid row 3 belongs to text_array[2], and its text
  // goes back from the Windows code page to cp850: FC DF becomes 81 E1.
  EXPECT_EQ(text_array[2].line.ur, -1);
  EXPECT_STREQ(text_array[2].line.text, "gr\x81\xE1");
  grid.SetCell(TAC_REF, 3, "42");
  ASSERT_EQ(TextArray_WriteRow(grid, 3), 1);
  EXPECT_EQ(text_array[2].line.ur, 42);
  // Row 0 is the header and has no text line behind it.
  EXPECT_EQ(TextArray_WriteRow(grid, 0), 0);
}
}  // namespace
