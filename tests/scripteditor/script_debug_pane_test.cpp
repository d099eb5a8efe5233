// The debugger pane offscreen over a real compiled script: view switching and
// its history buttons, clicks into the views and the requests they make, the
// excluded CAN identifiers, and steps through ScriptControl by the current view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include <cstring>
#include <string>
#include <vector>

#include "appl_test_hooks.h"
#include "base/tool_settings.h"
#include "base/trace.h"
#include "platform/message_box.h"
#include "project/script_control.h"
#include "model/device_types.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_context.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "scripteditor/script_debug_pane.h"
#include "scripteditor/script_ed_frame.h"

namespace {

// Qt keeps references to argc and argv as long as the application object lives, so they are
// static. An existing instance is reused, since a process may have one application object, and the
// one made here is left undeleted.
QApplication* EnsureQtApplication() {
  static int argc = 1;
  static char name[] = "test_scripteditor";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  return static_cast<QApplication*>(QApplication::instance());
}

// Texts of the message boxes raised during a test. It outlives the fixture object, so SetUp
// empties it.
std::vector<std::string> g_boxes;
// Answers in place of a modal box, which would block a test without a user. A null text is stored
// as an empty string, because std::string must not be built from null.
int SwallowBox(const char* text, const char*, uint32_t, int32_t) {
  g_boxes.push_back(text ? text : "");
  return 1;
}

// Zero-based lines of kSource.
constexpr int kLineProcHeader = 3;
// With i = 1 from the line before, this line gives 1 + 2 * 1 + 7 = 10. It needs several
// instructions, which lets a test tell an instruction step from a line step.
constexpr int kLineTwoPlus = 9;
constexpr int kLineCall = 10;
constexpr int kLineSecondCall = 11;
constexpr int kLineLast = 12;
// Each Inc(4) sets t to 5 and adds it to k, so k is 5 after the first call and 10 after the
// second. Inserting a line here shifts the constants above.
const char* const kSource =
    "var\n"
    "int i, k;\n"
    "endvar\n"
    "proc Inc(int x)\n"
    "local int t;\n"
    "t := x + 1;\n"
    "k := k + t;\n"
    "endproc\n"
    "i := 1;\n"
    "i := i + 2 * i + 7;\n"
    "Inc(4);\n"
    "Inc(4);\n"
    "i := 0;\n";

// Holds the pane, the requests it makes and the script helpers. The VM, symbols, line table and
// view state are global, so SetUp resets them before it compiles kSource and creates the pane.
class ScriptDebugPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    oldHook_ = MsgBox_SetHook(SwallowBox);
    g_boxes.clear();
    DbgView_Reset();
    Trace_ResetModule();
    for (ScriptWatch& w : ToolSet.Watch) w = {};
    // Drops the line flags, among them a breakpoint that a failed RunToBreakpoint may have left
    // set.
    std::memset(Script_LineTable(), 0, sizeof(ScriptLineInfo) * SCRIPT_MAX_LINES);
    ScriptEd_LinkToTerminal();
    ScriptEd_Refresh = {};
    SetDefaultTerminalConstants();
    Script_HostContext()->depth = 0;
    Script_ResetRuntime();
    Script_Host()->errorCode = 0;
    Script_ClearSymbols();
    TestAppl_SetScriptSource(kSource);
    char message[256];
    ASSERT_EQ(ScriptControl(SC_COMPILE, -1, nullptr, message, sizeof message), 0) << message;
    pane_ = new ScriptDebugPane(nullptr);
    pane_->resize(480, 600);
    pane_->show();
    // Set after show(), so requests made while the pane is created and shown are not recorded.
    pane_->onRequest = [this](const ScriptDebugPane::Request& r) { requests_.push_back(r); };
  }
  void TearDown() override {
    // A right click can leave a popup open at the end of a test; it is closed before the pane that
    // owns it is deleted.
    for (QMenu* m : pane_->findChildren<QMenu*>()) m->hide();
    delete pane_;
    TestAppl_SetScriptSource(nullptr);
    Trace_ResetModule();
    MsgBox_SetHook(oldHook_);
  }
  ScriptContext* ctx() { return Script_HostContext(); }
  // An offset from the start of the code, the same unit as codeOffset in the disassembly lines.
  int32_t Pc() { return int32_t(ctx()->pc - ctx()->codeStart); }
  // Looks the name up and returns -1 if it is not found, so the result does not tell a missing
  // variable from one holding -1.
  int Int(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    return v ? int(v->value.value) : -1;
  }
  // Runs until the script halts (a breakpoint or a finished step).
  void RunUntilHalted() {
    int slices = 0;
    do {
      // At most 200 slices are run, so a script that does not halt fails the check below instead
      // of hanging the test. A failed ASSERT leaves this helper but not the test that called it.
      ASSERT_EQ(Script_RunSlice(Script_Host(), 500, 1), 0);
    } while (ctx()->goFlag && ++slices < 200);
    ASSERT_EQ(ctx()->goFlag, 0);
  }
  // Sets bit 4 in the line's flags as a temporary breakpoint, starts the script with the debugger
  // on and runs until it halts. The bit is cleared afterwards, so later steps are not stopped by
  // it.
  void RunToBreakpoint(int line) {
    Script_LineTable()[line].flags |= 4u;
    ScriptControl(SC_RUN, -1, nullptr, nullptr, 0);
    ctx()->debuggerActive = 1;
    ctx()->goFlag = 1;
    RunUntilHalted();
    ASSERT_EQ(ctx()->currentLine, line);
    Script_LineTable()[line].flags &= ~4u;
  }
  // Passes the step bits to ScriptControl, then runs slices until the step has finished. The mask
  // can combine SC_STEP with SC_STEP_OVER or SC_STEP_OUT.
  void Step(int mask) {
    ScriptControl(mask, -1, nullptr, nullptr, 0);
    RunUntilHalted();
  }
  // The viewport point of a character of the pane's text.
  QPoint PointOf(int position) {
    QTextCursor c(pane_->Mem_Debug->document());
    c.setPosition(position);
    // The widget scrolls to its own cursor, so that is moved first. The rectangle is read after
    // scrolling because it is in viewport coordinates. Tests which check the selection must read
    // it after the click, as this call replaces it.
    pane_->Mem_Debug->setTextCursor(c);
    pane_->Mem_Debug->ensureCursorVisible();
    const QRect r = pane_->Mem_Debug->cursorRect(c);
    // Three pixels to the right lands within the character instead of on the boundary to the one
    // before.
    return QPoint(r.left() + 3, r.center().y());
  }
  void Click(int position, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(pane_->Mem_Debug->viewport(), button, {}, PointOf(position));
  }
  QString Text() { return pane_->Mem_Debug->toPlainText(); }
  // Emits the signal a user's choice would send, then makes the two periodic calls by hand.
  // Emitting does not change the combo box's own index, so a test that finds the index changed
  // sees the pane's work.
  void Choose(int view) {
    emit pane_->CB_DebugView->activated(view);
    pane_->RefreshStep();
    pane_->UpdateHistoryButtons();
  }

  ScriptDebugPane* pane_ = nullptr;
  std::vector<ScriptDebugPane::Request> requests_;
  MessageBoxHook oldHook_ = nullptr;
};

// The pane sets ScriptEd_DebuggerActive to 1 for the disassembly and 0 for the stack view, and the
// same SC_STEP then means one instruction or one source line.
TEST_F(ScriptDebugPaneTest, PlainStepIsOneInstructionWhileTheDisassemblyIsShown) {
  RunToBreakpoint(kLineTwoPlus);
  Choose(DBGV_DISASSEMBLY);
  ASSERT_EQ(ScriptEd_DebuggerActive, 1);
  const int32_t before = Pc();
  const int32_t line = DbgView_DisasmLineOf(before);
  ASSERT_GE(line, 0);
  Step(SC_STEP);
  // The instruction stepped over must not jump, as the new counter is expected right behind it:
  // old offset plus instruction length.
  EXPECT_EQ(Pc(), before + DbgView_DisasmLines()[line].length);
  EXPECT_EQ(ctx()->currentLine, kLineTwoPlus) << "the line has more instructions";
  // The selection follows the program counter.
  DbgView.disasmSelection = 1;
  pane_->RefreshStep();
  const DisasmLine& next = DbgView_DisasmLines()[DbgView_DisasmLineOf(Pc())];
  // The stale selection set above must be replaced by the whole line of the next instruction. Its
  // first seven characters are the address, in the form 0x0012: for offset 18.
  EXPECT_EQ(pane_->Mem_Debug->textCursor().selectedText().size(), next.textLength);
  EXPECT_EQ(pane_->Mem_Debug->textCursor().selectedText().left(7), QString::asprintf("0x%04X:", unsigned(next.codeOffset)));

  // Any other view: a plain step is one source line.
  Choose(DBGV_STACK);
  ASSERT_EQ(ScriptEd_DebuggerActive, 0);
  Step(SC_STEP);
  EXPECT_EQ(ctx()->currentLine, kLineCall);
  // The line step finishes the instructions left on the line, so i has its final value 1 + 2 + 7.
  EXPECT_EQ(Int("i"), 10);
}

// Walks through both calls of Inc: the first is stepped over, the second is entered and then left
// by stepping out.
TEST_F(ScriptDebugPaneTest, StepOverAndStepOutAtACall) {
  Choose(DBGV_STACK);
  RunToBreakpoint(kLineCall);
  Step(SC_STEP | SC_STEP_OVER);
  EXPECT_EQ(ctx()->currentLine, kLineSecondCall);
  EXPECT_EQ(Int("k"), 5) << "the procedure ran whole";
  Step(SC_STEP);
  EXPECT_EQ(ctx()->currentLine, kLineProcHeader) << "a plain step enters the procedure";

  // The stack shows the return line underlined; a click on it shows that line.
  pane_->RefreshStep();
  const int at = Text().indexOf("return to line ");
  ASSERT_GE(at, 0) << Text().toStdString();
  // Position of the first digit behind the prefix. The click has to hit the number, and
  // kLineSecondCall is 11, hence the two characters compared below.
  const int number = at + int(std::strlen("return to line "));
  EXPECT_EQ(Text().mid(number, 2), QString::number(kLineSecondCall));
  requests_.clear();
  Click(number);
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().kind, ScriptDebugPane::Request::ShowLine);
  EXPECT_EQ(requests_.back().line, kLineSecondCall);

  // A local in and out of its function's scope.
  ASSERT_EQ(ScriptEd_AddWatch("t"), 1);
  // One step on from the header, Inc is still running, so the watch on t has a value to show.
  Step(SC_STEP);
  std::string rtf;
  DbgView_BuildWatches(ctx(), &rtf);
  const std::string inside = RtfToHtml(rtf);
  EXPECT_NE(inside.find(",local"), std::string::npos) << inside;
  EXPECT_EQ(inside.find("cannot evaluate local variable"), std::string::npos) << inside;

  Step(SC_STEP | SC_STEP_OUT);
  // The rest of Inc ran during the step out and added 5 to the 5 of the first call. With the call
  // finished, t no longer has a value.
  EXPECT_EQ(Int("k"), 10);
  DbgView_BuildWatches(ctx(), &rtf);
  EXPECT_NE(RtfToHtml(rtf).find("cannot evaluate local variable"), std::string::npos) << RtfToHtml(rtf);
  // The halt may come on the calling line or on the one after it, so both 11 and 12 are accepted.
  EXPECT_GE(ctx()->currentLine, kLineSecondCall) << "back in the caller";
  EXPECT_LE(ctx()->currentLine, kLineLast);
}

// The history grows from hidden to globals to watches. Two steps back reach the hidden pane, where
// Back is disabled, and two steps forward return to the watches.
TEST_F(ScriptDebugPaneTest, ViewSwitchingAndHistoryButtons) {
  EXPECT_FALSE(pane_->Mem_Debug->isVisibleTo(pane_));
  pane_->RefreshStep();
  pane_->UpdateHistoryButtons();
  EXPECT_FALSE(pane_->Btn_DebugViewBack->isEnabled());
  EXPECT_FALSE(pane_->Btn_DebugViewForward->isEnabled());

  Choose(DBGV_SYMBOLS_GLOBALS);
  EXPECT_TRUE(pane_->Mem_Debug->isVisibleTo(pane_));
  EXPECT_TRUE(Text().contains("Symbol table: ")) << Text().toStdString();
  EXPECT_TRUE(pane_->Btn_DebugViewBack->isEnabled());
  EXPECT_FALSE(pane_->Btn_DebugViewForward->isEnabled());
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().kind, ScriptDebugPane::Request::PaneVisible);

  ASSERT_EQ(ScriptEd_AddWatch("k"), 1);
  Choose(DBGV_WATCHES);
  EXPECT_TRUE(Text().contains("k : integer")) << Text().toStdString();
  EXPECT_EQ(pane_->CB_DebugView->currentIndex(), DBGV_WATCHES);

  pane_->Btn_DebugViewBack->click();
  pane_->UpdateHistoryButtons();
  EXPECT_EQ(DbgView.currentView, DBGV_SYMBOLS_GLOBALS);
  EXPECT_EQ(pane_->CB_DebugView->currentIndex(), DBGV_SYMBOLS_GLOBALS);
  EXPECT_TRUE(pane_->Btn_DebugViewForward->isEnabled());
  pane_->Btn_DebugViewBack->click();
  pane_->RefreshStep();
  pane_->UpdateHistoryButtons();
  EXPECT_EQ(DbgView.currentView, DBGV_HIDDEN);
  EXPECT_FALSE(pane_->Mem_Debug->isVisibleTo(pane_));
  EXPECT_FALSE(pane_->Btn_DebugViewBack->isEnabled());
  pane_->Btn_DebugViewForward->click();
  pane_->Btn_DebugViewForward->click();
  EXPECT_EQ(DbgView.currentView, DBGV_WATCHES);

  // The editor's refresh requests reach the views through the periodic step.
  ScriptVariable* k = Script_FindVariable(ctx(), 0, "k");
  ASSERT_NE(k, nullptr);
  // Writing straight into the variable tells no view about it. The refresh request does, and
  // RefreshStep sets it back to 0 once it has been handled.
  k->value.value = 4321;
  ScriptEd_Refresh.variables = 1;
  pane_->RefreshStep();
  EXPECT_EQ(ScriptEd_Refresh.variables, 0);
  EXPECT_TRUE(Text().contains("4321")) << Text().toStdString();
}

TEST_F(ScriptDebugPaneTest, ClickOnAnUnderlinedCodeAddressSelectsItsInstruction) {
  ASSERT_EQ(ScriptEd_AddWatch("Inc"), 1);
  Choose(DBGV_WATCHES);
  const int at = Text().indexOf("c:");
  ASSERT_GE(at, 0) << Text().toStdString();
  // Reads the five characters behind "c:" as a hexadecimal address. A failed conversion gives 0,
  // which the next check rejects.
  const int32_t target = Text().mid(at + 2, 5).toInt(nullptr, 16);
  ASSERT_GT(target, 0);
  Click(at + 4);
  EXPECT_EQ(DbgView.currentView, DBGV_DISASSEMBLY);
  EXPECT_EQ(pane_->CB_DebugView->currentIndex(), DBGV_DISASSEMBLY);
  EXPECT_EQ(DbgView.disasmTarget, target);
  const QString selected = pane_->Mem_Debug->textCursor().selectedText();
  EXPECT_EQ(selected.left(7), QString::asprintf("0x%04X:", unsigned(target))) << selected.toStdString();
  pane_->UpdateHistoryButtons();
  EXPECT_TRUE(pane_->Btn_DebugViewBack->isEnabled());

  // A click on the line number of a symbol shows that line.
  Choose(DBGV_SYMBOLS_FUNCTIONS);
  const int row = Text().indexOf(" Inc");
  ASSERT_GE(row, 0) << Text().toStdString();
  // Start of the symbol's row. In the first row lastIndexOf finds no line break and returns -1,
  // which makes this 0.
  const int lineStart = Text().lastIndexOf('\n', row) + 1;
  const int lineColumn = DbgView.symbolColumns[1];
  const QString lineField = Text().mid(lineStart + lineColumn, DbgView.symbolColumns[2] - lineColumn).trimmed();
  EXPECT_EQ(lineField, "3");
  requests_.clear();
  // Two characters before the next column is still within the line number field.
  Click(lineStart + DbgView.symbolColumns[2] - 2);
  ASSERT_FALSE(requests_.empty());
  EXPECT_EQ(requests_.back().kind, ScriptDebugPane::Request::ShowLine);
  EXPECT_EQ(requests_.back().line, 3);
}

TEST_F(ScriptDebugPaneTest, ExcludedCanIdsFromTheTrace) {
  Trace_AddText(TRACE_KIND_TEXT, "CAN1 RX 00000181 3 A1 B2 C3");
  pane_->ShowTraceHistoryView();
  pane_->RefreshStep();
  const int at = Text().indexOf("00000181");
  ASSERT_GE(at, 0) << Text().toStdString();
  Click(at + 3, Qt::RightButton);
  // The click lands on the fourth character of the identifier, yet the whole field is read, as
  // hexadecimal: 00000181 becomes 0x181.
  EXPECT_EQ(DbgView.selectedTraceId, 0x181);
  EXPECT_EQ(pane_->lastPopup, pane_->PM_TraceHistory);
  pane_->UpdateTracePopup();
  EXPECT_TRUE(pane_->MI_TraceExcludeCanID->isEnabled());
  EXPECT_EQ(pane_->MI_TraceExcludeCanID->text(), "exclude CAN-ID 00000181 from the trace history");

  // Into the first unused place; a full list is told, not overwritten.
  Trace_SetBlacklistEntry(0, 0x100);
  // Place 0 is taken by 0x100, so the identifier goes into place 1. The loop below fills places 2
  // to 9, and with all ten in use the next attempt returns -1 and raises one box. An unused place
  // holds -1.
  pane_->MI_TraceExcludeCanID->trigger();
  EXPECT_EQ(Trace_GetBlacklistEntry(1), 0x181);
  for (int place = 2; place < 10; ++place) Trace_SetBlacklistEntry(place, 0x200 + place);
  EXPECT_EQ(pane_->ExcludeSelectedCanId(), -1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(requests_.back().kind, ScriptDebugPane::Request::Message);
  for (int place = 0; place < 10; ++place) EXPECT_NE(Trace_GetBlacklistEntry(place), -1);
  pane_->UpdateTracePopup();
  EXPECT_EQ(pane_->MI_TraceExcludeID[1]->text(), "&B: 0x00000181, Bus 1, standard CAN frame (11 bit)");
  pane_->MI_TraceExcludeNothing->trigger();
  for (int place = 0; place < 10; ++place) EXPECT_EQ(Trace_GetBlacklistEntry(place), -1);

  // The mask items toggle their bits.
  const uint32_t mask = Trace_EnableMask.load();
  pane_->MI_TraceShowCAN2->trigger();
  // Exclusive or flips the CAN2 bit alone, so the check also fails if another bit of the mask
  // changes.
  EXPECT_EQ(Trace_EnableMask.load(), mask ^ TRACE_CAN2);
}

}  // namespace
