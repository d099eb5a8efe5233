/*
 * Tests the way from display lines and commands into the script: reading and assigning script
 * variables, calling script functions and evaluating their arguments. BridgeTest only pretends
 * that a script is compiled and defines symbols by hand, while BridgeCallTest compiles real source
 * and runs it. Both share the host's ScriptContext, whose codeLength and goFlag, together with the
 * run mode, decide whether a call is let in. Call hands a text to CalcScriptComponent and gathers
 * return code, type, value, text and unread rest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp_fixture.h"
#include "model/terminal_memory.h"
#include "platform/clock.h"
#include "runtime/appl_reset.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "runtime/script_bridge.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"
#include "base/msg_log.h"

namespace {

class BridgeTest : public ::testing::Test {
 protected:
  ScriptContext* ctx = Script_HostContext();
  void SetUp() override {
    Interp_Reset();
    Eval_ResetModule();
    TestScript_Reset();
    // Set after the resets, which would otherwise be free to undo it. The 16 only has to differ
    // from 0, as no code is executed in these tests.
    ctx->codeLength = 16;  // compiled
    ctx->running = 1;
    APPL_SetRunMode(1);
  }
  // The context outlives the test, so the pretended script and its symbols are removed here.
  void TearDown() override {
    ctx->codeLength = 0;
    ctx->running = 0;
    Script_ClearSymbols();
    Script_ResetRuntime();
  }
  static ScriptVariable* Global(const char* name, uint32_t type) {
    ScriptVariable* v = DefineScriptGlobal(name, type);
    EXPECT_NE(v, nullptr);
    return v;
  }
  struct Out {
    int rc;
    int32_t type;
    uint32_t value;
    std::string text;
    std::string rest;
  };
  // The value is a raw 32-bit word to be read according to type. outSize can be made smaller than
  // the buffer to test truncation but must not exceed its 64 bytes.
  static Out Call(const char* text, int outSize = 64) {
    char buf[64] = "";
    Out o{};
    const char* p = text;
    o.rc = CalcScriptComponent(&p, buf, outSize, &o.type, &o.value);
    o.text = buf;
    o.rest = p;
    return o;
  }
  // Copies the bits instead of converting the number, since a script float is stored as its bit
  // pattern.
  static float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

TEST_F(BridgeTest, ReadsAndAssignsGlobalVariables) {
  ScriptVariable* count = Global("count", STC_INT);
  count->value.value = 41;
  Out o = Call("count+1");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(VT_Code(o.type), VT_INT);
  EXPECT_EQ(o.value, 41u);
  EXPECT_EQ(o.rest, "+1");

  // The value is converted to the variable's type: 2.7 is cut to 2 for the int, and below 3
  // becomes 3.0 for the float.
  EXPECT_EQ(Call("count = 2.7").rc, 0);
  EXPECT_EQ(count->value.value, 2u);
  ScriptVariable* level = Global("level", STC_FLOAT);
  EXPECT_EQ(Call("level:=3").rc, 0);
  EXPECT_EQ(FloatOf(level->value.value), 3.0f);

  ScriptVariable* name = Global("name", STC_STRING);
  Script_SetString(&name->value, "a long text value", 0, SOWN_DISPLAY);
  o = Call("name", 10);
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.text, "a long te");  // nine characters in ten bytes
  EXPECT_EQ(VT_Code(o.type), VT_STRING);

  EXPECT_EQ(Call("nothing").rc, 14);
  const char* p = "count";
  // Missing output pointers are answered with an error code instead of being written to.
  EXPECT_EQ(CalcScriptComponent(&p, nullptr, 0, nullptr, nullptr), 34);
}

TEST_F(BridgeTest, CommandLinesReachScriptVariables) {
  ScriptVariable* count = Global("count", STC_INT);
  Interp_SetContext(IC_EVENTS);
  Intp->ScanPtr = "script.count=7";
  Interp_ExecCommandLine(0);
  EXPECT_EQ(count->value.value, 7u);
  Intp->ScanPtr = "count=9";  // a script name as a command
  Interp_ExecCommandLine(0);
  EXPECT_EQ(count->value.value, 9u);
  // With EF_ASSIGN the command text names only the target; the value comes from the pending
  // fields, and PendingType tells which of them counts.
  Intp->PendingType = VT_INT;
  Intp->PendingInt = 12;
  Intp->ScanPtr = "script.count";
  Interp_ExecCommandLine(EF_ASSIGN);
  EXPECT_EQ(count->value.value, 12u);
  Interp_SetContext(IC_IDLE);
}

TEST_F(BridgeTest, FunctionCallsAreChecked) {
  // The symbol's count is its number of parameters, so two arguments for one parameter fail with
  // 26 before the run state is looked at.
  Script_DefineSymbol(ctx, "twice", 0, 0, 1, SSYM_CALLABLE | SSYM_FUNCTION)->count = 1;
  EXPECT_EQ(Call("twice(1,2)").rc, 26);
  // With goFlag set, the stopped run mode is the one remaining reason to refuse the call.
  ctx->goFlag = 1;
  APPL_SetRunMode(0);
  Out o = Call("twice(1)");
  EXPECT_EQ(o.rc, 16);
  EXPECT_EQ(o.text, "<sim not running>");
  EXPECT_EQ(VT_Code(o.type), VT_STRING);
  Out lib = Call("Math.sin(1)+2");
  EXPECT_EQ(lib.rc, 28) << "library functions are not called from display lines";
  // The bracketed arguments are skipped even for a refused call, so the caller can go on at the
  // operator.
  EXPECT_EQ(lib.rest, "+2");
  EXPECT_EQ(Call("Math.nosuch(1)").rc, 14);
  ctx->codeLength = 0;
  EXPECT_EQ(Call("twice(1)").rc, 124);
}

TEST_F(BridgeTest, ArgumentListsAndNestedEvaluation) {
  ScriptCallArgs args{};
  // A comma inside quotes or inner brackets does not separate arguments, which makes three of
  // them. The closing bracket is consumed, and a text without an opening one counts as having no
  // arguments.
  const char* p = "(\"a,b\", (1,2), 3) rest";
  EXPECT_EQ(Interp_ParseScriptCallArgs(&p, &args), 3);
  EXPECT_STREQ(p, " rest");
  p = "()";
  EXPECT_EQ(Interp_ParseScriptCallArgs(&p, &args), 0);
  p = "x";
  EXPECT_EQ(Interp_ParseScriptCallArgs(&p, &args), 0);

  EvalCursor c;
  // A failed evaluation returns 0, which is also a valid result, so callers have to look at Error.
  Eval_InitCursor(&c, "\"text\"");
  EXPECT_EQ(Eval_ArgIntAtCursor(&c), 0);
  EXPECT_EQ(c.Error, IE_TYPE_CONFLICT);
  Eval_DoneCursor(&c);
  Eval_InitCursor(&c, "");
  EXPECT_EQ(Eval_ArgIntAtCursor(&c), 0);
  EXPECT_EQ(c.Error, IE_SYNTAX);
  Eval_DoneCursor(&c);
  const char* q = "2.9 tail";
  const char* outer = "outer";
  Intp->ScanPtr = outer;
  EXPECT_EQ(Eval_ArgIntAtPtr(&q), 2);
  // Compares addresses: the nested evaluation uses the shared cursor and has to put the outer
  // position back.
  EXPECT_EQ(Intp->ScanPtr, outer);
}

// Script functions compiled for real and called from display lines and commands.
class BridgeCallTest : public BridgeTest {
 protected:
  // Takes back the base class's pretended script, so that only a real compilation makes calls
  // possible.
  void SetUp() override {
    BridgeTest::SetUp();
    ctx->codeLength = 0;
    ctx->running = 0;
  }
  void TearDown() override {
    Clock_SetManual(true);
    BridgeTest::TearDown();
  }
  // Stops the helper at a compile error and shows the compiler's own text, which explains the
  // failures that follow.
  void Compile(const std::string& src) {
    ASSERT_EQ(TestScript_Compile(src), 0) << ctx->errorText;
  }
  // Reading empties the queue, so a second call returns only what has arrived since.
  static std::string Log() {
    std::string all;
    int32_t s, l;
    char t[300];
    while (MsgQueue_Get(&s, &l, t, sizeof t)) all += std::string(t) + "\n";
    return all;
  }
  int32_t Int(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx, 0, name);
    return v ? Script_ValueToInt(&v->value) : -999;
  }
};

TEST_F(BridgeCallTest, FunctionsRunAndReturnTheirValue) {
  Compile("var\nint hits;\nendvar\n"
          "func Sub(int a, int b)\nhits = hits + 1\nreturn a - b\nendfunc\n"
          "func Half(float f)\nreturn f / 2\nendfunc\n"
          "func Greet(string who)\nreturn \"hi \" + who\nendfunc\n"
          "proc Touch()\nhits = hits + 10\nendproc\n"
          "end_script\n");
  // Kept to prove that neither completed nor refused calls leave arguments on the stack.
  const uint32_t depth = ctx->depth;
  Out o = Call("Sub(10, 3)+1");
  EXPECT_EQ(o.rc, 0) << o.text;
  EXPECT_EQ(VT_Code(o.type), VT_INT);
  EXPECT_EQ(int32_t(o.value), 7) << "first argument first";
  EXPECT_EQ(o.rest, "+1");
  o = Call("Sub(2.9, 1)");  // a float for an int parameter is truncated
  EXPECT_EQ(int32_t(o.value), 1);
  o = Call("Half(3)");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(VT_Code(o.type), VT_FLOAT);
  EXPECT_EQ(FloatOf(o.value), 1.5f);
  o = Call("Greet(\"you\")");
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.text, "hi you");
  EXPECT_EQ(Call("Greet(5)").rc, 27) << "a number is no text";
  EXPECT_EQ(Call("Sub(1)").rc, 26) << "wrong argument count does not run";
  // Only the two valid Sub calls have counted; the one with a missing argument never ran.
  EXPECT_EQ(Int("hits"), 2);
  EXPECT_EQ(ctx->depth, depth) << "every call leaves the stack as it found it";
  EXPECT_EQ(ctx->run.handlingEvent, 0);
  EXPECT_EQ(ctx->run.completion, nullptr);
  EXPECT_EQ(Script_Host()->errorCode, 0);

  // From a command line and from an expression of a display line.
  Interp_SetContext(IC_EVENTS);
  // The colon separates two commands, one with and one without the script prefix. Each adds 10, so
  // hits goes from 2 to 22.
  Intp->ScanPtr = "Touch():script.Touch()";
  Interp_ExecCommandLine(0);
  EXPECT_EQ(Int("hits"), 22);
  uint32_t value = 0;
  int32_t type = 0;
  EXPECT_EQ(Interp_EvalExpressionText(1, "script.Sub(50, 8) * 2", &value, nullptr, &type), 0);
  EXPECT_EQ(int32_t(value), 84);
  Interp_SetContext(IC_IDLE);
}

TEST_F(BridgeCallTest, StoppedScriptsAndHaltedOnesAreNotEntered) {
  Compile("func One()\nreturn 1\nendfunc\nend_script\n");
  ctx->goFlag = 0;
  Out o = Call("One()");
  EXPECT_EQ(o.rc, 16);
  EXPECT_EQ(o.text, "<script not running>");
  // goFlag is still 0 here, so the halted state takes precedence over the plain stop in the
  // message.
  ctx->haltedFlag = 1;
  EXPECT_EQ(Call("One()").text, "<single-stepping>");
  ctx->haltedFlag = 0;
  ctx->goFlag = 1;
  APPL_SetRunMode(0);
  EXPECT_EQ(Call("One()").text, "<sim not running>");
}

TEST_F(BridgeCallTest, RunErrorsAndEndlessLoopsAreReported) {
  Compile("func Div(int a)\nreturn 10 / a\nendfunc\n"
          "func Spin()\nwhile 1\nendwhile\nreturn 0\nendfunc\nend_script\n");
  // Drops earlier messages, so that the error found below comes from the call.
  DrainLog();
  Out o = Call("Div(0)");
  EXPECT_EQ(o.rc, 12);
  EXPECT_NE(Log().find("Error in Div : "), std::string::npos);
  EXPECT_EQ(ctx->goFlag, 0) << "the script stays stopped after an error";

  // Compiled again because the division error has left the script stopped.
  Compile("func Spin()\nwhile 1\nendwhile\nreturn 0\nendfunc\nend_script\n");
  Clock_SetManual(true);
  // At 50 us per reading the limit of 500000 us is reached after 10000 readings, without real
  // waiting. The upper bound leaves room for 100 more.
  Clock_SetManualStep(50);  // every reading of the clock lets 50 us pass
  const uint64_t start = Clock_Micros();
  o = Call("Spin()");
  const uint64_t spent = Clock_Micros() - start;
  Clock_SetManualStep(0);
  EXPECT_EQ(o.rc, 123);
  EXPECT_GE(spent, 500000u);
  EXPECT_LT(spent, 505000u) << "the deadline is tested after every instruction";
  EXPECT_NE(Log().find("Script-call timed out : Spin"), std::string::npos);
  EXPECT_EQ(ctx->run.handlingEvent, SCRIPT_CALL_FROM_DISPLAY) << "the call stays suspended in the function";
}

TEST_F(BridgeCallTest, PendingValuesReachStructureComponents) {
  Compile("typedef\ntPoint = struct\nint x, y;\nfloat f;\nendstruct\nendtypedef\n"
          "var\ntPoint p;\nendvar\nend_script\n");
  ScriptVariable* p = Script_FindVariable(ctx, 0, "p");
  ASSERT_NE(p, nullptr);
  // The structure variable's value is the terminal address of its data, which TA_ToPtr turns into
  // a pointer. The components are four bytes each, so x lies at 0, y at 4 and f at 8.
  auto word = [&](uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, TA_ToPtr(p->value.value + offset, 4), 4);
    return w;
  };
  Interp_SetContext(IC_EVENTS);
  Intp->PendingType = VT_FLOAT;
  Intp->PendingDouble = 7.9;
  Intp->ScanPtr = "script.p.y";
  Interp_ExecCommandLine(EF_ASSIGN);
  EXPECT_EQ(word(4), 7u) << "a float is truncated for an int component";
  Intp->PendingType = VT_INT;
  Intp->PendingInt = 3;
  Intp->ScanPtr = "p.f";
  Interp_ExecCommandLine(EF_ASSIGN);
  EXPECT_EQ(FloatOf(word(8)), 3.0f);
  Intp->ScanPtr = "p.nothing";
  // An unknown component is reported through the return value, and the pending 3 finds no target.
  EXPECT_EQ(Interp_ExecCommandLine(EF_ASSIGN), IE_UNKNOWN_COMPONENT);
  Interp_SetContext(IC_IDLE);
}

}  // namespace
