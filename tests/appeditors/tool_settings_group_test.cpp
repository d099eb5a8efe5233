// The "Settings" tab's tool group and directories table on the real main window
// (offscreen): pickers answered through the modal hook, typed cells applied by
// the Help menu or refused, the settings file read back by Python's configparser,
// the serial, audio and language controls, and the web server's TEST button
// opening a fake browser that fetches the page with curl.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_window.h"
#include "modal_answer.h"
#include "python_lines.h"
#include "appeditors/tool_settings_panel.h"
#include "base/common_text.h"
#include "base/tool_state.h"
#include "devices/lcd_sim_hotspots.h"
#include "net/XUT_HttpSrv.h"
#include "platform/guards.h"
#include "platform/serial_names.h"
#include "runtime/appl_startup.h"
#include "toolbase/help.h"
#include "shell/tool_commands.h"
#include "transfer/serial_driver.h"

namespace {
// Operates the window's widgets and checks the globals behind them, such as ToolSet, ToolDirs and
// HttpSrv_Port. Settings travel both ways: a test sets globals and calls
// UpdateTerminalSettingsGrids to see the controls follow, or works a control and reads the global
// back. The fixture sends message boxes to RecordBox, so a test reads from Boxes() what was said
// instead of waiting for a click. Started() does the same for help launches once a test installs
// RecordStart. Both lists outlive a single test, which is why SetUp empties them.
struct Box {
  std::string text, caption;
};
std::vector<Box>& Boxes() {
  static std::vector<Box> boxes;
  return boxes;
}
// Null pointers become empty strings because a std::string must not be built from null. Returning
// mrOk answers the box as if OK had been pressed, so the caller runs on.
int RecordBox(const char* text, const char* caption, uint32_t, int32_t) {
  Boxes().push_back({text ? text : "", caption ? caption : ""});
  return mrOk;
}

std::vector<std::vector<std::string>>& Started() {
  static std::vector<std::vector<std::string>> started;
  return started;
}
// Launches nothing. Returning 0 goes with Help_ShowTopic reporting 1 in the test that installs
// this starter.
int RecordStart(const std::vector<std::string>& argv) {
  Started().push_back(argv);
  return 0;
}

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// comparison rather than an exception.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ToolSettingsGroupTest : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    Boxes().clear();
    Started().clear();
    // The tests overwrite the port and the sound switch through the controls, so the values found
    // here are kept for TearDown.
    savedPort_ = HttpSrv_Port;
    savedSoundSwitch_ = SIM_SoundSwitch;
    MsgBox_SetHook(RecordBox);
    Show();
    form_->activateWindow();
    // Qt reports a focus widget only for an active window. Without this wait the hasFocus check
    // and the editor lookup in TypeInto could fail at random.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get(), 30000));
    form_->ActivateTab(form_->TS_GeneralSettings);
    QCoreApplication::processEvents();
    Boxes().clear();  // the compatibility note of the first activation
  }
  void TearDown() override {
    Help_SetProcessStarter(nullptr);
    // The flag goes to 0 before the restart, so the restart runs with the emulation off even if a
    // test stopped half way with the server on.
    ToolSet.EmulateHttpServer = 0;
    APPL_RestartWebServer();
    SerialNames_SetDeviceFolder("");
    SerWin_ResetModule();
    DemoWindowTest::TearDown();
    // Restored after the base class has taken the window down, so nothing done during that
    // teardown can overwrite the saved values.
    HttpSrv_Port = savedPort_;
    SIM_SoundSwitch = savedSoundSwitch_;
  }
  uint16_t savedPort_ = 80;
  int32_t savedSoundSwitch_ = 0;
  QTableWidget* Table() { return form_->SG_Directories; }
  // Column 0 holds the label and column 1 the path. The row must have an item there, since item()
  // returns null for a cell without one.
  std::string Cell(int row) { return Table()->item(row, 1)->text().toStdString(); }
  // Scrolls first because the click goes to viewport coordinates, and a row outside the visible
  // part could not be hit. A failed ASSERT leaves only this helper; the calling test goes on.
  void DoubleClickRow(int row) {
    QTableWidget* t = Table();
    t->scrollToItem(t->item(row, 1));
    const QRect cell = t->visualItemRect(t->item(row, 1));
    ASSERT_TRUE(t->viewport()->rect().contains(cell.center())) << row;
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QCoreApplication::processEvents();
  }
  // Types into a path cell as the user does: edit the cell, type, Enter.
  void TypeInto(int row, const std::string& text) {
    QTableWidget* t = Table();
    QTableWidgetItem* item = t->item(row, 1);
    t->setFocus();
    t->setCurrentItem(item);
    t->editItem(item);
    QCoreApplication::processEvents();
    // The cell's editor is found through the focus. The ancestor check below makes sure it belongs
    // to the table and is not another line edit of the tab, such as Ed_HttpPort.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(t->isAncestorOf(editor));
    editor->setText(QString::fromStdString(text));
    // setText changes only the editor; Return commits the text to the cell. The setting in
    // ToolDirs still has its old value until the table is applied.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
  }
};

TEST_F(ToolSettingsGroupTest, GroupShowsTheSettingsAndTheDirectories) {
  ASSERT_NE(form_->GB_ToolSettings, nullptr);
  EXPECT_EQ(form_->GB_ToolSettings->title(), "Panelwright Settings");
  EXPECT_EQ(form_->GB_Directories->title(), "Directories");
  ToolSet.SerialBaudrate = 38400;
  ToolSet.EnableSpeaker = 2;
  ToolSet.EmulateHttpServer = 1;
  HttpSrv_Port = 8123;
  form_->UpdateTerminalSettingsGrids(1);
  EXPECT_EQ(form_->CB_SerialBaudrate->currentText(), "38400 Bit/sec");
  EXPECT_EQ(form_->CB_AudioOutput->currentText(), "on, using soundcard / MIDI");
  EXPECT_TRUE(form_->Chk_EnableHttpServer->isChecked());
  EXPECT_EQ(form_->Ed_HttpPort->text(), "8123");
  EXPECT_EQ(form_->Cb_SerialInterface->itemText(0).toStdString().substr(0, 4), "none");
  ASSERT_EQ(Table()->rowCount(), 12);
  EXPECT_EQ(Table()->item(4, 0)->text(), "Script Includes");
  EXPECT_EQ(Cell(7), ToolDirs.FontEditor);
  // Filling the table from the settings must not count as a user's edit.
  EXPECT_EQ(DirectoryTableEdited, 0);
  ToolSet.SerialBaudrate = 57600;  // no item reads so
  ToolSet.EmulateHttpServer = 0;
  HttpSrv_Port = 80;
  form_->UpdateTerminalSettingsGrids(1);
  // With no matching item the selection is cleared; otherwise the box would go on showing 38400
  // while 57600 is set.
  EXPECT_EQ(form_->CB_SerialBaudrate->currentIndex(), -1);

  // "&Directories..." shows the tab with the table focused.
  form_->ActivateTab(form_->TS_Errors);
  // The Errors tab was brought to the front first, so the menu item has to switch tabs as well as
  // set the focus.
  form_->Menu_Directories->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TS_GeneralSettings);
  EXPECT_TRUE(Table()->hasFocus());
}

TEST_F(ToolSettingsGroupTest, DoubleClickPicksAndTheHelpMenuAppliesATypedHelpFolder) {
  const std::string includes = dir_ / "includes";
  std::filesystem::create_directory(includes);
  std::string title;
  {
    // The cast holds because the dialog opened by these rows is a QFileDialog. The braces limit
    // this answer to one picker, so the next one can be answered differently.
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<QFileDialog*>(d);
      title = f->windowTitle().toStdString();
      EXPECT_EQ(f->fileMode(), QFileDialog::Directory);
      f->setDirectory(QString::fromStdString(includes));
      return int(QDialog::Accepted);
    });
    DoubleClickRow(4);
  }
  EXPECT_EQ(title, "Select File/Path for Script Includes");
  EXPECT_EQ(Cell(4), includes);
  // An accepted pick reaches the setting at once and leaves the edited flag at 0, unlike a typed
  // cell, which waits for the table to be applied.
  EXPECT_EQ(std::string(ToolDirs.ScriptIncludes), includes);
  EXPECT_EQ(DirectoryTableEdited, 0);

  // Rows 7 and 9 pick a program: any executable file, no extension filter.
  const std::string editor = dir_ / "fonted";
  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before chmod makes it executable.
  std::ofstream(editor) << "#!/bin/sh\n";
  chmod(editor.c_str(), 0755);
  {
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<QFileDialog*>(d);
      EXPECT_EQ(f->fileMode(), QFileDialog::ExistingFile);
      EXPECT_TRUE(f->filter() & QDir::Executable);
      EXPECT_FALSE(f->nameFilters().join(";").contains("exe", Qt::CaseInsensitive));
      f->selectFile(QString::fromStdString(editor));
      return int(QDialog::Accepted);
    });
    DoubleClickRow(7);
  }
  EXPECT_EQ(std::string(ToolDirs.FontEditor), editor);

  // A cancelled picker keeps cell and setting; the table stays marked edited.
  const std::string logger = ToolDirs.LoggerUtil;
  {
    ScopedModalAnswer answer([](QDialog*) { return int(QDialog::Rejected); });
    DoubleClickRow(9);
  }
  EXPECT_EQ(std::string(ToolDirs.LoggerUtil), logger);
  EXPECT_EQ(DirectoryTableEdited, 1);

  // A typed help folder: opening the Help menu applies it and re-points help.
  const std::string help = dir_ / "myhelp";
  std::filesystem::create_directory(help);
  TypeInto(1, help);
  EXPECT_EQ(DirectoryTableEdited, 1);
  // Return has put the path into the cell only; the setting changes when the table is applied
  // below.
  EXPECT_NE(std::string(ToolDirs.HelpFile), help);
  QMenu* helpMenu = form_->findChild<QMenu*>("MI_Help");
  ASSERT_NE(helpMenu, nullptr);
  // Emitting the signal runs what is connected to the opening of the menu without putting a popup
  // on the screen.
  emit helpMenu->aboutToShow();
  EXPECT_EQ(std::string(ToolDirs.HelpFile), help);
  EXPECT_EQ(DirectoryTableEdited, 0);
  Help_SetProcessStarter(RecordStart);
  StrCopyBounded(ToolDirs.Browser, "fakebrowser", sizeof ToolDirs.Browser);
  ASSERT_EQ(Help_ShowTopic(1), 1);
  ASSERT_EQ(Started().size(), 1u);
  // The 01 is the number of the help language, English, not the topic. The folder in front of it
  // is the typed one, which shows that help really moved there.
  EXPECT_EQ(Started()[0].back(), "file://" + help + "/Panelwright_01.htm#contents");

  // Saved: Python's configparser reads the new paths back.
  ASSERT_EQ(form_->SaveToolSettings(), 1);
  // The script gets one argument string: the path of the ini file, a space and the section name.
  // The temporary string lives until the call has returned, so its c_str stays valid.
  auto lines = PythonScriptLines("tests/appeditors/read_ini_section.py", (dir_ / "settings.ini" + " Directories").c_str());
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("ScriptIncludes=" + includes));
  EXPECT_TRUE(has("FontEditor=" + editor));
  EXPECT_TRUE(has("HelpFile=" + help));
}

TEST_F(ToolSettingsGroupTest, OverlongCellIsRefusedAndTheSettingKeptOnLeavingTheTable) {
  const std::string gallery = ToolDirs.Gallery;
  // 5 + 300 = 305 characters, well over the 255 that the Gallery setting holds.
  const std::string tooLong = "/tmp/" + std::string(300, 'g');
  TypeInto(5, tooLong);
  // A valid edit in another row shows that refusing one cell does not hold back the others.
  TypeInto(3, "/tmp/icons");
  form_->Ed_HttpPort->setFocus();  // leaves the table
  QCoreApplication::processEvents();
  EXPECT_EQ(std::string(ToolDirs.Gallery), gallery);
  // The refused cell goes back to the setting's text, so the table does not show a path that is
  // not in effect.
  EXPECT_EQ(Cell(5), gallery);
  EXPECT_STREQ(ToolDirs.Icons, "/tmp/icons");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].text.find("\"Gallery\" is longer than 255 characters"), std::string::npos);

  // Saved, the file keeps the old gallery path.
  ASSERT_EQ(form_->SaveToolSettings(), 1);
  auto lines = PythonScriptLines("tests/appeditors/read_ini_section.py", (dir_ / "settings.ini" + " Directories").c_str());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Gallery=" + gallery), lines.end());
}

TEST_F(ToolSettingsGroupTest, SerialAudioAndLanguageControls) {
  // The serial rate: another item reopens the port at its rate, the current one does nothing.
  ToolSet.SerialBaudrate = 9600;
  form_->UpdateTerminalSettingsGrids(1);
  // 1 serves as a marker. If the handler reopens the port, it is replaced by the new rate; if it
  // is still 1 afterwards, the port was left alone.
  ComPortBitRate = 1;
  form_->CB_SerialBaudrate->setCurrentIndex(4);
  EXPECT_EQ(ToolSet.SerialBaudrate, 230400);
  EXPECT_EQ(ComPortBitRate, 230400);
  ComPortBitRate = 1;
  // Selecting the index that is already current emits no signal. Going through -1 makes item 4
  // arrive again as a change, now with a rate equal to the one set.
  form_->CB_SerialBaudrate->setCurrentIndex(-1);
  form_->CB_SerialBaudrate->setCurrentIndex(4);
  EXPECT_EQ(ComPortBitRate, 1);

  // The serial port items.
  TempDir devices;
  std::filesystem::create_symlink("/dev/null", devices / "ttyUSB1");  // a character device
  SerialNames_SetDeviceFolder(devices.path());
  ToolSet.SerialIntfNr = 66;
  form_->UpdateTerminalSettingsGrids(1);
  QComboBox* ports = form_->Cb_SerialInterface;
  ASSERT_GE(ports->count(), 2);
  EXPECT_TRUE(ports->currentText().startsWith("COM66"));
  // Added by hand so that the handler also meets a port number of 0 and a text it cannot read.
  ports->addItem("COM0");
  ports->addItem("bogus");
  struct PortCase {
    const char* item;
    int32_t number;
    std::string device;
  } portCases[] = {{"none / don't occupy", 0, ""},
                   {"COM66", 66, devices / "ttyUSB1"},
                   {"bogus", 66, devices / "ttyUSB1"},  // not a port's text: setting kept, port closed
                   {"COM0", 0, ""}};
  // The order counts, as each case starts from the state the one before left: "bogus" expects 66
  // only because COM66 was chosen just before it.
  for (const PortCase& c : portCases) {
    // Matched by prefix because a port's item may carry more text after its number.
    ports->setCurrentIndex(ports->findText(c.item, Qt::MatchStartsWith));
    EXPECT_EQ(ToolSet.SerialIntfNr, c.number) << c.item;
    EXPECT_EQ(std::string(SerialDeviceName), c.device) << c.item;
  }

  // Audio output.
  ToolSet.EnableSpeaker = 2;
  form_->UpdateTerminalSettingsGrids(1);
  EXPECT_EQ(form_->CB_AudioOutput->currentIndex(), 2);
  // Choosing an item must write both the saved setting and the simulator's own switch.
  form_->CB_AudioOutput->setCurrentIndex(1);
  EXPECT_EQ(ToolSet.EnableSpeaker, 1);
  EXPECT_EQ(SIM_SoundSwitch, 1);
  form_->CB_AudioOutput->setCurrentIndex(0);
  EXPECT_EQ(ToolSet.EnableSpeaker, 0);
  EXPECT_EQ(SIM_SoundSwitch, 0);

  // The help language: the items are the languages the help folder has pages for.
  TempDir help;
  // Empty pages are enough: four file names give four language items.
  for (const char* nn : {"01", "33", "34", "49"}) std::ofstream(help / ("Panelwright_" + std::string(nn) + ".htm")) << "";
  StrCopyBounded(ToolDirs.HelpFile, help.path().c_str(), sizeof ToolDirs.HelpFile);
  form_->UpdateTerminalSettingsGrids(1);
  QComboBox* languages = form_->Combo_Language;
  ASSERT_EQ(languages->count(), 4);
  EXPECT_EQ(languages->currentText(), "01 English");
  languages->setCurrentIndex(languages->findText("49", Qt::MatchStartsWith));
  EXPECT_EQ(Language, LANGUAGE_GERMAN);
  EXPECT_EQ(Table()->item(1, 0)->text(), "Hilfesystem");  // the tables rebuilt in German
  EXPECT_TRUE(Boxes().empty());
  // Spanish is offered because its page exists, but the choice is not taken, so the box has to
  // return to the language in effect.
  languages->setCurrentIndex(languages->findText("34", Qt::MatchStartsWith));
  EXPECT_EQ(Language, LANGUAGE_GERMAN);  // refused, the rest still runs
  EXPECT_EQ(languages->currentText(), "49 Deutsch");
  languages->setCurrentIndex(languages->findText("33", Qt::MatchStartsWith));
  EXPECT_EQ(Language, LANGUAGE_FRENCH);
  // One box in total, so neither the change to German nor the refused Spanish raised one.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Je ne parle pas français ...");
  EXPECT_EQ(Boxes()[0].caption, "Excuses");
  languages->setCurrentIndex(languages->findText("01", Qt::MatchStartsWith));
  EXPECT_EQ(Language, LANGUAGE_ENGLISH);
  // The rebuilds were started from inside the controls' own handlers and must leave this counter
  // at 0 again.
  EXPECT_EQ(UiUpdateCounter, 0);
}

// Tries to bind the port on all local addresses, since the zeroed address means any. SO_REUSEADDR
// keeps connections lingering from an earlier run from counting as taken. If no socket can be
// made, bind fails too and the port is reported as taken, so the test is skipped. The socket is
// closed again so the server can bind the port.
bool PortTakenElsewhere(uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  const bool taken = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  close(s);
  return taken;
}

TEST_F(ToolSettingsGroupTest, TestButtonOpensTheBrowserOnTheSimulatedServer) {
  if (PortTakenElsewhere(8080)) GTEST_SKIP() << "port 8080 is in use by another program";
  // The fake browser writes the address it got and what curl fetched there.
  const std::string script = dir_ / "browser.sh";
  // The "done" file is touched last, so once it exists the address, headers and error text are
  // complete. The limit of 20 seconds for curl stays below the 60 the test waits.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "printf '%s' \"$1\" > '" << dir_ / "url" << "'\n"
                        << "curl -s -S -m 20 -D '" << dir_ / "head" << "' -o /dev/null \"$1\" 2> '" << dir_ / "curl.err"
                        << "'\n"
                        << "touch '" << dir_ / "done" << "'\n";
  StrCopyBounded(ToolDirs.Browser, ("/bin/sh " + script).c_str(), sizeof ToolDirs.Browser);

  form_->Ed_HttpPort->setText("8080");
  EXPECT_EQ(HttpSrv_Port, 8080);
  form_->Ed_HttpPort->setText("80x");  // a number with text behind it
  EXPECT_EQ(HttpSrv_Port, 80);
  form_->Ed_HttpPort->setText("port");  // no number: kept
  EXPECT_EQ(HttpSrv_Port, 80);
  // The port has to be right before the box is ticked, because the server starts listening on it
  // at that moment.
  form_->Ed_HttpPort->setText("8080");
  QTest::mouseClick(form_->Chk_EnableHttpServer, Qt::LeftButton);
  EXPECT_EQ(ToolSet.EmulateHttpServer, 1);
  ASSERT_EQ(HttpSrv_ListeningPort(), 8080);

  QTest::mouseClick(form_->Btn_TestWebServer, Qt::LeftButton);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(dir_ / "done") && std::chrono::steady_clock::now() < deadline) {
    // The server answers from this poll, in the same thread as the test. Simply sleeping until the
    // script ends would leave curl without a reply.
    HttpSrv_Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(std::filesystem::exists(dir_ / "done")) << "the fake browser did not finish";
  EXPECT_EQ(ReadFile(dir_ / "url"), "http://127.0.0.1:8080");
  const std::string head = ReadFile(dir_ / "head");
  // Only the start of the status line is checked, so any status code passes; curl's error text is
  // printed if no header came.
  EXPECT_EQ(head.substr(0, 7), "HTTP/1.") << head << ReadFile(dir_ / "curl.err");

  // Switched off, the port is closed.
  QTest::mouseClick(form_->Chk_EnableHttpServer, Qt::LeftButton);
  EXPECT_EQ(ToolSet.EmulateHttpServer, 0);
  EXPECT_EQ(HttpSrv_ListeningPort(), 0);
}
}  // namespace
