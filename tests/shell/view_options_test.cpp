// The main window's keys and View menu, its help (F1, help buttons, boxes), the
// skill levels, the simulated analog inputs and the DAQ sources (offscreen, keys
// sent with QTest).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "modal_answer.h"
#include "shell_env.h"
#include "temp_dir.h"
#include "terminal_fixture.h"
#include "base/common_text.h"
#include "base/tool_link.h"
#include "base/tool_state.h"
#include "devices/adc_beeper.h"
#include "devices/file_system.h"
#include "model/appl_data.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "runtime/appl_clear.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_state.h"
#include "script/daq.h"
#include "shell/analog_stimuli.h"
#include "toolbase/help.h"
#include "shell/main_form.h"
#include "toolbase/string_edit_form.h"
#include "windows/lcd_emu_form.h"
#include "toolbase/qt_dialogs.h"

namespace {
// Collects the text of every box raised while RecordBox is installed, so a test can count the
// boxes and search their wording. SetUp empties it, and a test that provokes several boxes in turn
// clears it in between, so that index 0 is again the newest group's first box.
std::vector<std::string> g_boxes;
// Keeps the text alone and answers mrOk at once, whichever buttons were asked for. A question put
// with MB_YESNO would therefore get neither Yes nor No here; the test that needs a real answer
// installs QtMessageBox instead.
int RecordBox(const char* text, const char*, uint32_t, int32_t) {
  g_boxes.push_back(text);
  return mrOk;
}
// Holds the last argument of each process the help wanted to start, which is the page's URL;
// LastPage() cuts it down.
std::vector<std::string> g_started;
// Starts nothing and returns 0. An empty argument list is still recorded, as "", so the number of
// entries stays the number of starts.
int RecordStart(const std::vector<std::string>& argv) {
  g_started.push_back(argv.empty() ? "" : argv.back());
  return 0;
}

// The main window with the remote terminal's mode switched by the test.
class RemoteSwitchForm : public TMainForm {
 public:
  // Read on each call of the override, so a test can flip the mode between two key presses without
  // building a new window.
  bool remote = false;
  bool RemoteTerminalActive() override { return remote; }
};

class ViewOptionsTest : public ::testing::Test {
 protected:
  // The private folder comes first, so windows that a test builds afterwards find their settings
  // there. The two hooks are process-wide and stay in force until TearDown takes them out.
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    app_ = MakeQtApplication();
    g_boxes.clear();
    g_started.clear();
    MsgBox_SetHook(RecordBox);
    Help_SetProcessStarter(RecordStart);
  }
  // Takes back the process-wide hooks and paths, which would otherwise reach into the next test.
  // The forms are locals of the test body and are already destroyed here, while app_ and dir_
  // still exist.
  void TearDown() override {
    Help_SetProcessStarter(nullptr);
    MsgBox_SetHook(nullptr);
    UserStore_SetPath("");
    MsgLog_ResetModule();
  }
  TempDir dir_;
  // Declared after dir_ and so destroyed before it: the application ends while its folder is still
  // there.
  std::unique_ptr<QApplication> app_;
};

// The F2 mark is recognised by the field's background alone: Qt::green is the full green 0, 255,
// 0.
bool IsLime(QWidget* w) { return w->palette().color(QPalette::Base) == QColor(Qt::green); }

// The end of the last URL the browser got, from the file name on.
std::string LastPage() {
  if (g_started.empty()) return "<none>";
  const std::string& url = g_started.back();
  return url.substr(url.rfind('/') + 1);
}
}  // namespace

// F1 context help, F2 command help and F3 simulator by tab and mode; the page
// editor's keys are its own tests.
TEST_F(ViewOptionsTest, FunctionKeysByScriptTabAndRemoteMode) {
  RemoteSwitchForm form;
  TLcdEmuForm sim;
  form.show();
  QLineEdit* field = form.ED_StatusMessage;
  // Gives the field a help topic of its own; the first row expects F1 to open the page with
  // "help_on_help" for it.
  field->setProperty("helpContext", 10);
  struct Row {
    Qt::Key key;
    bool scriptTab, remote;
    bool help, f2, simulator;
  };
  // F1 opens the field's topic only off the script tab, F2 and F3 work on both tabs, and the
  // remote mode takes all three keys away from the tool.
  const Row rows[] = {
      {Qt::Key_F1, false, false, true, false, false},  {Qt::Key_F1, true, false, false, false, false},
      {Qt::Key_F2, false, false, false, true, false},  {Qt::Key_F2, true, false, false, true, false},
      {Qt::Key_F3, false, false, false, false, true},  {Qt::Key_F3, true, false, false, false, true},
      {Qt::Key_F1, false, true, false, false, false},  {Qt::Key_F2, false, true, false, false, false},
      {Qt::Key_F3, false, true, false, false, false},  {Qt::Key_F3, true, true, false, false, false},
  };
  for (const Row& r : rows) {
    // The function keys have consecutive codes, so Key_F3 - Key_F1 + 1 prints as F3.
    SCOPED_TRACE(testing::Message() << "F" << (r.key - Qt::Key_F1 + 1) << " script " << r.scriptTab << " remote "
                                    << r.remote);
    // Hidden again for each row; otherwise the window that one F3 row opened would still be
    // visible in the next and count as its result.
    sim.hide();
    form.remote = r.remote;
    form.PageControl1->setCurrentWidget(r.scriptTab ? form.TS_Script : form.TS_Errors);
    form.activateWindow();
    // A widget has the keyboard focus only in an active window, so the activation must be through
    // before setFocus. The focus is set after the tab change because changing tabs can move it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 30000));
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    g_started.clear();
    g_boxes.clear();
    QTest::keyClick(field, r.key);
    // Looks for the one page in the last URL. A row that expects false checks that this page did
    // not open, not that nothing was started.
    EXPECT_EQ(!g_started.empty() && g_started.back().find("help_on_help") != std::string::npos, r.help);
    EXPECT_EQ(IsLime(field), r.f2);
    EXPECT_EQ(sim.isVisible(), r.simulator);
    if (r.f2) {
      QTest::keyClick(field, Qt::Key_Shift);  // the next key removes the mark
      EXPECT_FALSE(IsLime(field));
    }
  }
}

TEST_F(ViewOptionsTest, F2WithoutEditFieldOrOverGridTitlesShowsItsFailureBox) {
  TMainForm form;
  form.FirstActivationPending = 0;  // no compatibility note among the boxes counted here
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 30000));
  form.PageControl1->setCurrentWidget(form.TS_Errors);
  // A push button has the focus, so F2 finds no edit field to explain and must say so in a box.
  form.Btn_DeleteErrorMessages->setFocus();
  QTest::keyClick(form.Btn_DeleteErrorMessages, Qt::Key_F2);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("Place the cursor in an edit field"), std::string::npos);

  g_boxes.clear();
  form.PageControl1->setCurrentWidget(form.TS_GlobalEvents);
  QTableWidget* grid = form.SG_GlobalEvents;
  // Two rows make cell (1, 1) a real cell. With a valid current cell, the failure below can come
  // only from where the mouse is.
  grid->setRowCount(2);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);  // F2 would open a cell editor too
  grid->setFocus();
  grid->setCurrentCell(1, 1);
  // Moved before the key is sent, because the mouse position, not the current cell, decides which
  // grid cell F2 explains.
  QCursor::setPos(grid->horizontalHeader()->mapToGlobal(QPoint(5, 5)));  // over the titles
  QTest::keyClick(grid, Qt::Key_F2);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("Place the mouse over an active grid cell"), std::string::npos);
}

TEST_F(ViewOptionsTest, ClosedSimulatorComesBackThroughViewMenuAndButtonInsideTheDesktop) {
  TMainForm form;
  TLcdEmuForm sim;
  sim.show();
  sim.close();
  ASSERT_FALSE(sim.isVisible());
  form.LCDsimulator1->trigger();
  EXPECT_TRUE(sim.isVisible());

  // Switches stay-on-top on. The box below drops it, and the simulator button has to bring it back
  // at the end.
  sim.Pop_StayOnTopClick();
  // RecordBox answers this at once without a window, and the flag must be gone all the same.
  ShowMessageBox("a box drops the simulator's stay-on-top", nullptr, MB_OK, 0);
  ASSERT_FALSE(sim.windowFlags() & Qt::WindowStaysOnTopHint);
  sim.close();
  // Puts the closed window wholly outside, 500 to the right of the desktop and 300 below it. With
  // a right edge of 1919 it stands at 2419, and the button must bring it back to 1895 or less, so
  // that a strip 24 wide and 12 high can still be grasped.
  sim.move(DesktopRect.right + 500, DesktopRect.bottom + 300);
  form.Btn_ToSimulator->click();
  ASSERT_TRUE(sim.isVisible());
  EXPECT_LE(sim.x(), DesktopRect.right - 24);
  EXPECT_LE(sim.y(), DesktopRect.bottom - 12);
  EXPECT_TRUE(sim.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ViewOptionsTest, ViewMenuOpensTraceTabAndExternalFileListDeleteEmptiesIt) {
  TMainForm form;
  // Starts on another tab, so that arriving on TS_Errors is the menu item's doing.
  form.PageControl1->setCurrentWidget(form.TS_AllPages);
  form.MI_ShowTraceWindow->trigger();
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_Errors);

  // A page number other than 0 marks the entry as used; Delete has to set it back to 0.
  file_ref_table[3].page = 2;
  {
    // Result 2 closes the list and leaves the table alone, while result 6 below is its Delete.
    // Each answer lives in its own block, so the first is gone before the second is installed.
    ScopedModalAnswer close([](QDialog*) { return 2; });
    form.MI_ExternalFileRefs->trigger();
  }
  EXPECT_EQ(file_ref_table[3].page, 2);
  {
    ScopedModalAnswer remove([](QDialog*) { return 6; });
    form.MI_ExternalFileRefs->trigger();
  }
  EXPECT_EQ(file_ref_table[3].page, 0);
}

TEST_F(ViewOptionsTest, SkillLevelsShowTheirTabs) {
  TMainForm form;
  struct Tab {
    QTabWidget* tabs;
    QWidget* page;
    // Whether the tab also shows at level 0; from level 1 on all the listed tabs show.
    bool novice;
  };
  const Tab tabs[] = {{form.PC_CurrentPage, form.TS_PageHeader, false},  {form.PC_CurrentPage, form.TS_EventDefs, false},
                      {form.PC_CurrentPage, form.TS_DrawCommands, false}, {form.PageControl1, form.TS_CANdb, false},
                      {form.PageControl1, form.TS_Variables, false},      {form.PageControl1, form.TS_GlobalEvents, false},
                      {form.PageControl1, form.TS_AllPages, true},        {form.PageControl1, form.TS_Icons, false},
                      {form.PageControl1, form.TS_TextArray, false},      {form.PageControl1, form.TS_GeneralSettings, false},
                      {form.PageControl1, form.TS_Script, false},         {form.PageControl1, form.TS_Errors, false},
                      {form.PageControl1, form.TS_CurrentPageDefs, true}, {form.PC_CurrentPage, form.TS_DisplayLines, true}};
  // This order tests both directions: from expert down to novice tabs must disappear, and from
  // novice up to intermediate they must come back.
  for (int level : {2, 0, 1}) {
    form.ApplyUserSkillLevel(level);
    EXPECT_EQ(UserSkills, level);
    // Only the expert level lands on the display lines; the two lower ones open the page editor.
    EXPECT_EQ(form.PC_CurrentPage->currentWidget(), level == 2 ? form.TS_DisplayLines : form.TS_PageEditor);
    // At level 0 just the three novice tabs of the table may be visible, at levels 1 and 2 all
    // fourteen.
    for (const Tab& t : tabs)
      EXPECT_EQ(t.tabs->isTabVisible(t.tabs->indexOf(t.page)), level > 0 || t.novice)
          << "level " << level << " " << t.page->objectName().toStdString();
    form.UpdateSimulationOptionCaptions();
    EXPECT_EQ(form.MI_UserLevel->title().toStdString(),
              std::string("User profile : ") + (level == 0 ? "Novice" : level == 1 ? "Intermediate" : "Expert"));
    EXPECT_TRUE((level == 0 ? form.MI_UserLevel_Novice : level == 1 ? form.MI_UserLevel_Intermediate
                                                                   : form.MI_UserLevel_Expert)
                    ->isChecked());
  }
  // The loop ended at level 1, so the menu item has a real change to make.
  form.MI_UserLevel_Expert->trigger();
  EXPECT_EQ(UserSkills, 2);
}

namespace {
// Adds a clean application, interpreter and ADC state to the window fixture, since the stimuli are
// evaluated as expressions and their results land in global arrays.
class StimuliTest : public ViewOptionsTest {
 protected:
  void SetUp() override {
    ViewOptionsTest::SetUp();
    APPL_Clear(1);
    Interp_Reset();
    ADC_ResetModule();
  }
  // Clears the application before the base class takes down its hooks, the reverse of SetUp, so no
  // stimulus or DAQ setting stays for a later test.
  void TearDown() override {
    APPL_Clear(1);
    ViewOptionsTest::TearDown();
  }
  static void Stimulus(int input, const char* expression) {
    // Writes the expression as the user's entry would stand in the tool settings, cut to the size
    // of the field.
    StrCopyBounded(ToolSet.SimAnalogInput[input], expression, sizeof ToolSet.SimAnalogInput[input]);
  }
};
}  // namespace

TEST_F(StimuliTest, ExpressionsScaleToFullScaleTruncatedNegativeClampsAndFailuresKeepTheValue) {
  struct Row {
    const char* expression;
    uint16_t value;
  };
  // The value is percent * 1023 / 100 with the fraction dropped: 50 gives 511.5 and so 511, 50.5
  // gives 516.6 and so 516. Above 100 there is no limit, so 150 gives 1534, while a negative
  // result becomes 0.
  const Row rows[] = {{"50", 511}, {"100", 1023}, {"50.5", 516}, {"150", 1534}, {"0-10", 0}, {"2*25", 511}};
  for (const Row& r : rows) {
    // No row expects 7, so an input that was not written is noticed.
    ADC_Results[1] = 7;
    Stimulus(1, r.expression);
    EvaluateAnalogStimuli();
    EXPECT_EQ(ADC_Results[1], r.value) << r.expression;
  }
  // Two ways to fail: a name that does not exist, and an expression whose result is a text instead
  // of a number.
  for (const char* failing : {"nosuchname+1", "\"text\""}) {  // the input keeps what it had
    ADC_Results[1] = 300;
    Stimulus(1, failing);
    EvaluateAnalogStimuli();
    EXPECT_EQ(ADC_Results[1], 300) << failing;
  }
}

TEST_F(StimuliTest, InputsFeedTheirDaqChannelEachPass) {
  // One bit for each input: 1 << 2 asks for analog input 2. The channels are then assigned and the
  // rings set up, and only after that can the input's channel be looked up.
  general_settings.DAQ_analog_inputs = 1 << 2;
  APPL_AssignVarChannels();
  Daq_Init();
  const int channel = DaqAnalogInputChannel[2];
  // Without a channel the value is negative and must not be used as an index into DaqRings below.
  ASSERT_GE(channel, 0);
  Stimulus(2, "50");
  uint32_t index = 0, before = 0, after = 0, head = 0;
  // Only the third value is compared, before and after one evaluation. It has to grow, which shows
  // that the pass put something into the ring; index and head are just taken along.
  Daq_Snapshot(&DaqRings[channel], &index, &before, &head);
  EvaluateAnalogStimuli();
  Daq_Snapshot(&DaqRings[channel], &index, &after, &head);
  EXPECT_GT(after, before);
}

TEST_F(StimuliTest, OptionsMenuShowsPercentagesStimuliAndMemoryCard) {
  TMainForm form;
  Stimulus(0, "150");
  Stimulus(3, "50");
  // The readings become 1534 and 511, which are 149.95 and 49.95 percent of 1023, yet the captions
  // must show 150 and 50.
  EvaluateAnalogStimuli();
  form.UpdateSimulationOptionCaptions();
  EXPECT_EQ(form.MI_SimAin[0]->text().toStdString(), "analog_in[0] : 150 %\t Stimulus: 150");
  EXPECT_EQ(form.MI_SimAin[3]->text().toStdString(), "analog_in[3] : 50 %\t Stimulus: 50");
  // rfind with start 0 can match only at the beginning, so this is a prefix test; the other inputs
  // follow in the title.
  EXPECT_EQ(form.MI_SimAnalogInputs->title().toStdString().rfind("Simulated &analog inputs: 150 % , ", 0), 0u);

  // 1 is an inserted card. The menu item toggles it, so the second trigger below restores the 1.
  APPL_CardState = 1;
  form.MI_SimMemoryCard->trigger();
  EXPECT_EQ(APPL_CardState, 0);
  form.UpdateSimulationOptionCaptions();
  EXPECT_EQ(form.MI_SimMemoryCard->text().toStdString(), "Simulated &memory card: REMOVED");
  form.MI_SimMemoryCard->trigger();
  EXPECT_EQ(APPL_CardState, 1);

  // editing a stimulus evaluates it at once
  ScopedModalAnswer answer([](QDialog*) {
    // Plays the user: types into the shared edit form and returns 1, which accepts the text.
    StringEditForm()->Edit1->setText("100");
    return 1;
  });
  // 100 percent is the full scale of 1023. No EvaluateAnalogStimuli call stands here, so the menu
  // item itself must have done it.
  form.MI_SimAin[2]->trigger();
  EXPECT_STREQ(ToolSet.SimAnalogInput[2], "100");
  EXPECT_EQ(ADC_Results[2], 1023);
}

TEST_F(StimuliTest, DaqSourceTextsParseAndAssign) {
  struct Row {
    const char* text;
    int32_t old, code;
  };
  // Codes are a base plus the index: 1000 for analog_in, 1010 for digital_in, 1014 for
  // frequency_in and 1018 for pulse_counter, so pulse_counter[3] is 1021. A missing closing
  // bracket is accepted. An index out of range or an unknown name returns the old code.
  const Row rows[] = {{"analog_in[3]", 0, 1003}, {"analog_in[4]", 1001, 1001}, {"mic_in", 0, 1008},
                      {"digital_in[2", 0, 1012}, {"frequency_in[0]", 0, 1014}, {"pulse_counter[3]", 0, 1021},
                      {"nosuchvar", 1010, 1010}};
  for (const Row& r : rows) EXPECT_EQ(DaqSource_Parse(r.text, r.old), r.code) << r.text;
  char text[81];
  // The way back from code to text: 1017 is 1014 + 3, and 0 stands for a channel without a source.
  DaqSource_Text(1017, text, sizeof text);
  EXPECT_STREQ(text, "frequency_in[3]");
  DaqSource_Text(0, text, sizeof text);
  EXPECT_STREQ(text, "unused");

  TMainForm form;
  // Answers the source dialog with the given text. The answer is removed when the lambda returns,
  // so each call has its own.
  auto select = [&form](int channel, const char* answerText) {
    ScopedModalAnswer answer([answerText](QDialog*) {
      StringEditForm()->Edit1->setText(answerText);
      return 1;
    });
    form.SelectDaqChannelSource(channel);
  };
  ApplicationModified = 0;
  select(0, "analog_in[1]");
  EXPECT_EQ(DaqChannelSource[0], 1001);
  // Choosing the source also switches the input on in the application's settings, bit 1 for
  // analog_in[1], and that marks the application as modified.
  EXPECT_EQ(general_settings.DAQ_analog_inputs, 1 << 1);
  EXPECT_EQ(ApplicationModified, 1);

  ApplicationModified = 0;
  select(0, "analog_in[4]");  // out of range: the source stays
  select(0, "analog_in[1]");  // the same again
  EXPECT_EQ(DaqChannelSource[0], 1001);
  EXPECT_EQ(ApplicationModified, 0);

  // Changing to a digital input must also clear the bit of the analog input that no channel uses
  // any more.
  select(0, "digital_in[2]");
  EXPECT_EQ(general_settings.DAQ_analog_inputs, 0);
  EXPECT_EQ(general_settings.DAQ_digital_inputs, 1 << 2);
  EXPECT_EQ(DaqChannelSource[0], 1012);
  form.UpdateSimulationOptionCaptions();
  // The & in front of the 0 is Qt's mark for the menu shortcut and belongs to the raw text.
  EXPECT_EQ(form.MI_DAQ_Ch[0]->text().toStdString().rfind("DAQ Ch[&0] : digital_in[2]", 0), 0u);
  EXPECT_NE(form.MI_DAQ->title().toStdString().find(", DIn[2]"), std::string::npos);
  EXPECT_NE(form.MI_DAQ_Ch[1]->text().toStdString().find(": unused"), std::string::npos);
}

TEST_F(ViewOptionsTest, SimulatedShutdownRunsTheScriptHandlerWithItsReason) {
  TestTerminal_Reset();  // a terminal that earlier cases left running would queue the event
  UsePrivateToolFolder(dir_);
  TMainForm form;
  struct Row {
    const char* item;
    // Not in the order of the menu items: power off is 2, turn off is 1 and temperature is 3.
    int32_t reason;  // as the script's handler sees it
  };
  const Row rows[] = {{"MI_SimulateSystemShutdown_PowerOff", 2},
                      {"MI_SimulateSystemShutdown_TurnOff", 1},
                      {"MI_SimulateSystemShutdown_Temp", 3}};
  for (const Row& r : rows) {
    // A fresh compilation for each row, so that a reason left by the row before cannot pass for
    // this one's.
    TestScript_Reset();
    ASSERT_EQ(TestScript_Compile("var\nint shutReason;\nendvar\nfunc OnSystemShutdown(int reason)\nshutReason = reason\nreturn 0\nendfunc\n"), 0)
        << TestScript_CompileError();
    // Stopped first, so the run mode of 1 checked below comes from the menu item.
    APPL_SetRunMode(0);
    QAction* item = form.findChild<QAction*>(r.item);
    ASSERT_NE(item, nullptr) << r.item;
    item->trigger();
    EXPECT_EQ(APPL_GetRunMode(), 1);
    // -1 is none of the expected reasons.
    EXPECT_EQ(TestScript_Int("shutReason", -1), r.reason) << r.item;
  }
  APPL_SetRunMode(0);
  TestScript_Reset();
}

TEST_F(ViewOptionsTest, SystemInfoListsSettingsDesktopAndNamedStopwatchesOnly) {
  TMainForm form;
  // Empties every slot first, so that slot 4 is the only one with a name and the only one that may
  // be listed.
  for (PerfSlot& s : PerfSlots) s = PerfSlot{};
  StrCopyBounded(PerfSlots[4].name, "draw", sizeof PerfSlots[4].name);
  PerfSlots[4].elapsed_us = 1234;
  // The order is left, right, top, bottom, as the text below shows. A negative left edge is what a
  // second monitor to the left gives.
  DesktopRect = {-1280, 1919, 0, 1079};
  form.ShowSystemInfo();
  ASSERT_EQ(g_boxes.size(), 1u);
  const std::string& t = g_boxes[0];
  EXPECT_EQ(t.rfind(std::string("Configuration file:\r\n   ") + SettingsFilePath + "\r\n", 0), 0u) << t;
  EXPECT_NE(t.find("   Horizontal  \t:  -1280 ... 1919\r\n   Vertical    \t:  0 ... 1079\r\n"), std::string::npos);
  EXPECT_NE(t.find("\r\nDebugging Stopwatches:\r\n   draw  \t:  1234 usec\r\n"), std::string::npos);
  EXPECT_EQ(t.find("usec", t.find("1234 usec") + 9), std::string::npos) << t;  // one named slot, one line

  g_boxes.clear();
  // The box follows Language at the moment of the call, so the German text must be the first entry
  // and the English one the second.
  Language = LANGUAGE_GERMAN;
  form.ShowCompatibilityInfo();
  Language = LANGUAGE_ENGLISH;
  form.ShowCompatibilityInfo();
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].rfind("Stellen Sie bitte sicher, daß Ihr Terminal aktuelle Firmware enthält,\r\n", 0), 0u);
  EXPECT_EQ(g_boxes[1].rfind("Please make sure that your terminal uses an up-to-date firmware,\r\n", 0), 0u);
}

// Help from the main window: F1 on the controls of a tab opens the tab's topic,
// each tab's help button opens its topic, and a message box's Help opens its
// topic and asks again.
TEST_F(ViewOptionsTest, F1OnATabsControlsOpensTheTabsTopic) {
  TMainForm form;
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 30000));
  struct Case {
    QWidget* tab;
    QWidget* subTab;  // the tab of PC_CurrentPage, or null
    QWidget* control;
    const char* page;
  };
  // The number of PDO bits has a topic of its own, which must win over the topic of the variables
  // tab around it.
  auto* pdoBits = form.findChild<QSpinBox*>("ED_VarPdoNrBits");
  ASSERT_NE(pdoBits, nullptr);
  const Case cases[] = {
      {form.TS_Variables, nullptr, form.findChild<QTableWidget*>("SG_VarDefs"), "Panelwright_01.htm#variables"},
      {form.TS_Variables, nullptr, pdoBits, "Panelwright_01.htm#pdo_vars"},
      {form.TS_CurrentPageDefs, form.TS_DrawCommands, form.SG_GeneralCommands, "Panelwright_01.htm#display_commands"},
      {form.TS_Errors, nullptr, form.RichEd_ErrorsAndMessages, "Panelwright_01.htm#error_page"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.control, nullptr) << c.page;
    SCOPED_TRACE(c.page);
    form.PageControl1->setCurrentWidget(c.tab);
    if (c.subTab) form.PC_CurrentPage->setCurrentWidget(c.subTab);
    // Shows the control and its parents up to the tab, because a hidden widget cannot take the
    // focus.
    for (QWidget* w = c.control; w && w != c.tab; w = w->parentWidget()) w->show();
    c.control->setFocus();
    ASSERT_TRUE(c.control->hasFocus());
    g_started.clear();
    QTest::keyClick(c.control, Qt::Key_F1);
    EXPECT_EQ(g_started.size(), 1u);
    EXPECT_EQ(LastPage(), c.page);
  }
}

// Each tab's help button exists once and opens its topic; the messages
// panel's follows the panel's mode.
TEST_F(ViewOptionsTest, TabHelpButtonsOpenTheirTopics) {
  RemoteSwitchForm form;
  struct Case {
    const char* button;
    const char* page;
  } cases[] = {{"Btn_HelpEventDef", "Panelwright_01.htm#event_def_window"},
               {"Btn_HelpGlobalEvents", "Panelwright_01.htm#event_def_window"},
               {"Btn_HelpCommandDef", "Panelwright_01.htm#display_commands"},
               {"Btn_HelpSettings", "Panelwright_01.htm#general_settings"},
               {"Btn_HelpOnIcons", "Panelwright_01.htm#icon_screen"},
               {"Btn_HelpOnVars", "Panelwright_01.htm#variables"},
               {"Btn_HelpOnErrors", "Panelwright_01.htm#error_page"}};
  for (const Case& c : cases) {
    // Counting all the buttons of this name finds a duplicate as well as a missing one; the click
    // needs exactly one.
    const auto buttons = form.findChildren<QPushButton*>(c.button);
    ASSERT_EQ(buttons.size(), 1) << c.button;
    g_started.clear();
    buttons[0]->click();
    EXPECT_EQ(g_started.size(), 1u) << c.button;
    EXPECT_EQ(LastPage(), c.page) << c.button;
  }
  // The same button must now lead to the remote client's page, so the topic is chosen at the click
  // and not when the window is built.
  form.remote = true;
  form.Btn_HelpOnErrors->click();
  EXPECT_EQ(LastPage(), "remote_control_01.htm#client");
}

TEST_F(ViewOptionsTest, MessageBoxHelpOpensTheTopicAndAsksAgain) {
  TMainForm form;
  // Puts real Qt boxes in place of the recorder, since only these have a Help button to press.
  // TearDown removes this hook too.
  MsgBox_SetHook(QtMessageBox);
  std::vector<std::string> shown;
  ScopedModalAnswer answer([&shown](QDialog* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    if (!box) return 0;
    shown.push_back(box->text().toStdString());
    // Help first, then Yes.
    box->button(shown.size() == 1 ? QMessageBox::Help : QMessageBox::Yes)->click();
    return 0;
  });
  // Context 335 leads to the topic CAN_bus_off. The call must not return on Help: it shows the
  // same question again and returns the Yes.
  EXPECT_EQ(ShowMessageBox("Reset the CAN bus ?", nullptr, MB_YESNO, 335), mrYes);
  EXPECT_EQ(shown, (std::vector<std::string>{"Reset the CAN bus ?", "Reset the CAN bus ?"}));
  EXPECT_EQ(g_started.size(), 1u);
  EXPECT_EQ(LastPage(), "Panelwright_01.htm#CAN_bus_off");

  // Without a help context the box has no Help button.
  shown.clear();
  // Takes over from the answer above, which is still in scope, and notes whether the box has a
  // Help button before closing it with OK.
  ScopedModalAnswer plain([&shown](QDialog* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    shown.push_back(box && box->button(QMessageBox::Help) ? "help" : "no help");
    box->button(QMessageBox::Ok)->click();
    return 0;
  });
  EXPECT_EQ(ShowMessageBox("Done.", nullptr, MB_OK, 0), mrOk);
  EXPECT_EQ(shown, (std::vector<std::string>{"no help"}));
}
