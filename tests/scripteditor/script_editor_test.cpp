// The script editor frame: its rules (tab stops, wheel, declarations, words),
// the exports checked by independent readers (cmp, unrtf, xmllint, Python's
// xml.etree), the frame's edge cases offscreen, and the debugger commands on
// the demo application with the real VM.
#include <gtest/gtest.h>

#include <QMenu>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QFileDialog>
#include <QTextBlock>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_settings.h"
#include "demo_window.h"
#include "devices/storage.h"
#include "log_lines.h"
#include "modal_answer.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "project/script_control.h"
#include "python_lines.h"
#include "runtime/appl_clear.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_vm.h"
#include "base/trace.h"
#include "scripteditor/debug_views.h"
#include "scripteditor/script_debug_pane.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_ed_frame_widget.h"
#include "scripteditor/script_source_view.h"
#include "temp_dir.h"

namespace {

// Whichever test runs first creates the application and the later ones share it, since Qt permits
// one per process.
QApplication* EnsureApp() {
  static int argc = 1;
  static char name[] = "test_scripteditor";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  return static_cast<QApplication*>(QApplication::instance());
}

// Binary mode keeps CR LF and bytes above 0x7F as they are. A file that cannot be opened gives an
// empty string, so callers check for content.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Writes the bytes without line end conversion. The stream closes on return, so a command started
// afterwards finds the complete file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Output of a shell command (its exit status in *status).
std::string Shell(const std::string& command, int* status = nullptr) {
  // If popen fails, the result is empty and *status keeps the caller's value. Callers therefore
  // preset it to -1, which cannot pass for success.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // pclose waits for the command to end and returns its wait status; 0 means that it exited
  // normally with code 0.
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// ---- rules ----

TEST(ScriptEdRules, TabStops) {
  // A tab goes to the next multiple of the width: from column 4 with width 3 to 6, which takes 2
  // blanks. Shift goes back, from 4 to 3 and from 3 to 0, and inserts none. In the Borland way the
  // caret moves to 6 without blanks. Width 12 behaves as 8, and width 1 as 3.
  struct Case {
    int column, width;
    bool shift, borland;
    int newColumn, blanks;
  } cases[] = {
      {0, 3, false, false, 3, 3}, {4, 3, false, false, 6, 2}, {4, 3, true, false, 3, 0},
      {3, 3, true, false, 0, 0},  {0, 3, true, false, 0, 0},  {4, 3, false, true, 6, 0},
      {0, 12, false, false, 8, 8}, {1, 1, false, false, 3, 2}, {5, 8, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    const TabMove m = ScriptEd_TabMove(c.column, c.width, c.shift, c.borland);
    EXPECT_EQ(m.column, c.newColumn) << c.column << " w" << c.width << " s" << c.shift << " b" << c.borland;
    EXPECT_EQ(m.blanks, c.blanks) << c.column << " w" << c.width << " s" << c.shift << " b" << c.borland;
  }
  // Three lines for a wheel delta of 120, with the sign reversed: turning the wheel forward
  // scrolls towards the top.
  EXPECT_EQ(ScriptEd_WheelLines(120), -3);
  EXPECT_EQ(ScriptEd_WheelLines(-240), 6);
}

TEST(ScriptEdRules, FindDeclarationAndWords) {
  const std::vector<std::string> lines = {"var",         "proc FooBar(x)", "PROC Foo(x)", "func Go_On()",
                                          "sub Other()", "proc A1 ",       "proc B",     "event Tick"};
  auto at = [&](int32_t n) { return lines[size_t(n)]; };
  struct Case {
    // Without a keyword, proc lines are searched, so Go_On behind func is not found. The keyword's
    // case does not matter, since PROC and "SUB " both match, but the name's does: "foo" gives -1.
    // The prefix "script." is ignored.
    const char* name;
    const char* keyword;
    int32_t line;
  } cases[] = {{"script.Foo", nullptr, 2}, {"Foo", nullptr, 2},    {"FooBar", nullptr, 1}, {"Fo", nullptr, -1},
               {"Go_On", nullptr, -1},     {"Other", "sub ", 4},   {"Other", "SUB ", 4},   {"A1", nullptr, 5},
               {"B", nullptr, 6},          {"Tick", "event", 7},  {"", nullptr, -1},      {"foo", nullptr, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(ScriptEd_FindDeclarationIn(int32_t(lines.size()), at, c.name, c.keyword), c.line) << c.name;

  // In a dotted name the word reaches from its start to the end of the part under the column:
  // column 10 is in Redraw and gives "tab.Redraw", column 7 is in tab and gives "tab". A column
  // behind the last character gives an empty word.
  struct Word {
    const char* line;
    int column;
    const char* word;
  } words[] = {{"x := tab.Redraw + 1", 10, "tab.Redraw"}, {"x := tab.Redraw + 1", 7, "tab"}, {"x := tab.Redraw + 1", 0, "x"},
               {"a.b", 2, "b"},                          {"n$ = 1", 0, "n$"},
               {"abc", 3, ""},                           {"  level := 3", 4, "level"}};
  for (const Word& w : words) EXPECT_EQ(ScriptEd_WordAt(w.line, w.column), w.word) << w.line << " @" << w.column;
}

// ---- the fixture and its exports ----

// Every token class, "<" and "&&" and addresses with "&" in comments, ä and €
// (Windows-1252), braces and a backslash, and a line of 2000 characters.
std::string FixtureSource() {
  // Eighteen lines ending in CR LF plus a last one without a line end make 19, numbered 0 to 18.
  // The tests below rely on these numbers and on the missing last line end.
  std::string s =
      "// Fixture: a < b && c, see www.example.com/p?a=1&b=2 or http://example.org/q?x=1&y=2 \xE4 \x80 {x} \\ y\r\n"
      "var\r\n"
      "  int counter;\r\n"
      "  float level;\r\n"
      "  tTable tab;\r\n"
      "endvar\r\n"
      "const\r\n"
      "  int MYCONST = 3;\r\n"
      "endconst\r\n"
      "proc Bump\r\n"
      "  counter := counter + MYCONST;\r\n"
      "endproc\r\n"
      "start:\r\n"
      "  level := Math.sin(0.5);\r\n"
      "  tab.RedrawFlags := 1;\r\n"
      "  if counter < 5 then\r\n"
      "    counter := 0;\r\n"
      "  endif\r\n";
  // Three characters of comment start and 1997 x give exactly 2000.
  s += "// " + std::string(1997, 'x');
  return s;
}

// Operators, names and numbers with hardly a blank between them, so the export has to close one
// token and open the next with nothing in between.
const char* kAdjacentTokens = "var\r\nint a,b;\r\nendvar\r\na:=b+1;b:=(a*2)-a/3;if(a<b)then a:=b;endif\r\n";

// The terminal cleared, the editor frame offscreen and its module state fresh.
class ScriptFrameTest : public ::testing::Test {
 protected:
  // The application, the interpreter and the editor's shared state are module-wide, so they are
  // reset and the tool settings given fixed values before the frame is created. The clock is
  // manual, which lets a test decide how much time passes.
  void SetUp() override {
    EnsureApp();
    Clock_SetManual(true);
    APPL_Clear(1);
    Interp_Reset();
    ScriptEd_ResetShared();
    ScriptEd_LinkToTerminal();
    ToolSet.ScriptEditorSyntaxHighlight = 1;
    ToolSet.ScriptEditorTabWidth = 3;
    ToolSet.ScriptEditorTabLikeBorland = 1;
    StrCopyBounded(ToolSet.ScriptEditorFontName, "Courier New", 81);
    ToolSet.ScriptEditorFontSize = 10;
    MsgBox_SetHook(Answer);
    boxes.clear();
    answer = mrNo;
    frame = std::make_unique<TScriptEdFrame>(nullptr);
    frame->resize(1000, 600);
    // Throws away what the set-up logged, so a test that drains the log later reads its own lines.
    DrainLog();
  }
  void TearDown() override {
    // The frame goes first, while the message box hook is still in place, so a question asked
    // during its destruction would not wait for a user.
    frame.reset();
    MsgBox_SetHook(nullptr);
    PleaseWait_SetPumpHook(nullptr);
    Clock_SetManual(false);
  }
  // The hook is a plain function pointer without an object, so this is static, and so are the list
  // it fills and the answer it returns.
  static int Answer(const char* text, const char*, uint32_t, int32_t) {
    boxes.push_back(text);
    return answer;
  }
  // Stores source as the application's script, compiles it and shows it.
  int Load(const std::string& source, int highlight = 1) {
    // The source is stored in the begin, append, end order. The return value is the compile
    // result, 0 for success, and the text is shown even when compiling fails; several tests load
    // text that is no valid script and ignore the result.
    STOR_BeginScriptSource();
    STOR_AppendScriptSource(source.data(), int(source.size()));
    STOR_EndScriptSource();
    char message[512];
    const int result = ScriptControl(SC_COMPILE, 0, nullptr, message, sizeof message);
    lastMessage = message;
    frame->ShowScriptSource(highlight);
    return result;
  }
  QString Text() const { return frame->Editor->toPlainText(); }
  static inline std::vector<std::string> boxes;
  static inline int answer = mrNo;
  std::string lastMessage;
  std::unique_ptr<TScriptEdFrame> frame;
  TempDir dir;
};

// Follows a script from the store to the editor, out to a file and back in, comparing bytes so
// that a changed line end or character set shows up.
TEST_F(ScriptFrameTest, TextExportIsCrLfWindows1252AndImportsBackUnchanged) {
  const std::string source = FixtureSource();
  ASSERT_EQ(Load(source), 0) << lastMessage;
  // the editor holds the long line whole, and ä and € as characters
  EXPECT_EQ(frame->Editor->document()->findBlockByNumber(18).text().size(), 2000);
  EXPECT_TRUE(Text().contains(QString::fromUtf8("ä €")));
  const std::string txt = dir / "script.txt";
  ASSERT_EQ(frame->ExportFile(txt.c_str(), 1), 1);
  const std::string expected = dir / "expected.txt";
  // The fixture's last line has no line end, and the export is expected to add one.
  WriteFile(expected, source + "\r\n");
  int status = -1;
  Shell("cmp '" + txt + "' '" + expected + "'", &status);
  EXPECT_EQ(status, 0) << "cmp differs";

  // import into an emptied application: the same source, stored and compiled
  STOR_BeginScriptSource();
  // Begin and end with nothing appended store an empty script, so the text found after the import
  // must come from the file.
  STOR_EndScriptSource();
  frame->ShowScriptSource(1);
  ASSERT_EQ(frame->ImportFile(txt.c_str()), 1);
  // The stored script is without the final line end that the editor's bytes still have, as the
  // last check of this test shows.
  EXPECT_EQ(std::string(STOR_GetScriptSource()), source);
  EXPECT_EQ(ScriptEd.sourceEdited, 0);
  EXPECT_EQ(ScriptEd.markersValid, 1);
  EXPECT_EQ(frame->SourceBytes(), source + "\r\n");  // the file's last line end
}

TEST_F(ScriptFrameTest, RtfExportReadsBackByUnrtf) {
  ASSERT_EQ(Load(FixtureSource()), 0) << lastMessage;
  const std::string rtf = dir / "script.rtf";
  ASSERT_EQ(frame->ExportFile(rtf.c_str(), 2), 1);
  int status = -1;
  // The error output is dropped so that it cannot mix with the page; the exit status still tells
  // whether the conversion worked.
  const std::string html = Shell("unrtf --html '" + rtf + "' 2>/dev/null", &status);
  ASSERT_EQ(status, 0) << "unrtf failed";
  const std::string page = dir / "page.html";
  WriteFile(page, html);
  // the text, line by line (Python's HTML parser over unrtf's page)
  const std::string all = Shell(std::string("PYTHONIOENCODING=utf-8 ") + PythonInterpreter() + " '" XUT_SOURCE_DIR
                                "/tests/scripteditor/rtf_text.py' < '" + page + "'");
  std::vector<std::string> text;
  // Splits at line breaks and keeps empty lines, so a line's index equals its number in the
  // source. The condition uses <= to let the piece behind a final break through as an empty line.
  for (size_t from = 0; from <= all.size();) {
    const size_t nl = all.find('\n', from);
    text.push_back(all.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  // Must hold before the checks below read index 18.
  ASSERT_GE(text.size(), 19u) << html.substr(0, 2000);
  // unrtf joins runs of blanks into one
  auto squeeze = [](std::string t) {
    // Drops a blank that follows another and one at the start, so "  int  n" becomes "int n". The
    // expected texts are written without indentation for this reason.
    std::string out;
    for (char c : t)
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    if (!out.empty() && out[0] == ' ') out.erase(0, 1);
    return out;
  };
  // The bytes E4 and 80 of the source come back as ä and € in UTF-8, and the braces and the
  // backslash as themselves, although both have a meaning of their own in RTF.
  EXPECT_EQ(squeeze(text[0]),
            "// Fixture: a < b && c, see www.example.com/p?a=1&b=2 or http://example.org/q?x=1&y=2 \xC3\xA4 "
            "\xE2\x82\xAC {x} \\ y");
  EXPECT_EQ(squeeze(text[1]), "var");
  EXPECT_EQ(squeeze(text[10]), "counter := counter + MYCONST;");
  EXPECT_EQ(squeeze(text[18]), "// " + std::string(1997, 'x'));
  // bold keywords, navy comments
  EXPECT_NE(html.find("<b>var"), std::string::npos) << html.substr(0, 3000);
  EXPECT_NE(html.find("#000080"), std::string::npos);
}

// The text of an RTF file as unrtf reads it, one line per paragraph, runs
// of blanks squeezed (unrtf joins them).
std::vector<std::string> UnrtfLines(const std::string& rtf, const std::string& page, std::string* html) {
  int status = -1;
  *html = Shell("unrtf --html '" + rtf + "' 2>/dev/null", &status);
  // An empty list means failure as well as no text. The page has already been stored in *html, so
  // the caller can print it.
  if (status != 0) return {};
  WriteFile(page, *html);
  const std::string all = Shell(std::string("PYTHONIOENCODING=utf-8 ") + PythonInterpreter() + " '" XUT_SOURCE_DIR
                                "/tests/scripteditor/rtf_text.py' < '" + page + "'");
  std::vector<std::string> lines;
  std::string line;
  // The added line break flushes the last line. Leading and trailing blanks are dropped, inner
  // runs become one and empty lines are left out, so an index here is not a paragraph number.
  for (char c : all + "\n") {
    if (c == '\n') {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else if (!(c == ' ' && (line.empty() || line.back() == ' '))) {
      line += c;
    }
  }
  return lines;
}

// Compares what the pane shows with what an independent program reads from the saved file, first
// for the plain trace history and then for a view built as RTF.
TEST_F(ScriptFrameTest, DebuggerDisplaySavedThroughItsDialogReadsBackByUnrtf) {
  Trace_ResetModule();
  Trace_AddText(TRACE_KIND_TEXT, "CAN1 RX 00000181 3 A1 B2 C3");
  Trace_AddText(TRACE_KIND_TEXT, "braces {x} and \\ back, \xE4 in Windows-1252");
  Trace_AddText(TRACE_KIND_ERROR, "third   line");
  auto* pane = static_cast<ScriptDebugPane*>(frame->DebugPane);
  pane->ShowTraceHistory();
  std::vector<std::string> shown;
  // Normalises the blanks as UnrtfLines does, or "third   line" would differ from the "third line"
  // read back. The byte E4 is expected here as the two UTF-8 bytes of ä.
  for (const QString& l : pane->Mem_Debug->toPlainText().split('\n')) {
    std::string t;
    for (char c : l.simplified().toStdString()) t += c;
    shown.push_back(t);
  }
  ASSERT_EQ(shown.size(), 3u);
  ASSERT_NE(shown[1].find("braces {x} and \\ back, \xC3\xA4 in"), std::string::npos) << shown[1];

  // the menu item asks for the file in its dialog, then writes the pane
  const std::string rtf = dir / "debugger_display.rtf";
  QString title, suggested;
  // trigger() below does not return until the file dialog is closed, so the answer has to come
  // from a timer that fires in the dialog's own event loop.
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (!d || !d->isVisible()) continue;
      // Stopped before the dialog is answered, so a further tick cannot answer it twice.
      poll.stop();
      title = d->windowTitle();
      suggested = d->selectedFiles().value(0);
      d->selectFile(QString::fromStdString(rtf));
      // QFileDialog declares accept() protected, while it is public in QDialog. The call is
      // virtual, so the file dialog's own version still runs.
      static_cast<QDialog*>(d)->accept();
      return;
    }
  });
  poll.start();
  frame->ScriptMenu()->findChild<QAction*>("MI_SaveDebuggerDisplay")->trigger();
  EXPECT_EQ(title.toStdString(), "Save debugger display as text file");
  EXPECT_TRUE(suggested.endsWith("debugger_display.rtf")) << suggested.toStdString();

  const std::string bytes = ReadFile(rtf);
  ASSERT_FALSE(bytes.empty());
  // rfind with position 0 tests for a prefix. The search from position 1 then makes sure that no
  // second document header is nested in the file.
  EXPECT_EQ(bytes.rfind("{\\rtf", 0), 0u);
  EXPECT_EQ(bytes.find("{\\rtf", 1), std::string::npos) << "one document header";
  std::string html;
  const std::vector<std::string> read = UnrtfLines(rtf, dir / "pane.html", &html);
  EXPECT_EQ(read, shown) << html.substr(0, 3000);

  // an RTF view is saved as the RTF the pane shows
  pane->ShowStack();
  ASSERT_EQ(pane->SaveDisplay(rtf.c_str()), 1);
  const std::vector<std::string> stack = UnrtfLines(rtf, dir / "stack.html", &html);
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ(stack[0].rfind("Stack", 0), 0u) << stack[0];
  // The directory does not exist, so the file cannot be created and the result is 0.
  EXPECT_EQ(pane->SaveDisplay((dir / "missing/x.rtf").c_str()), 0);
}

TEST_F(ScriptFrameTest, TraceHistoryOptionsOpenTheTracePopup) {
  auto* pane = static_cast<ScriptDebugPane*>(frame->DebugPane);
  // These values are set before the menu opens, so the check marks below can match only if the
  // popup reads the present state.
  DbgView.tracePaused = 1;
  Trace_EnableMask.store(TRACE_CAN2);
  frame->ScriptMenu()->findChild<QAction*>("MI_TraceHistoryOptions")->trigger();
  EXPECT_EQ(pane->lastPopup, pane->PM_TraceHistory);
  EXPECT_TRUE(pane->PM_TraceHistory->isVisible());
  // opened with the present options checked
  EXPECT_TRUE(pane->MI_TracePaused->isChecked());
  EXPECT_FALSE(pane->MI_TraceShowCAN1->isChecked());
  EXPECT_TRUE(pane->MI_TraceShowCAN2->isChecked());
  pane->PM_TraceHistory->hide();
  // The pause flag and the trace mask are module-wide and not part of the frame, so they are put
  // back for the tests that follow.
  DbgView.tracePaused = 0;
  Trace_ResetModule();
}

TEST_F(ScriptFrameTest, XhtmlIsWellFormedInFourModes) {
  struct Script {
    const char* name;
    // The demo's entry starts as the whole program file and is cut down to its script part below.
    std::string source;
  } scripts[] = {{"fixture", FixtureSource()},
                 {"demo", ReadFile(XUT_SOURCE_DIR "/data/programs/default.xut")},
                 {"adjacent", kAdjacentTokens}};
  // the demo's script part
  std::string& demo = scripts[1].source;
  const size_t begin = demo.find("\\___begin_script___\r\n");
  const size_t end = demo.find("\\___end_script___");
  ASSERT_NE(begin, std::string::npos);
  // The begin marker with its CR LF is 21 characters long, so the script starts 21 behind the
  // position found and ends in front of the end marker.
  demo = demo.substr(begin + 21, end - begin - 21);
  for (const Script& s : scripts) {
    ASSERT_EQ(Load(s.source), 0) << s.name << ": " << lastMessage;
    for (int mode = 0; mode < 4; ++mode) {
      const std::string path = dir / (std::string(s.name) + std::to_string(mode) + ".htm");
      // Each of the four modes is written to a file of its own and must pass xmllint, which
      // accepts the page only if it is well-formed.
      ASSERT_EQ(ScriptEd_ExportHtml(path.c_str(), STOR_GetScriptSource(), mode), 1);
      int status = -1;
      const std::string errors = Shell("xmllint --noout --nonet '" + path + "' 2>&1", &status);
      EXPECT_EQ(status, 0) << s.name << " mode " << mode << ": " << errors;
    }
  }
  // the fixture's edge cases, read by xml.etree
  ASSERT_EQ(Load(FixtureSource()), 0);
  // Exports the current script in one mode and returns the facts the Python checker prints, one to
  // a line. The searches below include the line break where a number ends, so "anchors 19" cannot
  // match "anchors 190".
  auto facts = [&](int mode) {
    const std::string path = dir / ("facts" + std::to_string(mode) + ".htm");
    ScriptEd_ExportHtml(path.c_str(), STOR_GetScriptSource(), mode);
    const std::vector<std::string> lines = PythonScriptLines("tests/scripteditor/xhtml_check.py", path.c_str());
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  };
  const std::string coloured = facts(3);
  EXPECT_NE(coloured.find("comment-lt-amp"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("www-link http://www.example.com/p?a=1&b=2\n"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("anchors 19\n"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("help-link https://help.panelwright.example/scripting_01.htm#Math\n"), std::string::npos)
      << coloured;
  EXPECT_NE(coloured.find("line-link #"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("longest 2000\n"), std::string::npos) << coloured;  // one line, whole
  // Mode 0 is the plain form: neither emphasis nor anchors, where mode 3 has both.
  const std::string plain = facts(0);
  EXPECT_NE(plain.find("ems 0\n"), std::string::npos) << plain;
  EXPECT_NE(plain.find("anchors 0\n"), std::string::npos) << plain;
  // bytes above 0x7F are numeric references
  const std::string page = ScriptEd_HtmlPage(STOR_GetScriptSource(), 1);
  EXPECT_NE(page.find("&#228; &#8364;"), std::string::npos);
  // The Windows-1252 bytes E4 and 80 stand for the code points 228 and 8364, and the raw byte must
  // be gone.
  EXPECT_EQ(page.find('\xE4'), std::string::npos);
  // a file that cannot be created gives nothing
  EXPECT_EQ(ScriptEd_ExportHtml((dir / "no/such/dir.htm").c_str(), STOR_GetScriptSource(), 3), 0);
}

TEST_F(ScriptFrameTest, RtfOfTheColouring) {
  ASSERT_EQ(Load("var\r\nint n;\r\nendvar\r\n// {c} \\ \xE4\r\n##begin_include\r\nn := 1;\r\n"), 0) << lastMessage;
  Script_LineTable()[5].flags |= 8 | 16;  // a line of an include block whose file is missing
  const std::string rtf = ScriptEd_RenderHighlightedSource(STOR_GetScriptSource(), "Courier New", 10);
  // The header names code page 1252, which gives the escape for E4 further down its meaning.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  EXPECT_NE(rtf.find("\\cf1\\b1\\i0 var"), std::string::npos);
  EXPECT_NE(rtf.find("\\cf9\\b0\\i0 // \\{c\\} \\\\ \\'e4\\par "), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\highlight16\\cf12"), std::string::npos) << rtf;  // "##" include marker: silver
  EXPECT_NE(rtf.find("\\highlight7\\cf"), std::string::npos) << rtf;     // missing include: yellow
  // The text ends with the brace that closes the document; the last six characters are the
  // paragraph mark, a blank and that brace.
  EXPECT_EQ(rtf.substr(rtf.size() - 6), "\\par }");
}

// ---- the frame's edge cases ----

TEST_F(ScriptFrameTest, EditTrackingCountsEveryUserChange) {
  ASSERT_EQ(Load("var\r\nint n;\r\nendvar\r\nn := 1;\r\n"), 0);
  frame->show();
  // Key events need a window on the screen. The long limit allows for a slow machine and costs
  // nothing when the window appears at once.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), 20000));
  struct Case {
    const char* name;
    // The cases run in this order on one editor and build on each other: cut empties the text and
    // fills the clipboard, paste puts it back, and undo takes the paste away again.
    std::function<void()> act;
    bool edit;
  } cases[] = {
      {"arrow key", [&] { QTest::keyClick(frame->Editor, Qt::Key_Down); }, false},
      {"page down", [&] { QTest::keyClick(frame->Editor, Qt::Key_PageDown); }, false},
      {"typed character", [&] { QTest::keyClick(frame->Editor, Qt::Key_X); }, true},
      {"tool-bar cut",
       [&] {
         frame->Editor->selectAll();
         frame->Btn_Cut->trigger();
       },
       true},
      {"tool-bar paste", [&] { frame->Btn_Paste->trigger(); }, true},
      {"tool-bar undo", [&] { frame->Btn_Undo->trigger(); }, true},
      {"popup paste",
       [&] {
         QApplication::clipboard()->setText("n := 2;");
         // The popup is filled first, as a right click would do, because trigger() does nothing on
         // a disabled action.
         frame->FillEditorPopup(0, 0);
         frame->EditorPopup()->findChild<QAction*>("PM_SrcEd_Paste")->trigger();
       },
       true},
      {"drop",
       [&] {
         // The events do not take over the mime data, so it is deleted at the end of the case. The
         // drag enter is sent before the drop, as in a real drag.
         auto* mime = new QMimeData;
         mime->setText("n := 3;");
         const QPoint at(5, 5);
         QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(frame->Editor->viewport(), &enter);
         QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(frame->Editor->viewport(), &drop);
         delete mime;
       },
       true},
  };
  for (const Case& c : cases) {
    // Storing brings each case to the same start, edited 0 and markers 1, whatever text the case
    // before it left behind.
    frame->StoreAndCompile();
    ASSERT_EQ(ScriptEd.markersValid, 1) << c.name;
    ASSERT_EQ(ScriptEd.sourceEdited, 0) << c.name;
    const QString before = Text();
    c.act();
    // A change made by the user sets the edited flag and makes the line marks invalid. Moving the
    // caret must do neither.
    EXPECT_EQ(ScriptEd.sourceEdited, c.edit ? 1 : 0) << c.name;
    EXPECT_EQ(ScriptEd.markersValid, c.edit ? 0 : 1) << c.name;
    if (c.edit) { EXPECT_NE(Text(), before) << c.name; }
    // what the editor shows is what Run compiles
    frame->StoreAndCompile();
    // The store holds CR LF and the editor's plain text a single line feed, so the line ends are
    // made equal before comparing.
    EXPECT_EQ(QString::fromStdString(STOR_GetScriptSource()).replace("\r\n", "\n"), Text()) << c.name;
  }
}

TEST_F(ScriptFrameTest, TabWheelUndoRedoPanelAndWidth) {
  std::string many;
  // Two hundred lines do not fit into the frame's 600 pixels, so the wheel check below has room to
  // scroll.
  for (int i = 0; i < 200; ++i) many += "// line " + std::to_string(i) + "\r\n";
  Load(many);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), 20000));
  frame->PeriodicUpdate();
  EXPECT_EQ(frame->PanelText(0).toStdString(), "Edit 0 : 0");

  // Tab: three blanks at column 0, Shift+Tab back
  QTest::keyClick(frame->Editor, Qt::Key_Tab);
  // The caret is before the text, so the three blanks push it to the right.
  EXPECT_EQ(frame->Editor->document()->firstBlock().text().toStdString(), "   // line 0");
  EXPECT_EQ(frame->CaretColumn(), 3);
  // Moves the caret to column 4, from where Shift+Tab returns to the tab stop at 3.
  QTest::keyClick(frame->Editor, Qt::Key_Right);
  // Shift is held down by a key press of its own because TabKey takes no argument for it; the
  // release must follow, or Shift would remain down for the steps after it.
  QTest::keyPress(frame->Editor, Qt::Key_Shift);
  frame->TabKey();
  QTest::keyRelease(frame->Editor, Qt::Key_Shift);
  EXPECT_EQ(frame->CaretColumn(), 3);
  ToolSet.ScriptEditorTabWidth = 12;  // behaves as 8
  QTest::keyClick(frame->Editor, Qt::Key_Home);
  QTest::keyClick(frame->Editor, Qt::Key_Tab);
  EXPECT_EQ(frame->CaretColumn(), 8);

  // a real wheel notch of 120 scrolls three lines
  QScrollBar* bar = frame->Editor->verticalScrollBar();
  // A starting value of 20 leaves room upwards. One notch moves the bar to 20 - 3 = 17.
  bar->setValue(20);
  const QPointF at(20, 20);
  QWheelEvent wheel(at, frame->Editor->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(frame->Editor->viewport(), &wheel);
  EXPECT_EQ(bar->value(), 17);

  // Redo after Undo puts the text back whole
  const QString edited = Text();
  // Undo must change something first, otherwise the comparison after Redo would hold without Redo
  // doing anything.
  frame->UndoClick();
  EXPECT_NE(Text(), edited);
  frame->RedoClick();
  EXPECT_EQ(Text(), edited);

  // the pane's width only within 100 < width < frame width - 100
  struct Width {
    // The frame is 1000 wide, so the limits are 100 and 900 and both are excluded: 101 is taken,
    // 100 and 900 are not.
    int width;
    bool taken;
  } widths[] = {{100, false}, {101, true}, {500, true}, {900, false}};
  for (const Width& w : widths) {
    // Puts the width at 360 before each try, so a refused value shows as 360 and not as the last
    // one accepted.
    frame->SetDebuggerWidth(360);
    frame->SetDebuggerWidth(w.width);
    EXPECT_EQ(frame->Splitter1->sizes().value(1), w.taken ? w.width : 360) << w.width;
  }
  // function keys: nothing for an empty help word or other keys; Ctrl notes itself
  EXPECT_EQ(frame->HandleFunctionKey(Qt::Key_F1), 0);
  EXPECT_EQ(frame->HandleFunctionKey(Qt::Key_F5), 0);
  // The result is 0, as for a key that is not handled, yet ctrlHeld is set.
  EXPECT_EQ(frame->HandleFunctionKey(Qt::Key_Control), 0);
  EXPECT_TRUE(frame->ctrlHeld);
}

TEST_F(ScriptFrameTest, StoreRefusesATooLargeScriptKeepingBoth) {
  const std::string source = "var\r\nint n;\r\nendvar";
  ASSERT_EQ(Load(source), 0);
  // A text of exactly STOR_SCRIPT_MAX characters is already too large.
  const QString big = QString(STOR_SCRIPT_MAX, 'a');
  frame->Editor->setPlainText(big);
  EXPECT_EQ(ScriptEd.sourceEdited, 1);
  // The refusal shows one box and leaves both sides alone: the store keeps the old script, the
  // editor keeps the new text, and the edit still counts as not stored.
  frame->StoreAndCompile();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(STOR_GetScriptSource()), source);
  EXPECT_EQ(Text(), big);
  EXPECT_EQ(ScriptEd.sourceEdited, 1);
  // an import that large is refused too
  const std::string file = dir / "big.txt";
  WriteFile(file, std::string(STOR_SCRIPT_MAX, 'b'));
  // Puts the stored script back into the editor, so the final check shows that the refused import
  // changed neither the store nor the display.
  frame->ShowScriptSource(1);
  EXPECT_EQ(frame->ImportFile(file.c_str()), 0);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::string(STOR_GetScriptSource()), source);
  EXPECT_EQ(frame->SourceBytes(), "var\r\nint n;\r\nendvar");
}

TEST_F(ScriptFrameTest, SlowColouringAsksOnceAtStop) {
  // The hook is a lambda without captures, so its counter has to be static, and it is set to 0
  // again in case the test runs more than once in a process.
  static int pumps = 0;
  pumps = 0;
  // Advances the manual clock by 2100 ms while the colouring's wait text is shown, which makes the
  // measured time 2.1 seconds without waiting. Calls for other texts are left out of the count.
  PleaseWait_SetPumpHook([] {
    if (std::string(PleaseWait_Snapshot(false).line1) != "Updating script display..") return;
    ++pumps;
    Clock_AdvanceMs(2100);  // colouring that takes 2.1 s
  });
  // please wait above 2000 characters only
  Load("//" + std::string(1998, 'a'));
  // Two slashes and 1998 letters make 2000 characters, which is not yet above the limit. One more
  // letter below gives 2001 and one call.
  EXPECT_EQ(pumps, 0);
  EXPECT_EQ(ScriptEd.slowHighlight, 0);
  Load("//" + std::string(1999, 'a'));
  EXPECT_EQ(pumps, 1);
  // slowHighlight goes from 0 to 1 when colouring was slow. The answer No makes it -1, which ends
  // the questions, and Yes makes it 2 and clears the highlight setting.
  EXPECT_EQ(ScriptEd.slowHighlight, 1);
  bool logged = false;
  // The whole log is searched, because other messages may come before or after this one.
  for (const std::string& l : DrainLog())
    logged |= l == "Updating the syntax-highlighted script took 2.1 seconds - suggest to turn this feature off !";
  EXPECT_TRUE(logged);
  // Stop while not running asks; No makes it never ask again
  answer = mrNo;
  frame->StopClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("seems to be utterly slow on this PC."), std::string::npos);
  EXPECT_EQ(ScriptEd.slowHighlight, -1);
  // The number of boxes stays at 1: after No the same click asks nothing.
  frame->StopClick();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(ToolSet.ScriptEditorSyntaxHighlight, 1);
  // Yes switches colouring off
  ScriptEd.slowHighlight = 1;
  answer = mrYes;
  frame->StopClick();
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ScriptEd.slowHighlight, 2);
  EXPECT_EQ(ToolSet.ScriptEditorSyntaxHighlight, 0);
}

TEST_F(ScriptFrameTest, FindRestartsAtTheTopOnYes) {
  // Capital and small letters, and alpha as a word and as the start of alphabet, let each option
  // change which line is hit.
  Load("alpha beta\r\nBeta gamma\r\nalphabet\r\n");
  struct Case {
    const char* text;
    bool whole, matchCase;
    int answer;
    int found;     // 1 hit
    int line;      // of the hit
    size_t boxes;  // questions asked
  } cases[] = {
      {"beta", false, false, mrNo, 1, 0, 0}, {"Beta", false, true, mrNo, 1, 1, 0},
      {"alpha", true, false, mrNo, 1, 0, 0}, {"nothing", false, false, mrNo, 0, 0, 1},
  };
  for (const Case& c : cases) {
    boxes.clear();
    answer = c.answer;
    // Each search starts at the caret, so it goes back to the top; otherwise the hit of the case
    // before would decide the result.
    frame->Editor->moveCursor(QTextCursor::Start);
    EXPECT_EQ(frame->FindText(c.text, c.whole, c.matchCase), c.found) << c.text;
    if (c.found) { EXPECT_EQ(frame->CaretLine(), c.line) << c.text; }
    EXPECT_EQ(boxes.size(), c.boxes) << c.text;
  }
  // from behind the last hit: the question, and Yes finds the first again
  frame->Editor->moveCursor(QTextCursor::End);
  boxes.clear();
  answer = mrYes;
  EXPECT_EQ(frame->FindText("alpha", true, false), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Search string \"alpha\" not found.\r\n  Start new search at the top ?");
  EXPECT_EQ(frame->CaretLine(), 0);
}

TEST_F(ScriptFrameTest, CapabilitiesAndPopups) {
  ASSERT_EQ(Load("var\r\nint n;\r\nendvar\r\nproc P\r\nendproc\r\nn := 1;\r\n"), 0);
  // With 0 in the terminal's constants the menu is expected to show 256 kByte. The script is less
  // than a hundred bytes long and is shown as 1 kByte, so the size is rounded up.
  terminal_constants.steerprg_kbyte = 0;
  frame->FillScriptPopup();
  EXPECT_EQ(frame->ScriptMenu()->findChild<QAction*>("MI_MaxSourcecodeSize")->text().toStdString(),
            "max. &sourcecode size = 256 kByte, used = 1 kByte");
  // a right click on "P" offers its implementation
  frame->EditorClicked(3, 5);
  EXPECT_EQ(frame->editorWord, "P");
  frame->FillEditorPopup(3, 5);
  QAction* go = frame->EditorPopup()->findChild<QAction*>("PM_SrcEd_GoToDefinition");
  EXPECT_TRUE(go->isEnabled());
  EXPECT_EQ(go->text().toStdString(), "Go to the implementation of 'P' in line 3");
  frame->FillSidebarPopup(4);
  EXPECT_EQ(frame->SidebarPopup()->findChild<QAction*>("PM_ToggleBreakpoint")->text().toStdString(),
            "Toggle breakpoint in line 4");
  frame->SidebarPopup()->findChild<QAction*>("PM_ToggleBreakpoint")->trigger();
  EXPECT_EQ(Script_LineTable()[4].flags & SL_BREAKPOINT, 0u) << "the clicked line, not the filled one";
}

// A breakpoint toggled on the sidebar (a click, the popup's entry) between two slices
// of the debugger path stops the script on the loop body the slices before passed
// quietly.
TEST_F(ScriptFrameTest, SidebarBreakpointStopsTheDebuggerBetweenSlices) {
  // Both ways of toggling are tried on a newly loaded script: false is the left click, true the
  // popup's entry.
  for (bool popup : {false, true}) {
    ASSERT_EQ(Load("s = 0\nfor i = 1 to 300\ns = s + i % 7\nnext i\nend_script\n"), 0) << lastMessage;
    ScriptContext* ctx = Script_HostContext();
    ctx->goFlag = 1;
    ctx->debuggerActive = 1;
    ASSERT_EQ(Script_RunSlice(Script_Host(), 200, 1), 0);
    ASSERT_EQ(Script_RunSlice(Script_Host(), 40, 1), 0);
    ASSERT_FALSE(ctx->haltedFlag);
    if (popup) {
      // The right click chooses the line that the popup's entry acts on, so it has to come before
      // trigger().
      frame->SidebarClicked(2, Qt::RightButton, QPoint(10, 10));
      frame->SidebarPopup()->findChild<QAction*>("PM_ToggleBreakpoint")->trigger();
      frame->SidebarPopup()->hide();
    } else {
      frame->SidebarClicked(2, Qt::LeftButton, QPoint());
    }
    ASSERT_EQ(Script_RunSlice(Script_Host(), 40, 1), 0);
    EXPECT_TRUE(ctx->haltedFlag) << popup;
    EXPECT_EQ(ctx->currentLine, 2) << popup;
    // Toggling switches the flag off if it is still set, so it is cleared before the next round.
    Script_LineTable()[2].flags &= ~SL_BREAKPOINT;
  }
}

TEST_F(ScriptFrameTest, HintsAndSidebarWidth) {
  ASSERT_EQ(Load("var\r\nint counter;\r\nendvar\r\ncounter := 1;\r\n"), 0) << lastMessage;
  frame->SetStatusText(3, "before");
  // a hint after five updates without movement, the status text back after it
  frame->StartHint(3, 2);
  for (int i = 0; i < 4; ++i) frame->PeriodicUpdate();
  EXPECT_EQ(frame->PanelText(2).toStdString(), "before");
  frame->PeriodicUpdate();
  EXPECT_EQ(ScriptEd.statusKind, 6);
  EXPECT_NE(frame->PanelText(2).toStdString().find("counter"), std::string::npos) << frame->PanelText(2).toStdString();
  // Moving to another place ends the hint and restores both the text and its kind, 3.
  frame->StartHint(0, 0);
  EXPECT_EQ(frame->PanelText(2).toStdString(), "before");
  EXPECT_EQ(ScriptEd.statusKind, 3);

  // the sidebar: "1234 " up to 9,999 lines, "12345 " from 10,000
  const QFontMetrics fm(frame->Editor->font());
  // The two counts on either side of the limit, where the line number grows from four digits to
  // five.
  for (int lines : {9999, 10000}) {
    std::string text;
    for (int i = 0; i < lines - 1; ++i) text += "//\r\n";
    text += "//";
    // Loaded with 0 for the highlight argument, as this test is about the number of lines and not
    // their colours.
    Load(text, 0);
    EXPECT_EQ(frame->Editor->blockCount(), lines);
    // The expected width is half a Q plus the widest number with one blank, measured in the
    // editor's own font, so it holds for whichever font the system provides.
    EXPECT_EQ(frame->LeftMarginImage->width(),
              fm.horizontalAdvance('Q') / 2 + fm.horizontalAdvance(lines > 9999 ? "12345 " : "1234 "))
        << lines;
  }
}

// ---- the demo application with the real VM ----

class ScriptTabDemoTest : public DemoWindowTest {
 protected:
  // The shared editor state is reset before the base class sets up the window, so the frame in it
  // does not start with marks or edits of an earlier test.
  void SetUp() override {
    ScriptEd_ResetShared();
    DemoWindowTest::SetUp();
  }
};

// grab() paints the widget into an image with its present state, so the colour read does not
// depend on an earlier repaint or on a visible screen.
QColor PixelAt(ScriptSidebar* sidebar, QPoint p) { return sidebar->grab().toImage().pixelColor(p); }

// Goes through a debugging session in order, each part starting from where the one before stopped
// the script: breakpoint, steps, an edit, a watch, stop and restart.
TEST_F(ScriptTabDemoTest, BreakpointRunStepStopAndWatch) {
  Show();
  static_cast<MainWindowPort*>(form_.get())->ShowTab(MainTab::Script);
  APPL_SetRunMode(1);  // the simulated terminal runs the script
  Ticks(10);
  TScriptEdFrame* f = form_->ScriptFrame;
  ASSERT_NE(f, nullptr);
  ASSERT_GT(f->Editor->blockCount(), 20);
  // Zero-based. The check below fails at once if the demo's script is changed so that another
  // statement is on this line.
  constexpr int N = 10;  // "  loops := loops + 1;"
  ASSERT_TRUE(f->Editor->document()->findBlockByNumber(N).text().contains("loops := loops + 1"));
  ScriptSidebar* side = f->LeftMarginImage;
  const QPoint mark = side->MarkCentre(N);
  // The line's mark must lie in the visible part of the sidebar, or the click would miss it.
  ASSERT_GE(mark.y(), 0);

  // a click on the sidebar sets the breakpoint
  QTest::mouseClick(side, Qt::LeftButton, {}, mark);
  EXPECT_NE(Script_LineTable()[N].flags & SL_BREAKPOINT, 0u);
  // The centre may be covered by the arrow or the executed mark, so the breakpoint's colour is
  // read four pixels to the side and down.
  const QPoint ring = mark + QPoint(-4, 4);  // inside the breakpoint, beside executed mark and arrow
  EXPECT_EQ(PixelAt(side, ring), QColor(255, 63, 63));

  // F9 runs into it
  EXPECT_EQ(f->HandleFunctionKey(Qt::Key_F9), 1);
  const std::string hit = "Script hit breakpoint in line " + std::to_string(N) + " .";
  // Waits for the message for up to 3000 ticks. If it does not come, the check below prints the
  // state of the VM and of the line.
  for (int i = 0; i < 3000 && f->PanelText(2).toStdString() != hit; ++i) Ticks(1);
  ASSERT_EQ(f->PanelText(2).toStdString(), hit)
      << "exec " << ScriptEd.execLine << " go " << GetScriptRuntime()->goFlag << " running "
      << GetScriptRuntime()->running << " ended " << GetScriptRuntime()->run.mainEnded << " flags "
      << Script_LineTable()[N].flags << " code " << Script_LineTable()[N].codeMarks << " runmode " << APPL_RunMode;
  Ticks(10);
  EXPECT_EQ(ScriptEd.execLine, N);
  EXPECT_EQ(PixelAt(side, mark), QColor(127, 255, 127)) << "the arrow at the breakpoint";

  // F7 steps one line; with the disassembly view one instruction
  int line = -1, pc = -1;
  GetScriptPosition(&line, &pc);
  // Set by hand in place of opening the disassembly view, it makes F7 step one instruction: the
  // line stays N while the code position grows.
  ScriptEd_DebuggerActive = 1;
  EXPECT_EQ(f->HandleFunctionKey(Qt::Key_F7), 1);
  Ticks(10);
  int line2 = -1, pc2 = -1;
  GetScriptPosition(&line2, &pc2);
  EXPECT_EQ(line2, N);
  EXPECT_GT(pc2, pc);
  ScriptEd_DebuggerActive = 0;
  // Cleared before the line step, so that the rest of line N runs without halting on the
  // breakpoint again.
  Script_LineTable()[N].flags &= ~SL_BREAKPOINT;
  EXPECT_EQ(f->HandleFunctionKey(Qt::Key_F7), 1);
  // The step finishes in a later tick, so the test waits until the shown line changes, for at most
  // 200 ticks.
  for (int i = 0; i < 200 && ScriptEd.execLine == N; ++i) Ticks(1);
  EXPECT_EQ(ScriptEd.execLine, N + 1);

  // arrow keys keep the marks, a typed character clears executed marks and arrow
  const QPoint next = side->MarkCentre(N + 1);
  EXPECT_EQ(PixelAt(side, next), QColor(127, 255, 127));
  f->Editor->setFocus();
  QTest::keyClick(f->Editor, Qt::Key_Down);
  EXPECT_EQ(PixelAt(side, next), QColor(127, 255, 127));
  // The character is typed at the end of the text, so the lines above, whose marks are checked,
  // keep their numbers.
  f->Editor->moveCursor(QTextCursor::End);
  QTest::keyClick(f->Editor, Qt::Key_Space);
  EXPECT_EQ(ScriptEd.markersValid, 0);
  // The colour expected here is the sidebar's background, at the same point where the arrow was
  // before.
  EXPECT_EQ(PixelAt(side, next), QColor(192, 192, 255)) << "no arrow, no executed mark";

  // "&Add 'loops' to watch list" puts its value in the watch view
  f->EditorClicked(N, 4);
  f->FillEditorPopup(N, 4);
  QAction* add = f->EditorPopup()->findChild<QAction*>("PM_SrcEd_AddToWatch");
  EXPECT_EQ(add->text().toStdString(), "&Add 'loops' to watch list");
  add->trigger();
  // Adding a watch also switches the pane to the watch view, which shows the new entry without a
  // further click.
  EXPECT_EQ(DbgView.currentView, DBGV_WATCHES);
  std::string rtf;
  DbgView_BuildWatches(GetScriptRuntime(), &rtf);
  const std::string html = RtfToHtml(rtf);
  EXPECT_NE(html.find("loops"), std::string::npos) << html;

  // Stop while running, then Shift+Stop restarts at the caret line
  f->RunScript();
  Ticks(5);
  // The first click finds the script running and stops it. The second finds it stopped and, with
  // Shift down, sets the current line to the caret's line.
  f->StopClick();
  EXPECT_EQ(f->PanelText(2).toStdString(), "script stopped.");
  EXPECT_EQ(GetScriptRuntime()->goFlag, 0);
  f->GotoLine(N + 2);
  // Shift is pressed as a key of its own, as StopClick takes no argument for it.
  QTest::keyPress(f->Editor, Qt::Key_Shift);
  f->StopClick();
  QTest::keyRelease(f->Editor, Qt::Key_Shift);
  EXPECT_EQ(GetScriptRuntime()->currentLine, N + 2);
  // The typed blank had made the marks invalid; after the restart they count again.
  EXPECT_EQ(ScriptEd.markersValid, 1);
}

}  // namespace

// File > New and loading a file: the script tab shows the new application's
// script, without the old text, its error or its status, and the old edit is
// not stored into the new application.
TEST_F(ScriptTabDemoTest, NewOrLoadedApplicationResetsTheScriptView) {
  Show();
  static_cast<MainWindowPort*>(form_.get())->ShowTab(MainTab::Script);
  Ticks(10);
  TScriptEdFrame* f = form_->ScriptFrame;
  ASSERT_TRUE(f->Editor->toPlainText().contains("hist"));
  // the message panel (the others show the live cursor and execution place)
  auto anyPanel = [f] { return !f->PanelText(2).isEmpty(); };
  auto panels = [f] { return f->PanelText(2).toStdString(); };
  // The stored script without its carriage returns, so it can be compared with the editor's plain
  // text.
  auto source = [] {
    std::string s = STOR_GetScriptSource();
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
  };
  // Leaves behind what must not survive: a stored script that does not compile, its error on the
  // panel, and further typing that is not stored. An ASSERT that fails in here leaves the lambda,
  // not the test.
  auto breakTheScript = [&] {
    f->Editor->setFocus();
    f->Editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(f->Editor, "garbage here(");
    f->StoreAndCompile();
    Ticks(5);
    ASSERT_TRUE(anyPanel()) << "the compile error is shown";
    QTest::keyClicks(f->Editor, "unsaved");
    ASSERT_EQ(ScriptEd_SourceEdited(), 1);
  };
  breakTheScript();
  // The answer No keeps the edit from being saved and declines the assistant, so New1Click comes
  // through without a user.
  MsgBox_SetHook([](const char*, const char*, uint32_t, int32_t) { return int(mrNo); });  // no saving, no assistant
  {
    // Answers modal dialogs while it is in scope. The block ends it right after New1Click, so it
    // cannot answer anything later.
    ScopedModalAnswer ok([](QDialog*) { return 1; });
    form_->New1Click();
  }
  MsgBox_SetHook(AnswerOk);
  Ticks(20);
  // The editor must show what the new application stores, whatever that script is, and the words
  // taken from the demo and from the edit must both be gone.
  EXPECT_EQ(f->Editor->toPlainText().toStdString(), source());
  EXPECT_FALSE(f->Editor->toPlainText().contains("garbage"));
  EXPECT_FALSE(f->Editor->toPlainText().contains("hist"));
  EXPECT_FALSE(anyPanel()) << panels();
  EXPECT_EQ(ScriptEd_SourceEdited(), 0);
  EXPECT_EQ(std::string(STOR_GetScriptSource()).find("garbage"), std::string::npos);

  // loading a file (a copy of the demo) shows its script, not the edit
  const std::string copy = dir_ / "demo.xut";
  // Works on a copy in the test's own directory, so the demo file of the source tree is not the
  // one opened.
  std::filesystem::copy_file(XUT_SOURCE_DIR "/data/programs/default.xut", copy);
  auto load = [&] {
    MsgBox_SetHook([](const char*, const char*, uint32_t, int32_t) { return int(mrNo); });
    form_->LoadProgramFile(copy.c_str(), 1);
    MsgBox_SetHook(AnswerOk);
    Ticks(20);
  };
  load();
  EXPECT_TRUE(f->Editor->toPlainText().contains("hist"));
  breakTheScript();
  // The same file is loaded a second time over a broken and edited script. Its content has not
  // changed since the first load, and still the edit and the error must make way for it.
  load();
  EXPECT_EQ(f->Editor->toPlainText().toStdString(), source());
  EXPECT_FALSE(f->Editor->toPlainText().contains("garbage"));
  EXPECT_FALSE(anyPanel()) << panels();
}
