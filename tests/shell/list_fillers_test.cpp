// The shared list fillers on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <fstream>
#include <memory>

#include "../platform/temp_dir.h"
#include "model/appl_data.h"
#include "model/common_text.h"
#include "model/device_types.h"
#include "platform/guards.h"
#include "shell/list_choices.h"
#include "shell/list_fillers.h"

namespace {
// Qt widgets can only be built while a QApplication exists, so each test gets its own, made before
// the test's widgets. The cleared application data and the update counter at 0 give every test the
// same start.
class ListFillerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are static
    // and outlive the object.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    APPL_Clear(1);
    UiUpdateCount = 0;
  }
  // The widgets are locals of the test body and already gone here, so the application object goes
  // last.
  void TearDown() override { app_.reset(); }
  std::unique_ptr<QApplication> app_;
};
}  // namespace

TEST_F(ListFillerTest, FontNamesAndNumbers) {
  // User fonts carry a number nine above their label: 12 is user#3 here, and user#4 reads back as
  // 13 below.
  EXPECT_STREQ(FontNumberToName(12), "<user#3>");
  EXPECT_STREQ(FontNumberToName(30), "<font#30>");
  EXPECT_STREQ(FontNumberToName(19), "12*16 pixel");
  terminal_constants.fonts_s = 0x3;
  QComboBox combo;
  FillFontCombo(&combo, 8);
  EXPECT_EQ(combo.count(), 2 + 1 + 1 + 6);  // two by the font set, the current one, "Default", six user fonts
  EXPECT_EQ(combo.currentText(), "32*32 pixel");
  int32_t number = -1;
  EXPECT_EQ(FontComboToNumber(&combo, &number), 8);
  combo.setCurrentIndex(combo.findText("<user#4>"));
  EXPECT_EQ(FontComboToNumber(&combo, &number), 13);
  EXPECT_EQ(number, 13);
  // With no entry selected the result is 0, and the out pointer may be null.
  combo.setCurrentIndex(-1);
  EXPECT_EQ(FontComboToNumber(&combo, nullptr), 0);
}

TEST_F(ListFillerTest, VariableComboShowsTypedTextThatIsNoVariable) {
  StrCopyBounded(APPL_VarDefs()[0].Name, "speed", MAX_VAR_NAME_LENGTH + 1);
  StrCopyBounded(APPL_VarDefs()[3].Name, "temp", MAX_VAR_NAME_LENGTH + 1);
  QComboBox combo;
  // A combo that is not editable could not show a text that is none of its items.
  combo.setEditable(true);
  FillVariableCombo(&combo, "speed*2");
  EXPECT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.currentText(), "speed*2");
  FillVariableCombo(&combo, "temp");
  EXPECT_EQ(combo.currentText(), "temp");
  // The fixture set the counter to 0, so any raise during the two fills must have been undone by
  // now.
  EXPECT_EQ(UiUpdateCount, 0);
}

TEST_F(ListFillerTest, LanguageFilesThatExistAreOffered) {
  TempDir dir;
  // The NN of the pattern is replaced by the language number. Only 49 has a file here, so it is
  // the single entry.
  std::ofstream(dir / "help49.htm") << "x";
  QComboBox combo;
  FillLanguageComboForFile(&combo, (dir / "helpNN.htm").c_str(), 49);
  ASSERT_EQ(combo.count(), 1);
  EXPECT_EQ(combo.itemText(0), "49 Deutsch");
  EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(ListFillerTest, PlainListsFindAndSelectExactText) {
  static const char* const texts[] = {"alpha", "beta", "", "gamma", nullptr};
  QListWidget list;
  // The wanted text "beta and more" still picks "beta" in row 1, while the search below is exact
  // and rejects even a different case.
  FillListFromStrings(&list, texts, "beta and more");
  EXPECT_EQ(list.count(), 2);  // stops at the empty text
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_EQ(FindListItem(&list, "Beta"), -1);
  // The result 1 means found and is not the row, which is 0 for "alpha".
  EXPECT_EQ(SelectListItem(&list, "alpha"), 1);
  EXPECT_EQ(list.currentRow(), 0);
  // Three pages make 0 to 2 the valid numbers, so the name on page 5 is left out. Unnamed pages
  // are skipped too, which puts page 1 in row 0.
  general_settings.nr_display_pages = 3;
  StrCopyBounded(eep_pages[1].hdr.pn, "Main", sizeof eep_pages[1].hdr.pn);
  StrCopyBounded(eep_pages[5].hdr.pn, "Beyond", sizeof eep_pages[5].hdr.pn);
  FillDisplayPageList(&list, "Main");
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.currentRow(), 0);
  FileReference refs[64] = {};
  StrCopyBounded(refs[2].name, "logo.bmp", sizeof refs[2].name);
  refs[2].page = 4;
  refs[2].line = 7;
  refs[2].date = 20240131;
  FillExternalFileList(&list, refs);
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.item(0)->text(), "\"logo.bmp\"       4        7  20240131");
}

TEST_F(ListFillerTest, ColourEditPaintsPaletteAndEightBitColours) {
  // The start value 1 is none of the expected colours, so a call that writes nothing is noticed.
  uint32_t bg = 1, fg = 1;
  ASSERT_TRUE(ColourEditColours(0x100FF, &bg, &fg));
  EXPECT_EQ(bg, 0xFFFFFFu);
  EXPECT_EQ(fg, 0x000000u);
  ASSERT_TRUE(ColourEditColours(0x10000, &bg, &fg));
  EXPECT_EQ(bg, 0u);
  EXPECT_EQ(fg, 0xFFFFFFu);
  ASSERT_TRUE(ColourEditColours(4, &bg, &fg));
  EXPECT_EQ(bg, 0x0000FFu);  // red as 0x00BBGGRR
  EXPECT_FALSE(ColourEditColours(0x400000FF, &bg, &fg));
  QLineEdit edit;
  edit.setText("#777");
  PaintColourEdit(&edit);
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0, 0, 0));
}
