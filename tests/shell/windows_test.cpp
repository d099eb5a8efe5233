// Window tests: they run with QT_QPA_PLATFORM=offscreen and call handlers directly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "shell_env.h"
#include "windows/lcd_emu_form.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "platform/single_instance.h"
#include "platform/user_store.h"
#include "shell/disclaim_form.h"
#include "shell/main_form.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "shell/please_wait_form.h"
#include "shell/shell_helpers.h"
#include "shell/tool_application.h"
#include "shell/tool_entry.h"
#include "shell/tool_settings_file.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "toolbase/translate_forms.h"
#include "base/translation.h"
#include "devices/lcd_sim_hotspots.h"
#include "display/disp_coords.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/page_gallery.h"
#include "project/tool_module.h"
#include "project/script_control.h"
#include "runtime/appl_reset.h"
#include "shell/main_form_state.h"
#include "pageeditor/page_slots.h"
#include "runtime/appl_clear.h"
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QAction>

namespace {
// Keeps the newest box and the number of boxes so far. A test that checks a text therefore also
// checks count where a second box would hide the first.
struct BoxRecord {
  int count = 0;
  std::string text, caption;
  uint32_t type = 0;
} g_box;

// Answers OK at once without a window, so it also works in tests that have no QApplication.
int RecordBox(const char* text, const char* caption, uint32_t type, int32_t) {
  ++g_box.count;
  g_box.text = text;
  g_box.caption = caption;
  g_box.type = type;
  return mrOk;
}

// A private runtime folder, user store and settings file for each test.
class ShellWindowTest : public ::testing::Test {
 protected:
  // Does not create the application: some tests call ToolMain, which makes its own, and Qt allows
  // just one at a time.
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    PleaseWait_Reset();
    g_box = BoxRecord{};
    MsgBox_SetHook(RecordBox);
  }
  // The message box hook, the store path and the message log are process-wide and would otherwise
  // carry over into the next test.
  void TearDown() override {
    MsgBox_SetHook(nullptr);
    UserStore_SetPath("");
    MsgLog_ResetModule();
  }
  // Called first in each test that builds windows, since no widget may be created before the
  // application.
  void MakeApp() { app_ = MakeQtApplication(); }
  TempDir dir_;
  // Stays empty in the tests that leave the application to ToolMain or to ToolApplication.
  std::unique_ptr<QApplication> app_;
};
}  // namespace

TEST_F(ShellWindowTest, SecondInstanceIsRefusedWithoutAnyWindow) {
  // The test plays the first instance itself by taking the name before ToolMain tries to.
  ASSERT_EQ(NamedMutex_Acquire("KorvoPanelwright"), 1);  // the first instance
  char name[] = "panelwright";
  char* argv[] = {name, nullptr};
  // -1 is the refusal; a declined disclaimer ends with 0 instead.
  EXPECT_EQ(ToolMain(1, argv), -1);
  EXPECT_EQ(g_box.count, 1);
  EXPECT_EQ(g_box.caption, "PROBLEM : Mutex \"KorvoPanelwright\" already in use.");
  EXPECT_EQ(g_box.text,
            "Most likely, the Panelwright is already running !\r\nIf not, please reboot the system and try again.\r\n\r\n"
            "Vermutlich wurde das Panelwright bereits gestartet !\r\nFalls nicht, System neu starten und nochmal "
            "versuchen.\r\n\r\n");
  EXPECT_EQ(g_box.type, uint32_t(MB_OK | MB_ICONWARNING));
  // With the hook in place the box needs no Qt, so the refusal must leave neither an application
  // nor a main window behind.
  EXPECT_EQ(QApplication::instance(), nullptr);
  EXPECT_EQ(MainForm, nullptr);
}

namespace {
// What the real QMessageBox displayed, in contrast to g_box, which holds what the caller passed
// in.
struct ShownBox {
  int count = 0;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
} g_shown;

// Reads the dialog at the moment it would go modal. Other dialogs are not counted; returning 0
// ends the box without a user.
int RecordShownBox(QDialog* dialog) {
  auto* box = qobject_cast<QMessageBox*>(dialog);
  if (!box) return 0;
  ++g_shown.count;
  g_shown.title = box->windowTitle();
  g_shown.text = box->text();
  g_shown.icon = box->icon();
  return 0;
}
}  // namespace

// At a real second start nothing is installed yet: the entry creates what the
// box needs, shows the real warning box and ends.
TEST_F(ShellWindowTest, SecondStartShowsTheRealWarningBoxThenExits) {
  ASSERT_EQ(NamedMutex_Acquire("KorvoPanelwright"), 1);  // the first instance
  // Takes out the fixture's recorder, so that ToolMain has to provide the real box itself. The
  // dialog hook below then catches this box instead of waiting for a click.
  MsgBox_SetHook(nullptr);
  g_shown = ShownBox{};
  SetModalDialogHook(RecordShownBox);
  char name[] = "panelwright";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(ToolMain(1, argv), -1);
  // The hook is global, and the fixture does not remove it.
  SetModalDialogHook(nullptr);
  EXPECT_EQ(g_shown.count, 1);
  EXPECT_EQ(g_shown.title, "PROBLEM : Mutex \"KorvoPanelwright\" already in use.");
  // The box shows plain line feeds where the source text has CR LF, so the expected text is
  // converted the same way.
  EXPECT_EQ(g_shown.text, QString(EntryMutexText).replace("\r\n", "\n"));
  EXPECT_EQ(g_shown.icon, QMessageBox::Warning);
  // The application that the box needed must be gone again when ToolMain returns.
  EXPECT_EQ(QApplication::instance(), nullptr);
  EXPECT_EQ(MainForm, nullptr);
}

TEST_F(ShellWindowTest, DisclaimerIsSkippedOnlyForTheExactBuildDate) {
  const std::string key = std::string(ToolRegistryKey) + "\\ShowDisclaimer";
  EXPECT_FALSE(DisclaimerSwitchedOff());  // no value
  // The stored text must equal the build date character for character: a trailing blank, a small
  // letter or the day before leaves the disclaimer on.
  struct { const char* stored; bool off; } cases[] = {
      {"Jan 22 2020", true}, {"0", false}, {"Jan 22 2020 ", false}, {"jan 22 2020", false}, {"Jan 21 2020", false}};
  for (auto& c : cases) {
    ASSERT_EQ(UserStore_WriteText(key.c_str(), "", c.stored), 1);
    EXPECT_EQ(DisclaimerSwitchedOff(), c.off) << c.stored;
  }
}

TEST_F(ShellWindowTest, AgreeingAsExpertSetsTheSkillLevelForTheRun) {
  MakeApp();
  TDisclaimForm form;
  // Called directly instead of showing the window; it marks the disclaimer as shown and preselects
  // the novice level.
  form.FormShow();
  EXPECT_EQ(DisclaimerShown, 1);
  EXPECT_TRUE(form.RB_Novice->isChecked());
  form.RB_Expert->setChecked(true);
  form.Btn_AgreedClick();
  EXPECT_EQ(form.result(), mrYes);
  EXPECT_EQ(UserSkills, 2);
  // the later settings load keeps the disclaimer's choice
  std::ofstream(SettingsFilePath) << "[ToolSettings]\nUserSkills=0\n";
  MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
  // The file asks for level 0, but the load must leave the 2 that was just chosen.
  ToolSettings_Load(SettingsFilePath, win);
  EXPECT_EQ(UserSkills, 2);
}

TEST_F(ShellWindowTest, DisclaimerSwitchesLanguageOverTheFlag) {
  MakeApp();
  TDisclaimForm form;
  EXPECT_EQ(form.windowTitle(), "Disclaimer  /  Terms of use");
  // Moving the mouse over the German flag is enough, no click is needed, and the open form changes
  // its texts at once.
  form.Flag_DLMouseMove();
  EXPECT_EQ(Language, LANGUAGE_GERMAN);
  EXPECT_EQ(form.windowTitle(), "Haftungsausschluss / Nutzungsbedingungen");
  EXPECT_EQ(form.RB_Intermediate->text(), QString::fromUtf8("fortgeschrittener Anfänger"));
  form.Btn_DisagreeClick();
  EXPECT_EQ(form.result(), mrNo);
}

TEST_F(ShellWindowTest, MessagesPanelDrainsAtMost100PerTickAndKeeps2001Lines) {
  MakeApp();
  TMainForm form;
  ASSERT_TRUE(MsgQueue_IsEnabled());
  // Empties the queue and then the panel, so that the counts below start at nothing.
  form.DrainMessageQueue();  // what loading the settings reported
  form.Btn_DeleteErrorMessagesClick();
  for (int i = 0; i < 250; ++i) MsgQueue_Put(i == 0 ? 4 : 1, MSG_LEVEL_ALERT, -1, ("line " + std::to_string(i)).c_str());
  form.DrainMessageQueue();
  QTextDocument* doc = form.RichEd_ErrorsAndMessages->document();
  // An empty document already has one block. The first line must go into that block, or the count
  // would be 101.
  EXPECT_EQ(doc->blockCount(), 100);
  EXPECT_EQ(form.ED_StatusMessage->text(), "line 99");
  form.DrainMessageQueue();
  form.DrainMessageQueue();
  EXPECT_EQ(doc->blockCount(), 250);
  EXPECT_EQ(doc->firstBlock().text(), "line 0");

  form.Btn_DeleteErrorMessagesClick();
  // Bypasses the queue and its limit of 100. Of the 2002 lines numbered 0 to 2001 the oldest is
  // dropped, so the panel begins with "1".
  for (int i = 0; i < 2002; ++i) form.AppendMessageLine(1, MSG_LEVEL_INFO, std::to_string(i).c_str());
  EXPECT_EQ(doc->blockCount(), 2001);
  EXPECT_EQ(doc->firstBlock().text(), "1");
  EXPECT_EQ(doc->lastBlock().text(), "2001");
}

TEST_F(ShellWindowTest, StatusLineAndStopButton) {
  MakeApp();
  TMainForm form;
  form.DrainMessageQueue();
  form.ED_StatusMessage->setText("keep");
  MsgQueue_Put(4, MSG_LEVEL_RX_FRAME, -1, "frame trace");
  form.DrainMessageQueue();
  EXPECT_EQ(form.ED_StatusMessage->text(), "keep");  // source 4 never reaches the status line
  // While the panel is stopped, LogPrintf lines are left out and the simulator's own SimLogPrintf
  // lines still come through. The button now offers RUN, and a second click goes back.
  form.Btn_StopErrorMessagesClick();
  EXPECT_EQ(form.Btn_StopErrorMessages->text(), "RUN");
  LogPrintf(MSG_LEVEL_INFO, "hidden");
  SimLogPrintf(0, "seen");
  form.DrainMessageQueue();
  EXPECT_EQ(form.RichEd_ErrorsAndMessages->document()->lastBlock().text(), "SIM: seen");
  form.Btn_StopErrorMessagesClick();
  EXPECT_EQ(form.Btn_StopErrorMessages->text(), "Stop");
}

TEST_F(ShellWindowTest, MainWindowStartsUpThroughItsTimer) {
  MakeApp();
  HasAdminRights = 1;
  TMainForm form;
  // A child of the form, yet a local variable. Declared after the form, it is destroyed first and
  // has left its parent before that would delete it.
  TPleaseWaitF wait(&form);
  // Each timer call does one step of the start-up, so eight calls finish it without an event loop.
  for (int i = 0; i < 8; ++i) form.Timer1Timer();
  EXPECT_EQ(form.HeartbeatState().StartupStep(), 8);
  EXPECT_EQ(EditorStartupPending, 0);
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_CurrentPageDefs);
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TS_CANdb)));
  EXPECT_FALSE(wait.isVisible());
  QString all = form.RichEd_ErrorsAndMessages->toPlainText();
  EXPECT_TRUE(all.contains("Initialising firmware simulator"));
  EXPECT_TRUE(all.contains("Completed main initialization procedure."));
  // Only the beginning is compared, because more text may follow it in the title.
  EXPECT_TRUE(form.windowTitle().startsWith("CANopen Panelwright V 1.1.3-1   compiled Jan 22 2020"));
}

namespace {
// Starts the main window with a command-line file that cannot be loaded for
// the given cause.
void StartWithUnloadableFile(const std::string& path, const std::string& cause) {
  HasAdminRights = 1;
  APPL_Clear(1);
  // Must be set before the form runs its start-up steps, which contain the terminal's waits.
  Clock_SetManual(true);  // the terminal's start-up waits run on the test clock
  // Goes back to the real clock however the function is left. It is declared before the form, so
  // the form is destroyed while the clock is still manual.
  struct RealClockAgain {
    ~RealClockAgain() { Clock_SetManual(false); }
  } realClockAgain;
  TMainForm form(std::vector<std::string>{path});
  TPleaseWaitF wait(&form);
  for (int i = 0; i < 8; ++i) form.Timer1Timer();
  EXPECT_EQ(form.HeartbeatState().StartupStep(), 8);
  // Twenty more ticks would show a repeated attempt: the count below must still be 1.
  for (int i = 0; i < 20; ++i) form.Timer1Timer();  // the tool runs on
  EXPECT_EQ(g_box.count, 1);
  // The box spreads path and cause over several lines, while the messages panel gets the same
  // content in one line, checked below.
  EXPECT_EQ(g_box.text, "Could not load the program file.\r\n\r\n\"" + path + "\":\r\n" + cause + ".");
  EXPECT_EQ(g_box.type, uint32_t(MB_OK | MB_ICONSTOP));
  form.DrainMessageQueue();
  EXPECT_TRUE(form.RichEd_ErrorsAndMessages->toPlainText().contains(
      QString::fromStdString("Could not load the program file. \"" + path + "\": " + cause + ".")));
  // Only the part after the last slash is looked for, since the title could show the name without
  // its folder.
  const QString file = QString::fromStdString(path.substr(path.rfind('/') + 1));
  EXPECT_FALSE(form.windowTitle().contains(file)) << form.windowTitle().toStdString();
  EXPECT_STREQ(CurrentFileName, "");
  EXPECT_STREQ(ToolAppFileName, "");
  // An empty first page name and no variables: nothing from the failed file may have reached the
  // application.
  EXPECT_EQ(eep_pages[0].hdr.pn[0], 0);  // an empty application
  EXPECT_EQ(nr_of_variables, 0);
}
}  // namespace

TEST_F(ShellWindowTest, MissingFileOnTheCommandLineIsReportedAndTheApplicationStaysEmpty) {
  MakeApp();
  // The folder is new and private, so this file cannot exist.
  StartWithUnloadableFile(dir_ / "absent.xut", "No such file or directory");
}

TEST_F(ShellWindowTest, RandomBytesFileOnTheCommandLineIsReportedAndTheApplicationStaysEmpty) {
  MakeApp();
  std::string path = dir_ / "x.xut";
  // The engine's own output, not a distribution, so that a seed gives the same
  // bytes with every standard library.
  const uint32_t seed = 20240615;
  // Prints the seed when a check fails, so the same bytes can be made again.
  SCOPED_TRACE("random bytes of std::mt19937 seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // 20 * 1024 is 20480 bytes, each the lowest 8 bits of one output of the engine.
  std::string bytes(20 * 1024, '\0');
  for (char& c : bytes) c = char(random() & 0xFF);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the tool opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  StartWithUnloadableFile(path, "not an application file");
}

TEST_F(ShellWindowTest, SweepTranslatesWindowsAndMarksUnknownTexts) {
  MakeApp();
  QWidget w;
  w.setObjectName("TTestForm");
  auto* known = new QLabel("Variables", &w);
  auto* unknown = new QLabel("Quite unknown text", &w);
  auto* fixed = new QLabel("Delete", &w);
  // A tag of 16 takes the label out of the translation, although its text is an ordinary word.
  fixed->setProperty("tag", 16);
  auto* tabs = new QTabWidget(&w);
  tabs->addTab(new QWidget, "All Pages");
  SelectLanguage(LANGUAGE_GERMAN);
  TranslateAllForms();
  EXPECT_EQ(known->text(), "Variablen");
  // The underscore marks a text without a translation in the window itself.
  EXPECT_EQ(unknown->text(), "_Quite unknown text");
  EXPECT_EQ(fixed->text(), "Delete");
  EXPECT_EQ(tabs->tabText(0), "Alle Seiten");
  SelectLanguage(LANGUAGE_ENGLISH);
  // The way back finds the English row from the German text. The unknown text has no row, so it
  // keeps the one underscore and does not get a second.
  TranslateAllForms();  // back from German
  EXPECT_EQ(known->text(), "Variables");
  EXPECT_EQ(tabs->tabText(0), "All Pages");
  EXPECT_EQ(unknown->text(), "_Quite unknown text");  // keeps its marker
}

TEST_F(ShellWindowTest, PleaseWaitFollowsItsRequestBlock) {
  MakeApp();
  TPleaseWaitF form;
  // Only fills in the request; the window takes it over at the next PleaseWait_Pump. Each check of
  // the window below therefore comes after a pump.
  PleaseWait_Begin(1, "Sending", "first", "second", nullptr);
  PleaseWait_SetLine3("item %d", 3);
  PleaseWait_Pump();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), "Sending");
  EXPECT_EQ(form.Label3->text(), "item 3");
  EXPECT_FALSE(form.Btn_Stop->isHidden());
  PleaseWait_Begin(0, nullptr, "", "", nullptr);  // empty lines keep the labels
  PleaseWait_Pump();
  EXPECT_EQ(form.Label1->text(), "first");
  // The button only raises a request, which the working code has to ask for through
  // PleaseWait_StopRequested.
  form.Btn_StopClick();
  EXPECT_TRUE(PleaseWait_StopRequested());
  PleaseWait_End();
  PleaseWait_Pump();
  EXPECT_FALSE(form.isVisible());
  // The request outlasts the end of the operation, so the caller can still ask afterwards whether
  // it was stopped. The next Begin clears it.
  EXPECT_TRUE(PleaseWait_StopRequested());
  PleaseWait_Begin(0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(PleaseWait_StopRequested());
}

namespace {
// Throws for every event it gets, as a failing handler would.
class Throwing : public QObject {
 public:
  bool event(QEvent*) override { throw std::runtime_error("handler failed"); }
};
}  // namespace

TEST_F(ShellWindowTest, ExceptionOfAHandlerIsShownAndTheLoopGoesOn) {
  // QApplication keeps references to argc and argv for its whole life, so they are static here
  // instead of temporaries.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  ToolApplication app(argc, argv);
  Throwing t;
  QEvent e(QEvent::User);
  // sendEvent passes through the application's notify, where the exception must be caught. The
  // event then counts as not handled, and the exception's text goes into an error box.
  EXPECT_FALSE(QApplication::sendEvent(&t, &e));
  EXPECT_EQ(g_box.text, "handler failed");
  EXPECT_EQ(g_box.type, uint32_t(MB_OK | MB_ICONSTOP));
}

TEST_F(ShellWindowTest, TestModeReportsUntranslatedTexts) {
  MakeApp();
  // No main window is built here to switch the queue on, and the report of the test mode goes
  // through it.
  MsgQueue_Enable(true);
  QWidget w;
  w.setObjectName("TTestForm");
  auto* unknown = new QLabel("Quite unknown text", &w);
  unknown->setObjectName("Lab_Unknown");
  new QLabel("Variables", &w);
  LanguageTestMode = 1;
  SelectLanguage(LANGUAGE_GERMAN);
  TranslateAllForms();
  EXPECT_EQ(unknown->text(), "Quite unknown text");  // test mode colours instead of marking
  std::vector<std::string> lines;
  // Overwritten by each message read, so after the loop it holds the level of the last one, the
  // line with the total.
  int32_t level = 0;
  char buf[300];
  while (MsgQueue_Get(nullptr, &level, buf, sizeof buf)) lines.push_back(buf);
  // A heading, one line for the unknown label and the total. The label "Variables" has a
  // translation and must not appear.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "------ UNTRANSLATED STRINGS FOUND (FromLang=0, ToLang=1) ------");
  EXPECT_EQ(lines[1], "  \"Quite unknown text\",  // in TTestForm.Lab_Unknown");
  EXPECT_EQ(lines[2], "Found 1 untranslated strings in all forms.");
  EXPECT_EQ(level, MSG_LEVEL_ERROR);
}

namespace {
int g_disclaimerShown = 0;
// Plays a user who moves over the German flag and then declines. The counter shows that the dialog
// really was the disclaimer.
int DeclineInGerman(QDialog* dialog) {
  auto* form = dynamic_cast<TDisclaimForm*>(dialog);
  if (form) {
    ++g_disclaimerShown;
    form->Flag_DLMouseMove();
  }
  return mrNo;
}
}  // namespace

TEST_F(ShellWindowTest, DeclinedDisclaimerEndsTheRunWithoutWindowsOrSaving) {
  // Sends the user's configuration folder into the test's own folder before ToolMain looks for it.
  setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  SetModalDialogHook(DeclineInGerman);
  char name[] = "panelwright";
  char* argv[] = {name, nullptr};
  // Declining is a normal end, so the result is 0 and no message box is shown.
  EXPECT_EQ(ToolMain(1, argv), 0);
  SetModalDialogHook(nullptr);
  EXPECT_EQ(g_disclaimerShown, 1);
  // The language chosen in the dialog stays in the global, but nothing is written: the settings
  // file must not exist afterwards.
  EXPECT_EQ(Language, LANGUAGE_GERMAN);
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(g_box.count, 0);
  EXPECT_FALSE(std::filesystem::exists(SettingsFilePath));
}

TEST_F(ShellWindowTest, SimulatorWindowOpensAsTheSettingsSayAndIsRememberedOnClose) {
  MakeApp();
  HasAdminRights = 1;
  {
    std::ofstream out(SettingsFilePath);
    out << "[OpenSubWindows]\r\nLcdEmuWindow=0\r\n";
  }
  // Held by pointers so that the test can close and destroy the two windows at chosen moments.
  auto form = std::make_unique<TMainForm>();
  auto lcdEmu = std::make_unique<TLcdEmuForm>();
  EXPECT_EQ(LcdEmuForm, lcdEmu.get());
  form->FormShow();
  EXPECT_FALSE(lcdEmu->isVisible());

  {
    std::ofstream out(SettingsFilePath);
    // Opening the stream empties the file, so the section with the 0 from before is gone and the
    // default applies.
    out << "[ToolSettings]\r\nLanguage=1\r\n";  // no OpenSubWindows: the simulator is shown
  }
  form->FormShow();
  EXPECT_TRUE(lcdEmu->isVisible());
  // Called through the interface the heartbeat uses. The simulator window adds its own part,
  // beginning with "[x:", after the given text.
  static_cast<MainWindowPort&>(*form).UpdateSimulatorCaption("Sim: page 3");  // what the heartbeat calls
  EXPECT_TRUE(lcdEmu->windowTitle().startsWith("Sim: page 3 [x:"));

  // Closing the main window closes the simulator too, asks the running terminal to stop and writes
  // the settings.
  form->close();
  EXPECT_FALSE(lcdEmu->isVisible());
  EXPECT_EQ(BreakRequest, 1);
  std::ifstream in(SettingsFilePath);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[LcdEmuWindow]"), std::string::npos);  // the window wrote its section
  // Open is recorded although the window is hidden by now, so its state must be taken before the
  // close hides it.
  EXPECT_NE(text.find("LcdEmuWindow=1"), std::string::npos);  // and was open
  lcdEmu.reset();
  // The global pointer follows the window's life: the constructor sets it and the destructor
  // clears it.
  EXPECT_EQ(LcdEmuForm, nullptr);
  form.reset();
}

// On a first start the simulator opens inside the screen and clear of the main
// window's menus; once it has a position in the settings, that one is kept.
TEST_F(ShellWindowTest, SimulatorOpensBesideTheMainWindowFirstAndWhereItWasAfterwards) {
  MakeApp();
  HasAdminRights = 1;
  auto form = std::make_unique<TMainForm>();
  auto lcdEmu = std::make_unique<TLcdEmuForm>();
  EXPECT_FALSE(lcdEmu->PositionRemembered());
  form->show();
  form->FormShow();
  ASSERT_TRUE(lcdEmu->isVisible());
  const QRect screen = form->screen()->availableGeometry();
  // The frame is measured, with title bar and border, since these too must be on the screen and
  // clear of the menus.
  const QRect sim = lcdEmu->frameGeometry();
  EXPECT_TRUE(screen.contains(sim)) << sim.x() << "," << sim.y() << " " << sim.width() << "x" << sim.height();
  // The menu bar's position is relative to its window, so it is mapped to the screen before it is
  // compared with the simulator.
  const QRect menus(form->menuBar()->mapToGlobal(QPoint(0, 0)), form->menuBar()->size());
  EXPECT_FALSE(sim.intersects(menus));
  EXPECT_NE(sim.topLeft(), form->frameGeometry().topLeft());

  lcdEmu->move(31, 57);
  lcdEmu->close();  // writes its section
  auto again = std::make_unique<TLcdEmuForm>();
  EXPECT_TRUE(again->PositionRemembered());
  // With a remembered position this call must change nothing, although it is the one that places
  // the window on a first start.
  again->PlaceBesideMainWindow(form.get(), menus.bottom());
  EXPECT_EQ(again->pos(), QPoint(31, 57));
  again.reset();
  lcdEmu.reset();
  form.reset();
}

TEST_F(ShellWindowTest, ClickAndDragInTheSimulatorMoveTheEditedDisplayLine) {
  MakeApp();
  HasAdminRights = 1;
  TMainForm form;
  for (int i = 0; i < 6; ++i) form.Timer1Timer();  // start-up: the highlight takes MarkEditedLine
  // Clears what the start-up loaded, so the page, the line and the drawn areas below are the only
  // ones.
  APPL_Clear(1);
  general_settings.nr_display_pages = 3;
  terminal_constants.display_width = 320;
  terminal_constants.display_height = 240;
  terminal_constants.touch_panel_s = 0;
  CurrentPageNr = 2;
  EEP_Command& line = eep_pages[2].cmd[4];
  InitDefaultDisplayLine(&line);
  line.def.displ.xp = 100;
  line.def.displ.yp = 200;
  // The order is left, right, top, bottom. The press at (100, 200) lies in both areas, and the
  // higher index 9 is drawn later and so lies on top.
  DISP_DrawnArea[4] = {90, 140, 190, 210, 0};
  DISP_DrawnArea[9] = {0, 319, 0, 239, 0};  // a later element covering everything wins the hit test
  form.PageControl1->setCurrentWidget(form.TS_Errors);

  // A click on the line's area selects the last element there.
  LcdMouseState = {};
  LcdMouseState.new_press = 1;
  LcdMouseState.button_held = 1;
  LcdMouseState.press_x = LcdMouseState.x = 100;
  LcdMouseState.press_y = LcdMouseState.y = 200;
  form.HandleSimulatorMouse();
  EXPECT_EQ(SelectedDisplayLine, 9);
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_CurrentPageDefs);

  // Dragging line 4 moves it by the pointer's movement, limited to the display.
  SelectedDisplayLine = 4;
  APPL_SetRunMode(1);
  LcdMouseState.moved = 1;
  // The pointer went from (100, 200) to (130, 260), a movement of 30 and 60. The line would come
  // to (130, 260), but y is limited to the display height of 240.
  LcdMouseState.x = 130;
  LcdMouseState.y = 260;
  form.HandleSimulatorMouse();
  EXPECT_EQ(line.def.displ.xp, 130);
  EXPECT_EQ(line.def.displ.yp, 240);
  EXPECT_EQ(APPL_GetRunMode(), 2);  // running turns into editing
  EXPECT_EQ(PendingSimulatorPage, 2);
  // From the press at (100, 200) this is -10 and -50, which gives (90, 150). Adding up single
  // steps would give y = 240 - 110 = 130, because the limit had already cut one of them.
  LcdMouseState.x = 90;
  LcdMouseState.y = 150;
  form.HandleSimulatorMouse();  // measured from the drag's start, not from the last step
  EXPECT_EQ(line.def.displ.xp, 90);
  EXPECT_EQ(line.def.displ.yp, 150);

  // With a touch screen a running terminal takes the pen instead.
  terminal_constants.touch_panel_s = 1;
  APPL_SetRunMode(1);
  // The terminal owns the touch here: the press is taken off the state, and the line must stay at
  // 90.
  LcdMouseState.new_press = 1;
  form.HandleSimulatorMouse();
  EXPECT_EQ(LcdMouseState.new_press, 0);
  EXPECT_EQ(line.def.displ.xp, 90);
  // All of these are globals, so they are put back by hand for the tests that follow.
  terminal_constants.touch_panel_s = 0;
  APPL_SetRunMode(0);
  LcdMouseState = {};
  DISP_ResetCoordState();
  MainFormState_Reset();
  APPL_Clear(1);
}

TEST_F(ShellWindowTest, EventBreakpointMenuAndDisplay) {
  MakeApp();
  TMainForm form;
  // No breakpoint is set, so the menu item that would show it has to be disabled.
  EventBreakpoint = {0, 0, 0};
  form.View2Click();
  EXPECT_FALSE(form.Menu_ShowEventBreakpt->isEnabled());
  // A page number of -1 stands for the global events, so showing this breakpoint opens their tab.
  EventBreakpoint = {-1, 5, 1};
  // This handler brings the enabled states of the menu items up to date, so it is called again
  // after each change.
  form.View2Click();
  EXPECT_TRUE(form.Menu_DeleteBreakpoints->isEnabled());
  form.Menu_ShowEventBreakptClick();
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_GlobalEvents);
  // With a real page number, the event list of the current page is opened instead.
  EventBreakpoint = {3, 7, 2};
  form.ShowBreakpointEvent();
  EXPECT_EQ(form.PageControl1->currentWidget(), form.TS_CurrentPageDefs);
  EXPECT_EQ(form.PC_CurrentPage->currentWidget(), form.TS_EventDefs);
  form.Menu_DeleteBreakpointsClick();
  EXPECT_EQ(EventBreakpoint.state, 0);
  // The diagram help follows the language.
  SelectLanguage(LANGUAGE_GERMAN);
  form.UpdateDiagramInfoText();
  EXPECT_TRUE(form.Mem_DiagramInfo->toPlainText().startsWith("Ein Diagramm"));
  SelectLanguage(LANGUAGE_ENGLISH);
}

TEST_F(ShellWindowTest, CopyBuffersAndTheCurrentPageCopy) {
  MakeApp();
  TMainForm form;
  // The constructor of the main window fills the copy buffers, so a paste before the first copy
  // finds valid defaults. The source page of -1 says that no page was copied yet.
  EXPECT_EQ(PageClipboard.hdr.bc, 7u);
  EXPECT_EQ(PageClipboard.hdr.fn, 7u);
  EXPECT_EQ(PageClipboard.hdr.bn, 0u);
  EXPECT_STREQ(DisplayLineClipboard.def.displ.fs, "empty");
  EXPECT_EQ(CommandLineClipboard.kind, 2);
  EXPECT_EQ(EventLineClipboard.kind, 3);
  EXPECT_EQ(PageClipboardSourceNr, -1);

  APPL_Clear(1);
  general_settings.nr_display_pages = 2;
  StrCopyBounded(eep_pages[1].hdr.pn, "Second", sizeof eep_pages[1].hdr.pn);
  eep_pages[1].cmd[99].kind = 3;
  // A leftover run state on the last line; loading the page must clear it together with copying
  // the command.
  display_page.line[99].run_state[0] = 0x55;
  CurrentPageNr = 2;  // beyond the number of pages: nothing copied
  form.LoadCurrentPageCopy();
  EXPECT_STRNE(display_page.hdr.pn, "Second");
  CurrentPageNr = 1;
  form.LoadCurrentPageCopy();
  EXPECT_STREQ(display_page.hdr.pn, "Second");
  EXPECT_EQ(display_page.line[99].cmd.kind, 3);
  EXPECT_EQ(display_page.line[99].run_state[0], 0);
  APPL_Clear(1);
}

TEST_F(ShellWindowTest, EveryTextOfTheMainAndSimulatorWindowsHasAGermanRow) {
  MakeApp();
  MsgQueue_Enable(true);
  TMainForm form;
  TLcdEmuForm sim;
  // In test mode the sweep reports texts without a translation through the message queue, which is
  // read below, instead of marking them in the windows.
  LanguageTestMode = 1;
  SelectLanguage(LANGUAGE_GERMAN);
  TranslateAllForms();
  std::vector<std::string> unknown;
  char buf[300];
  // Only lines that begin with two blanks and a quote name a text; the heading and the total do
  // not.
  while (MsgQueue_Get(nullptr, nullptr, buf, sizeof buf))
    // the caption is made by code; the simulator's live labels show data
    if (std::string(buf).rfind("  \"", 0) == 0 && std::string(buf).find("compiled") == std::string::npos &&
        std::string(buf).find("TLcdEmuForm.Lab_") == std::string::npos)
      unknown.push_back(buf);
  std::string all;
  // Joins all the missing texts, so one failure names the whole list.
  for (auto& u : unknown) all += u + "\n";
  EXPECT_TRUE(unknown.empty()) << all;
  EXPECT_EQ(form.TS_GlobalEvents->parentWidget() ? form.PageControl1->tabText(form.PageControl1->indexOf(form.TS_GlobalEvents))
                                                 : QString(),
            QString::fromUtf8("Globale Ereignisse"));
  // Both settings are global, and later tests expect the normal mode and English.
  LanguageTestMode = 0;
  SelectLanguage(LANGUAGE_ENGLISH);
}

// A tool window without a remembered place (or one over the main window's
// menus) opens inside the main window's work area, below its menu and tool
// bars; a remembered place elsewhere is kept.
TEST_F(ShellWindowTest, ToolWindowsOpenBelowTheMainWindowsMenus) {
  MakeApp();
  HasAdminRights = 1;
  auto form = std::make_unique<TMainForm>();
  form->setGeometry(100, 80, 1000, 700);
  form->show();
  // Lets the layout settle first, since the two rectangles below are measured from the real
  // widgets.
  QCoreApplication::processEvents();
  const QRect menus(form->menuBar()->mapToGlobal(QPoint(0, 0)), form->menuBar()->size());
  // The central widget is the area below the menu and tool bars, where a moved window has to land.
  const QRect work(form->centralWidget()->mapToGlobal(QPoint(0, 0)), form->centralWidget()->size());
  struct Case {
    // The first place is not remembered and the next two touch the menus or the title, so those
    // three are moved. (31, 757) lies left of the window, which starts at x = 100, and the centre
    // of the work area covers no menu, so both are kept.
    QPoint wanted;
    bool remembered;
    bool kept;
  } cases[] = {{menus.topLeft(), false, false},
               {menus.center(), true, false},
               {form->frameGeometry().topLeft(), true, false},
               {QPoint(31, 757), true, true},
               {work.center(), true, true}};
  for (const Case& c : cases) {
    const QPoint at = ToolWindowPlace(c.wanted, c.remembered);
    if (c.kept) {
      EXPECT_EQ(at, c.wanted);
    } else {
      EXPECT_TRUE(work.contains(at)) << at.x() << "," << at.y();
      EXPECT_FALSE(menus.contains(at));
    }
  }
  form.reset();
  // The place is not remembered either, but without a main window there is no work area to move it
  // into.
  EXPECT_EQ(ToolWindowPlace(QPoint(5, 6), false), QPoint(5, 6)) << "no main window: as wanted";
}

// A dialog keeps the size of its first showing when it opens again with other
// contents, and a size the user gave it.
TEST_F(ShellWindowTest, DialogKeepsItsSizeFromOneShowingToTheNext) {
  MakeApp();
  // Installed for the whole application before the first showing, whose size it has to remember.
  KeepDialogSizes();
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel("A short text.", &dialog);
  // With word wrap a longer text can ask for another size, which is what the dialog must resist.
  label->setWordWrap(true);
  layout->addWidget(label);
  dialog.show();
  QCoreApplication::processEvents();
  const QSize first = dialog.size();
  dialog.hide();
  label->setText(QString("A much longer text that a fitted dialog would grow for. ").repeated(12));
  dialog.show();
  QCoreApplication::processEvents();
  // Only the width is compared after the text grew; the height is compared in the last check,
  // where the text is short.
  EXPECT_EQ(dialog.width(), first.width());
  // Stands for the user dragging the border. From here on this size counts, not the one of the
  // first showing.
  dialog.resize(first.width() + 150, dialog.height() + 40);
  const QSize user = dialog.size();
  dialog.hide();
  label->setText("Short again.");
  dialog.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.size(), user);
}
