// The variables and event tabs on the real widgets (offscreen), driven with
// QTest, and their edits saved to a file that an independent reader checks.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTest>

#include <QToolButton>
#include <QTreeWidget>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "python_lines.h"
#include "runtime/appl_load.h"
#include "demo_window.h"
#include "appeditors/event_tables.h"
#include "appeditors/event_wizard_forms.h"
#include "modal_answer.h"
#include "appeditors/settings_tables_view.h"
#include "appeditors/menu_link_form.h"
#include "toolbase/string_edit_form.h"
#include "appeditors/var_defs_table.h"
#include "appeditors/var_panel_view.h"
#include "net/abk_client.h"
#include "scripteditor/script_ed_frame_widget.h"
#include "toolbase/memo_edit_form.h"
#include "toolbase/list_box_f.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "project/colour_names.h"
#include "model/device_types.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "display/disp_page.h"
#include "pageeditor/char_picker.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/user_store.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "toolbase/list_fillers.h"
#include "shell/main_form.h"
#include "shell/tool_commands.h"
#include "runtime/appl_clear.h"
#include "toolbase/window_state.h"

namespace {
// The character picker's showings, recorded in place of its window.
struct PickerRecord {
  int32_t count = 0, font = -1;
  CharPickedCallback callback;
};
// RecordPicker is a free function with no object to write to, so the record sits at namespace
// scope and is reset by PickerShowings at both ends of a test.
PickerRecord g_picker;
// Keeping the callback lets a test play the user's picks by calling it with a font and a character
// code, with no picker window on the screen.
bool RecordPicker(int32_t font, const CharPickedCallback& callback) {
  ++g_picker.count;
  g_picker.font = font;
  g_picker.callback = callback;
  return true;
}
// Scope guard around the show hook. The old hook is saved while the new one goes in, and the
// destructor puts it back, so a failed ASSERT that leaves the test early still restores it.
class PickerShowings {
 public:
  PickerShowings() : old_(CharPicker_SetShowHook(RecordPicker)) { g_picker = {}; }
  ~PickerShowings() {
    // The old hook returns before the record is cleared. Clearing also drops the stored callback,
    // so it cannot be called after the form it belongs to is gone.
    CharPicker_SetShowHook(old_);
    g_picker = {};
  }

 private:
  CharPickerShowHook old_;
};

// Adds grid typing and line selection to the demo window fixture. The helpers drive the widgets
// and then run the event loop, so handlers that are queued have finished before a test looks at
// the results.
class AppEditorsWindowTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    Show();
    // The breakpoint is global state that outlives a form, and one of the tests sets it, so each
    // test starts without one.
    ClearEventBreakpoint();
  }
  // Opens the cell editor and types text over the cell's contents.
  void TypeInto(QTableWidget* grid, int row, int col, const char* editorName, const char* text) {
    QTableWidgetItem* item = grid->item(row, col);
    // A QTableWidget returns null for a cell that was never filled, and editItem needs an item.
    // The grid owns the new item once setItem has taken it.
    if (!item) {
      item = new QTableWidgetItem;
      grid->setItem(row, col, item);
    }
    grid->setCurrentItem(item);
    // Lets the handlers of the new selection run before the editor opens, so that they don't work
    // on the grid in the middle of the typing.
    QCoreApplication::processEvents();
    grid->editItem(item);
    // The in-cell editor is found by its object name, which differs from grid to grid. A failed
    // ASSERT here leaves this helper but not the calling test, and it requires the helper to
    // return void.
    auto* editor = grid->findChild<QLineEdit*>(editorName);
    ASSERT_NE(editor, nullptr);
    // With everything selected the first key replaces the old contents. Return then commits the
    // cell as it does for a user.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
  bool Bold(QPushButton* b) { return b->font().bold(); }
  void ShowDisplayLines() {
    form_->PageControl1->setCurrentWidget(form_->TS_CurrentPageDefs);
    form_->PC_CurrentPage->setCurrentWidget(form_->TS_DisplayLines);
    QCoreApplication::processEvents();
  }
  void SelectLineRow(int row) {
    form_->SG_DisplayLines->setCurrentCell(row, 1);
    QCoreApplication::processEvents();
  }
  // A meter with a unit of its own as line 5 of page 0, selected.
  void AddMeterLine() {
    EEP_Command& c = eep_pages[0].cmd[5];
    c = eep_pages[0].cmd[0];
    StrCopyBounded(c.def.displ.fs, "\\meter(ATyp=pointer,SAng=-120,EAng=120,ScStart=0,ScEnd=200,Unit=\"km/h\")",
                   sizeof c.def.displ.fs);
    c.def.displ.wp = 100;
    c.def.displ.hp = 100;
    ShowDisplayLines();
    // The record was written behind the form's back, so the grid has to be refilled before its row
    // 5 shows the meter and can be selected.
    form_->UpdateDisplayLinesGrid(0x77);
    SelectLineRow(5);
  }
};

// Follows one edit through its stages: the cell text, the pending count, the stored definition
// after Apply, and the way back through Undo. The type list at the end takes a shorter route and
// needs no Apply.
TEST_F(AppEditorsWindowTest, VariablesEditApplyAndUndo) {
  form_->PageControl1->setCurrentWidget(form_->TS_Variables);
  QTableWidget* grid = form_->SG_VarDefs;
  ASSERT_EQ(grid->item(0, VDC_NAME)->text(), "Temperature");
  ASSERT_EQ(grid->item(0, VDC_UPDTIME)->text(), "500 ms");
  EXPECT_EQ(grid->item(1, VDC_CHANNEL)->text(), "10 (PDO)");
  EXPECT_EQ(form_->Lab_VarDefErrorMsg->text(), "ok");
  TypeInto(grid, 0, VDC_UPDTIME, "SG_VarDefs_Editor", "250 ms");
  EXPECT_EQ(VarTableEditsPending, 1);
  EXPECT_EQ(APPL_VarDefs()[0].UpdateTime_ms, 500);  // pending until Apply
  EXPECT_TRUE(form_->Btn_UndoVars->isEnabled());
  // The bold face that marks pending edits is checked after the timer ticks have run, not straight
  // after the edit. The same wait comes before the check that it is gone.
  Ticks(16);
  EXPECT_TRUE(Bold(form_->Btn_ApplyVars));

  QTest::mouseClick(form_->Btn_ApplyVars, Qt::LeftButton);
  EXPECT_EQ(APPL_VarDefs()[0].UpdateTime_ms, 250);
  EXPECT_EQ(VarTableEditsPending, 0);
  // Apply must not damage what was not edited. The neighbour's cell reads "10 (PDO)" and has to
  // come back as channel 10, and the default value has to stay 21.5.
  EXPECT_EQ(APPL_VarDefs()[1].CommChannel, 10);
  EXPECT_FLOAT_EQ(APPL_VarDefs()[0].DefaultValue, 21.5f);
  Ticks(16);
  EXPECT_FALSE(Bold(form_->Btn_ApplyVars));

  // Nothing is pending any more at this point, so Undo has to take back the applied value: both
  // the definition and the cell go from 250 to 500.
  QTest::mouseClick(form_->Btn_UndoVars, Qt::LeftButton);
  EXPECT_EQ(APPL_VarDefs()[0].UpdateTime_ms, 500);
  EXPECT_EQ(grid->item(0, VDC_UPDTIME)->text(), "500 ms");
  EXPECT_TRUE(form_->Btn_UndoVars->isEnabled());

  // the in-cell type list sits over the D-Type cell of the selected row and applies
  grid->setCurrentCell(3, VDC_TYPE);
  QCoreApplication::processEvents();
  ASSERT_TRUE(form_->CB_VarGridCombo_DataType->isVisible());
  EXPECT_EQ(form_->CB_VarGridCombo_DataType->currentText(), "U32");
  form_->CB_VarGridCombo_DataType->setCurrentIndex(4);
  // Setting the index in code does not emit activated(), the signal of a user's choice, so the
  // handler is called directly. The new type is in the definition at once.
  form_->CB_VarGridCombo_DataTypeChange();
  EXPECT_EQ(APPL_VarDefs()[3].SDO_Data_Type, 4);
}

TEST_F(AppEditorsWindowTest, AButtonReleaseMoreThanTwoSecondsAfterThePressRePlacesTheTypeList) {
  form_->PageControl1->setCurrentWidget(form_->TS_Variables);
  QTableWidget* grid = form_->SG_VarDefs;
  grid->setCurrentCell(2, VDC_TYPE);
  QCoreApplication::processEvents();
  QComboBox* combo = form_->CB_VarGridCombo_DataType;
  ASSERT_TRUE(combo->isVisible());
  // pressed on the selected row, released over another one (no click)
  const QPoint press = grid->visualRect(grid->model()->index(2, VDC_NAME)).center();
  // Press and release lie on different rows, so the grid sees no click and only the release
  // handling can bring the list back.
  const QPoint release = grid->visualRect(grid->model()->index(4, VDC_NAME)).center();
  // The limit itself does not count: a hold of 2000 ms leaves the list hidden, and one of 3000 ms
  // places it again.
  struct Case {
    uint32_t heldMs;
    bool placed;
  } cases[] = {{1000, false}, {2000, false}, {3000, true}};
  for (const Case& c : cases) {
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, press);
    // Hidden after the press, because the press may show the list itself. Its visibility after the
    // release then depends on the release alone.
    combo->hide();
    // The program's clock is moved forward, so the test does not wait for the seconds to pass.
    Clock_AdvanceMs(c.heldMs);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, release);
    EXPECT_EQ(combo->isVisible(), c.placed) << c.heldMs;
  }
  // The list belongs to row 2, where the button went down, and not to row 4, where it came up.
  EXPECT_EQ(combo->geometry().top(), grid->visualRect(grid->model()->index(2, VDC_TYPE)).top());
}

// The value column is the 19th. It takes its text from the running terminal's values, and the menu
// handler removes it and brings it back, which changes the column count between 19 and 18.
TEST_F(AppEditorsWindowTest, VariablesCurrentValueColumnFollowsTheTerminal) {
  form_->PageControl1->setCurrentWidget(form_->TS_Variables);
  QTableWidget* grid = form_->SG_VarDefs;
  ASSERT_EQ(grid->columnCount(), 19);
  APPL_VarValues()[3].scaled_int = 4711;
  // The value is set before run mode starts, and the cell is read after ticks have passed in run
  // mode, since the column is refreshed from there and not by the assignment.
  APPL_SetRunMode(1);
  Ticks(16);
  EXPECT_EQ(grid->item(3, VDC_VALUE)->text(), "4711");
  APPL_SetRunMode(0);
  form_->MI_Vars_Show_ValuesClick();
  EXPECT_EQ(grid->columnCount(), 18);
  form_->MI_Vars_Show_ValuesClick();
  EXPECT_EQ(grid->columnCount(), 19);
}

// Events are kept as short codes and shown by long names, so "page_enter" typed into the cell is
// stored as "pe" and has to be shown as "page_enter" again.
TEST_F(AppEditorsWindowTest, GlobalEventsStoreCodesShowNamesAndFrameTheBreakpoint) {
  form_->PageControl1->setCurrentWidget(form_->TS_GlobalEvents);
  QTableWidget* grid = form_->SG_GlobalEvents;
  ASSERT_EQ(grid->item(0, 1)->text(), "Temperature>Setpoint+5");
  TypeInto(grid, 1, 1, "SG_GlobalEvents_Editor", "page_enter");
  EXPECT_STREQ(GlbEvts[1].def.event.ev, "pe");
  EXPECT_EQ(GlbEvts[1].kind, CMD_EVENT_DEF);
  // Refills the grid from the stored code. Without this the next check could pass on the text that
  // was just typed.
  form_->UpdateGlobalEventsGrid(0x77);
  EXPECT_EQ(grid->item(1, 1)->text(), "page_enter");
  EXPECT_EQ(form_->ED_GlobalEventString->text(), "page_enter");

  // the detail field stores what it shows
  form_->ED_GlobalReactionString->setText("beep(440,1)");
  EXPECT_STREQ(GlbEvts[1].def.event.re, "beep(440,1)");

  QTest::mouseClick(form_->Chk_BrkOnGlobalEvent, Qt::LeftButton);
  // A breakpoint on a global event carries page -1, since such an event belongs to no page. The
  // index is the event's row, here 1.
  EXPECT_EQ(EventBreakpoint.page, -1);
  EXPECT_EQ(EventBreakpoint.index, 1);
  EXPECT_EQ(EventBreakpoint.state, 1);
  QCoreApplication::processEvents();
  const QImage image = grid->viewport()->grab().toImage();
  const QRect cell = grid->visualItemRect(grid->item(1, 2));
  // The colour has red in its low byte and blue in the third, so 0x0000FF is pure red. QColor
  // takes red first, hence the three shifts.
  const uint32_t bgr = EventStateToColour(1);
  const QColor expected(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
  // One pixel inside the left edge at half height hits the frame and not the cell's text. The same
  // spot one row lower is the counter-check and must have another colour.
  EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.center().y()), expected);
  const QRect other = grid->visualItemRect(grid->item(2, 2));
  EXPECT_NE(image.pixelColor(other.left() + 1, other.center().y()), expected);

  // "Execute Reaction now (TEST)" takes the field, not the stored reaction
  form_->ED_GlobalReactionString->setText("g(1)");
  QTest::mouseClick(form_->Btn_ExecGlobalEvtNow, Qt::LeftButton);
  EXPECT_STREQ(PendingTestCommand, "g(1)");

  // the tab's popup menu opens the catalog
  QAction* catalog = form_->findChild<QAction*>("GlobalEventCatalog1");
  ASSERT_NE(catalog, nullptr);
  EXPECT_EQ(catalog->text(), "&Global Event Catalog");
  EXPECT_TRUE(grid->actions().contains(catalog));
  EXPECT_EQ(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
  int shown = 0;
  {
    // The answer has to be in place before the action is triggered, because a modal dialog blocks
    // until it is closed. The cast counts just the catalog, so any other dialog would leave the
    // count at 0.
    ScopedModalAnswer answer([&](QDialog* d) {
      shown += dynamic_cast<TGlobalEventExpert*>(d) != nullptr;
      return 2;
    });
    catalog->trigger();
  }
  EXPECT_EQ(shown, 1);
}

TEST_F(AppEditorsWindowTest, TypingIntoAPageWithoutEventsCreatesAnEventLine) {
  // Turns every event line of page 2 into an unused line, so that the grid is left with its single
  // empty row to type into.
  for (int line = 0; line < MAX_COMMANDS_PER_PAGE; ++line)
    if (eep_pages[2].cmd[line].kind == CMD_EVENT_DEF) eep_pages[2].cmd[line].kind = 0;
  PageEd_SwitchToPage(2);
  form_->PageControl1->setCurrentWidget(form_->TS_CurrentPageDefs);
  form_->PC_CurrentPage->setCurrentWidget(form_->TS_EventDefs);
  QCoreApplication::processEvents();
  QTableWidget* grid = form_->SG_EventLines;
  ASSERT_EQ(grid->rowCount(), 1);
  TypeInto(grid, 0, 1, "SG_EventLines_Editor", "page_enter");
  const int line = terminal_constants.max_commands_per_page - 1;
  EXPECT_EQ(grid->item(0, 0)->text(), QString::number(line));
  EXPECT_EQ(eep_pages[2].cmd[line].kind, CMD_EVENT_DEF);
  EXPECT_STREQ(eep_pages[2].cmd[line].def.event.ev, "pe");
  // An edit of a page's events asks the simulator to show that page, here page 2.
  EXPECT_EQ(PendingSimulatorPage, 2);
  EXPECT_TRUE(form_->Pnl_EventDetails->isVisible());
  form_->ED_ReactionString->setText("g\"Main\"");
  EXPECT_STREQ(eep_pages[2].cmd[line].def.event.re, "g\"Main\"");
}

// The panel field, the record, the simulated page and the grid follow one another over two ticks.
// The test checks each stage so that characters typed quickly are not lost between them.
TEST_F(AppEditorsWindowTest, PanelTakesAnExpressionTypedWithinOneTick) {
  ShowDisplayLines();
  SelectLineRow(0);
  Ticks(1);  // the selection's own switch
  ASSERT_TRUE(form_->LinePanel->TC_DisplayLineProp->isVisible());
  QLineEdit* x = form_->LinePanel->ED_DisplXPos;
  ASSERT_EQ(x->text(), "8");
  // -1 means no switch is waiting. This has to hold before typing, otherwise a switch left over
  // from the selection would mix with the one the keys cause.
  ASSERT_EQ(PendingSimulatorPage, -1);
  x->setFocus();
  x->selectAll();
  // A leading $ marks a hexadecimal number, so $20 is 32.
  QTest::keyClicks(x, "$20");  // the first key sets a pending switch; the rest wait for it
  EXPECT_NE(eep_pages[0].cmd[0].def.displ.xp, 32);
  // This tick stores the finished expression in the record and requests the page again, which the
  // next tick then carries out.
  Ticks(1);
  EXPECT_EQ(eep_pages[0].cmd[0].def.displ.xp, 32);
  EXPECT_EQ(PendingSimulatorPage, 0);
  // The second tick loads the page, and only then are the simulator's copy of the line and the
  // grid cell compared.
  Ticks(1);
  EXPECT_EQ(display_page.line[0].cmd.def.displ.xp, 32);
  EXPECT_EQ(form_->SG_DisplayLines->item(0, 2)->text(), "32");
}

// Plays picks through the recorded callback and counts the showings to see when the picker follows
// the panel. CharacterPickerShown is the switch: while it is false, selecting a line must not open
// the picker.
TEST_F(AppEditorsWindowTest, TheCharacterPickerInsertsIntoTheDefinitionTextAndFollowsTheFont) {
  ShowDisplayLines();
  SelectLineRow(0);
  TDisplayLinePanel* panel = form_->LinePanel;
  // Must exist before the click on the label, or the click would open the real picker window.
  PickerShowings picker;
  CharacterPickerShown = false;
  QTest::mouseClick(panel->Lab_Font, Qt::LeftButton);
  ASSERT_TRUE(CharacterPickerShown);
  ASSERT_TRUE(g_picker.callback);
  int32_t font = -1;
  ASSERT_TRUE(FontComboToNumber(panel->CB_DisplFont, &font));
  EXPECT_EQ(g_picker.font, font);

  // a pick goes in at the caret, a code above 126 as an escape
  const std::string before = eep_pages[0].cmd[0].def.displ.fs;
  // The caret is put behind the last character, so a pick is appended and the result can be
  // compared with the old text plus the escape. Code 200 is hexadecimal C8.
  panel->ED_DisplFormatString->setCursorPosition(int(before.size()));
  g_picker.callback(font, 200);
  EXPECT_EQ(std::string(eep_pages[0].cmd[0].def.displ.fs), before + "\\xC8");
  g_picker.callback(font, -2);  // delete: the whole escape before the caret goes
  g_picker.callback(font, 202);  // right after "\\x": only the two digits
  EXPECT_EQ(std::string(eep_pages[0].cmd[0].def.displ.fs), before + "\\xCa");

  // another font shows the picker again for it, and so does another line
  const int32_t shows = g_picker.count;
  // Chooses an index that differs from the present one, because setting the same index again would
  // emit no change and the picker would not be shown.
  panel->CB_DisplFont->setCurrentIndex(panel->CB_DisplFont->currentIndex() == 0 ? 1 : 0);
  int32_t other = -1;
  ASSERT_TRUE(FontComboToNumber(panel->CB_DisplFont, &other));
  EXPECT_EQ(g_picker.count, shows + 1);
  EXPECT_EQ(g_picker.font, other);
  EXPECT_EQ(eep_pages[0].cmd[0].def.displ.fn, other);
  SelectLineRow(1);
  EXPECT_EQ(g_picker.count, shows + 2);
  EXPECT_EQ(g_picker.font, eep_pages[0].cmd[1].def.displ.fn);
  // closed: selecting a line does not reopen it
  CharacterPickerShown = false;
  SelectLineRow(0);
  EXPECT_EQ(g_picker.count, shows + 2);
  // picks while the main window is hidden are dropped
  const std::string kept = eep_pages[0].cmd[0].def.displ.fs;
  form_->hide();
  g_picker.callback(font, 'B');
  EXPECT_EQ(std::string(eep_pages[0].cmd[0].def.displ.fs), kept);
}

// One line is taken through the panel's kinds of input: a list, a number field with its
// plausibility check, the arrows, a flag box and the line type.
TEST_F(AppEditorsWindowTest, PanelShowsKindsAndChecks) {
  eep_pages[0].cmd[10] = eep_pages[1].cmd[1];  // "T = ##0 degC" of the demo's second page
  ShowDisplayLines();
  form_->UpdateDisplayLinesGrid(0x77);
  SelectLineRow(8);  // a button
  TDisplayLinePanel* panel = form_->LinePanel;
  EXPECT_EQ(panel->CB_DispLineType->currentText(), "Button");
  EXPECT_EQ(panel->PC_DispLineProps->currentWidget()->objectName(), "TS_LineButton");
  SelectLineRow(10);
  EXPECT_EQ(panel->CB_DisplVarName->currentText(), "Temperature");
  // An unusual base is stored all the same; the check warns but does not refuse the value.
  panel->ED_DisplVarRadix->setText("8");
  EXPECT_EQ(eep_pages[0].cmd[10].def.displ.ba, 8);
  EXPECT_EQ(panel->LAB_DisplayLineStatusMessage->text(), "Warning: The number's base looks strange.");
  // the up-down arrows step the edit, which stores the value
  QTest::mouseClick(form_->findChild<QToolButton*>("UD_DisplYPos_Up"), Qt::LeftButton);
  EXPECT_EQ(eep_pages[0].cmd[10].def.displ.yp, 41);
  // only a flag changed: the application is modified
  ApplicationModified = 0;
  // The box's index is the bit number, so box 2 stands for the mask 1 << 2 = 0x04.
  QTest::mouseClick(panel->Flags[2], Qt::LeftButton);
  EXPECT_EQ(eep_pages[0].cmd[10].def.displ.fl & 0x04, 0x04);
  EXPECT_EQ(ApplicationModified, 1);
  // "Multi-Line Text Panel" turns a text into a panel once
  panel->CB_DispLineType->setCurrentIndex(6);
  panel->CB_DispLineTypeSelect();
  EXPECT_STREQ(eep_pages[0].cmd[10].def.displ.fs, "\\panel(bo=0,bi=0)");
  // Choosing the type a second time must leave the text as it is, so a panel's settings would not
  // be wrapped or added again.
  panel->CB_DispLineTypeSelect();
  EXPECT_STREQ(eep_pages[0].cmd[10].def.displ.fs, "\\panel(bo=0,bi=0)");
}

// The list shows the meter's definition text as names in column 0 and values in column 1. Changing
// one value writes the text again, and entries that were not touched, such as the unit, must come
// through.
TEST_F(AppEditorsWindowTest, MeterListSetsAnArrowColourAndKeepsTheUnit) {
  AddMeterLine();
  TDisplayLinePanel* panel = form_->LinePanel;
  EXPECT_EQ(panel->CB_DispLineType->currentText(), "Analog Meter");
  QTableWidget* list = panel->AnalogMeterProperties;
  ASSERT_EQ(list->rowCount(), 18);
  ASSERT_EQ(list->item(3, 0)->text(), "ArrowColor");
  // Setting the item's text emits the grid's change signal, so it takes the same path as an edit
  // in the cell. ArrowColor becomes ACol= in the definition.
  list->item(3, 1)->setText("Red");
  const std::string fs = eep_pages[0].cmd[5].def.displ.fs;
  EXPECT_NE(fs.find("ACol="), std::string::npos) << fs;
  EXPECT_NE(fs.find("km/h"), std::string::npos) << fs;
  EXPECT_EQ(PendingSimulatorPage, 0);
  EXPECT_NE(list->item(3, 1)->background().color(), QColor(Qt::white));
  EXPECT_EQ(list->item(3, 1)->foreground().color(), QColor(Qt::white));  // a dark colour: white text
}

TEST_F(AppEditorsWindowTest, InsertionPopupAddsAMeterWhereTheSimulatorWasClicked) {
  ShowDisplayLines();
  SelectLineRow(4);
  // The origin and the click point are set by hand before the menu handler runs, since it places
  // the new line by them: 20, 30 become xp and yp.
  PopupOrigin = 6;
  SimulatorClickPoint = {20, 30};
  auto isMeter = [](int line) {
    // rfind with position 0 can match only at the very start, so this tests for the prefix without
    // searching the whole text.
    return eep_pages[0].cmd[line].kind == CMD_DISPLAY_LINE &&
           std::string(eep_pages[0].cmd[line].def.displ.fs).rfind("\\meter(", 0) == 0;
  };
  bool meterBefore[MAX_COMMANDS_PER_PAGE];  // the demo's own meter is no new one
  for (int line = 0; line < MAX_COMMANDS_PER_PAGE; ++line) meterBefore[line] = isMeter(line);
  form_->Pop_DL_InsertAnalogMeterClick();
  int meter = -1;
  for (int line = 0; line < MAX_COMMANDS_PER_PAGE && meter < 0; ++line)
    if (isMeter(line) && !meterBefore[line]) meter = line;
  ASSERT_GE(meter, 0);
  const EEP_DisplDef& d = eep_pages[0].cmd[meter].def.displ;
  EXPECT_EQ(d.xp, 20);
  EXPECT_EQ(d.yp, 30);
  // The meter fills the rest of the display with 10 pixels left over: 30 is x 20 plus 10, and 40
  // is y 30 plus 10. On a display 320 wide that gives 290; a small one still gets at least 80 by
  // 30.
  EXPECT_EQ(d.wp, std::max(80, terminal_constants.display_width - 30));
  EXPECT_EQ(d.hp, std::max(30, terminal_constants.display_height - 40));
  EXPECT_EQ(form_->LinePanel->CB_DispLineType->currentText(), "Analog Meter");
  EXPECT_EQ(form_->LinePanel->AnalogMeterProperties->rowCount(), 18);
}

// Covers the tab's visibility by skill level, the two tree buttons, and the one thing the tab
// stores, which is its chosen page on the left.
TEST_F(AppEditorsWindowTest, CanDbTabOnlyExpandsItsTreeAndKeepsItsPage) {
  const int tab = form_->PageControl1->indexOf(form_->TS_CANdb);
  form_->ApplyUserSkillLevel(0);
  EXPECT_FALSE(form_->PageControl1->isTabVisible(tab));
  form_->ApplyUserSkillLevel(1);
  EXPECT_TRUE(form_->PageControl1->isTabVisible(tab));
  auto* node = new QTreeWidgetItem(form_->TV_CANdb, QStringList{"node"});
  // The child gives the node something to expand. Both items belong to the tree through their
  // parents and need no delete.
  new QTreeWidgetItem(node, QStringList{"message"});
  QTest::mouseClick(form_->TS_CANdb->findChild<QPushButton*>("Btn_CANdbExpandAll"), Qt::LeftButton);
  EXPECT_TRUE(node->isExpanded());
  QTest::mouseClick(form_->TS_CANdb->findChild<QPushButton*>("Btn_CANdbContractAll"), Qt::LeftButton);
  EXPECT_FALSE(node->isExpanded());
  // The page's index is what the settings file keeps as CANdbUseTreeView, so index 1 has to appear
  // there as 1.
  form_->PC_CANdbLeft->setCurrentIndex(1);
  ASSERT_EQ(form_->SaveToolSettings(nullptr), 1);
  std::ifstream in(SettingsFilePath);
  // The extra parentheses around the first argument keep C++ from reading this line as the
  // declaration of a function.
  const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(settings.find("CANdbUseTreeView=1"), std::string::npos);
  EXPECT_NE(settings.find("CANdbImportOptions=0"), std::string::npos);
  EXPECT_EQ(settings.find("CANdbGraphPrevX1"), std::string::npos);  // read, never written
  EXPECT_EQ(ToolSet.CANdbGraphPrevX1, 200);
}

// Two clicks go from the default to off and back on, so the setting is seen to follow in both
// directions.
TEST_F(AppEditorsWindowTest, MarkEditedLineFollowsItsCheckBox) {
  ASSERT_TRUE(form_->Chk_MarkEditedLine->isChecked());  // the setting's default
  QTest::mouseClick(form_->Chk_MarkEditedLine, Qt::LeftButton);
  EXPECT_EQ(ToolSet.MarkEditedLine, 0);
  QTest::mouseClick(form_->Chk_MarkEditedLine, Qt::LeftButton);
  EXPECT_EQ(ToolSet.MarkEditedLine, 1);
}

// Makes an edit on each tab, saves, and checks the file twice: by loading it into the cleared
// program and by the script, which would notice a mistake that the program's writer and loader
// share.
TEST_F(AppEditorsWindowTest, EditsAreSavedAndReadBack) {
  form_->PageControl1->setCurrentWidget(form_->TS_Variables);
  TypeInto(form_->SG_VarDefs, 0, VDC_UPDTIME, "SG_VarDefs_Editor", "250 ms");
  QTest::mouseClick(form_->Btn_ApplyVars, Qt::LeftButton);
  form_->PageControl1->setCurrentWidget(form_->TS_GlobalEvents);
  TypeInto(form_->SG_GlobalEvents, 1, 1, "SG_GlobalEvents_Editor", "page_enter");
  PageEd_SwitchToPage(1);
  form_->PageControl1->setCurrentWidget(form_->TS_CurrentPageDefs);
  form_->PC_CurrentPage->setCurrentWidget(form_->TS_EventDefs);
  QCoreApplication::processEvents();
  TypeInto(form_->SG_EventLines, 0, 2, "SG_EventLines_Editor", "g\"Setup\"");
  PageEd_SwitchToPage(0);
  // Lets the switch back to page 0 finish, so that the wait which follows is that of the line
  // selection alone.
  Ticks(2);
  ShowDisplayLines();
  SelectLineRow(0);
  form_->LinePanel->ED_DisplXPos->setText("$20");  // waits for the selection's switch
  AddMeterLine();  // another line selected meanwhile: the edit still reaches line 0
  Ticks(1);
  form_->LinePanel->AnalogMeterProperties->item(3, 1)->setText("Red");

  const std::string path = dir_ / "edited.xut";
  // Saving takes its target from this global, so the file lands in the test's own directory.
  StrCopyBounded(CurrentFileName, path.c_str(), sizeof CurrentFileName);
  ASSERT_EQ(FileCmd_SaveProgram(*form_), 1);

  // our reader
  APPL_Clear(1);
  ASSERT_GT(APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(APPL_VarDefs()[0].UpdateTime_ms, 250);
  EXPECT_STREQ(GlbEvts[1].def.event.ev, "pe");
  // an independent reader of the record lines
  const std::vector<std::string> lines = PythonScriptLines("tests/appeditors/read_records.py", path.c_str());
  ASSERT_FALSE(lines.empty());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  // The typed "250 ms" has gone through the cell, the definition and the file, and arrives as
  // ti=250; the other fields show that the rest of the record was kept.
  EXPECT_NE(all.find("var Temperature un=degC ch=0 ut=2 ti=250 dv=21.5"), std::string::npos) << all;
  EXPECT_NE(all.find("var Pressure un=bar ch=10 "), std::string::npos) << all;
  EXPECT_NE(all.find("global pe|\n"), std::string::npos) << all;
  // The number after the word event is the page, so this is the reaction typed on page 1. The bar
  // separates the event from its reaction.
  EXPECT_NE(all.find("event 1 kd(ESC)|g\"Setup\"\n"), std::string::npos) << all;
  EXPECT_NE(all.find("line 0 xp=32 fs=Panelwright demo\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Unit=\"km/h\""), std::string::npos) << all;
}
}  // namespace

namespace {
// Rows are addressed by position, so the row counts and the label of row 6 are checked before the
// click. A wrong row would change another constant.
TEST_F(AppEditorsWindowTest, SettingsTabShowsBothTablesAndAConstantsRowTakesTheNumberDialog) {
  form_->PageControl1->setCurrentWidget(form_->TS_GeneralSettings);
  QCoreApplication::processEvents();
  auto* tables = form_->TS_GeneralSettings->findChild<TTerminalSettingsTables*>("TerminalSettingsTables");
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->Sg_TerminalConstants->rowCount(), 44);
  EXPECT_EQ(tables->SG_GeneralSettings->rowCount(), 45);
  EXPECT_EQ(tables->Sg_TerminalConstants->item(6, 0)->text(), "max nr of Variables");
  // A start value away from the limits shows that the 10 expected later comes from the dialog: 2
  // is entered and raised to the lowest allowed number.
  terminal_constants.max_nr_of_variables = 100;
  ApplicationModified = 0;
  std::string prompt;
  {
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TStringEditForm*>(d);
      prompt = f->Label1->text().toStdString();
      f->Edit1->setText("2");
      return 1;
    });
    // The item's rectangle is in viewport coordinates, so the click has to go to the viewport and
    // not to the table around it.
    const QRect cell = tables->Sg_TerminalConstants->visualItemRect(tables->Sg_TerminalConstants->item(6, 1));
    QTest::mouseClick(tables->Sg_TerminalConstants->viewport(), Qt::LeftButton, {}, cell.center());
  }
  EXPECT_EQ(prompt, "Max number of application variables .");
  EXPECT_EQ(terminal_constants.max_nr_of_variables, 10);  // limited to 10..255
  EXPECT_EQ(tables->Sg_TerminalConstants->item(6, 1)->text(), "10");
  EXPECT_NE(ApplicationModified, 0);
}
}  // namespace

namespace {
// The catalog's pairs and a menu link picked in the dialog, saved and read back
// by the independent record reader.
TEST_F(AppEditorsWindowTest, CatalogPairsAndAMenuLinkAreSavedAndReadBack) {
  terminal_constants.max_global_events = 20;
  // Empties every global event, so that the saved list can be compared as a whole with the
  // catalog's pairs.
  for (int i = 0; i < MAX_GLOBAL_EVENT_DEFS; ++i) GlbEvts[i].kind = 0;
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* f = static_cast<TGlobalEventExpert*>(d);
      for (QCheckBox* c : f->Chk) c->setChecked(true);
      QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
      // The result comes from the form after its OK button was clicked, so the button's own
      // handler has to accept the dialog.
      return f->result();
    });
    form_->findChild<QAction*>("GlobalEventCatalog1")->trigger();
  }
  // a menu line on page 0 whose destination is a page named with a double quote
  StrCopyBounded(eep_pages[1].hdr.pn, "Say \"Hi\"", sizeof eep_pages[1].hdr.pn);
  int line = 0;
  // Both 0 and 0xFF count as an unused line. The search ends at the page's size, and the check
  // after it stops the test before a write beyond the array.
  while (line < MAX_COMMANDS_PER_PAGE && eep_pages[0].cmd[line].kind != 0 && eep_pages[0].cmd[line].kind != 0xFF)
    ++line;
  ASSERT_LT(line, MAX_COMMANDS_PER_PAGE);
  EEP_Command& menu = eep_pages[0].cmd[line];
  std::memset(&menu, 0, sizeof menu);
  menu.kind = CMD_DISPLAY_LINE;
  menu.def.displ.fl = 2;
  // The two placeholders are what the dialog fills in: the saved text has the page's name in place
  // of <DestName>.
  StrCopyBounded(menu.def.displ.fs, "Go <DestName>", sizeof menu.def.displ.fs);
  StrCopyBounded(menu.def.displ.vn, "<SelectMe>", sizeof menu.def.displ.vn);
  {
    ScopedModalAnswer answer([](QDialog* d) {
      auto* f = static_cast<TMenuLinkForm*>(d);
      const auto items = f->LB_DestPages->findItems("Say \"Hi\"", Qt::MatchExactly);
      EXPECT_EQ(items.size(), 1);
      // A lambda that returns a value cannot use ASSERT, so it reports with EXPECT and closes the
      // dialog with 2. Execute then does not return 1 and the test stops there.
      if (items.empty()) return 2;
      f->LB_DestPages->setCurrentItem(items[0]);
      // Making an item current in code is no click, so the list's click handler is called before
      // OK.
      f->LB_DestPagesClick();
      QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
      return f->result();
    });
    ASSERT_EQ(MenuLinkForm()->Execute(0, line, false), 1);
  }
  const std::string path = dir_ / "catalog.xut";
  StrCopyBounded(CurrentFileName, path.c_str(), sizeof CurrentFileName);
  ASSERT_EQ(FileCmd_SaveProgram(*form_), 1);
  const std::vector<std::string> lines = PythonScriptLines("tests/appeditors/read_records.py", path.c_str());
  std::string globals, all;
  for (const std::string& l : lines) {
    all += l + "\n";
    // The prefix "global " has seven characters, and cutting them off leaves the event, the bar
    // and the reaction.
    if (l.rfind("global ", 0) == 0) globals += l.substr(7) + "\n";
  }
  // Compared as a whole, so a missing, additional or reordered pair fails as well as a wrong one.
  EXPECT_EQ(globals,
            "rot.l && (pn>0)|g(pn-1)\nrot.r && (pn<(pcnt-1))|g(pn+1)\nkb0|g(1)\nkb1 && (pn>1)|g(pn-1)\n"
            "kb2 && (pn<(pcnt-1))|g(pn+1)\ncb|g\"CanError\"\npe && (pn>0)|@nv[0]=pn : nvs\n");
  // The name's quotes stand plainly in the text but are escaped inside the link's quoted page
  // name. The 0 is the page number, and xp is 0 because the record was zeroed.
  EXPECT_NE(all.find("line 0 xp=0 fs=Go Say \"Hi\"\nlink 0 g\"Say \\\"Hi\\\"\"\n"), std::string::npos) << all;
}
}  // namespace

namespace {
// Types text over a panel field's contents, as the user does.
void TypeOver(QLineEdit* field, const char* text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, text);
  QCoreApplication::processEvents();
}

// Walks through four kinds of connection and input in one run, so later steps build on earlier
// ones: the new limits of Setpoint, for instance, are what the saved file is searched for at the
// end.
TEST_F(AppEditorsWindowTest, VariablePanelShowsTheConnectionWritesThroughAndIsSaved) {
  form_->PageControl1->setCurrentWidget(form_->TS_Variables);
  QTableWidget* grid = form_->SG_VarDefs;
  TVarPanel* panel = form_->VarPanel;
  grid->setCurrentCell(0, VDC_NAME);  // Temperature, SDO channel 0, object 0x6401.01
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->TC_VarSdoPage->isVisible());
  EXPECT_FALSE(panel->LAB_VarNotConnected->isVisible());
  EXPECT_EQ(panel->LAB_SdoVarName->text(), "Temperature");
  EXPECT_EQ(panel->ED_SdoIndex->text(), "0x6401");
  EXPECT_EQ(panel->ED_SdoSubindex->text(), "0x01");
  EXPECT_EQ(panel->ED_DisplValueMin->text(), "-40");
  // leaving the subindex field writes the object into the row's cell
  TypeOver(panel->ED_SdoSubindex, "0x02");
  // The cell is written when the field loses the focus, so another field is focused and the event
  // loop is run before the cell is read.
  panel->ED_DisplValueMin->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->item(0, VDC_PARAMS)->text(), "ob=$6401.02");

  grid->setCurrentCell(2, VDC_NAME);  // Setpoint, not connected
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel->TC_VarSdoPage->isVisible());
  EXPECT_EQ(panel->LAB_VarNotConnected->text(), "\"Setpoint\" is not connected to a channel .");
  EXPECT_EQ(panel->LAB_VarNotConnected2->text(), "It may be any CANopen data type .");
  EXPECT_EQ(panel->ED_DisplValueDefault->text(), "20");
  // the demo's access 3 is the blank item, which the check reports
  EXPECT_EQ(panel->Lab_VarDefStatusMessage->text(), "Warning: VAR-Access Rights #3 not supported");
  EXPECT_EQ(panel->CB_VarAccess->palette().color(QPalette::Button), QColor(Qt::red));
  panel->CB_VarAccess->setCurrentIndex(1);
  // The index set in code emits no activated(), so the signal is emitted by hand to reach the
  // handler as a user's choice would.
  emit panel->CB_VarAccess->activated(1);
  EXPECT_EQ(APPL_VarDefs()[2].AccessRights, 1);
  EXPECT_EQ(panel->Lab_VarDefStatusMessage->text(), "Warning: default value > max");  // the demo's max 0
  // Both are reset, so that the checks after the typing show what this one field caused: a
  // modified application and a request to redraw the current page.
  ApplicationModified = 0;
  PendingSimulatorPage = -1;
  TypeOver(panel->ED_DisplValueMax, "500");
  EXPECT_FLOAT_EQ(APPL_VarDefs()[2].MaxValue, 500.0f);
  EXPECT_EQ(grid->item(2, VDC_MAX)->text(), "500");
  // Editing in the panel also moves the grid model's current column to the one that belongs to the
  // field.
  EXPECT_EQ(VarDefsGridModel.currentCol, VDC_MAX);
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_EQ(PendingSimulatorPage, CurrentPageNr);
  EXPECT_EQ(panel->Lab_VarDefStatusMessage->text(), "");
  // an implausible minimum is stored and reported
  TypeOver(panel->ED_DisplValueMin, "600");
  // The default is 20 and the maximum 500, so a minimum of 600 breaks both rules at once.
  EXPECT_FLOAT_EQ(APPL_VarDefs()[2].MinValue, 600.0f);
  // min above max, and the default below min: the last warning shows, both colour
  EXPECT_EQ(panel->Lab_VarDefStatusMessage->text(), "Warning: default value < min");
  EXPECT_EQ(panel->ED_DisplValueMin->palette().color(QPalette::Base), QColor(Qt::red));
  EXPECT_EQ(panel->ED_DisplValueMax->palette().color(QPalette::Base), QColor(Qt::red));
  EXPECT_EQ(panel->CB_VarType->palette().color(QPalette::Button), QColor(255, 191, 191));
  // With 0 <= 20 <= 500 the range is in order again, and the field has to return to the panel's
  // normal colour.
  TypeOver(panel->ED_DisplValueMin, "0");
  EXPECT_EQ(panel->ED_DisplValueMin->palette().color(QPalette::Base), panel->palette().color(QPalette::Base));
  // the data type list: DATE (11) .. the blank item are not selectable
  auto* types = qobject_cast<QStandardItemModel*>(panel->CB_VarType->model());
  ASSERT_NE(types, nullptr);
  for (int item = 0; item < 16; ++item) EXPECT_EQ(types->item(item)->isEnabled(), item <= 10) << item;
  panel->CB_VarType->setCurrentIndex(6);
  emit panel->CB_VarType->activated(6);
  EXPECT_EQ(APPL_VarDefs()[2].SDO_Data_Type, 6);
  EXPECT_EQ(grid->item(2, VDC_TYPE)->text(), "U16");

  // Enter in "OD-Index" picks an own-OD array for Counter
  {
    ScopedModalAnswer pick([](QDialog* dialog) {
      auto* list = static_cast<TListBoxF*>(dialog)->ListBox1;
      // The entry is found by its index text, so the test does not depend on the list's order.
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith("0x4005")) list->setCurrentRow(i);
      return int(mrOk);
    });
    grid->setCurrentCell(3, VDC_OD);
    grid->setFocus();
    QCoreApplication::processEvents();
    // The grid needs the focus and a current cell in the OD column, since that cell decides what
    // Return opens. The pick also fills in the maximum, 255.
    QTest::keyClick(grid, Qt::Key_Return);
  }
  EXPECT_EQ(grid->item(3, VDC_OD)->text(), "4005.01");
  EXPECT_EQ(grid->item(3, VDC_MAX)->text(), "255");

  // a double click on "ValueTable" edits the table in the memo dialog; a rebuild keeps it
  {
    ScopedModalAnswer edit([](QDialog* dialog) {
      // Each line of the memo holds a value and its text, and the cell shows the pairs joined by
      // commas.
      static_cast<TMemoEditForm*>(dialog)->Editor->setPlainText("0  Off\n1  On\n");
      return int(mrOk);
    });
    const QRect cell = grid->visualRect(grid->model()->index(2, VDC_VALUETABLE));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(grid->item(2, VDC_VALUETABLE)->text(), "0=Off,1=On");
  form_->UpdateVarDefsGrid(1);
  EXPECT_EQ(grid->item(2, VDC_VALUETABLE)->text(), "0=Off,1=On");

  // an openABK variable shows its own (empty) value fields and the server's description
  ABK_ClearRemoteVarTable();
  std::strcpy(ABK_SessionVars[0].Name, "Pressure");
  std::strcpy(ABK_SessionVars[0].Comment, "from the server");
  APPL_VarDefs()[1].CommChannel = 32;
  form_->UpdateVarDefsGrid(1);
  // Going to row 0 first makes the step to row 1 a real change of the current cell, which is what
  // brings the panel up to date.
  grid->setCurrentCell(0, VDC_NAME);
  QCoreApplication::processEvents();
  grid->setCurrentCell(1, VDC_NAME);
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->ED_DisplValueMin->text(), "");
  EXPECT_FALSE(panel->TC_CANopenVarProperties->isVisible());
  EXPECT_TRUE(panel->Mem_TextualVarDescription->isVisible());
  EXPECT_EQ(panel->Mem_TextualVarDescription->toPlainText(), "Comment : from the server");
  EXPECT_EQ(panel->LAB_VarNotConnected->text(), "\"Pressure\" : openABK .");
  // The demo's channel is put back before saving, and the global server table is emptied so that
  // it does not reach another test.
  APPL_VarDefs()[1].CommChannel = 10;
  ABK_ClearRemoteVarTable();

  const std::string path = dir_ / "panel.xut";
  StrCopyBounded(CurrentFileName, path.c_str(), sizeof CurrentFileName);
  ASSERT_EQ(FileCmd_SaveProgram(*form_), 1);
  const std::vector<std::string> lines = PythonScriptLines("tests/appeditors/read_records.py", path.c_str());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  std::string setpoint;
  for (const std::string& l : lines)
    if (l.rfind("var Setpoint ", 0) == 0) setpoint = l + " ";
  EXPECT_NE(setpoint.find(" ma=500 "), std::string::npos) << all;
  EXPECT_NE(setpoint.find(" dt=6 "), std::string::npos) << all;
  EXPECT_NE(setpoint.find(" ar=1 "), std::string::npos) << all;
  // The value tables are kept outside the form, so they are cleared here and not left for the next
  // test.
  VarDefs_ClearValueTables();
}
}  // namespace
