// Harmonizing the default colours of one page or of all pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "page_fixture.h"
#include "base/tool_settings.h"
#include "display/disp_colors.h"
#include "pageeditor/page_harmonize.h"
#include "toolbase/window_state.h"

namespace {
// Checks how the harmonized colours reach the page headers: the current page takes them at once,
// all pages only after a Yes. The fixture gives three pages a foreground of 1 and marks the
// colours as not set, so a changed fc shows which pages were touched. CancelledDialog stands in
// for the colour dialog: it passes its choice through the HarmonizedColours global and counts its
// calls in selects.
class PageHarmonizeTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    std::copy(std::begin(HarmonizedColours), std::end(HarmonizedColours), std::begin(saved_));
    for (int32_t& c : HarmonizedColours) c = int32_t(DISPLAY_COLOR_DEFAULT);
    general_settings.nr_display_pages = 3;
    for (int p = 0; p < 3; ++p) {
      NamePage(p, "page");
      eep_pages[p].hdr.fc = 1;
    }
    CurrentPageNr = 1;
    selects = 0;
  }
  void TearDown() override {
    std::copy(std::begin(saved_), std::end(saved_), std::begin(HarmonizedColours));
    CurrentPageNr = -1;
    PageEditorTest::TearDown();
  }
  // The dialog: sets a text colour (or not) and is cancelled.
  static inline int selects = 0;
  // Static, so CancelledDialog can read it without a fixture object. SetUp resets selects but not
  // this value, so a test that depends on it sets it first.
  static inline int32_t chosen = int32_t(DISPLAY_COLOR_DEFAULT);
  static bool CancelledDialog() {
    ++selects;
    HarmonizedColours[0] = chosen;
    return false;
  }
  int32_t saved_[7] = {};
};

TEST_F(PageHarmonizeTest, ThisPageAsksForColoursFirstAndHarmonizesEvenWhenCancelled) {
  chosen = 0x10000 | 0x1C;
  ASSERT_EQ(HarmonizeCurrentPageColours(CancelledDialog), 1);
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(eep_pages[1].hdr.fc, 0x1001Cu);
  EXPECT_EQ(eep_pages[0].hdr.fc, 1u);
  EXPECT_EQ(PageUndoBackupNr, 1);
  EXPECT_EQ(PageUndoBackup.hdr.fc, 1u);
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_EQ(PendingSimulatorPage, 1);
  // with colours set the dialog is not shown
  ASSERT_EQ(HarmonizeCurrentPageColours(CancelledDialog), 1);
  // The first call left 0x1001C in colour 0, which no longer equals the default, so the count
  // stays at 1.
  EXPECT_EQ(selects, 1);
}

TEST_F(PageHarmonizeTest, AllPagesOnlyAfterYes) {
  HarmonizedColours[0] = 0x10005;
  for (int answer : {mrNo, mrCancel}) {
    BoxRecorder::answer = answer;
    EXPECT_EQ(HarmonizeAllPageColours(CancelledDialog), 0);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(eep_pages[p].hdr.fc, 1u);
  }
  EXPECT_EQ(ApplicationModified, 0);
  ASSERT_EQ(BoxRecorder::texts.size(), 2u);
  EXPECT_EQ(BoxRecorder::texts[0].rfind("This function sets the default foreground- and background colour\r\n", 0), 0u);
  BoxRecorder::answer = mrYes;
  // Reset here so the check below shows that harmonizing all pages records no single-page undo
  // backup.
  PageUndoBackupNr = -1;
  EXPECT_EQ(HarmonizeAllPageColours(CancelledDialog), 1);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(eep_pages[p].hdr.fc, 0x10005u);
  EXPECT_EQ(PageUndoBackupNr, -1);
  EXPECT_EQ(selects, 0);
}
}  // namespace
