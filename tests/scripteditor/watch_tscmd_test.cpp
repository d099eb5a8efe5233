// The watch window and the test command window on their real widgets
// (offscreen), and the watch results they show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "disk_full.h"
#include "python_lines.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "runtime/appl_reset.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_state.h"
#include "scripteditor/tscmd_form.h"
#include "scripteditor/watch_eval.h"
#include "scripteditor/watch_form.h"
#include "shell/editor_links.h"
#include "shell/message_panel.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "runtime/appl_clear.h"
#include "terminal_fixture.h"

namespace {

// QApplication keeps references to argc and argv for its whole life, so both are static here. The
// instance is created once per process and not deleted, and later tests reuse it, since Qt allows
// one application object at a time.
QApplication* EnsureQtApplication() {
  static int argc = 1;
  static char name[] = "test_scripteditor";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  return static_cast<QApplication*>(QApplication::instance());
}

// A display variable Test1 (UNSIGNED16) the watches read and assign.
class WatchTest : public ::testing::Test {
 protected:
  // Runs before each test. The settings path has to be in place before a test creates a window,
  // because the windows read their stored rows and file name when constructed.
  void SetUp() override {
    EnsureQtApplication();
    InstallEditorLinks();  // the test-command window's lines run as the main window's immediate commands
    Clock_SetManual(true);
    TIM_ResetModule();
    APPL_Clear(1);
    Interp_Reset();
    APPL_RunMode = 1;
    // Slot 0 is zeroed before its fields are set, so nothing from earlier use remains. The recount
    // and the name index follow once the name is written, because they work from the finished
    // table.
    EEP_VarDef& d = APPL_VarDefs()[0];
    std::memset(&d, 0, sizeof d);
    StrCopyBounded(d.Name, "Test1", int(sizeof d.Name));
    // Data type 6 is what the results below show as the tag [UNS16].
    d.SDO_Data_Type = 6;
    d.AccessRights = 3;
    d.DAQ_Channel = -1;
    APPL_RecountVariables();
    APPL_BuildVarNameIndex();
    // The process id keeps test programs running at the same time apart. Tests within one process
    // share the name, which works because TearDown removes the directory after each of them.
    dir_ = std::filesystem::temp_directory_path() / ("w37_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    StrCopyBounded(SettingsFilePath, (dir_ / "settings.ini").c_str(), int(sizeof SettingsFilePath));
    DesktopRect = {0, 1919, 0, 1079};
    HasAdminRights = 1;
    // Empties the message queue, so that a test which drains it later sees its own messages.
    Drain();
  }
  void TearDown() override {
    APPL_RunMode = 0;
    Clock_SetManual(false);
    SettingsFilePath[0] = 0;
    std::filesystem::remove_all(dir_);
  }
  static std::string Result(const char* expression, const char* format) {
    char out[WATCH_RESULT_SIZE];
    WatchEval_Result(expression, format, out, int(sizeof out));
    return out;
  }
  // Reads until the queue reports nothing left and throws the texts away.
  static void Drain() {
    int32_t s, l;
    char t[300];
    while (MsgQueue_Get(&s, &l, t, sizeof t)) {
    }
  }
  std::filesystem::path dir_;
};

// Each row pairs an expression and a format with the exact text. The digit count pads with zeros:
// 7 with d3 gives 007, and +3 puts a sign before three digits, so -5 gives -005. A count of 0 does
// not cut the value, and h without a count gives eight hex digits, so 300 (hex 12C) reads
// $0000012C. An expression that is empty or starts with a blank gives an empty result, while a
// failing one gives the error text.
TEST_F(WatchTest, FormatsAndTypeTags) {
  struct Case {
    const char* expression;
    const char* format;
    const char* text;
  } cases[] = {
      {"255", "H4", "$00FF"},       {"5", "B8", "%00000101"},    {"7", "d3", "007"},
      {"-5", "+3", "-005"},         {"12", "", "00000000012"},  {"\"ab\"", "", "\"ab\""},
      {" 1", "", ""},               {"", "H4", ""},              {"1/0", "", "CALCULATION ERROR"},
      {"3", "d0", "3"},             {"300", "h", "$0000012C"},
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.expression, c.format), c.text) << c.expression << " " << c.format;
  // An UNSIGNED16 variable without a format: eleven digits, blanks to column 20, its tag.
  EXPECT_EQ(Result("Test1", ""), "00000000000         [UNS16]");
  // A width of any number of digits stays inside the result's room.
  const std::string wide = Result("1", "d99999999999999999999");
  // Strictly less, because the terminating zero needs a place in the buffer too. The width asked
  // for is far beyond what an int can hold.
  EXPECT_LT(wide.size(), size_t(WATCH_RESULT_SIZE));
  EXPECT_EQ(Result("1.5", "d99999").size() < size_t(WATCH_RESULT_SIZE), true);
  // The evaluation is silent and leaves the interpreter as it found it.
  const char* scan = "keep";
  // A recognisable pointer and context are planted first. The expression then names something
  // unknown and breaks off after the plus, so the restoring is checked on the failing path. The
  // pointer check compares addresses, not text.
  Intp->ScanPtr = scan;
  Interp_SetContext(IC_EVENTS);
  Result("nosuchname+", "");
  EXPECT_EQ(Intp->ScanPtr, scan);
  EXPECT_EQ(Interp_Context(), IC_EVENTS);
  // A text that starts with a quote is stored with a $ in front, and reading takes that $ off
  // again. A $ not followed by a quote belongs to the text, so $x comes back unchanged.
  EXPECT_EQ(WatchEval_FromSetting(WatchEval_ToSetting("\"quoted\"")), "\"quoted\"");
  EXPECT_EQ(WatchEval_ToSetting("\"q"), "$\"q");
  EXPECT_EQ(WatchEval_FromSetting("$x"), "$x");
}

// A global script variable or array reads by its name alone, as the script
// writes it; a display variable of the same name wins.
TEST_F(WatchTest, ScriptNamesReadWithoutTheirPrefix) {
  // The reset here and the one at the end keep script globals from leaking between tests.
  TestScript_Reset();
  // hist[0][1] is never assigned, so the table below expects zero for it. Test1 exists both as a
  // script variable holding 9 and as the display variable holding 0, which shows which one is
  // found.
  static const char* const kScript =
      "var\n  int hist[4][2];\n  int loops;\n  int Test1;\nendvar\n"
      "hist[0][0] := 55;\nhist[1][1] := 7;\nloops := 3;\nTest1 := 9;\n";
  ASSERT_EQ(TestScript_Compile(kScript), 0) << TestScript_CompileError();
  ASSERT_EQ(TestScript_Run(1000), 0);
  struct Case {
    const char* expression;
    const char* text;
  } cases[] = {
      {"script.hist[0][0]", "00000000055"}, {"hist[0][0]", "00000000055"},   {"hist[1][1] * 2", "00000000014"},
      {"hist[0][1]", "00000000000"},        {"loops", "00000000003"},        {"nosuch[0][0]", "CALCULATION ERROR"},
      {"Test1", "00000000000         [UNS16]"},  // the display variable, not the script's 9
  };
  for (const Case& c : cases) EXPECT_EQ(Result(c.expression, ""), c.text) << c.expression;
  TestScript_Reset();
}

TEST_F(WatchTest, WindowRowsEditsAndSettings) {
  auto form = std::make_unique<TWatchForm>();
  EXPECT_EQ(form->objectName().toStdString(), "TWatchForm");
  EXPECT_EQ(form->Grid->rowCount(), 10);
  EXPECT_EQ(form->Grid->horizontalHeaderItem(0)->text().toStdString(), "Loading Expressions");
  WatchForm_ShowAndUpdate(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 20000));
  EXPECT_TRUE(WatchForm_Visible());
  EXPECT_EQ(form->Grid->horizontalHeaderItem(2)->text().toStdString(), "Result (Value)");
  EXPECT_EQ(WatchForm_AddWatch("Test1", "H4"), 1);
  EXPECT_EQ(WatchForm_AddWatch("\"text\"", ""), 1);
  // Two rows are taken already, so these eight fill the ten-row grid and the next add must return
  // 0.
  for (int i = 2; i < 10; ++i) EXPECT_EQ(WatchForm_AddWatch("1", "B8"), 1);
  EXPECT_EQ(WatchForm_AddWatch("eleventh", ""), 0);
  WatchForm_Update();
  EXPECT_EQ(form->Grid->item(0, 2)->text().toStdString(), "$0000               [UNS16]");
  EXPECT_EQ(form->Grid->item(1, 2)->text().toStdString(), "\"text\"");
  EXPECT_EQ(form->Grid->item(2, 2)->text().toStdString(), "%00000001");

  // Typing 42 into Test1's result runs @Test1=42.
  // The delegate's commit of an edited cell, as the grid does it.
  form->Grid->item(0, 2)->setText("42");
  // The update evaluates the row again, so the cell shows the variable's new value in the row's H4
  // format and not the typed text: 42 is hex 2A, hence $002A.
  WatchForm_Update();
  EXPECT_EQ(form->Grid->item(0, 2)->text().toStdString(), "$002A               [UNS16]");

  // Closing writes the rows; a new window reads them back, quote rule included.
  form->close();
  // Opened after the close, which is what writes the rows. Sections count from one, so grid row 1
  // is stored under Watch2.
  IniFile ini(SettingsFilePath);
  EXPECT_EQ(ini.ReadString("Watch2", "Expr", ""), "$\"text\"");
  EXPECT_EQ(ini.ReadString("Watch1", "Form", ""), "H4");
  form.reset();
  EXPECT_EQ(WatchForm_AddWatch("x", ""), 0);  // no window
  auto again = std::make_unique<TWatchForm>();
  EXPECT_EQ(again->Grid->item(1, 0)->text().toStdString(), "\"text\"");
  EXPECT_EQ(again->Grid->item(0, 1)->text().toStdString(), "H4");
}

// The settings file the windows write reads with Python's configparser.
TEST_F(WatchTest, SettingsSectionsReadByConfigparser) {
  {
    // Both windows are closed and destroyed inside this block, so the file is complete before
    // Python reads it. The watch text has an opening quote without a closing one, the case where
    // the stored $ matters.
    auto watch = std::make_unique<TWatchForm>();
    watch->AddWatch("\"quoted", "d3");
    watch->close();
    auto cmd = std::make_unique<TTsCmdForm>();
    cmd->CurrentFile = "my.cmd";
    cmd->close();
  }
  const std::string script = (dir_ / "read.py").string();
  // The temporary stream closes at the end of this statement, so the script is on disk before it
  // is started. Without interpolation a % in a value stays plain text, and optionxform = str makes
  // key names match by exact case.
  std::ofstream(script) << "import configparser, sys\n"
                           "c = configparser.ConfigParser(interpolation=None)\n"
                           "c.optionxform = str\n"
                           "c.read(sys.argv[1])\n"
                           "print(c['Watch1']['Expr'])\n"
                           "print(c['Watch1']['Form'])\n"
                           "print(c['WatchWindow']['ColWidth2'])\n"
                           "print(c['TestCmdSession']['CurrFile'])\n"
                           "print(c['TestCmdWindowPos']['Width'])\n";
  FILE* pipe = popen((std::string(PythonInterpreter()) + " " + script + " " + SettingsFilePath).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  // A missing section or key raises an exception in Python, which ends it with a non-zero status.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, "$\"quoted\nd3\n424\nmy.cmd\n560\n");
}

// Passes on only the test command text; the other two kinds of output are dropped.
class SinkToWindow : public MessagePanelSink {
 public:
  void AppendMessageLine(int32_t, int32_t, const char*) override {}
  void ShowStatusText(const char*) override {}
  void AppendTestCommandText(const char* text) override { TsCmdForm_AppendResult(text); }
};

TEST_F(WatchTest, TestCommandWindowRunsTheCaretsLine) {
  auto form = std::make_unique<TTsCmdForm>();
  EXPECT_EQ(form->objectName().toStdString(), "TTsCmdForm");
  EXPECT_EQ(form->CurrentFile, "TEST.CMD");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 20000));
  // The caret somewhere inside "@Test1=12345678" (line 7).
  QTextCursor cursor(form->Memo_Command->document()->findBlockByNumber(7));
  // Moves the caret off the line's start, to show that F2 runs the whole line and not just the
  // part after the caret.
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
  form->Memo_Command->setTextCursor(cursor);
  form->Memo_Command->setFocus();
  const std::string before = Result("Test1", "d8");
  QTest::keyClick(form->Memo_Command, Qt::Key_F2);
  // 12345678 is more than the 65535 an UNSIGNED16 can hold, so the test asks only that the value
  // changed. The next check skips the eight digits of d8, leaving twelve blanks up to column 20
  // and the tag.
  EXPECT_NE(Result("Test1", "d8"), before);
  EXPECT_EQ(Result("Test1", "d8").substr(8), "            [UNS16]");
  // A print on the last line: its result reaches Memo_Messages through the drain.
  form->Memo_Command->appendPlainText("print 3+4");
  form->Memo_Command->moveCursor(QTextCursor::End);
  QTest::keyClick(form->Memo_Command, Qt::Key_F2);
  SinkToWindow sink;
  // The printed text waits in the message queue until this drain hands it to the sink, which
  // appends it to the window.
  MsgPanel_Drain(sink);
  EXPECT_TRUE(form->Memo_Messages->toPlainText().contains("#7")) << form->Memo_Messages->toPlainText().toStdString();
  // Lines outside the text do nothing.
  form->ExecuteTestCommandLine(-1);
  form->ExecuteTestCommandLine(999);
}

TEST_F(WatchTest, CommandFileSavedLoadedSavedIsIdentical) {
  auto form = std::make_unique<TTsCmdForm>();
  const std::string first = (dir_ / "a.cmd").string(), second = (dir_ / "b.cmd").string();
  form->Memo_Command->setPlainText(QString::fromLatin1("; comment\n@Test1=1\n\nprint \"\xe4\"\n"));
  ASSERT_TRUE(form->SaveCommandFile(first));
  // Replaces the text, so the second file can match the first only if loading really brought the
  // saved lines back.
  form->Memo_Command->setPlainText("other");
  ASSERT_TRUE(form->LoadCommandFile(first));
  ASSERT_TRUE(form->SaveCommandFile(second));
  // Binary mode keeps line ends as stored. The memo works with bare line feeds, the file has CR
  // LF, and the byte E4 stays a single Latin-1 byte.
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(first), read(second));
  EXPECT_EQ(read(first), "; comment\r\n@Test1=1\r\n\r\nprint \"\xe4\"\r\n");
  // A stored current file is loaded when the window is created.
  form->CurrentFile = first;
  form->close();
  auto again = std::make_unique<TTsCmdForm>();
  EXPECT_EQ(again->CurrentFile, first);
  EXPECT_EQ(again->Memo_Command->toPlainText().toLatin1().toStdString(), "; comment\n@Test1=1\n\nprint \"\xe4\"\n");
}

// Saving over a command file on a disk that fills up fails and leaves the old file.
TEST_F(WatchTest, CommandFileOnAFullDiskKeepsTheOldOne) {
  auto form = std::make_unique<TTsCmdForm>();
  const std::string path = (dir_ / "full.cmd").string();
  std::ofstream(path, std::ios::binary) << "old\r\n";
  // 20000 characters are well past the 1024 at which the disk counts as full, so the write breaks
  // off partway.
  form->Memo_Command->setPlainText(QString(20000, QChar('x')));
  // Declared outside the block so the result is checked after the full-disk condition has ended.
  bool saved;
  {
    DiskFullAt full(1024);
    saved = form->SaveCommandFile(path);
  }
  EXPECT_FALSE(saved);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\r\n");
  // No partly written file may stay behind. rfind with position 0 matches only at the start of the
  // name, and full.cmd itself passes because it lacks the second dot.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().rfind("full.cmd.", 0), std::string::npos) << entry.path();
}

}  // namespace
