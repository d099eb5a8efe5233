// Whole scripts through the compile driver and the virtual machine: results,
// run-time errors with their lines, breakpoints, single steps, includes, and
// the operator results for every operand-type pair.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script_fixture.h"
#include "base/tool_settings.h"
#include "case_names.h"

namespace {
using VmTest = ScriptRunTest;

// Four language features leave their result in globals: recursion in f, a for loop with locals in
// q, string building in s and a select in sel. The while loop ends with k = 5, so "case 4" is
// passed over, "case 5 to 6" matches and sel becomes 2. The text grows from chr(65) to chr(69),
// which gives "ABCDE".
TEST_F(VmTest, ScriptsComputeAndEnd) {
  ASSERT_EQ(Compile("var\nstring s;\nendvar\n"
                    "func fib(int n)\n"
                    "if n < 2 then\nreturn n\nendif\n"
                    "return fib(n - 1) + fib(n - 2)\n"
                    "endfunc\n"
                    "func sumsq(int n)\n"
                    "local int i, acc;\n"
                    "acc = 0\n"
                    "for i = 1 to n\nacc = acc + i * i\nnext i\n"
                    "return acc\n"
                    "endfunc\n"
                    "f = fib(15)\n"
                    "q = sumsq(10)\n"
                    "s = \"\"\n"
                    "k = 0\n"
                    "while k < 5\ns = s + chr(65 + k)\nk++\nendwhile\n"
                    "select k\ncase 4\nsel = 1\ncase 5 to 6\nsel = 2\ndefault\nsel = 3\nendselect\n"
                    "end_script\n"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(RunToEnd(), 0) << ctx()->errorText;
  // A return of 0 alone could also come from a slice that merely stopped, so the end of the main
  // part is checked separately.
  EXPECT_EQ(ctx()->run.mainEnded, 1);
  EXPECT_EQ(Int("f"), 610);
  EXPECT_EQ(Int("q"), 385);
  EXPECT_EQ(Text("s"), "ABCDE");
  EXPECT_EQ(Int("sel"), 2);
  EXPECT_EQ(ctx()->depth, 0u) << "calls leave a balanced stack";
}

// Temporaries of a loop take no heap blocks: a double and a short string
// expression, 1e5 times, on both paths.
TEST_F(VmTest, LoopTemporariesAllocateNothing) {
  // The loop value goes into debuggerActive, which selects the path. SetUp runs again in each pass
  // so that the second path starts from a fresh context and not from the finished script of the
  // first.
  for (int debugger : {0, 1}) {
    SetUp();
    ASSERT_EQ(Compile("var\ndouble d;\nstring s;\nstring t;\nendvar\nd = 1.5\ns = \"abc\"\nt = s + \"x\"\n"
                      "for i = 1 to 100000\nd = d * 0.5 + 0.25\nt = s + \"x\"\nnext i\nend_script\n"),
              0)
        << ctx()->errorText;
    ctx()->debuggerActive = debugger;
    ctx()->goFlag = 1;
    // Twenty slices of at most 500 instructions are 10,000 instructions, fewer than the 100,000
    // loop passes, so the script is certainly still running when the baseline is taken. The first
    // assignments to d, s and t lie before the loop, so their storage is not counted against it.
    for (int k = 0; k < 20; ++k) ASSERT_EQ(Script_RunSlice(host(), 500, 1), 0);  // inside the loop
    const uint32_t allocations = Script_HeapAllocCount();
    const int32_t used = Script_UsedBlocks();
    EXPECT_EQ(RunToEnd(), 0) << ctx()->errorText;
    EXPECT_EQ(Script_HeapAllocCount(), allocations) << "debugger path " << debugger;
    EXPECT_EQ(Script_UsedBlocks(), used);
    // The step d * 0.5 + 0.25 halves the distance to 0.5 each time: 1.5, 1.0, 0.75, 0.625 and so
    // on. After 100,000 passes only 0.5 is left, which also shows that the loop really ran with
    // double arithmetic.
    EXPECT_DOUBLE_EQ(Script_ValueToDouble(&Script_FindVariable(ctx(), 0, "d")->value), 0.5);
    EXPECT_EQ(Text("t"), "abcx");
  }
}

// Elements are written as m[i,j] and read back as m[i][3], so both spellings have to reach the
// same element. With i * 10 + j as content, each value names its own indices: m[2,1] is 21, and
// column 3 holds 3, 13 and 23.
TEST_F(VmTest, TwoDimensionalArray) {
  ASSERT_EQ(Compile("var\nint m[3][4];\nendvar\n"
                    "for i = 0 to 2\nfor j = 0 to 3\nm[i,j] = i * 10 + j\nnext j\nnext i\n"
                    "t = 0\nfor i = 0 to 2\nt = t + m[i][3]\nnext i\n"
                    "x = m[2,1]\nend_script\n"),
            0)
      << ctx()->errorText << " line " << host()->errorLine;
  EXPECT_EQ(RunToEnd(), 0) << ctx()->errorText;
  EXPECT_EQ(Int("x"), 21);
  EXPECT_EQ(Int("t"), 3 + 13 + 23);
}

// A function's own arrays of every kind, from a var block and from local
// lines, next to each other and in recursion (each call its own), on both
// paths; the return gives every block back.
TEST_F(VmTest, AFunctionsOwnArraysWorkAsGlobalOnes) {
  // The values are chosen to stay within their element types at the deepest n = 3: u[3] is 253 in
  // a byte and w[1][1][2] is 60003 in a word. The return also adds elements that were not written,
  // such as t[0] and d[0][0], so bytes left over from an earlier call would raise the sum. The
  // text in s[1] has two characters for every n used.
  const char* src =
      "typedef\ntPt = struct\nint x;\nbyte b;\nbyte c;\nword w;\nendstruct;\nendtypedef\n"
      "func f(int n)\nvar\nint t[8];\nbyte u[4];\ndouble d[3][2];\nword w[2][2][3];\nfloat g[3];\n"
      "string s[2];\ntPt p[2][2];\nendvar\nlocal int q[2][3][4];\nlocal tPt r[3];\nlocal byte v[5];\n"
      "t[7] = n\nu[3] = 250 + n\nd[2][1] = n * 0.5\nw[1][1][2] = 60000 + n\ng[2] = n * 0.25\n"
      "s[1] = \"s\" + chr(65 + n)\np[1][1].x = n * 3\np[1][0].b = 200 + n\nq[1][2][3] = n * 7\nr[2].x = n + 1\n"
      "r[1].w = 1000 + n\nv[4] = n * 2\nif n > 0 then\nk = f(n - 1) + k\nendif\n"
      "return t[7] + u[3] + d[2][1] * 2 + w[1][1][2] + g[2] * 4 + strlen(s[1]) + p[1][1].x + p[1][0].b"
      " + q[1][2][3] + r[2].x + r[1].w + v[4] + t[0] + u[0] + d[0][0] + p[0][0].x + q[0][0][0]\nendfunc\n"
      "k = 0\nx = f(3)\nend_script\n";
  // one call's sum: t, u, d, w, g, s, p.x, p.b, q, r.x, r.w, v; the others start at zero each call
  auto one = [](int n) {
    // For n = 3 this gives 3 + 253 + 3 + 60003 + 3 + 2 + 9 + 203 + 21 + 4 + 1003 + 6 = 61513. The
    // factors in the script's return, such as d * 2 and g * 4, undo the fractions 0.5 and 0.25, so
    // doubles and floats add up to whole numbers.
    return n + (250 + n) + n + (60000 + n) + n + 2 + n * 3 + (200 + n) + n * 7 + (n + 1) + (1000 + n) + n * 2;
  };
  // The same source runs once with the fast forms off and once with them on; both have to give the
  // sums that the lambda above computes in C++.
  for (bool fast : {false, true}) {
    Script_SetFastForms(fast);
    SetUp();
    ASSERT_EQ(Compile(src), 0) << ctx()->errorText << " line " << host()->errorLine;
    // The count is taken after compiling and before running, so only blocks that the calls take
    // and fail to return can make a difference at the end.
    const int32_t used = Script_UsedBlocks();
    EXPECT_EQ(RunToEnd(), 0) << ctx()->errorText << " line " << host()->errorLine << (fast ? " fast" : " reference");
    EXPECT_EQ(Int("x"), one(3)) << (fast ? "fast" : "reference");
    // Each call with n > 0 evaluates f(n - 1) before it reads k, so the inner calls have already
    // added their share. f(1) stores one(0), f(2) adds one(1) and f(3) adds one(2); the outermost
    // result goes to x and not to k.
    EXPECT_EQ(Int("k"), one(2) + one(1) + one(0));
    EXPECT_EQ(Script_UsedBlocks(), used) << "the returns free every array";
    EXPECT_EQ(ctx()->depth, 0u);
  }
  // The switch takes no context, and the loop above calls SetUp after setting it, so it is put
  // back to true here for the tests that follow.
  Script_SetFastForms(true);
}

// The writes a global array refuses, a function's own array refuses alike:
// a double element takes only an indirect value, and an int or word field
// of a packed structure off its boundary is no store.
TEST_F(VmTest, AFunctionsOwnArraysRefuseWhatGlobalOnesRefuse) {
  struct Case {
    const char* declaration;
    const char* statement;
  };
  // The structure is packed to 4 + 1 + 2 = 7 bytes with x at 0, b at 4 and w at 5. Element 1
  // therefore starts at 7, which is no multiple of 4 for the int x. In the 2 by 2 array p[1][0] is
  // element 2, so its w lies at 2 * 7 + 5 = 19, an odd address for a word.
  const Case cases[] = {
      {"double d[3][2];", "d[2][1] = n"},
      {"double d[3];", "d[1] = float(n)"},
      {"tPt p[2];", "p[1].x = n"},         // offset 7
      {"tPt p[2][2];", "p[1][0].w = n"},   // offset 19
  };
  const std::string types = "typedef\ntPt = struct\nint x;\nbyte b;\nword w;\nendstruct;\nendtypedef\n";
  for (const Case& c : cases) {
    // Both sources contain the same statement inside f; only the place of the declaration moves,
    // from a var block ahead of the function into the function's own block. The local form puts an
    // int array in front, so the tested array is not the first one of the call.
    for (bool local : {false, true}) {
      const std::string body = std::string(c.statement) + "\nreturn 1\nendfunc\nr = f(5)\nend_script\n";
      const std::string src = local ? types + "func f(int n)\nvar\nint t[4];\n" + c.declaration + "\nendvar\n" + body
                                    : types + "var\n" + c.declaration + "\nendvar\nfunc f(int n)\n" + body;
      for (bool fast : {false, true}) {
        Script_SetFastForms(fast);
        SetUp();
        ASSERT_EQ(Compile(src), 0) << ctx()->errorText;
        // Error code and error text have to be the same in all four combinations of local or
        // global and fast or reference, so a program fails alike wherever its array is declared.
        EXPECT_EQ(RunToEnd(), IE_ILLEGAL_POINTER) << c.statement << (local ? " local" : " global") << (fast ? " fast" : "");
        EXPECT_STREQ(ctx()->errorText, "in WriteArray");
      }
    }
  }
  Script_SetFastForms(true);
}

// Compiling nothing counts as success and even sets running. The missing code shows only in the
// first slice, which returns 0 and clears goFlag, so a host that waits for goFlag to drop does not
// wait forever.
TEST_F(VmTest, EmptySourceRunsNothing) {
  ASSERT_EQ(Compile(""), 0);
  EXPECT_EQ(ctx()->codeLength, 0);
  EXPECT_EQ(ctx()->running, 1);
  ctx()->goFlag = 1;
  EXPECT_EQ(Script_RunSlice(host(), 500, 1), 0);
  EXPECT_EQ(ctx()->goFlag, 0);
}

TEST_F(VmTest, OneEndScriptOnly) {
  // The source has no line break after end_script, so the last word is closed by the end of the
  // text itself.
  ASSERT_EQ(Compile("a = 1\nend_script"), 0);
  EXPECT_EQ(Script_CodeArea()[ctx()->codeLength - 1], 9);
  // The byte in front of the last one differs from 9, so the explicit end_script in the source is
  // not followed by a second one from the compiler.
  EXPECT_NE(Script_CodeArea()[ctx()->codeLength - 2], 9);
}

TEST_F(VmTest, RunTimeErrorStopsAtItsLine) {
  ASSERT_EQ(Compile("a = 7\nb = 0\nc = a / b\nd = 1\n"), 0);
  ctx()->debuggerActive = 1;
  ctx()->goFlag = 1;
  // The slice reports 12 for the division by zero, the same code that the operator table below
  // expects for 7 / 0.
  EXPECT_EQ(Script_RunSlice(host(), 500, 1), 12);
  EXPECT_EQ(host()->errorLine, 2);
  EXPECT_EQ(Int("d"), 0) << "nothing runs after the error";
  EXPECT_EQ(Script_RunSlice(host(), 500, 1), 12) << "every later slice returns it";
}

TEST_F(VmTest, BreakpointHaltsAndSingleStepMovesOneLine) {
  std::string src = "a = 1\nb = 2\nc = 3\nd = 4\nend_script\n";
  // The flag is set before Compile on purpose. Compiling rebuilds the line table, and the check
  // after it shows that bit 4 is carried over.
  Script_LineTable()[2].flags |= 4u;  // breakpoint on "c = 3"
  ASSERT_EQ(Compile(src), 0);
  EXPECT_EQ(Script_LineTable()[2].flags & 4u, 4u) << "breakpoints survive compiling";
  ctx()->debuggerActive = 1;
  ctx()->goFlag = 1;
  // A breakpoint is no error: the slice returns 0, and the halt shows in goFlag, haltedFlag and
  // currentLine. It stops in front of its line, so b is already 2 while c is still 0.
  EXPECT_EQ(Script_RunSlice(host(), 500, 1), 0);
  EXPECT_EQ(ctx()->goFlag, 0);
  EXPECT_EQ(ctx()->haltedFlag, 1);
  EXPECT_EQ(ctx()->currentLine, 2);
  EXPECT_EQ(Int("b"), 2);
  EXPECT_EQ(Int("c"), 0);
  EXPECT_EQ(Script_RunSlice(host(), 500, 1), 0);
  EXPECT_EQ(Int("c"), 0) << "a halted script does not run";

  // Command 4 sets the halted script going for one line. It starts on the line that still has its
  // breakpoint and has to get past it, run c = 3 and halt in front of d = 4.
  Script_SetDebugCommand(ctx(), 4);
  EXPECT_EQ(Script_RunSlice(host(), 500, 1), 0);
  EXPECT_EQ(Int("c"), 3);
  EXPECT_EQ(Int("d"), 0);
  EXPECT_EQ(ctx()->currentLine, 3);
  EXPECT_EQ(ctx()->goFlag, 0);
  EXPECT_EQ(Script_LineTable()[1].flags & 1u, 1u) << "executed lines are marked";
  EXPECT_EQ(Script_LineTable()[3].flags & 1u, 1u);
}

TEST_F(VmTest, StepOverHaltsBehindTheCall) {
  ASSERT_EQ(Compile("proc p()\ng = g + 1\ng = g + 1\nendproc\na = 1\np()\nb = 2\nend_script\n"), 0)
      << ctx()->errorText;
  Script_LineTable()[5].flags |= 4u;  // breakpoint on the call
  ctx()->debuggerActive = 1;
  ctx()->goFlag = 1;
  Script_RunSlice(host(), 500, 1);
  ASSERT_EQ(ctx()->currentLine, 5);
  Script_LineTable()[5].flags &= ~4u;  // a breakpoint would halt again when the call returns to its line
  Script_SetDebugCommand(ctx(), 6);
  Script_RunSlice(host(), 500, 1);
  EXPECT_EQ(Int("g"), 2) << "the procedure ran whole";
  EXPECT_EQ(ctx()->currentLine, 6);
  EXPECT_EQ(ctx()->goFlag, 0);
  EXPECT_EQ(Int("b"), 0);
}

TEST_F(VmTest, WaitEndsTheSliceUntilItsTick) {
  // The clock is switched to manual before the script starts, so the wait is measured in time that
  // only this test moves, and the result does not depend on how fast the machine is.
  Clock_SetManual(true);
  ASSERT_EQ(Compile("a = 1\nwait_ms(100)\na = 2\nend_script\n"), 0);
  ctx()->goFlag = 1;
  EXPECT_EQ(Script_RunSlice(host(), 500, 1), 0);
  EXPECT_EQ(Int("a"), 1);
  EXPECT_EQ(ctx()->run.waitFlag, 1);
  // After 50 ms the wait of 100 ms is not over and the slice leaves a at 1. The next step brings
  // the total to 110 ms, which is past the end of the wait.
  Clock_AdvanceMs(50);
  Script_RunSlice(host(), 500, 1);
  EXPECT_EQ(Int("a"), 1);
  Clock_AdvanceMs(60);
  Script_RunSlice(host(), 500, 1);
  EXPECT_EQ(Int("a"), 2);
  // The manual mode belongs to the clock and not to the script context, so it is switched off
  // again for the tests that follow.
  Clock_SetManual(false);
}

TEST_F(VmTest, CodeAddressTexts) {
  char text[32];
  // The address -1 stands for no place in the code and gets a fixed name; real addresses are
  // written as at least five hexadecimal digits, so 0x1A becomes 0001A.
  Script_FormatCodeAddress(-1, text, sizeof text);
  EXPECT_STREQ(text, "c:EVENT_HANDLER");
  Script_FormatCodeAddress(0x1A, text, sizeof text);
  EXPECT_STREQ(text, "c:0001A");
}

TEST_F(VmTest, LineLookupIsTheLineWhoseRangeHoldsTheOffset) {
  ASSERT_EQ(Compile("a = 1\n\nb = 2\nrem x\nc = 300000\n"), 0);
  const ScriptLineInfo* lines = Script_LineTable();
  // For every code offset a plain search over the table works out the expected line, and the
  // lookup function has to agree. The range of a line is half open: it includes its own start and
  // ends before the start of the next entry.
  for (int32_t off = 0; off < ctx()->codeLength; ++off) {
    int want = -1;
    // The search stops one entry early because its condition reads lines[i + 1].
    for (int i = 0; i < SCRIPT_MAX_LINES - 1; ++i)
      if (lines[i].codeStart >= 0 && lines[i].codeStart <= off && off < lines[i + 1].codeStart) {
        want = i;
        break;
      }
    EXPECT_EQ(Script_LineFromCodeAddress(off), want) << off;
  }
  EXPECT_EQ(Script_LineFromCodeAddress(0), 0);
  EXPECT_EQ(Script_LineFromCodeAddress(4), 2);
}

// ---- stack operations ---------------------------------------------------------------------

TEST_F(VmTest, StackLimitsAndPopRules) {
  // No script is compiled here, so the test connects host and context itself; the stack functions
  // get only the context, while their errors are read from the host.
  host()->context = ctx();
  ctx()->host = host();
  // The loop fills the last free slot. One push more reports 48 and leaves the depth at 256, so an
  // overflow writes nothing behind the stack.
  for (int i = 0; i < SCRIPT_STACK_SIZE; ++i) Script_PushInt(ctx(), i);
  Script_PushInt(ctx(), 1);
  EXPECT_EQ(host()->errorCode, 48);
  EXPECT_EQ(ctx()->depth, 256u);
  Script_ClearStack(ctx());
  // Clearing the stack is not relied on to clear the error, so the code is set back by hand before
  // each check that expects a particular one.
  host()->errorCode = 0;
  float f = 0;
  EXPECT_EQ(Script_PopFloat(ctx(), &f), 0);
  EXPECT_EQ(host()->errorCode, 49) << "an empty pop is an underflow for floats too";
  host()->errorCode = 0;
  float v = 3.9f;
  uint32_t bits;
  // Script_PushFloat takes the bit pattern of the float as an integer; passing v itself would
  // convert 3.9 to the number 3 and lose the fraction before the push.
  std::memcpy(&bits, &v, 4);
  int32_t n = 0;
  Script_PushFloat(ctx(), bits);
  Script_PopInt(ctx(), &n);
  EXPECT_EQ(n, 3);
  v = -3.9f;
  std::memcpy(&bits, &v, 4);
  Script_PushFloat(ctx(), bits);
  Script_PopInt(ctx(), &n);
  // Popping a float as an int cuts the fraction towards zero, so -3.9 gives -3 and not -4.
  EXPECT_EQ(n, -3);
  Script_PushString(ctx(), "12abc", 0);
  Script_PopInt(ctx(), &n);
  // A text is read up to the first character that does not belong to the number; "12abc" is 12 and
  // no error.
  EXPECT_EQ(n, 12);
}

TEST_F(VmTest, ContextsSaveAndRestoreAndDamagedOnesFail) {
  ASSERT_EQ(Compile("a = 1\nend_script\n"), 0);
  // The offset 2 only has to differ from codeStart, which is set after the save, so that a restore
  // which leaves pc alone is noticed.
  ctx()->pc = ctx()->codeStart + 2;
  ctx()->run.handlingEvent = 0;
  ASSERT_EQ(Script_PushContext(ctx()), 1);
  ctx()->pc = ctx()->codeStart;
  ctx()->run.handlingEvent = 3;
  // This value lies above the saved context. The restore has to drop it together with the context,
  // which is why the depth is 0 afterwards.
  Script_PushInt(ctx(), 5);
  EXPECT_EQ(Script_RestoreContext(ctx()), 1);
  EXPECT_EQ(ctx()->pc, ctx()->codeStart + 2);
  EXPECT_EQ(ctx()->run.handlingEvent, 0);
  EXPECT_EQ(ctx()->depth, 0u);

  ASSERT_EQ(Script_PushContext(ctx()), 1);
  Script_StackTop(ctx(), 0)->v.type = STC_EXCONTEXT;
  Script_PushInt(ctx(), 1);
  Script_PushInt(ctx(), 2);
  // the saved depth no longer matches: fail instead of searching forever
  ctx()->stack[0].v.value = ctx()->stack[0].v.value;
  // Slot 1 becomes a second marker with the same saved state as slot 0. A restore searching from
  // the top meets this copy first, and its position does not fit the depth stored in that state,
  // so the call reports 50.
  ScriptValueSlot extra = ctx()->stack[0];
  ctx()->stack[1] = extra;
  ctx()->stack[1].owner = 0;
  EXPECT_EQ(Script_RestoreContext(ctx()), 0);
  EXPECT_EQ(host()->errorCode, 50);
  Script_ClearStack(ctx());

  host()->errorCode = 0;
  // With 56 of 256 slots in use 200 are still free, and even that is refused with 41: saving a
  // context demands more headroom than the few slots it fills itself.
  for (int i = 0; i < 56; ++i) Script_PushInt(ctx(), i);
  EXPECT_EQ(Script_PushContext(ctx()), 0) << "no room for a call";
  EXPECT_EQ(host()->errorCode, 41);
}

TEST_F(VmTest, AResetForgetsTheRunStateSavedByACallFromOutside) {
  ASSERT_EQ(Compile("func f()\nreturn 1\nendfunc\na = 1\nend_script\n"), 0);
  const ScriptSymbol* f = Script_FindSymbol(ctx(), 0, "f");
  ASSERT_NE(f, nullptr);
  // The four values saved here, codeStart + 2, 7, 13 and 1, differ from those set after the reset,
  // so any field that is wrongly brought back shows in the checks at the end.
  ctx()->pc = ctx()->codeStart + 2;
  ctx()->run.handlingEvent = 7;
  ctx()->run.callerCode = 13;
  ctx()->run.waitFlag = 1;
  ASSERT_EQ(Script_BeginOutsideCall(ctx(), f), 0);
  const TAddr saved = ctx()->stack[0].v.value;  // the marker under the result slot
  ASSERT_EQ(ctx()->stack[0].v.type & ST_ATTR_CLEAR, STC_EXCONTEXT);

  // A warm reset keeps the heap's bytes: only a forgotten saved state makes
  // the old marker, put back on the stack, unusable.
  Script_SetPersistenceMarker(SCRIPT_MARKER_VALID);
  // The reset empties the stack, but the bytes of the saved state may still be in the heap at the
  // address kept in saved.
  Script_ResetRuntime();
  EXPECT_EQ(ctx()->depth, 0u);
  ctx()->pc = ctx()->codeStart;
  ctx()->run.handlingEvent = 0;
  ctx()->run.callerCode = 1;
  ctx()->run.waitFlag = 0;
  // This rebuilds the slot as it was before the reset, with the same type and the same address.
  Script_PushTyped(ctx(), STC_EXCONTEXT, saved);
  EXPECT_EQ(Script_RestoreContext(ctx()), 0);
  // The failed restore has to leave pc and the three run fields as they are; a half-restored state
  // would continue the script at an address from before the reset.
  EXPECT_EQ(host()->errorCode, IE_STACK_CORRUPTED);
  EXPECT_EQ(ctx()->pc, ctx()->codeStart);
  EXPECT_EQ(ctx()->run.handlingEvent, 0);
  EXPECT_EQ(ctx()->run.callerCode, 1);
  EXPECT_EQ(ctx()->run.waitFlag, 0);
  // The marker is set outside the context, so it is cleared here and a later reset does not count
  // as a warm one.
  Script_SetPersistenceMarker(0);
}

// ---- include files -----------------------------------------------------------------------

class IncludeTest : public VmTest {
 protected:
  // Every test gets a temporary folder of its own. The include folder is a subfolder of it, and
  // secret.txt lies one level higher, within reach of "../" but outside the folder that scripts
  // may include from.
  void SetUp() override {
    VmTest::SetUp();
    char tmpl[] = "/tmp/xut_incXXXXXX";
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array and not a string literal.
    root_ = mkdtemp(tmpl);
    std::string inc = root_ + "/inc";
    mkdir(inc.c_str(), 0755);
    // The library file has CR LF line ends while the scripts use LF alone, so the expansion has to
    // cope with both.
    std::ofstream(inc + "/lib.h") << "inc_a = 5\r\ninc_b = 6\r\n";
    std::ofstream(root_ + "/secret.txt") << "secret = 1\n";
    std::snprintf(ToolDirs.ScriptIncludes, sizeof ToolDirs.ScriptIncludes, "%s", inc.c_str());
  }
  // The files go first because rmdir removes only empty folders. One test deletes lib.h itself;
  // the second unlink then just fails, which has no effect here.
  void TearDown() override {
    std::string cmd = root_;
    unlink((cmd + "/inc/lib.h").c_str());
    unlink((cmd + "/secret.txt").c_str());
    rmdir((cmd + "/inc").c_str());
    rmdir(cmd.c_str());
    ToolDirs.ScriptIncludes[0] = 0;
  }
  std::string root_;
};

// Compiling replaces the text in the context by an expanded one, in which the content of the file
// stands between a begin and an end line. That text is what the line table and later compiles
// refer to.
TEST_F(IncludeTest, AFileInsideTheFolderIsExpandedBetweenItsMarkers) {
  ASSERT_EQ(Compile("#include \"lib.h\"\nz = inc_a + inc_b\nend_script\n"), 0) << ctx()->errorText;
  std::string text(ctx()->sourceText, size_t(ctx()->sourceLength));
  size_t b = text.find("##begin_include \"lib.h\" date=");
  size_t e = text.find("##end_include \"lib.h\"");
  ASSERT_NE(b, std::string::npos) << text;
  ASSERT_NE(e, std::string::npos);
  EXPECT_NE(text.find("inc_a = 5", b), std::string::npos);
  // Finding the content is not enough; it has to stand between the two markers, so its position is
  // compared with the end marker as well.
  EXPECT_LT(text.find("inc_a = 5", b), e);
  EXPECT_EQ(Script_LineTable()[1].flags & 8u, 8u) << "lines of the block are marked";
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Int("z"), 11);

  // compiling the expanded text again replaces the block instead of adding one
  std::string again = text;
  ASSERT_EQ(Compile(again), 0);
  std::string text2(ctx()->sourceText, size_t(ctx()->sourceLength));
  EXPECT_EQ(text2.find("##begin_include", b + 1), std::string::npos);
  // The texts have to match to the last byte, including the date in the begin marker, so compiling
  // an unchanged script again does not alter its source.
  EXPECT_EQ(text2, text);
}

TEST_F(IncludeTest, AMissingFileKeepsTheExpandedBlock) {
  ASSERT_EQ(Compile("#include \"lib.h\"\nz = inc_a\nend_script\n"), 0);
  std::string text(ctx()->sourceText, size_t(ctx()->sourceLength));
  // The text already holds the expanded block when the file disappears, so the second compile has
  // the old content to fall back on.
  unlink((root_ + "/inc/lib.h").c_str());
  // The log is emptied first, so a message found later can only come from the second compile.
  DrainLog();
  ASSERT_EQ(Compile(text), 0);
  EXPECT_EQ(std::string(ctx()->sourceText, size_t(ctx()->sourceLength)), text);
  // The missing file does not make Compile fail. The error is noted at the include line itself,
  // and the script still runs with the old value 5.
  EXPECT_EQ(Script_LineTable()[0].errorCode, 115);
  EXPECT_EQ(Script_LineTable()[1].flags & 0x18u, 0x18u) << "the kept block is marked as not refreshed";
  EXPECT_NE(Log().find("Script: Missing include"), std::string::npos);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Int("z"), 5);
}

TEST_F(IncludeTest, ANameOutsideTheFolderIsRefused) {
  // The three names try the parent folder, an absolute path and the parent folder with a
  // backslash. The file exists in the first two cases, so only the check of the name can keep it
  // out.
  for (std::string name : {std::string("../secret.txt"), root_ + "/secret.txt", std::string("..\\secret.txt")}) {
    DrainLog();
    ASSERT_EQ(Compile("#include \"" + name + "\"\nend_script\n"), 0);
    std::string text(ctx()->sourceText, size_t(ctx()->sourceLength));
    EXPECT_EQ(text.find("secret = 1"), std::string::npos) << name;
    // A refused name gives the same code and the same log text as a missing file, and the compile
    // itself still returns 0.
    EXPECT_EQ(Script_LineTable()[0].errorCode, 115) << name;
    EXPECT_NE(Log().find("Script: Missing include"), std::string::npos);
  }
}

// ---- operators ----------------------------------------------------------------------------

struct OpCase {
  // The text is placed behind "r = " in a small script and also serves as the name of the test
  // case.
  const char* expr;
  const char* want;  // "int:n", "float:x", "str:t", "color:n", "err:n"
};

class OperatorTest : public VmTest, public ::testing::WithParamInterface<OpCase> {};

// Each case compiles a script with one expression, runs it and compares both the type and the
// value of r. The part of the expected text in front of the colon chooses the comparison.
TEST_P(OperatorTest, GivesItsResult) {
  const OpCase& c = GetParam();
  // The variable r is an anytype, so it takes on the type of the result instead of converting it.
  // The variables bb, cc and dd supply operands that a plain constant cannot: a byte of 200, a
  // color and a double.
  std::string src = std::string("var\nbyte bb;\ntColor cc;\ndouble dd;\nanytype r;\nendvar\nbb = 200\ncc = 5\ndd = 2.5\nr = ") +
                    c.expr + "\nend_script\n";
  int compileError = Compile(src);
  std::string want = c.want;
  // Expected errors are run-time errors, so an expression that does not compile fails the case
  // even when an error is wanted.
  if (compileError) {
    FAIL() << c.expr << " compile " << compileError << " " << ctx()->errorText;
  }
  int err = RunToEnd();
  if (want.rfind("err:", 0) == 0) {
    EXPECT_EQ(err, std::stoi(want.substr(4))) << c.expr;
    return;
  }
  ASSERT_EQ(err, 0) << c.expr << " " << ctx()->errorText;
  ScriptVariable* r = Script_FindVariable(ctx(), 0, "r");
  ASSERT_NE(r, nullptr);
  std::string kind = want.substr(0, want.find(':'));
  std::string value = want.substr(want.find(':') + 1);
  // The mask removes the attribute bits, which leaves the bare type for the comparisons below.
  uint32_t t = r->value.type & ST_ATTR_CLEAR;
  if (kind == "int") {
    EXPECT_EQ(t, uint32_t(STC_INT)) << c.expr;
    EXPECT_EQ(Script_ValueToInt(&r->value), std::stoi(value)) << c.expr;
  } else if (kind == "color") {
    EXPECT_EQ(t, uint32_t(STC_COLOR)) << c.expr;
    EXPECT_EQ(int32_t(r->value.value), std::stoi(value)) << c.expr;
  } else if (kind == "float") {
    EXPECT_EQ(t, uint32_t(STC_FLOAT)) << c.expr;
    EXPECT_FLOAT_EQ(Script_ValueToFloat(&r->value), std::stof(value)) << c.expr;
  } else if (kind == "double") {
    EXPECT_EQ(t, uint32_t(STC_DOUBLE)) << c.expr;
    EXPECT_DOUBLE_EQ(Script_ValueToDouble(&r->value), std::stod(value)) << c.expr;
  } else {
    // Every kind not named above ends here as text. A null pointer counts as the empty text, which
    // substr("hello", 9) may give for a start behind the end.
    const char* s = Script_TextOf(&r->value);
    EXPECT_EQ(std::string(s ? s : ""), value) << c.expr;
  }
}

// Integer results wrap at 32 bits, division cuts towards zero, and a shift by 33 acts like a shift
// by 1. strpos2 returns the offset behind the match: "bc" is found at 1 in "abcabc" and gives 3.
// itoa with a width pads or cuts to that many characters, so 1234 with 2 gives "34" and -5 with 3
// gives "-05". int(3.0e20) stops at the largest int. atoi does not skip leading blanks, so "  12"
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Pairs, OperatorTest,
    ::testing::Values(
        OpCase{"7 / 2", "int:3"}, OpCase{"-7 / 2", "int:-3"}, OpCase{"-7 % 2", "int:-1"}, OpCase{"7 / 0", "err:12"},
        OpCase{"7 % 0", "err:12"}, OpCase{"7.0 / 0", "err:12"}, OpCase{"2147483647 + 1", "int:-2147483648"},
        OpCase{"(0 - 2147483647 - 1) / -1", "int:-2147483648"}, OpCase{"(0 - 2147483647 - 1) % -1", "int:0"},
        OpCase{"1 + 0.5", "float:1.5"}, OpCase{"0.5 + 1", "float:1.5"}, OpCase{"0.5 * 0.5", "float:0.25"},
        OpCase{"\"ab\" + \"cd\"", "str:abcd"}, OpCase{"\"ab\" * 3", "str:ababab"}, OpCase{"3 * \"ab\"", "str:ababab"},
        OpCase{"\"ab\" - \"a\"", "err:11"}, OpCase{"bb + 100", "int:300"}, OpCase{"cc", "color:5"}, OpCase{"cc + 1", "color:6"},
        OpCase{"dd * 2", "double:5"}, OpCase{"1 / dd", "double:0.4"}, OpCase{"65 == \"A\"", "int:1"},
        OpCase{"1.5 == \"A\"", "int:1"}, OpCase{"\"abc\" < \"abd\"", "int:1"}, OpCase{"2 >= 2.5", "int:0"},
        OpCase{"3 <> 3", "int:0"}, OpCase{"1 && 0", "int:0"}, OpCase{"1 || 0", "int:1"}, OpCase{"6 & 3", "int:2"},
        OpCase{"6 | 3", "int:7"}, OpCase{"-16 >> 2", "int:-4"}, OpCase{"1 << 33", "int:2"},
        OpCase{"cc | 16", "color:21"}, OpCase{"!0", "int:1"}, OpCase{"~0", "int:-1"}, OpCase{"!1.5", "err:11"},
        OpCase{"-bb", "int:-200"}, OpCase{"hex(255, 4)", "str:00FF"}, OpCase{"hex(-1, 10)", "str:FFFFFFFFFF"},
        OpCase{"BinaryString(5, 4)", "str:0101"}, OpCase{"isin(255)", "int:32767"}, OpCase{"isin(256)", "int:32767"},
        OpCase{"isin(1)", "int:201"}, OpCase{"isin(511)", "int:0"}, OpCase{"isin(-1)", "int:0"},
        OpCase{"isin(769)", "int:-32766"}, OpCase{"random(0)", "int:0"}, OpCase{"strlen(\"hello\")", "int:5"},
        OpCase{"chr(66)", "str:B"}, OpCase{"int(2.9)", "int:2"}, OpCase{"int(3.0e20)", "int:2147483647"},
        OpCase{"atoi(\"-12x\")", "int:-12"}, OpCase{"atoi(\"  12\")", "int:0"},
        OpCase{"ParseHexString(\"0x1fZ\")", "int:31"}, OpCase{"ParseHexString(\"0x1fZ\", 3)", "int:1"},
        OpCase{"atoi(\"ab-12\", 16, 2)", "int:-12"}, OpCase{"atoi(\"1234\", 2)", "int:12"},
        OpCase{"strpos(\"abcabc\", \"c\", 3)", "int:5"},
        OpCase{"strpos2(\"abcabc\", \"bc\")", "int:3"}, OpCase{"strrpos(\"abcabc\", \"ab\")", "int:3"},
        OpCase{"strpos(\"aabab\", \"ab\", -4)", "int:1"}, OpCase{"strpos(\"abab\", \"ab\", 3)", "int:-1"},
        OpCase{"strpos(\"abcab\", \"ab\", 3)", "int:3"}, OpCase{"strpos(\"ab\", \"abc\")", "int:-1"},
        OpCase{"strpos(\"ab\", \"\")", "int:-1"}, OpCase{"strpos2(\"xaXab\", \"ab\", 1)", "int:5"},
        OpCase{"stripos(\"xaXab\", \"XA\", 1)", "int:2"},
        OpCase{"substr(\"hello\", 1, 3)", "str:ell"}, OpCase{"substr(\"hello\", 9)", "str:"},
        OpCase{"itoa(-5, 3)", "str:-05"}, OpCase{"itoa(1234, 2)", "str:34"}, OpCase{"itoa(1234)", "str:1234"},
        OpCase{"itoa(-7)", "str:-7"}, OpCase{"itoa(0 - 2147483647 - 1)", "str:-2147483648"},
        OpCase{"\"ab\" + \"cd\" + itoa(12) + \"\" + hex(255, 2) + substr(\"hello\", 1, 3)", "str:abcd12FFell"},
        OpCase{"\"0123456789012345678901234567890123456789\" + \"abcdefghijklmnopqrstuvwxyz\" + \"!\"",
               "str:0123456789012345678901234567890123456789abcdefghijklmnopqrstuvwxyz!"},
        OpCase{"FloatToBinary(1.0)", "int:1065353216"}, OpCase{"BinaryToFloat(1065353216)", "float:1"}),
    NamedBy([](const OpCase& c) { return c.expr; }));
}  // namespace

// The in-line and fused forms of frequent instructions give the same globals,
// peak depth and errors as running one instruction per slice, on both paths.
TEST_F(VmTest, FusedAndSingleInstructionRunsAgree) {
  // The loop mixes calls, comparisons, wrapping addition and nested arithmetic. When it is done i
  // is 40, so the last line computes 7 % 0 and every run ends with a run-time error, which lets
  // the error line be compared as well.
  const std::string src =
      "func f(int n)\nvar\nint k;\nendvar\nk = n * 3 - 1\nreturn k % 5\nendfunc\n"
      "s = 0\ni = 0\nwhile i < 40\ns = s + f(i)\nc = i > 20\nd = d + (i == 7) + (i <> 3) + (i >= 30)\n"
      "e = 2147483647 + i\ng = g + i * 3 - i % 4 * 2 + (i + 1) * (i - 1)\ni = i + 1\nendwhile\nfor j = 10 to 1 step -3\nt = t + j\nnext j\nz = 7 % (i - 40)\n";
  struct Outcome {
    int err, line;
    int32_t s, c, d, e, t, g;
    uint32_t peak;
  };
  // Each call starts from a fresh context and repeats slices of the given budget until one returns
  // an error; the limit of a million slices only keeps a hanging script from blocking the test.
  auto run = [&](int budget, bool debugger) {
    SetUp();
    EXPECT_EQ(Compile(src), 0) << ctx()->errorText;
    ctx()->goFlag = 1;
    ctx()->debuggerActive = debugger ? 1 : 0;
    int r = 0;
    for (int i = 0; i < 1000000 && !r; ++i) r = Script_RunSlice(host(), budget, 1);
    return Outcome{r, host()->errorLine, Int("s"), Int("c"), Int("d"), Int("e"), Int("t"), Int("g"), ctx()->peakDepth};
  };
  // With a budget of one instruction no two can be fused within a slice, so this run is the
  // reference for the others.
  Outcome one = run(1, false);
  EXPECT_EQ(one.err, 12);
  // f(i) is (3i - 1) % 5. Each group of five consecutive i adds 4 + 2 + 0 + 3 + 1 = 10, so forty
  // give 80; at i = 0 the remainder is -1 instead of 4, which leaves 75.
  EXPECT_EQ(one.s, 75);
  EXPECT_EQ(one.t, 10 + 7 + 4 + 1);
  int32_t g = 0;
  // The C++ expression has the same operators and precedence as the script line, so it checks the
  // reference run itself and not only the agreement between runs.
  for (int32_t i = 0; i < 40; ++i) g += i * 3 - i % 4 * 2 + (i + 1) * (i - 1);
  EXPECT_EQ(one.g, g);
  // A budget of 500 leaves room for fused forms, while 7 ends slices at shifting places in the
  // loop, where a fused group may have to be split.
  for (Outcome o : {run(500, false), run(500, true), run(1, true), run(7, true)}) {
    EXPECT_EQ(o.err, one.err);
    EXPECT_EQ(o.line, one.line);
    EXPECT_EQ(o.s, one.s);
    EXPECT_EQ(o.c, one.c);
    EXPECT_EQ(o.d, one.d);
    EXPECT_EQ(o.e, one.e);
    EXPECT_EQ(o.t, one.t);
    EXPECT_EQ(o.g, one.g);
    // A fused form may skip pushes, but it still has to record the depth that the single
    // instructions would have reached.
    EXPECT_EQ(o.peak, one.peak);
  }
}

TEST_F(VmTest, RawTypedAndMemoryPushes) {
  ASSERT_EQ(Compile("a = 1\n"), 0);
  const uint8_t msg[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // A message does not fit into a stack slot, so its 20 bytes are copied to script memory and the
  // slot holds the address of the copy.
  Script_PushRawTyped(ctx(), STC_CANMSG, msg);
  ScriptValueSlot* top = Script_StackTop(ctx(), 0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->v.type, STC_CANMSG);
  const uint8_t* copy = static_cast<const uint8_t*>(TA_ToPtr(top->v.value, 20));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, msg, 20), 0);
  Script_Pop(ctx());
  Script_PushRawTyped(ctx(), STC_WORD, nullptr);
  // A null source is allowed and pushes a zero value of the given type.
  EXPECT_EQ(Script_StackTop(ctx(), 0)->v.value, 0u);
  Script_Pop(ctx());

  TAddr block = Script_HeapAlloc(16, SOWN_TEMP);
  char* mem = static_cast<char*>(TA_ToPtr(block, 16));
  // Three bytes are copied so that the terminator comes along.
  std::memcpy(mem, "hi", 3);
  Script_PushFromMemory(ctx(), STC_STRING | Script_EncodingTypeBits(3), block);
  char text[8];
  uint32_t enc = 0;
  ASSERT_EQ(Script_PopString(ctx(), text, sizeof text, &enc), 1);
  EXPECT_STREQ(text, "hi");
  // The encoding travels in the type bits of the slot, and the pop hands it back separately from
  // the text.
  EXPECT_EQ(enc, Script_EncodingTypeBits(3));
  uint32_t bits = Script_FloatToBits(2.5f);
  std::memcpy(mem, &bits, 4);
  Script_PushFromMemory(ctx(), STC_FLOAT, block);
  EXPECT_EQ(Script_StackTop(ctx(), 0)->v.type, STC_FLOAT);
  Script_PushFromMemory(ctx(), STC_WORD, block);
  // A word in memory arrives on the stack as an int, whereas the float before it keeps its type.
  EXPECT_EQ(Script_StackTop(ctx(), 0)->v.type, STC_INT);
  Script_PopN(ctx(), 2);
  Script_HeapFree(block);
}

TEST_F(VmTest, IntReferencesPopAsAddresses) {
  ASSERT_EQ(Compile("var\nint n;\nfloat f;\nendvar\nn = 41\n"), 0);
  ASSERT_EQ(RunToEnd(), 0);
  int32_t index = -1, findex = -1;
  ASSERT_NE(Script_FindVariable(ctx(), 0, "n", &index), nullptr);
  ASSERT_NE(Script_FindVariable(ctx(), 0, "f", &findex), nullptr);
  // Globals lie one after another as ScriptVariable records, so the address of a record follows
  // from the index that the lookup returned.
  TAddr record = Script_GlobalsAddr() + TAddr(index) * TAddr(sizeof(ScriptVariable));
  Script_PushPointer(ctx(), record, index);
  int32_t value = 0;
  TAddr at = 0;
  ASSERT_EQ(Script_PopIntOrReference(ctx(), &value, &at), 1);
  EXPECT_EQ(value, 41);
  // The record begins with the 4-byte type field, so the address handed back is that of the value
  // behind it, ready for a direct write.
  EXPECT_EQ(at, record + 4);
  EXPECT_EQ(ctx()->depth, 0u);

  // A pointer to a float is no int reference: nothing is popped.
  Script_PushPointer(ctx(), Script_GlobalsAddr() + TAddr(findex) * TAddr(sizeof(ScriptVariable)), findex);
  EXPECT_EQ(Script_PopIntReference(ctx(), &at), 0);
  EXPECT_EQ(ctx()->depth, 1u);
  Script_Pop(ctx());
  // Outside script memory: refused.
  Script_PushReference(ctx(), STC_INT, 0x10, 0);
  EXPECT_EQ(Script_PopIntReference(ctx(), &at), 0);
  Script_Pop(ctx());

  Script_PushInt(ctx(), 7);
  // The 123 makes sure that the 0 checked below was written by the call: a plain int has no
  // address to return.
  at = 123;
  ASSERT_EQ(Script_PopIntOrReference(ctx(), &value, &at), 1);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(at, 0u);
  // The plain int was taken off above, so this call meets an empty stack and reports the underflow
  // 49.
  EXPECT_EQ(Script_PopIntOrReference(ctx(), &value, &at), 0);
  EXPECT_EQ(host()->errorCode, 49);
}

TEST_F(VmTest, TextComponentReferencesPopAsStrings) {
  ASSERT_EQ(Compile("a = 1\n"), 0);
  // The row describing the component is placed in script memory because the stack slot refers to
  // it by script address and not by a C++ pointer.
  TAddr rowAddr = Script_HeapAlloc(sizeof(ScriptTypeComponent), SOWN_TEMP);
  TAddr data = Script_HeapAlloc(16, SOWN_TEMP);
  auto* row = Script_Ptr<ScriptTypeComponent>(rowAddr);
  *row = {STC_CHAR | ST_ARRAY1, 0, {4, 0, 0}, 0, 0};
  std::memcpy(TA_ToPtr(data, 16), "abcdefgh", 9);
  char text[16];
  Script_PushTyped(ctx(), STC_TEXTCOMPONENT, rowAddr);
  Script_PushReference(ctx(), 0, data, 0);
  // The text takes two slots, the component row below and the reference to the data on top. A
  // successful pop removes both, so the depth is 0 afterwards.
  ASSERT_EQ(Script_PopString(ctx(), text, sizeof text, nullptr), 1);
  EXPECT_STREQ(text, "abc");  // four characters of room: three and the terminator
  EXPECT_EQ(ctx()->depth, 0u);

  row->dim[0] = 1;  // too small to hold a text
  Script_PushTyped(ctx(), STC_TEXTCOMPONENT, rowAddr);
  Script_PushReference(ctx(), 0, data, 0);
  EXPECT_EQ(Script_PopString(ctx(), text, sizeof text, nullptr), 0);
  // A refused pop leaves both slots in place, so the caller still has to remove them.
  EXPECT_EQ(ctx()->depth, 2u);
  Script_PopN(ctx(), 2);
  Script_HeapFree(rowAddr);
  Script_HeapFree(data);
}

// Structure components, arrays of structures, component arrays, string
// characters, library bit fields and post-increment through component paths.
TEST_F(VmTest, ComponentPathsReadAndWrite) {
  // Each pair of statements writes through one kind of path and reads the value back into a
  // global. The bit field [3,4] covers bits 3 to 6, which lie in the first payload byte, so it
  // does not touch m.b[1].
  ASSERT_EQ(Compile("typedef\n  tP = struct\n    int x;\n    float y;\n    string s;\n    int arr[3];\n"
                    "    char name[4];\n  endstruct;\nendtypedef\n"
                    "var\n  tP p;\n  tP q[2];\n  string t;\n  tCANmsg m;\n  string s2;\n  string n2;\nendvar\n"
                    "p.x = 5\na = p.x\nq[1].y = 2.5\nf = q[1].y * 2\np.arr[2] = 7\nb = p.arr[2] + p.arr[0]\n"
                    "t = \"hello\"\nc = t[1]\np.s = \"abc\"\ns2 = p.s + \"!\"\np.name = \"abcdef\"\nn2 = p.name\n"
                    "m.id = 0\nm.PRIO = 7\nid = m.id\nm.b[1] = 200\nb1 = m.b[1]\n"
                    "m.bitfield[3,4] = 5\nbf = m.bitfield[3,4]\ng = p.x++\nh = p.x\nend_script\n"),
            0)
      << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText << " line " << host()->errorLine;
  EXPECT_EQ(Int("a"), 5);
  EXPECT_EQ(Int("f"), 5);
  // p.arr[0] is not assigned, so it adds 0 to the 7 from p.arr[2].
  EXPECT_EQ(Int("b"), 7);
  EXPECT_EQ(Int("c"), 'e');
  EXPECT_EQ(Text("s2"), "abc!");
  EXPECT_EQ(Text("n2"), "abc");  // four characters of room: three and the terminator
  // The id is set to 0 first, so only the priority remains: its three bits begin at bit 26 of the
  // id.
  EXPECT_EQ(Int("id"), 7 << 26);
  EXPECT_EQ(Int("b1"), 200);
  EXPECT_EQ(Int("bf"), 5);
  // The post-increment hands back the old 5 and stores 6 in the component.
  EXPECT_EQ(Int("g"), 5);
  EXPECT_EQ(Int("h"), 6);
}

// A CAN bit field reaching past the last payload bit is cut: only the bits
// inside the eight bytes are read or written.
TEST_F(VmTest, CanBitFieldPastTheLastBitIsCut) {
  ASSERT_EQ(Compile("var\n  tCANmsg m;\nendvar\n"
                    "m.b[6] = 0x81\nm.b[7] = 0xF3\nr = m.bitfield[60, 8]\n"
                    "m.bitfield[60, 8] = 0xA5\nb7 = m.b[7]\nb6 = m.b[6]\n"
                    "m.bitfield[56, 40] = -1\nw = m.bitfield[56, 40]\nend_script\n"),
            0)
      << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText << " line " << host()->errorLine;
  // Bit 60 is bit 4 of b[7], so only four bits are left: the upper half of 0xF3, which is 15.
  EXPECT_EQ(Int("r"), 15);
  // Of 0xA5 only the lower four bits fit. The 5 goes into the upper half of b[7], and the lower
  // half keeps its 3, which gives 0x53.
  EXPECT_EQ(Int("b7"), 0x53);
  // The bits that were cut off do not spill over into the byte before.
  EXPECT_EQ(Int("b6"), 0x81);
  EXPECT_EQ(Int("w"), 0xFF);

}

// A field that starts outside the payload, or has no length or more than 64
// bits, reads 0 and drops a written value; the payload stays and the script
// runs on.
TEST_F(VmTest, CanBitFieldOutsideThePayloadReadsZeroAndWritesNothing) {
  // The last two fields are 65536 + 3 and 65536 + 4. Cut to 16 bits they would look like the valid
  // numbers 3 and 4, so they show that the range is checked on the full value.
  for (const char* field : {"[64, 8]", "[-1, 8]", "[0, 0]", "[0, 65]", "[65539, 8]", "[3, 65540]"}) {
    SetUp();
    std::string source = "var\n  tCANmsg m;\nendvar\n";
    for (int i = 0; i < 8; ++i) source += "m.b[" + std::to_string(i) + "] = " + std::to_string(0x11 * (i + 1)) + "\n";
    // r is set to 5 before the read, so the 0 checked later must come from the read and not from
    // an untouched variable.
    source += std::string("m.bitfield") + field + " = -1\nr = 5\nr = m.bitfield" + field + "\n";
    for (int i = 0; i < 8; ++i) source += "b" + std::to_string(i) + " = m.b[" + std::to_string(i) + "]\n";
    source += "done = 1\nend_script\n";
    ASSERT_EQ(Compile(source), 0) << field << ctx()->errorText;
    ASSERT_EQ(RunToEnd(), 0) << field << ctx()->errorText << " line " << host()->errorLine;
    EXPECT_EQ(Int("r"), 0) << field;
    // The payload bytes are 0x11, 0x22 and so on up to 0x88, all different, so a write that lands
    // in any of them is noticed.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Int(("b" + std::to_string(i)).c_str()), 0x11 * (i + 1)) << field << " byte " << i;
    EXPECT_EQ(Int("done"), 1) << field;
  }
}

TEST_F(VmTest, ComponentPathErrors) {
  struct Case {
    const char* source;
    int error, line;
  } cases[] = {
      {"var\nint a[3];\nendvar\ni = 3\nb = a[i]\n", 17, 4},
      {"var\nint m[2][3];\nendvar\nm[1][3] = 4\n", 17, 3},
      {"var\nstring t;\nendvar\nt = \"ab\"\ni = 500\nc = t[i]\n", 17, 5},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(Compile(c.source), 0) << c.source << ctx()->errorText;
    EXPECT_EQ(RunToEnd(), c.error) << c.source;
    EXPECT_EQ(host()->errorLine, c.line) << c.source;
  }
}

TEST_F(VmTest, ComponentResolutionRules) {
  ASSERT_EQ(Compile("var\nint m[2][3];\nendvar\nm[1][2] = 9\nend_script\n"), 0) << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0);
  int32_t index = -1;
  ScriptVariable* m = Script_FindVariable(ctx(), 0, "m", &index);
  ASSERT_NE(m, nullptr);
  // m[1]: one index on two dimensions addresses the sub-array from element 3.
  const uint8_t one[] = {254};
  // Each 254 in a path takes one index from the stack, so the index has to be pushed before the
  // call.
  Script_PushInt(ctx(), 1);
  ScriptArrayHeader slice{};
  ScriptTypeComponent* row = nullptr;
  int32_t size = 0;
  TAddr at = 0;
  uint32_t type = 0;
  ASSERT_EQ(Script_AccessComponent(ctx(), &m->value, one, 1, 0, &slice, &row, &size, &at, &type), 0);
  auto* h = Script_Ptr<ScriptArrayHeader>(m->value.value);
  // The elements lie either in a separate block or 64 bytes behind the start of the array's own
  // block.
  TAddr data = h->externalData ? h->externalData : m->value.value + 64;
  // Row 1 begins after the three elements of row 0, 3 * 4 = 12 bytes into the data. The slice
  // keeps the one dimension that is left, with 3 elements.
  EXPECT_EQ(at, data + 3 * 4);
  EXPECT_EQ(slice.size[0], 3);
  EXPECT_EQ(slice.size[1], 0);
  EXPECT_EQ(size, 4);
  // A write raises the used length of the dimension it indexes.
  h->len[1] = 2;
  const uint8_t two[] = {254, 254};
  // The index of the last dimension is pushed first, so 2 and then 1 address m[1][2].
  Script_PushInt(ctx(), 2);
  Script_PushInt(ctx(), 1);
  ASSERT_EQ(Script_AccessComponent(ctx(), &m->value, two, 2, 1, nullptr, &row, &size, &at, &type), 0);
  // Index 2 needs a used length of 3, so the write raises it from 2.
  EXPECT_EQ(h->len[1], 3);
  EXPECT_EQ(type & ST_ATTR_CLEAR, STC_INT | ST_REF);
  // Thirteen path bytes are refused.
  uint8_t long_path[13] = {};
  EXPECT_EQ(Script_AccessComponent(ctx(), &m->value, long_path, 13, 0, nullptr, &row, &size, &at, &type), 129);
  host()->errorCode = 0;
  // A pointer whose target lies outside script memory.
  ScriptValue ptr = {STC_PTR, 0x10};
  EXPECT_EQ(Script_AccessComponent(ctx(), &ptr, one, 1, 0, nullptr, &row, &size, &at, &type), 22);
  EXPECT_STREQ(ctx()->errorText, "struct/array access");
  EXPECT_NE(at, 0u);
  host()->errorCode = 0;
  // A misaligned int is refused.
  ScriptValue out = {0, 0};
  // The address data + 2 is no multiple of 4, and this is refused before anything is read.
  EXPECT_EQ(Script_LoadComponentValue(STC_INT | ST_REF, 0, SOWN_STACK, &out, data + 2, nullptr), 22);
  // A reference without a base type has nothing to load and gives a different code, 110.
  EXPECT_EQ(Script_LoadComponentValue(ST_REF, 0, SOWN_STACK, &out, data, nullptr), 110);
}

TEST_F(VmTest, ConstantTablesAndComponentAddresses) {
  ASSERT_EQ(Compile("typedef\n  tP = struct\n    int x;\n    char name[8];\n  endstruct;\nendtypedef\n"
                    "const\n  int tab[3] = {10,20,30};\nendconst\nvar\n  tP p;\nendvar\n"
                    "i = 2\nx = tab[i]\np.name = \"abcdefghij\"\nn = strlen(p.name)\np.x = 4\n"
                    "end_script\n"),
            0)
      << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText << " line " << host()->errorLine;
  EXPECT_EQ(Int("x"), 30);
  // name has room for eight characters, so of the ten letters seven are kept in front of the
  // terminator.
  EXPECT_EQ(Int("n"), 7);

  // The second script needs a fresh context. Its index 3 is one past the three table entries, so
  // constant tables are checked like variables.
  SetUp();
  ASSERT_EQ(Compile("const\n  int tab[3] = {10,20,30};\nendconst\ni = 3\nx = tab[i]\n"), 0);
  EXPECT_EQ(RunToEnd(), 17);
}

TEST_F(VmTest, ConversionsWithArguments) {
  ASSERT_EQ(Compile("var\n  byte b[8];\n  string s;\n  string t;\n  float f;\nendvar\n"
                    "b[0] = 104\nb[1] = 105\nb[2] = 33\ns = string(b, 0)\nt = string(b, 1, 1)\n"
                    "f = float(\"2.5e1x\", 0)\nk = int(7.9, 0)\nw = word(70000, 0)\nend_script\n"),
            0)
      << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText << " line " << host()->errorLine;
  // The conversion starts at the given byte offset and stops at the first zero byte, here b[3],
  // which was not written. With a third argument it takes that many bytes, so offset 1 and length
  // 1 give "i".
  EXPECT_EQ(Text("s"), "hi!");
  EXPECT_EQ(Text("t"), "i");
  ScriptVariable* f = Script_FindVariable(ctx(), 0, "f");
  ASSERT_NE(f, nullptr);
  // The number in "2.5e1x" ends before the x and includes the exponent, so it is 25.
  EXPECT_FLOAT_EQ(Script_ValueToFloat(&f->value), 25.0f);
  EXPECT_EQ(Int("k"), 7);
  // word keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(Int("w"), 70000 & 0xFFFF);
  EXPECT_EQ(ctx()->depth, 0u);
}

// Built-in component access functions on an array header and a full stack.
TEST_F(VmTest, ArrayHeaderComponentsAndStackLimits) {
  ASSERT_EQ(Compile("var\nint a[10];\nendvar\na[0] = 1\nend_script\n"), 0);
  ASSERT_EQ(RunToEnd(), 0);
  ScriptVariable* a = Script_FindVariable(ctx(), 0, "a");
  ASSERT_NE(a, nullptr);
  auto* h = Script_Ptr<ScriptArrayHeader>(a->value.value);
  ASSERT_NE(h, nullptr);
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(STC_ARRAYHEADER);
  ASSERT_NE(desc, nullptr);
  ScriptTypeComponent* rows = Script_DescComponents(desc);
  // The component rows are found by their offset in the C++ structure, so the test does not depend
  // on their order or names in the descriptor.
  auto row = [&](uint32_t offset) {
    for (uint32_t i = 0; i < desc->count; ++i)
      if (rows[i].offset == offset) return &rows[i];
    // The cast gives both returns of the lambda the same type, which its deduced return type
    // needs.
    return static_cast<ScriptTypeComponent*>(nullptr);
  };
  ScriptTypeComponent* len = row(offsetof(ScriptArrayHeader, len));
  ScriptTypeComponent* time = row(offsetof(ScriptArrayHeader, unixTime));
  ASSERT_TRUE(len && time);
  TAddr base = a->value.value;
  // A written length is clamped to the ten elements of the array: 12 becomes 10, -3 becomes 0, and
  // 4 is stored as it is.
  for (auto [value, stored] : {std::pair{12, 10}, std::pair{-3, 0}, std::pair{4, 4}}) {
    Script_PushInt(ctx(), value);
    // The dimension goes on top of the value, since the access takes it off first.
    Script_PushInt(ctx(), 0);  // dimension
    ASSERT_EQ(Script_AccessArrayHeader(ctx(), len, 1, base + len->offset, len->type), 0);
    EXPECT_EQ(h->len[0], stored) << value;
  }
  Script_PushInt(ctx(), 3);
  // Dimension 3 is refused because the header has room only for 0 to 2. The index is still removed
  // from the stack, as the depth check further down depends on it.
  EXPECT_EQ(Script_AccessArrayHeader(ctx(), len, 0, base + len->offset, len->type), 17);
  host()->errorCode = 0;
  double seconds = 1.5;
  Script_PushDouble(ctx(), &seconds);
  ASSERT_EQ(Script_AccessArrayHeader(ctx(), time, 1, base + time->offset, time->type), 0);
  // The script sees seconds as a double, while the header stores whole microseconds, so 1.5
  // becomes 1500000.
  EXPECT_EQ(h->unixTime, 1500000);
  ASSERT_EQ(Script_AccessArrayHeader(ctx(), time, 0, base + time->offset, time->type), 0);
  double back = 0;
  ASSERT_EQ(Script_PopDouble(ctx(), &back), 1);
  EXPECT_DOUBLE_EQ(back, 1.5);
  EXPECT_EQ(ctx()->depth, 0u);

  // A READ with a full stack fails with 100 before anything else.
  while (ctx()->depth < uint32_t(SCRIPT_STACK_SIZE)) Script_PushInt(ctx(), 0);
  const uint8_t read[] = {5, 0, 0, 0, 254};
  // The instruction fetches its operands from pc, so the bytes are copied into the code area at
  // the place pc is set to.
  ctx()->pc = Script_CodeAddr() + 1;
  std::memcpy(Script_CodeArea() + 1, read, sizeof read);
  Script_OpRead(ctx());
  EXPECT_EQ(host()->errorCode, 100);
  Script_PopN(ctx(), SCRIPT_STACK_SIZE);
}
