// The shared list fillers on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <fstream>
#include <memory>

#include "temp_dir.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "base/tool_state.h"
#include "model/device_types.h"
#include "project/icon_reference.h"
#include "platform/guards.h"
#include "runtime/display_vars.h"
#include "script/cli_script_symbols.h"
#include "toolbase/editor_links.h"
#include "toolbase/list_choices.h"
#include "toolbase/list_fillers.h"
#include "shell_env.h"
#include "runtime/appl_clear.h"

namespace {
// Each test starts on its own application object and cleared terminal data. The widgets are locals
// of the test bodies, so they are gone before TearDown destroys the application, an order Qt
// requires.
class ListFillerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    APPL_Clear(1);
    // Several tests expect 0 at their end, so a filler that left this counter raised would show
    // there.
    UiUpdateCounter = 0;
  }
  void TearDown() override { app_.reset(); }
  std::unique_ptr<QApplication> app_;
};
}  // namespace

TEST_F(ListFillerTest, FontNamesAndNumbers) {
  // User fonts are numbered from the font number minus 9: 12 reads as user font 3, and "<user#4>"
  // maps back to 13 further down. Number 30 has no such name and falls back to its plain number.
  EXPECT_STREQ(FontNumberToName(12), "<user#3>");
  EXPECT_STREQ(FontNumberToName(30), "<font#30>");
  EXPECT_STREQ(FontNumberToName(19), "12*16 pixel");
  // The two set bits stand behind the two entries that the count below credits to the font set.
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
  // Without a selected entry the result is 0, and the pointer for the number may be null.
  combo.setCurrentIndex(-1);
  EXPECT_EQ(FontComboToNumber(&combo, nullptr), 0);
}

TEST_F(ListFillerTest, VariableComboShowsTypedTextThatIsNoVariable) {
  StrCopyBounded(APPL_VarDefs()[0].Name, "speed", MAX_VAR_NAME_LENGTH + 1);
  StrCopyBounded(APPL_VarDefs()[3].Name, "temp", MAX_VAR_NAME_LENGTH + 1);
  QComboBox combo;
  // Only an editable combo box can show text that matches none of its entries.
  combo.setEditable(true);
  FillVariableCombo(&combo, "speed*2");
  // Names are set at indexes 0 and 3 only, yet the count is 4: it matches the last named index
  // plus one, not the number of names.
  EXPECT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.currentText(), "speed*2");
  FillVariableCombo(&combo, "temp");
  EXPECT_EQ(combo.currentText(), "temp");
  EXPECT_EQ(UiUpdateCounter, 0);
}

TEST_F(ListFillerTest, LanguageFilesThatExistAreOffered) {
  TempDir dir;
  // The NN of the pattern stands for the language number, so this one file makes 49 the only
  // language on offer.
  std::ofstream(dir / "help49.htm") << "x";
  QComboBox combo;
  FillLanguageComboForFile(&combo, (dir / "helpNN.htm").c_str(), LANGUAGE_GERMAN);
  ASSERT_EQ(combo.count(), 1);
  EXPECT_EQ(combo.itemText(0), "49 Deutsch");
  EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(ListFillerTest, PlainListsFindAndSelectExactText) {
  static const char* const texts[] = {"alpha", "beta", "", "gamma", nullptr};
  QListWidget list;
  // An item is selected when it begins the wanted text: "beta and more" picks "beta" in row 1.
  FillListFromStrings(&list, texts, "beta and more");
  EXPECT_EQ(list.count(), 2);  // stops at the empty text
  EXPECT_EQ(list.currentRow(), 1);
  // Searching, unlike the selection while filling, wants the exact text including its case.
  EXPECT_EQ(FindListItem(&list, "Beta"), -1);
  // The 1 reports that the text was found. It is not the row, which is 0 for "alpha".
  EXPECT_EQ(SelectListItem(&list, "alpha"), 1);
  EXPECT_EQ(list.currentRow(), 0);
  general_settings.nr_display_pages = 3;
  StrCopyBounded(eep_pages[1].hdr.pn, "Main", sizeof eep_pages[1].hdr.pn);
  // Page index 5 lies beyond the 3 pages in use, so its name must not appear. The single row also
  // shows that the filler removed the items of the earlier list.
  StrCopyBounded(eep_pages[5].hdr.pn, "Beyond", sizeof eep_pages[5].hdr.pn);
  FillDisplayPageList(&list, "Main");
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.currentRow(), 0);
  // The slots left zeroed have no name and give no row, so only slot 2 is listed.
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
  // Neither output is expected to be 1, so a value the function failed to write would be noticed.
  uint32_t bg = 1, fg = 1;
  // With 0x10000 set, the low byte is an eight-bit colour. 0xFF gives a white background with
  // black text, 0x00 a black one with white text, so the text stays readable on both.
  ASSERT_TRUE(ColourEditColours(0x100FF, &bg, &fg));
  EXPECT_EQ(bg, 0xFFFFFFu);
  EXPECT_EQ(fg, 0x000000u);
  ASSERT_TRUE(ColourEditColours(0x10000, &bg, &fg));
  EXPECT_EQ(bg, 0u);
  EXPECT_EQ(fg, 0xFFFFFFu);
  ASSERT_TRUE(ColourEditColours(4, &bg, &fg));
  EXPECT_EQ(bg, 0x0000FFu);  // red as 0x00BBGGRR
  // This is one of the special codes, shown as -1 in a later test. It has no colour to paint,
  // hence false.
  EXPECT_FALSE(ColourEditColours(0x400000FF, &bg, &fg));
  QLineEdit edit;
  // The text form of an eight-bit colour is understood too: "#777" paints the same white and black
  // as 0x100FF.
  edit.setText("#777");
  PaintColourEdit(&edit);
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0, 0, 0));
}

TEST_F(ListFillerTest, IconFillersSelectTheLastIconWhoseNameBeginsTheText) {
  // Icons are module state that outlives a test, so they are cleared here and again at the end.
  ICON_ResetModule();
  ICON_ResetMemory();
  for (const char* name : {"arrow", "arrowup", "bell"}) {
    IconHeader icon{};
    StrCopyBounded(icon.name, name, sizeof icon.name);
    icon.width = 8;
    icon.height = 1;
    ASSERT_EQ(AllocateIcon(&icon), 1);
  }
  QComboBox combo;
  // Both "arrow" in row 0 and "arrowup" in row 1 begin this text, and the later match is the one
  // left selected.
  FillIconNameCombo(&combo, "arrowup2");
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.currentText(), "arrowup");
  // An empty text selects nothing, although the combo box had a selection from the call before.
  FillIconNameCombo(&combo, "");
  EXPECT_EQ(combo.currentIndex(), -1);
  QListWidget list;
  FillIconNameList(&list, "bell");
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.currentRow(), 2);
  FillIconNameList(&list, "clock");
  // The selection is checked rather than the current row, because Qt keeps the two apart.
  EXPECT_TRUE(list.selectedItems().isEmpty());
  EXPECT_EQ(UiUpdateCounter, 0);
  ICON_ResetModule();
  ICON_ResetMemory();
}

TEST_F(ListFillerTest, IconCaseRowsShowUsedCasesOnly) {
  IconRefList cases{};
  cases.count = 3;  // two cases and the default
  cases.numbers[0] = 5;
  cases.numbers[1] = -12;
  QCheckBox check;
  QLineEdit edit;
  struct Row {
    int32_t index;
    bool checked, enabled;
    const char* text;
  };
  // With a count of 3, rows 0 and 1 show cases. Row 2, where the default would follow, is blank
  // but can be ticked, as can row 7. Row 8 is disabled.
  for (const Row& r : {Row{0, true, true, "5"}, Row{1, true, true, "-12"}, Row{2, false, true, ""},
                       Row{7, false, true, ""}, Row{8, false, false, ""}}) {
    // The leftover text proves that a row without a case empties its field.
    edit.setText("old");
    ShowIconCaseRow(&cases, r.index, &check, &edit);
    EXPECT_EQ(check.isChecked(), r.checked) << r.index;
    EXPECT_EQ(check.isEnabled(), r.enabled) << r.index;
    EXPECT_EQ(edit.text(), r.text) << r.index;
  }
}

TEST_F(ListFillerTest, ScriptSymbolFillersListGlobalSymbolsOfOneKind) {
  Script_ClearSymbols();
  Script_DefineSymbol(nullptr, "Init", 0, 10, 1, SSYM_CALLABLE);
  Script_DefineSymbol(nullptr, "Square", 0, 20, 5, SSYM_CALLABLE | SSYM_FUNCTION);
  // The additional bit must not keep the symbol from matching its kind.
  Script_DefineSymbol(nullptr, "MaxSpeed", 0, 0, 7, SSYM_CONSTANT | 0x80000);
  Script_DefineSymbol(nullptr, "Limit", 0, 0, 8, SSYM_CONSTANT);
  Script_DefineSymbol(nullptr, "Inner", 3, 0, 9, SSYM_CONSTANT);  // owned by a function
  QComboBox combo;
  FillScriptSymbolCombo(&combo, "Limit", SSYM_CONSTANT);
  QStringList names;
  for (int i = 0; i < combo.count(); ++i) names << combo.itemText(i);
  // Sorting keeps the check independent of the order in which the combo box lists the symbols.
  names.sort();
  EXPECT_EQ(names, QStringList({"Limit", "MaxSpeed"}));
  EXPECT_EQ(combo.currentText(), "Limit");
  QListWidget list;
  // "Square" is callable as well, but its SSYM_FUNCTION flag keeps it out of the procedures.
  FillScriptProcedureList(&list, "Init");
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.currentItem()->text(), "Init");
  Script_ClearSymbols();
}

TEST_F(ListFillerTest, VariableListOffersDaqChannelsBySourceAndSelectsEitherForm) {
  StrCopyBounded(APPL_VarDefs()[0].Name, "speed", MAX_VAR_NAME_LENGTH + 1);
  APPL_VarDefs()[0].DAQ_Channel = 2;
  general_settings.DAQ_analog_inputs = 1;
  QListWidget list;
  // The last argument, 1, adds the DAQ channels after the variables. The short form "daq[2]" is
  // enough to select "daq[2] : speed" in row 2.
  FillVariableList(&list, "daq[2]", 1);
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
  EXPECT_EQ(items, QStringList({"speed", "daq[0] : analog_in[0]", "daq[2] : speed"}));
  EXPECT_EQ(list.currentRow(), 2);
  FillVariableList(&list, "daq[0] : analog_in[0]", 1);
  EXPECT_EQ(list.currentRow(), 1);
  // With 0 as the last argument the channels are left out and only the variable remains.
  FillVariableList(&list, "speed", 0);
  EXPECT_EQ(list.count(), 1);
  general_settings.DAQ_analog_inputs = 0;
}

TEST_F(ListFillerTest, ColourValueShowsStandardColoursAsIndexAndSpecialCodesAsNegatives) {
  QLineEdit edit;
  QSpinBox upDown;
  // The range covers the special codes -1 and -2 and the indexes up to 15. A spin box starts at a
  // minimum of 0 and would clamp the negative values.
  upDown.setRange(-2, 15);
  struct Case {
    uint32_t colour;
    const char* text;
    bool enabled;
    int position;
  };
  // 0x10007 is the eight-bit form of standard colour 4, so it shows as the index. 0x10001 matches
  // no standard colour: it shows as digits, and the spin box is disabled and keeps its -2.
  for (const Case& c : {Case{0x10007, "4", true, 4}, Case{0x400000FF, "-1", true, -1}, Case{0x400000FE, "-2", true, -2},
                        Case{0x10001, "#100", false, -2}}) {
    upDown.setValue(-2);
    SetColourEditValue(c.colour, &edit, &upDown);
    EXPECT_EQ(edit.text(), c.text) << c.colour;
    EXPECT_EQ(upDown.isEnabled(), c.enabled) << c.colour;
    EXPECT_EQ(upDown.value(), c.position) << c.colour;
  }
  // The spin box is optional, and the field is painted in the colour as well as filled.
  SetColourEditValue(0x100A4, &edit, nullptr);
  EXPECT_EQ(edit.text(), "15");
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0xCF, 0xCF, 0xCF));
}

namespace {
// Set by the lambda of the next test, which captures nothing and so needs a variable at this
// level. -1 means it was not called.
int32_t g_selectedRow = -1;
}  // namespace

TEST_F(ListFillerTest, SelectDisplayLineHighlightsAndSelectsTheRowOnlyWhenAsked) {
  EditorLinks links{};
  links.selectDisplayLineRow = [](int32_t line) { g_selectedRow = line; };
  EditorLinks_Install(&links);
  g_selectedRow = -1;
  // With 0 the line is only remembered, and the installed link is not called.
  SelectDisplayLine(7, 0);
  EXPECT_EQ(SelectedDisplayLine, 7);
  EXPECT_EQ(g_selectedRow, -1);
  SelectDisplayLine(12, 1);
  EXPECT_EQ(SelectedDisplayLine, 12);
  EXPECT_EQ(g_selectedRow, 12);
  // The link and the selected line are global, so both go back before the next test.
  EditorLinks_Install(nullptr);
  SelectedDisplayLine = -1;
}
