// The element dialogs on real widgets (offscreen): button, icon, alphanumeric
// line, bargraph and the character picker, driven with QTest on the lines of a
// page record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTableWidget>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modal_answer.h"
#include "python_lines.h"
#include "shell_env.h"
#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_text.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "project/colour_names.h"
#include "project/icon_reference.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_state.h"
#include "project/project_editing.h"
#include "page_fixture.h"
#include "pageeditor/bargraph_dialog.h"
#include "pageeditor/char_picker_form.h"
#include "pageeditor/diagram_dialog.h"
#include "pageeditor/element_codecs.h"
#include "pageeditor/element_dialogs.h"
#include "toolbase/colour_picker.h"
#include "toolbase/string_edit_form.h"

namespace {

// The fixture gives each test a Qt application and a single page named "Main". The dialogs edit
// the page's lines in place, so tests compare the bytes and texts of eep_pages directly after each
// action, without a separate save step.
class ElementDialogTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    // A QApplication has to exist before the first widget is built, so it is made here and not in
    // the tests.
    app_ = MakeQtApplication();
    NamePage(0, "Main");
    general_settings.nr_display_pages = 1;
    SetCurrentPageNr(0);
    terminal_constants.display_type = 0;
    terminal_constants.firmware_comp_date = 20200101;  // compact button and bargraph forms
  }
  void TearDown() override {
    // The picker is reached through a global function and can outlive the dialog that opened it.
    // It must go while the application still exists, and app_ is destroyed with the fixture, after
    // TearDown.
    DestroyCharacterPickerWindow();
    PageEditorTest::TearDown();
  }
  static EEP_Command& L(int slot) { return eep_pages[0].cmd[slot]; }
  // Loads the line into the dialog and shows it; the callback counts calls.
  void Open(TLineDialog& dialog, int slot) {
    // The counter is cleared before LoadLine, so a callback fired by the loading itself would be
    // counted; the button test relies on this when it expects 0 directly after opening.
    calls_ = 0;
    dialog.LoadLine(&eep_pages[0], slot, nullptr, [this](QWidget*) { ++calls_; });
    dialog.show();
    QCoreApplication::processEvents();
  }
  // Held by pointer so that a test can replace the application by one with other arguments.
  std::unique_ptr<QApplication> app_;
  int calls_ = 0;
};

// An edit goes into the page line at once and the callback reports it. Cancel, Escape and closing
// the window must each bring back the line as it was loaded, byte for byte, while OK leaves the
// edited line in place.
TEST_F(ElementDialogTest, ButtonAppliesLiveAndEveryWayButOkRestores) {
  DisplayLine(0, 1, "Go \\btn($1,(v>0)?\"ON\":\"OFF\",0,) <-", 10, 20);
  EEP_Command before;
  // memcpy takes the padding bytes too, so memcmp can compare the whole record later.
  std::memcpy(&before, &L(1), sizeof before);
  TButtonEditDlg dialog;
  Open(dialog, 1);
  EXPECT_EQ(dialog.CB_BtnStyle->currentIndex(), 1);
  EXPECT_EQ(dialog.Ed_BtnText0->text(), "OFF");
  EXPECT_TRUE(dialog.Chk_BtnAlternative1->isChecked());
  EXPECT_EQ(dialog.Ed_BtnCond1->text(), "v>0");
  EXPECT_FALSE(dialog.Chk_BtnAlternative2->isChecked());
  EXPECT_EQ(calls_, 0);

  // Typing fires the callback and the line holds the new caption; lead and tail stay.
  QTest::keyClicks(dialog.Ed_BtnText0, "!");
  EXPECT_GT(calls_, 0);
  EXPECT_STREQ(L(1).def.displ.fs, "Go \\btn($1,(v>0)?\"ON\":\"OFF!\",0,) <-");
  const ButtonDefinition shown = ParseButtonDefinition(L(1).def.displ);
  EXPECT_STREQ(shown.caption.Default, "OFF!");
  // The position field takes an expression: 3*4 is stored as 12.
  dialog.ED_DisplXPos->setText("3*4");
  EXPECT_EQ(L(1).def.displ.xp, 12);
  dialog.Btn_Cancel->click();
  EXPECT_EQ(std::memcmp(&L(1), &before, sizeof before), 0);

  Open(dialog, 1);
  dialog.CB_BtnStyle->setCurrentIndex(2);
  // Makes sure that the line was really changed before Escape; without this the comparison below
  // would also pass if the edit had done nothing.
  EXPECT_NE(std::memcmp(&L(1), &before, sizeof before), 0);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(std::memcmp(&L(1), &before, sizeof before), 0);

  Open(dialog, 1);
  dialog.CB_BtnStyle->setCurrentIndex(3);
  dialog.close();
  EXPECT_EQ(std::memcmp(&L(1), &before, sizeof before), 0);

  Open(dialog, 1);
  dialog.CB_BtnStyle->setCurrentIndex(2);
  dialog.Btn_Ok->click();
  EXPECT_STREQ(L(1).def.displ.fs, "Go \\btn($2,(v>0)?\"ON\":\"OFF\",0,) <-");
}

// The dialog side of the 39-character lead limit: the composer refuses to store, so typing leaves
// the line untouched and the reason appears in the info label.
TEST_F(ElementDialogTest, ButtonWithALongLeadTextStoresNothingAndSaysWhy) {
  const std::string text = std::string(40, 'L') + "\\btn($1,\"x\",0,)";
  DisplayLine(0, 1, text.c_str());
  TButtonEditDlg dialog;
  Open(dialog, 1);
  QTest::keyClicks(dialog.Ed_BtnText0, "y");
  EXPECT_EQ(std::string(L(1).def.displ.fs), text);
  EXPECT_EQ(dialog.Lab_Info->text(), "String expression gets too long");
  dialog.Btn_Cancel->click();
}

// Covers the icon dialog in two states: a reference that it can edit and restore, and one with too
// many entries, which it opens with OK disabled.
TEST_F(ElementDialogTest, IconCancelRestoresAndNineEntriesDisableOk) {
  DisplayLine(0, 2, "Pump \\i(3)\"Lamp\":\"Off\",(x>5)", 5, 6);
  EEP_Command before;
  std::memcpy(&before, &L(2), sizeof before);
  TIconSelectDlg dialog;
  Open(dialog, 2);
  EXPECT_TRUE(dialog.Btn_Ok->isEnabled());
  EXPECT_TRUE(dialog.Chk_UseIconCase[0]->isChecked());
  EXPECT_EQ(dialog.Ed_IconCaseValue[0]->text(), "3");
  EXPECT_EQ(dialog.CB_IconName[0]->currentText(), "Lamp");
  EXPECT_EQ(dialog.CB_DefaultIconName->currentText(), "Off");
  EXPECT_TRUE(dialog.Chk_InvertIconIf->isChecked());
  // The field shows the selector with its parentheses. An expression that begins with one is not
  // wrapped again, so the text stays the same when it is stored.
  EXPECT_EQ(dialog.Ed_InvertIconIf->text(), "(x>5)");
  // A change of another control keeps the icons that are not in the icon memory.
  dialog.ED_DisplYPos->setText("40");
  EXPECT_EQ(L(2).def.displ.yp, 40);
  EXPECT_STREQ(L(2).def.displ.fs, "Pump \\i(3)\"Lamp\":\"Off\",(x>5)");
  // Removing the check mark drops the selector together with its comma.
  dialog.Chk_InvertIconIf->click();
  EXPECT_STREQ(L(2).def.displ.fs, "Pump \\i(3)\"Lamp\":\"Off\"");
  // Without a default icon the dialog still stores: the text ends after the last case.
  dialog.CB_DefaultIconName->setEditText("");
  EXPECT_STREQ(L(2).def.displ.fs, "Pump \\i(3)\"Lamp\":");
  EXPECT_GT(calls_, 0);
  dialog.Btn_Cancel->click();
  EXPECT_EQ(std::memcmp(&L(2), &before, sizeof before), 0);

  std::string nine = "\\i";
  // Eight cases and the default make nine entries, one more than the parser accepts, so there is
  // no parsed reference to edit.
  for (int i = 0; i < 8; ++i) nine += "(" + std::to_string(i) + ")\"I" + std::to_string(i) + "\":";
  nine += "\"D\"";
  DisplayLine(0, 3, nine.c_str());
  Open(dialog, 3);
  EXPECT_FALSE(dialog.Btn_Ok->isEnabled());
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // The long text must survive opening and Escape unchanged even though the dialog could not read
  // it.
  EXPECT_STREQ(L(3).def.displ.fs, nine.c_str());
}

TEST_F(ElementDialogTest, SecondBackgroundIsOffBelowEightBitsPerPixel) {
  DisplayLine(0, 1, "\\btn($1,\"x\",0,)");
  TButtonEditDlg dialog;
  // Set before Open, because the state of the colour fields is decided when a line is loaded.
  // Opening the same dialog again at 16 bits must enable the field again.
  LCD_Screen.bitsPerPixel = 4;
  Open(dialog, 1);
  EXPECT_FALSE(dialog.Colours[2]->isEnabled());
  EXPECT_EQ(dialog.Colours[2]->text(), "-1");
  dialog.Btn_Cancel->click();
  LCD_Screen.bitsPerPixel = 16;
  Open(dialog, 1);
  EXPECT_TRUE(dialog.Colours[2]->isEnabled());
  dialog.Btn_Cancel->click();
}

// The pixels of the display after the engine drew a definition text at 0, 0.
std::vector<uint8_t> Drawn(const char* text) {
  // Clearing the screen and setting the cursor to the origin gives each call the same start, so
  // two results differ just by what their texts draw.
  LCD_ClearScreen();
  LCD_SetCursorPos(0, 0);
  DISP_DrawFormattedText(text, 0, -1);
  // Returned as a copy, since the next call draws into the same buffer.
  return std::vector<uint8_t>(LCD_Screen.bufferA, LCD_Screen.bufferA + LCD_FRAME_BYTES);
}

// Follows a pick from the picker's matrix into the text field and from there into the page line.
// Successive picks extend one \x escape by two hex digits each, and DEL takes them off again in
// pairs.
TEST_F(ElementDialogTest, TextDialogTakesPicksFromThePickerWindow) {
  DisplayLine(0, 1, "Hello");
  L(1).def.displ.fn = 5;  // 8 x 16
  TTextEditDlg dialog;
  Open(dialog, 1);
  EXPECT_FALSE(dialog.Ed_DisplElemWidth->isEnabled());  // a text has no size
  dialog.Btn_FontTableClick();
  TSelectCharFromFontF* picker = CharacterPickerWindow();
  ASSERT_TRUE(picker && picker->isVisible());
  ASSERT_TRUE(CharacterPickerShown);
  EXPECT_EQ(picker->Font, 5);
  EXPECT_TRUE(picker->windowTitle().startsWith("Select a character from Font '"));
  // Picks go in at the caret, and position 5 is the end of "Hello".
  dialog.ED_DisplFormatString->setCursorPosition(5);
  // Turns a code into the middle of its cell: 16 codes to a row, 4 pixels between cells, 32 pixels
  // of margin on the left and 20 on top. With the 16 x 16 cells of font 5, code 0x41 is in column
  // 1 of row 4, at x = 20 + 32 + 8 = 60 and y = 80 + 20 + 8 = 108.
  auto click = [picker](int code) {
    const int W = picker->Geometry.cellW, H = picker->Geometry.cellH;
    const QPoint at((W + 4) * (code % 16) + 32 + W / 2, (H + 4) * (code / 16) + 20 + H / 2);
    // The info text follows the mouse, so the pointer is moved to the cell before the click.
    QTest::mouseMove(picker->Img_FontMatrix, at);
    QTest::mouseClick(picker->Img_FontMatrix, Qt::LeftButton, {}, at);
  };
  click(0x41);
  EXPECT_STREQ(L(1).def.displ.fs, "Hello\\x41");
  EXPECT_EQ(picker->Lab_Info->text(), "Code = 0x41 = #65 = 'A' (ANSI) = 'A' (DOS)");
  click(0x42);
  EXPECT_STREQ(L(1).def.displ.fs, "Hello\\x4142");
  EXPECT_GT(calls_, 0);
  // The engine reads the escape as the two characters.
  EXPECT_EQ(Drawn(L(1).def.displ.fs), Drawn("HelloAB"));
  // DEL removes the last pair; the caret stays where it deleted.
  picker->Btn_DelChar->click();
  EXPECT_STREQ(L(1).def.displ.fs, "Hello\\x41");
  // "Hello" and "\x41" are 5 + 4 = 9 characters, so the caret is where the next pick has to go.
  EXPECT_EQ(dialog.ED_DisplFormatString->cursorPosition(), 9);
  picker->Btn_DelChar->click();
  // Removing the last pair leaves the bare \x behind, which a further pick could continue.
  EXPECT_STREQ(L(1).def.displ.fs, "Hello\\x");
  // The heading margin gives no code: nothing is sent.
  const QPointF margin(31, 60);  // sent to the matrix itself, wherever the window system puts the picker
  QMouseEvent move(QEvent::MouseMove, margin, picker->Img_FontMatrix->mapToGlobal(margin), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(picker->Img_FontMatrix, &move);
  EXPECT_EQ(picker->Lab_Info->text(), "");
  // y = 19 is one pixel above the first row of cells, and x = 60 would otherwise hit column 1.
  QTest::mouseClick(picker->Img_FontMatrix, Qt::LeftButton, {}, QPoint(60, 19));
  EXPECT_STREQ(L(1).def.displ.fs, "Hello\\x");
  EXPECT_EQ(CharPicker_InfoText(5, 0), "Code = 0x00 = #0 = ' ' (ANSI) = ' ' (DOS)");
  dialog.Btn_Cancel->click();
  // Cancel also takes back what came from the picker, because the picks were edits of this dialog.
  EXPECT_STREQ(L(1).def.displ.fs, "Hello");
  picker->close();
  EXPECT_FALSE(CharacterPickerShown);
}

// Runs the dialog with exec, where Qt blocks input to unrelated windows. The picker has to belong
// to the dialog to receive clicks at all, and it must open next to it without covering it.
TEST_F(ElementDialogTest, ThePickerOfTheModalTextDialogOpensBesideItAndTakesAClick) {
  // a desktop of 1600 x 900 pixels, with room beside the dialog
  TempDir dir;
  const std::string config = dir / "screens.json";
  std::ofstream(config) << R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1600, "height": 900}]})";
  // Qt allows one application object at a time, so the fixture's has to be destroyed before the
  // one with the desktop of known size is built.
  app_.reset();
  static std::string platform;  // the application keeps argc and argv
  static char name[] = "test", option[] = "-platform";
  static char* argv[4];
  static int argc;
  platform = "offscreen:configfile=" + config;
  argv[0] = name, argv[1] = option, argv[2] = platform.data(), argv[3] = nullptr, argc = 3;
  app_ = std::make_unique<QApplication>(argc, argv);
  // The placement checks below mean something just when the configured screen was really taken, so
  // the test stops here otherwise.
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1600, 900));
  DisplayLine(0, 1, "Hello");
  L(1).def.displ.fn = 5;  // 8 x 16
  TTextEditDlg dialog;
  dialog.LoadLine(&eep_pages[0], 1, nullptr, [](QWidget*) {});
  // Puts the dialog at the upper left so that the room for the picker is on its right.
  dialog.move(20, 20);
  QString typed;
  bool besideTheDialog = false, insideTheScreen = false, ownedByTheDialog = false;
  // A timer of 0 ms does not fire here but once exec runs its event loop, which is the sole way to
  // act while exec blocks this function.
  QTimer::singleShot(0, &dialog, [&] {
    // inside the dialog's modal loop, as the user meets it
    dialog.ED_DisplFormatString->setCursorPosition(5);
    QTest::mouseClick(dialog.Btn_FontTable, Qt::LeftButton);
    TSelectCharFromFontF* picker = CharacterPickerWindow();
    // The frame geometry and the native window used below are reliable once the window is exposed.
    if (picker && QTest::qWaitForWindowExposed(picker)) {
      ownedByTheDialog = picker->parentWidget() == &dialog;
      const QRect d = dialog.frameGeometry(), p = picker->frameGeometry();
      // "Beside" means no overlap, at most 16 pixels between the dialog's right edge and the
      // picker, and tops that differ by at most 16 pixels.
      besideTheDialog = !d.intersects(p) && std::abs(p.left() - d.right()) <= 16 && std::abs(p.top() - d.top()) <= 16;
      insideTheScreen = dialog.screen()->availableGeometry().contains(p);
      // a click through the window system, where a modal dialog blocks other windows
      const int W = picker->Geometry.cellW, H = picker->Geometry.cellH, code = 0x41;
      const QPoint cell((W + 4) * (code % 16) + 32 + W / 2, (H + 4) * (code / 16) + 20 + H / 2);
      // The events go to the native window, so the cell's position is converted from matrix to
      // window coordinates.
      const QPoint at = picker->Img_FontMatrix->mapTo(picker, cell);
      QTest::mouseMove(picker->windowHandle(), at);
      QTest::mouseClick(picker->windowHandle(), Qt::LeftButton, {}, at);
    }
    typed = dialog.ED_DisplFormatString->text();
    // Stands outside the condition on purpose: if the picker never appeared, the dialog still
    // closes and exec returns, and the checks below report the failure.
    dialog.Btn_Ok->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(ownedByTheDialog);
  EXPECT_TRUE(besideTheDialog) << dialog.frameGeometry().x() << "," << dialog.frameGeometry().width() << " "
                               << CharacterPickerWindow()->frameGeometry().x();
  EXPECT_TRUE(insideTheScreen);
  EXPECT_EQ(typed, "Hello\\x41");
  EXPECT_STREQ(L(1).def.displ.fs, "Hello\\x41");
  EXPECT_FALSE(CharacterPickerWindow()->isVisible());  // it closed with its dialog
  EXPECT_FALSE(CharacterPickerShown);
}

// The picker's matrix of a font, saved as PNG and read back by PIL.
std::vector<std::string> MatrixThroughPil(int32_t font, int missing, int glyph, bool rows) {
  EXPECT_TRUE(ShowCharacterPicker(nullptr, font, nullptr));
  TSelectCharFromFontF* picker = CharacterPickerWindow();
  // The directory has to exist until the script has read the picture; it is removed after the
  // result has been built.
  TempDir dir;
  const std::string png = dir / "matrix.png";
  EXPECT_TRUE(picker->Matrix.save(QString::fromStdString(png), "PNG"));
  const LcdFont* f = DISP_GetFontRecord(font);
  // The script gets the picture, the code of a missing character or -1, the code of a glyph, and
  // the glyph's cell size, which is 0 0 when its rows are not wanted.
  const std::string args = "'" + png + "' " + std::to_string(missing) + " " + std::to_string(glyph) + " " +
                           std::to_string(rows ? f->cellWidth : 0) + " " + std::to_string(rows ? f->cellHeight : 0);
  return PythonScriptLines("tests/pageeditor/read_png_cells.py", args.c_str());
}

TEST_F(ElementDialogTest, PickerMatrixAsPngReadByPil) {
  // 8 x 16 cells: the minimum cell area, frames, and the rows of "A" as the font has them.
  const LcdFont* f = DISP_GetFontRecord(5);
  ASSERT_TRUE(f && f->type == 0 && f->cellWidth == 8 && f->cellHeight == 16);
  std::string rowsA;
  // In this font a glyph has 16 rows of one byte, so its data start at (code - firstCode) * 16.
  const uint8_t* a = FONT_BitmapData(f) + size_t('A' - f->firstCode) * 16;
  for (int r = 0; r < 16; ++r) {
    // Bit 7 is the leftmost pixel. Each row closes with "|", which keeps the rows apart in the one
    // line that is compared.
    for (int b = 0; b < 8; ++b) rowsA += (a[r] & (0x80 >> b)) ? '#' : '.';
    rowsA += '|';
  }
  // A blank "A" would make the comparison of rows worthless.
  ASSERT_NE(rowsA.find('#'), std::string::npos);
  std::vector<std::string> lines = MatrixThroughPil(5, -1, 'A', true);
  ASSERT_EQ(lines.size(), 4u);
  // 16 cells of 16 + 4 pixels and the margins: 320 + 32 = 352 wide and 320 + 20 = 340 high. The
  // 8-pixel glyph thus gets a cell 16 pixels wide.
  EXPECT_EQ(lines[0], "size 352 340");
  EXPECT_EQ(lines[1], "frame ok");
  EXPECT_EQ(lines[3], "rows " + rowsA);
  // A font without codes below 32: their cells are light blue.
  const LcdFont* big = DISP_GetFontRecord(8);
  ASSERT_TRUE(big && big->firstCode > 0);
  lines = MatrixThroughPil(8, 0, 'A', false);
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  // The same sum with cells of 32 x 32 pixels: 16 * 36 + 32 = 608 and 16 * 36 + 20 = 596.
  EXPECT_EQ(lines[0], "size 608 596");
  EXPECT_EQ(lines[1], "frame ok");
  EXPECT_EQ(lines[2], "missing 175 175 255");
}

// The dialog works on its own Record: the test loads a line, drives the animated preview by hand,
// edits a field and then formats Record itself, with the line's text as the source of lead and
// tail.
TEST_F(ElementDialogTest, BargraphDialogReadsStoresAndSweeps) {
  DisplayLine(0, 4, "Level\\bar($1041,10,$FFFF,$1144,oh,5,95)%", 10, 10);
  // The compact text has no size, so the dialog must take 30 x 120 from the line's fields.
  L(4).def.displ.wp = 30, L(4).def.displ.hp = 120;
  TBargraphDlgForm dialog;
  dialog.LoadFromBargraph(L(4).def.displ);
  EXPECT_EQ(dialog.CB_BarOrient->currentIndex(), 1);
  EXPECT_TRUE(dialog.Chk_FlipMinMax->isChecked());
  EXPECT_TRUE(dialog.RBtn_OrigMax->isChecked());
  EXPECT_FALSE(dialog.Chk_BarUseVarRange->isChecked());
  EXPECT_EQ(dialog.Ed_BarScaleMin->text(), "5");
  EXPECT_EQ(dialog.Ed_BarWidth->text(), "30");
  dialog.ColourEdits[0]->setText("7");  // white on the page's black: the bar shows
  dialog.show();
  QCoreApplication::processEvents();
  // A tick from the running timer between two checks would move the test value, so the steps are
  // called directly.
  dialog.Timer1->stop();  // the test drives the sweep
  EXPECT_DOUBLE_EQ(dialog.TestValue, 5.0);
  EXPECT_FALSE(dialog.PreviewImage.isNull());
  // One sweep: 50 steps from the minimum, then back to it; the preview shows the
  // bar at each value and the same picture again at the minimum.
  dialog.DrawPreview();  // at the laid-out size
  // A separate copy, since the preview image is drawn again at each step.
  const QImage atMinimum = dialog.PreviewImage.copy();
  for (int i = 0; i < 49; ++i) dialog.Timer1Timer();
  // One step is (95 - 5) / 50 = 1.8, so 49 steps lead to 93.2.
  EXPECT_NEAR(dialog.TestValue, 5.0 + 49 * 1.8, 1e-6);
  EXPECT_NE(dialog.PreviewImage, atMinimum);
  // The 50th step reaches the maximum of 95, and the 51st goes back to exactly 5.
  dialog.Timer1Timer();
  dialog.Timer1Timer();
  EXPECT_DOUBLE_EQ(dialog.TestValue, 5.0);
  EXPECT_EQ(dialog.PreviewImage, atMinimum);
  EXPECT_EQ(dialog.Lab_TestValue1->text(), "5.0");

  // With the caret at the end, the typed 0 turns 10 into 100, and Record follows at once.
  QTest::keyClick(dialog.Ed_BarTickCount, Qt::Key_End);
  QTest::keyClicks(dialog.Ed_BarTickCount, "0");
  EXPECT_EQ(dialog.Record.tick_count, 100);
  dialog.Btn_OK->click();
  std::string text;
  ASSERT_TRUE(FormatBargraphDefinition(&dialog.Record, L(4).def.displ.fs, &text));
  EXPECT_EQ(text, "Level\\bar($1041,100,$FFFF,$1144,oh,5,95)%");

  // Minimum equal to maximum: the test value stays at the minimum.
  DisplayLine(0, 5, "\\bar($040,10,$FFFF,$1144,7,7)");
  dialog.LoadFromBargraph(L(5).def.displ);
  dialog.show();
  dialog.Timer1->stop();
  // The step is (7 - 7) / 50 = 0, so the sweep must stay at 7 without leaving the range.
  for (int i = 0; i < 3; ++i) dialog.Timer1Timer();
  EXPECT_DOUBLE_EQ(dialog.TestValue, 7.0);
  dialog.Btn_Cancel->click();

  LCD_Screen.bitsPerPixel = 1;
  dialog.LoadFromBargraph(L(5).def.displ);
  EXPECT_FALSE(dialog.Grp_Colours->isEnabled());
  // LCD_Screen is shared by the whole program, so the depth is put back.
  LCD_Screen.bitsPerPixel = 16;
}

}  // namespace

namespace {

// The diagram dialog on a record with two channels; EditDiagram runs modally,
// the test acts once the dialog is shown.
class DiagramDialogTest : public ElementDialogTest {
 protected:
  // Builds a small diagram with values that each test can recognise: channels 0 and 1, a left
  // scale from 0 to 100, and a bottom scale whose limits are kept in seconds but shown in minutes.
  // The module and channel tables are global and are reset first.
  void SetUp() override {
    ElementDialogTest::SetUp();
    DIA_ResetModule();
    DIA_InitChannels();
    DIA_InitDiagram(&record_);
    record_.x = 4, record_.y = 10, record_.width = 300, record_.height = 120;
    record_.first_channel = 0, record_.last_channel = 1;
    record_.tpp_ticks = 120;  // 3 ms
    record_.scales[DIA_SC_LEFT].type = DIA_SCALE_VISIBLE;
    record_.scales[DIA_SC_LEFT].size = 30;
    record_.scales[DIA_SC_LEFT].def_min = 0, record_.scales[DIA_SC_LEFT].def_max = 100;
    record_.scales[DIA_SC_BOTTOM].type = DIA_SCALE_VISIBLE;
    record_.scales[DIA_SC_BOTTOM].size = 16;
    std::strcpy(record_.scales[DIA_SC_BOTTOM].unit, "min");
    record_.scales[DIA_SC_BOTTOM].def_min = 0, record_.scales[DIA_SC_BOTTOM].def_max = 120;
    std::strcpy(DIA_Channels[0].source, "Level");
    DIA_Channels[0].minimum = -5, DIA_Channels[0].maximum = 5;
    std::strcpy(DIA_Channels[1].source, "Speed");
    DIA_Channels[1].graph_style = 0x11;
    dialog_ = std::make_unique<TDiagDlgForm>();
  }
  void TearDown() override {
    // The dialog is a widget and must be destroyed before the base class and the fixture take down
    // the rest.
    dialog_.reset();
    ElementDialogTest::TearDown();
  }
  // Runs EditDiagram and, once the dialog shows, action; the result of EditDiagram.
  int Run(int32_t channel, std::function<void(TDiagDlgForm&)> action) {
    // EditDiagram does not return until the dialog closes, so the action has to be started by a
    // timer that was set up beforehand and runs inside the modal loop.
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [this, timer, tries, action] {
      if (dialog_->isVisible()) {
        // Stopped before the action runs: the action may open menus or dialogs with event loops of
        // their own, in which the timer would otherwise fire again.
        timer->stop();
        timer->deleteLater();
        // The dialog's own timer is halted so that it does not act between the steps of the test.
        dialog_->Timer1->stop();
        action(*dialog_);
      } else if (++*tries > 20000) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the dialog was not shown";
      }
    });
    timer->start(1);
    return dialog_->EditDiagram(&record_, channel);
  }
  static QString Cell(TDiagDlgForm& d, int row, int col) { return d.SG_Channels->item(row, col)->text(); }
  DiagramElement record_;
  std::unique_ptr<TDiagDlgForm> dialog_;
};

// Makes edits in the dialog, turns the resulting record into display lines and lets the engine
// parse these into a cleared record. Comparing the two ends covers the dialog, the line writer and
// the parser in one pass.
TEST_F(DiagramDialogTest, OkGivesLinesTheEngineParsesBack) {
  int32_t openInside = -1;
  ASSERT_EQ(Run(-1, [&](TDiagDlgForm& d) {
              openInside = ElementDialogOpen;
              EXPECT_EQ(d.PageControl1->currentWidget(), d.TS_Layout);
              // Row 0 holds the headings, so channel n is in row n + 1.
              EXPECT_EQ(d.SG_Channels->currentRow(), 1);
              EXPECT_EQ(d.CB_Timebase->currentIndex(), 6);  // 3 ms shows "5 ms"
              EXPECT_EQ(d.Scales[DIA_SC_BOTTOM].max->text(), "2");  // 120 s in minutes
              EXPECT_EQ(Cell(d, 2, 0), "1 *");
              EXPECT_EQ(Cell(d, 2, 5), "Line, nrm, 2pt");
              d.Ed_FirstChnl->setText("7");
              // A last channel below the first is raised to it: 7 and 3 are stored as 7 and 7.
              d.Ed_LastChnl->setText("3");
              // Typed in minutes and stored in seconds: 3 becomes 180.
              d.Scales[DIA_SC_BOTTOM].max->setText("3");
              d.Ed_Persist->setText("64");
              d.CLB_Specials->item(1)->setCheckState(Qt::Checked);  // wiper
              d.CLB_Specials->item(7)->setCheckState(Qt::Checked);  // debugging: never stored
              // Row 8 is channel 7. "dash" is style 5 and the width of 3 is stored as 2, which
              // gives 0x25.
              d.SG_Channels->item(8, 5)->setText("line, dash 3");
              d.SG_Channels->item(8, 1)->setText("Temp");
              d.SG_Channels->item(8, 3)->setText("250");
              d.Btn_OK->click();
            }),
            1);
  EXPECT_EQ(openInside, 1);
  EXPECT_EQ(ElementDialogOpen, 0);
  EXPECT_EQ(record_.first_channel, 7);
  EXPECT_EQ(record_.last_channel, 7);
  EXPECT_FLOAT_EQ(record_.scales[DIA_SC_BOTTOM].def_max, 180.0f);
  EXPECT_EQ(record_.tpp_ticks, 120);  // the time base was not chosen: kept
  EXPECT_EQ(DIA_Channels[7].graph_style, 0x25);
  EXPECT_STREQ(DIA_Channels[7].source, "Temp");

  // The record's lines, read by the engine's parser field by field.
  std::vector<EEP_Command> lines;
  for (int k = 0;; ++k) {
    EEP_Command line{};
    if (!DiagramStructToXutDisplayCommands(&record_, DIA_Channels, k, &line)) break;
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 4u);  // main, two scales, channel 7
  // Wipes the channel table, so the values checked below can come from the parsed lines alone.
  DIA_InitChannels();
  DiagramElement back;
  DIA_InitDiagram(&back);
  // The flag is set just around the parsing and cleared afterwards, since it is a global that
  // later drawing would also see.
  DIA_EditorFlag = 1;
  for (const EEP_Command& l : lines) {
    const EEP_DisplDef& def = l.def.displ;
    // The parser reads the definition from the interpreter's scan pointer, while position, size
    // and variable text come from the line's fields as arguments.
    Intp->ScanPtr = def.fs;
    EXPECT_GT(DIA_ParseDefinition(&back, DIA_Channels, def.xp, 19, nullptr, def.vn, def.hp, def.wp, def.yp), 0)
        << def.fs;
  }
  DIA_EditorFlag = 0;
  EXPECT_EQ(back.x, 4);
  EXPECT_EQ(back.y, 10);
  EXPECT_EQ(back.first_channel, 7);
  EXPECT_EQ(back.last_channel, 7);
  EXPECT_EQ(back.points, 64);
  // Of the two items checked in the dialog, the wiper must come back as 0x10, and bit 0x01 must be
  // clear.
  EXPECT_EQ(back.flags & 0x10, 0x10);
  EXPECT_EQ(back.flags & 0x01, 0);
  EXPECT_EQ(back.scales[DIA_SC_LEFT].size, 30);
  EXPECT_FLOAT_EQ(back.scales[DIA_SC_BOTTOM].def_max, 180.0f);
  EXPECT_STREQ(back.scales[DIA_SC_BOTTOM].unit, "min");
  EXPECT_EQ(DIA_Channels[7].graph_style, 0x25);
  EXPECT_FLOAT_EQ(DIA_Channels[7].maximum, 250.0f);
  EXPECT_STREQ(DIA_Channels[7].source, "Temp");
}

// Two promises to the user: Cancel takes back even channel changes that were already applied, and
// OK writes just those fields whose text was edited.
TEST_F(DiagramDialogTest, CancelLeavesTheChannelsAndUntouchedTextsKeepTheRecord) {
  DaqChannel before[DIA_CHANNELS];
  std::memcpy(before, DIA_Channels, sizeof before);
  ASSERT_EQ(Run(5, [](TDiagDlgForm& d) {
              EXPECT_EQ(d.PageControl1->currentWidget(), d.TS_Options);
              EXPECT_EQ(d.SG_Channels->currentRow(), 6);
              d.SG_Channels->item(1, 2)->setText("-50");
              d.SG_Channels->item(2, 5)->setText("Filled (solid)");
              // Apply writes into the global channel table at once, while the dialog is still
              // open, so Cancel has to restore the table from a saved state.
              d.Btn_ApplyChnls->click();
              EXPECT_FLOAT_EQ(DIA_Channels[0].minimum, -50.0f);
              EXPECT_EQ(DIA_Channels[1].graph_style, 0x12);  // solid filling, width kept
              d.Btn_Cancel->click();
            }),
            0);
  EXPECT_EQ(std::memcmp(before, DIA_Channels, sizeof before), 0);

  // An automatic left scale (minimum = maximum) shows the first channel's range
  // but stays automatic; a rounded value shown is not taken back.
  record_.scales[DIA_SC_LEFT].def_min = record_.scales[DIA_SC_LEFT].def_max = 0;
  record_.scales[DIA_SC_RIGHT].type = DIA_SCALE_VISIBLE;
  // 100.004 is shown as "100". Reading the text back on OK would store the rounded value.
  record_.scales[DIA_SC_RIGHT].def_min = 0, record_.scales[DIA_SC_RIGHT].def_max = 100.004f;
  ASSERT_EQ(Run(-1, [](TDiagDlgForm& d) {
              EXPECT_EQ(d.Scales[DIA_SC_LEFT].min->text(), "-5");
              EXPECT_EQ(d.Scales[DIA_SC_LEFT].max->text(), "5");
              EXPECT_EQ(d.Scales[DIA_SC_RIGHT].max->text(), "100");
              // An unrelated edit, so that OK has something to store while the scale texts stay
              // untouched.
              d.Ed_Width->setText("280");
              d.Btn_OK->click();
            }),
            1);
  EXPECT_EQ(record_.width, 280);
  EXPECT_FLOAT_EQ(record_.scales[DIA_SC_LEFT].def_min, 0.0f);
  EXPECT_FLOAT_EQ(record_.scales[DIA_SC_LEFT].def_max, 0.0f);
  EXPECT_FLOAT_EQ(record_.scales[DIA_SC_RIGHT].def_max, 100.004f);
}

TEST_F(DiagramDialogTest, AutomaticBottomScaleOfAYtDiagramShowsTheTimeAxis) {
  DiagramScale& bottom = record_.scales[DIA_SC_BOTTOM];
  bottom.def_min = bottom.def_max = 0;
  bottom.unit[0] = 0;
  // The columns 10 to 209 are 200 pixels. At 10 ms per step this gives a time axis of 2 s, the
  // maximum expected below.
  record_.scales[DIA_SC_PLOT].rect = {10, 5, 209, 100};  // 200 pixels as last drawn
  record_.tpp_ticks = 400;                                // 10 ms per step
  record_.first_channel = 1;
  ASSERT_EQ(Run(-1, [](TDiagDlgForm& d) {
              EXPECT_EQ(d.SG_Channels->currentRow(), 2);  // the record's first channel
              EXPECT_EQ(d.CB_Timebase->currentIndex(), 7);
              EXPECT_EQ(d.Scales[DIA_SC_BOTTOM].min->text(), "0");
              EXPECT_EQ(d.Scales[DIA_SC_BOTTOM].max->text(), "2");
              d.Btn_OK->click();
            }),
            1);
  EXPECT_FLOAT_EQ(record_.scales[DIA_SC_BOTTOM].def_max, 0.0f);  // still automatic
}

// Follows a variable name from the list into a channel, then tries to connect a channel to a DAQ
// input, first with no input free and then with exactly one.
TEST_F(DiagramDialogTest, VariablesListPopupsAndDaqAssignment) {
  general_settings.DAQ_analog_inputs = 0xFF;  // every DAQ channel in use
  // The assignment is derived from the input mask and the variable definitions, so it is run again
  // after each change to them.
  APPL_AssignVarChannels();
  ASSERT_EQ(Run(0, [](TDiagDlgForm& d) {
              // Name+Range only for a variable name; daq items are cut after "]".
              d.LB_Variables->clear();
              d.LB_Variables->addItems({"Level", "daq[2] : Speed", "script.x"});
              d.SG_Channels->setCurrentCell(3, 1);
              for (int row : {1, 2}) {
                d.LB_Variables->setCurrentRow(row);
                EXPECT_TRUE(d.Btn_CopyName->isEnabled());
                EXPECT_FALSE(d.Btn_CopyNameAndRange->isEnabled()) << row;
              }
              d.LB_Variables->setCurrentRow(1);
              // From "daq[2] : Speed" the channel gets "daq[2]". The current row was 3, so it is
              // channel 2 that changes.
              d.Btn_CopyName->click();
              EXPECT_STREQ(DIA_Channels[2].source, "daq[2]");
              EXPECT_EQ(d.SG_Channels->currentRow(), 4);  // repeated clicks go on with the next rows
              // No DAQ channel carries "Level" and none is free: nothing changes, nothing is shown.
              d.SG_ChannelsClick(1);
              EXPECT_TRUE(d.Btn_AssignDAQ->isEnabled());
              EXPECT_EQ(d.Btn_AssignDAQ->text(), "Connect 'Level' to DAQ");
              d.Btn_AssignDAQ->click();
              EXPECT_STREQ(DIA_Channels[0].source, "Level");
              EXPECT_TRUE(BoxRecorder::texts.empty());
              // Popup items of the current channel.
              d.SetChannelStyle(5);
              // A width of 9 is limited to 6 and stored as 5, which together with style 5 gives
              // 0x55.
              d.SetChannelWidth(9);
              EXPECT_EQ(DIA_Channels[0].graph_style, 0x55);
              EXPECT_EQ(d.SG_Channels->item(1, 5)->text(), "Line, dash, 6pt");
              d.SetChannelColour(4);
              EXPECT_EQ(DIA_Channels[0].colour, 4u);
              d.Btn_OK->click();
            }),
            1);
  // A free DAQ channel and a defined variable: the channel samples through the DAQ.
  general_settings.DAQ_analog_inputs = 0x7F;  // channel 7 stays free
  std::strcpy(APPL_VarDefs()[3].Name, "Level");
  // -1 means that the variable has no DAQ channel yet.
  APPL_VarDefs()[3].DAQ_Channel = -1;
  APPL_AssignVarChannels();
  ASSERT_EQ(FindVariableSlot("Level"), 3);
  // Set again, because the assignment starts from the channel's present source.
  std::strcpy(DIA_Channels[0].source, "Level");
  ASSERT_EQ(Run(0, [](TDiagDlgForm& d) {
              d.SG_ChannelsClick(1);
              d.Btn_AssignDAQ->click();
              d.Btn_OK->click();
            }),
            1);
  EXPECT_STREQ(DIA_Channels[0].source, "daq[7]");
  // The source table holds the variable's slot plus one: slot 3 is entered as 4.
  EXPECT_EQ(DaqChannelSource[7], 4);
  EXPECT_EQ(APPL_VarDefs()[3].DAQ_Channel, 7);
  ASSERT_EQ(BoxRecorder::texts.size(), 1u);
  // The record's 3 ms per step are 1000 / 3, shown as 333 samples per second.
  EXPECT_NE(BoxRecorder::texts[0].find("(currently 333 samples/second)"), std::string::npos) << BoxRecorder::texts[0];
  // The input mask, the variable and the assignment derived from them are global, so they are put
  // back for the tests that follow.
  general_settings.DAQ_analog_inputs = 0;
  APPL_VarDefs()[3] = EEP_VarDef{};
  APPL_AssignVarChannels();
}

// A Windows colour has red in its lowest byte and blue in the third, so 0x0000FF is pure red.
QColor WindowsColourOf(uint32_t colour) {
  const uint32_t c = PaletteIndexToWindowsColour(colour);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Pixels of the style cell's sample line (5 pixels above the cell's bottom) in
// the colour, as a share of the cell's width.
double SampleLineShare(TDiagDlgForm& d, int row, QColor colour) {
  QTableWidgetItem* item = d.SG_Channels->item(row, 5);
  // The picture contains just the visible part of the table, so the cell must be scrolled into
  // view before its rectangle is taken.
  d.SG_Channels->scrollToItem(item);
  const QRect cell = d.SG_Channels->visualItemRect(item);
  const QImage image = d.SG_Channels->viewport()->grab().toImage();
  const int y = cell.y() + cell.height() - 5;
  int hits = 0, n = 0;
  for (int x = cell.left() + 1; x < cell.right(); ++x, ++n)
    if (image.pixelColor(x, y).rgb() == colour.rgb()) ++hits;
  // A cell without any width gives 0 and avoids a division by zero.
  return n ? double(hits) / n : 0;
}

// Goes through the ways of changing a curve's look (style menu, width dialog, colour menu, colour
// picker) and then measures the sample line that the table paints. The steps build on each other:
// each leaves channel 1 in the state that the next one expects.
TEST_F(DiagramDialogTest, StylePopupWidthDialogColoursAndSampleLines) {
  // The string edit form is shared, so the test starts without an old one and removes its own at
  // the end, while the application still exists.
  DestroyStringEditForm();
  ASSERT_EQ(Run(1, [](TDiagDlgForm& d) {
              // A double click on channel 1's style cell pops the style menu, not an editor.
              QTableWidgetItem* cell = d.SG_Channels->item(2, 5);
              d.SG_Channels->scrollToItem(cell);
              const QPoint at = d.SG_Channels->visualItemRect(cell).center();
              QTest::mouseClick(d.SG_Channels->viewport(), Qt::LeftButton, {}, at);
              QTest::mouseDClick(d.SG_Channels->viewport(), Qt::LeftButton, {}, at);
              EXPECT_EQ(d.CurrentChannel, 1);
              EXPECT_TRUE(d.Pop_ChnlCurveStyle->isVisible());
              // No widget at the cell means that the table did not open its text editor.
              EXPECT_EQ(d.SG_Channels->indexWidget(d.SG_Channels->model()->index(2, 5)), nullptr);
              EXPECT_TRUE(d.Pop_ChnStyles[1]->isChecked());  // "&Lines, normal"
              EXPECT_FALSE(d.Pop_ChnStyles[0]->isChecked());
              EXPECT_EQ(d.Pop_ChnLineWidthPixels->text(), "Line &width: 2 pixel");
              EXPECT_TRUE(d.Pop_Colour->isEnabled());
              for (int i = 0; i < 8; ++i) EXPECT_EQ(d.Pop_ColourItems[i]->isChecked(), DIA_Channels[1].colour == uint32_t(i));
              d.Pop_ChnStyles[3]->trigger();  // "Lines, das&hed"
              // Triggering an item from code does not close the menu, so it is hidden by hand.
              d.Pop_ChnlCurveStyle->hide();
              // The menu position is not the style number: item 3 sets style 5, and the width
              // digit 1 stays.
              EXPECT_EQ(DIA_Channels[1].graph_style, 0x15);
              EXPECT_EQ(d.SG_Channels->item(2, 5)->text(), "Line, dash, 2pt");

              // The width dialog: its texts, the current width, limits 1..6, Cancel keeps.
              struct Case {
                const char* typed;
                // An answer of 1 accepts and 2 cancels. The rows depend on their order: the last
                // one types 2 but expects the 6 left by the row before it.
                int answer, width;
              } cases[] = {{"4", 1, 4}, {"0", 1, 1}, {"-3", 1, 1}, {"9", 1, 6}, {"2", 2, 6}};
              for (const Case& c : cases) {
                QString title, label, shown;
                // Has to be in place before the menu item is triggered, because the width dialog
                // blocks until it is answered.
                ScopedModalAnswer answer([&](QDialog* dialog) {
                  auto* f = static_cast<TStringEditForm*>(dialog);
                  title = f->windowTitle(), label = f->Label1->text(), shown = f->Edit1->text();
                  f->Edit1->setText(c.typed);
                  return c.answer;
                });
                const int before = (DIA_Channels[1].graph_style >> 4) + 1;
                d.Pop_ChnLineWidthPixels->trigger();
                EXPECT_EQ(title, "Set Diagram Line Width");
                EXPECT_EQ(label, "Enter the line width (1..6 PIXEL)");
                EXPECT_EQ(shown, QString::number(before));
                // The style digit 5 stays while the width digit changes: 9 is limited to 6, which
                // gives 0x55.
                EXPECT_EQ(DIA_Channels[1].graph_style, 0x05 | ((c.width - 1) << 4)) << c.typed;
              }

              // The colour menu marks the channel's colour; an item sets it.
              d.Pop_Colour->trigger();
              EXPECT_TRUE(d.Pop_Colours->isVisible());
              d.Pop_ColourItems[4]->trigger();  // red
              d.Pop_Colours->hide();
              EXPECT_EQ(DIA_Channels[1].colour, 4u);
              // The check marks are set when the menu pops up, so the popup handler is called
              // again to see the new colour.
              d.Pop_ChnlCurveStylePopup();
              EXPECT_TRUE(d.Pop_ColourItems[4]->isChecked());
              EXPECT_FALSE(d.Pop_ColourItems[0]->isChecked());
              // "Other ...": the picker offers the red's 8-bit code and gives a new one.
              static int32_t offered = -1;
              // The handler is a plain function pointer, so the lambda cannot capture anything;
              // that is why offered is static.
              ColourPickerWindowFn old = ColourPicker_SetWindow([](const char*, int32_t* index) {
                offered = *index;
                *index = 0x38;
                return 1;
              });
              d.Pop_OtherColour->trigger();
              ColourPicker_SetWindow(old);
              EXPECT_EQ(uint32_t(offered), PaletteIndexToRgbCode(4) & 0xFF);
              // The picked 8-bit code 0x38 is stored with 0x10000 added, which keeps it apart from
              // a palette index such as 4.
              EXPECT_EQ(DIA_Channels[1].colour, 0x10038u);

              // Sample lines: channel 1 dashed (gaps) in its colour, channel 0 a solid
              // black line; on a 1-bit display black and no colour menu.
              d.SetChannelColour(4);
              d.SetChannelStyle(1);
              d.SetChannelWidth(1);
              const QColor red = QColor(0xFF, 0, 0);
              ASSERT_EQ(PaletteIndexToWindowsColour(4), 0x0000FFu);
              // A solid line should fill almost the whole width; the dashed one below must show
              // clear gaps and still cover more than the dots of channel 0.
              EXPECT_GT(SampleLineShare(d, 2, red), 0.95);
              d.SetChannelStyle(5);
              const double dashed = SampleLineShare(d, 2, red);
              EXPECT_GT(dashed, 0.4);
              EXPECT_LT(dashed, 0.9);
              const QColor colour0 = WindowsColourOf(DIA_Channels[0].colour);
              EXPECT_GT(SampleLineShare(d, 1, colour0), 0.25);  // dots
              EXPECT_LT(SampleLineShare(d, 1, colour0), 0.5);
              LCD_Screen.bitsPerPixel = 1;
              d.Pop_ChnlCurveStylePopup();
              EXPECT_FALSE(d.Pop_Colour->isEnabled());
              // The depth is read when the cell is painted, so the table is told to repaint.
              d.SG_Channels->viewport()->update();
              EXPECT_GT(SampleLineShare(d, 2, Qt::black), 0.4);
              EXPECT_EQ(SampleLineShare(d, 2, red), 0.0);
              LCD_Screen.bitsPerPixel = 16;

              // A right click on a channel row pops the style menu for that channel.
              const QRect row4 = d.SG_Channels->visualItemRect(d.SG_Channels->item(4, 1));
              QContextMenuEvent menu(QContextMenuEvent::Mouse, row4.center(),
                                     d.SG_Channels->viewport()->mapToGlobal(row4.center()));
              // Item views receive context menu events through their viewport, so the event is
              // sent there with a position in viewport coordinates. Row 4 stands for channel 3.
              QApplication::sendEvent(d.SG_Channels->viewport(), &menu);
              EXPECT_EQ(d.CurrentChannel, 3);
              EXPECT_TRUE(d.Pop_ChnlCurveStyle->isVisible());
              EXPECT_TRUE(d.Pop_ChnStyles[0]->isChecked());  // dots
              d.Pop_ChnlCurveStyle->hide();
              d.Btn_OK->click();
            }),
            1);
  // Style 5 and width 1, the last values set above, give 0x05.
  EXPECT_EQ(DIA_Channels[1].graph_style, 0x05);
  EXPECT_EQ(DIA_Channels[1].colour, 4u);
  DestroyStringEditForm();
}

TEST_F(ElementDialogTest, DiagramColourItemsAreFilledWithTheColourAndMarked) {
  QImage image(100, 16, QImage::Format_RGB32);
  // Each call starts from a grey picture, so no mark is left over from the call before.
  auto draw = [&](uint32_t colour, bool selected, bool checked) {
    image.fill(Qt::gray);
    QPainter painter(&image);
    TDiagDlgForm::DrawColorMenueItem(painter, image.rect(), colour, selected, checked);
  };
  // Pixels of the mark left of the name: near black, or near white.
  auto inkLeft = [&](bool dark) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 14; ++x) {
        // Dark means a grey value below 30 and light one above 220, which leaves the blended
        // pixels at the edges of letters uncounted.
        const int grey = qGray(image.pixel(x, y));
        n += dark ? grey < 30 : grey > 220;
      }
    return n;
  };
  draw(4, false, false);
  // The point near the right edge is clear of the mark and the name, so it shows the fill colour
  // alone.
  EXPECT_EQ(image.pixelColor(98, 1), QColor(0xFF, 0, 0));
  EXPECT_EQ(inkLeft(true), 0);
  draw(4, false, true);  // red has bit 7 set: black ink
  EXPECT_GT(inkLeft(true), 0);
  draw(1, true, false);  // blue: white ink
  EXPECT_EQ(image.pixelColor(98, 1), QColor(0, 0, 0xFF));
  EXPECT_GT(inkLeft(false), 0);
  EXPECT_EQ(TDiagDlgForm::MeasureColorMenueItem(), QSize(100, 16));
}

// These functions convert between numbers and texts without a widget, so a plain test without the
// Qt fixture is enough.
TEST(DiagramDialogTexts, TimeBasesAndStyleCells) {
  EXPECT_EQ(DiagramTimeBaseIndex(120), 6);
  // There are 40 ticks in a millisecond, so 40000 ticks are 1 s. The 90 s of the next line match
  // no entry and give -1.
  EXPECT_EQ(DiagramTimeBaseIndex(40000), 13);
  EXPECT_EQ(DiagramTimeBaseIndex(90 * 40000), -1);
  struct Case {
    const char* text;
    uint8_t before, after;
  } cases[] = {
      {"line, dash 3", 0x01, 0x25}, {"Filled (solid)", 0x31, 0x32}, {"Dots", 0x11, 0x10},
      {"Line, nrm, 2pt", 0x00, 0x11}, {"Line, dots", 0x21, 0x24}, {"Gray (filled) ", 0x00, 0x03},
      {"xyz 4", 0x13, 0x13},
  };
  // A known style replaces the low digit and a trailing width the high one; without a width the
  // old digit stays, as in 0x31 to 0x32. An unknown text changes nothing, so "xyz 4" does not even
  // set the width.
  for (const Case& c : cases) EXPECT_EQ(DiagramParseStyleCell(c.text, c.before), c.after) << c.text;
  EXPECT_EQ(DiagramStyleCellText(0x25), "Line, dash, 3pt");
  EXPECT_EQ(DiagramStyleCellText(0x09), "undef'd");
}

}  // namespace
