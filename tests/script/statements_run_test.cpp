// Declarations in the code area, and the run operations of the statements,
// called through their dispatch rows on compiled or hand-written code.
#include "compile_fixture.h"
#include "platform/clock.h"
#include "case_names.h"

namespace {
// Builds the 24 bytes expected for one declared variable: the type code in byte 0 and zeros behind
// it. The cast keeps the low byte alone, so this suits type codes below 256 without attribute
// bits.
Bytes Record(uint32_t type) {
  Bytes r(24, 0);
  r[0] = uint8_t(type);
  return r;
}

// Compares the whole code of a small function byte for byte, so a change in the order or length of
// anything the compiler puts out for it shows up here.
TEST_F(CompileTest, LocalsTakeFrameSlotsAndParametersNegativeOffsets) {
  ASSERT_EQ(Compile("func F(int p)\nlocal int u, v, w;\nreturn w + p\nendfunc"), 0) << ctx()->errorText;
  // The listing has 8 bytes of head, 3 * 24 = 72 bytes of records and a tail of 10, 90 in all.
  // Counted from 0, 79 is the index of the last record byte and 89 that of the closing 0x75.
  // Another local would move both by 24.
  Bytes want = {0x74, 89, 0, 0x02, 0xC7, 79, 0, 0};
  for (int k = 0; k < 3; ++k) {
    Bytes r = Record(STC_INT);
    want.insert(want.end(), r.begin(), r.end());
  }
  for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0x42, 0x4B, 0x04, 0x24, 0x76, 0x75}) want.push_back(b);
  EXPECT_EQ(Code(), want);
}

// One block holds a plain global, an array and a public string; the checks then go through the
// variable, its declaration and the code behind the block.
TEST_F(CompileTest, AVarBlockDeclaresItsGlobalsAtOnce) {
  ASSERT_EQ(Compile("var\nint g1, g2[10];\npublic: string t;\nendvar\ng1 = 2"), 0) << ctx()->errorText;
  int32_t index = -1;
  ScriptVariable* g2 = Script_FindVariable(ctx(), 0, "g2", &index);
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(g2->kind, SVK_ARRAY);
  ScriptVariable* t = Script_FindVariable(ctx(), 0, "t", nullptr);
  ASSERT_NE(t, nullptr);
  // The attribute is compared for equality, so the variable has to be public and carry no other
  // attribute.
  EXPECT_EQ(t->attributes, SVA_PUBLIC);
  ScriptDeclaration* d = Script_FindDeclaredVariable(ctx(), 0, "g2");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->dim[0], 10);
  EXPECT_EQ(d->type, uint32_t(STC_INT));
  // The code area starts with the block itself, which is why the assignment is looked for at the
  // end of the code and not at its start.
  EXPECT_EQ(Script_CodeArea()[0], 0xCC);
  // the assignment after the block stores into g1
  int32_t g1 = -1;
  Script_FindVariable(ctx(), 0, "g1", &g1);
  Bytes code = Code();
  ASSERT_GE(code.size(), 4u);
  // The value 2 comes before the store, and the store names g1 by its index in a single byte.
  EXPECT_EQ(Bytes(code.end() - 4, code.end()), (Bytes{0xC2, 2, 0x16, uint8_t(g1)}));
}

// An array size of 0 gives 17, a missing semicolon 30 and an unknown type 35. The missing
// semicolon gives the same code for a local declaration as for a global one.
TEST_F(CompileTest, DeclarationErrors) {
  EXPECT_EQ(Compile("var\nint q[0];\nendvar"), 17);
  EXPECT_EQ(Compile("var\nint q\nendvar"), 30);
  EXPECT_EQ(Compile("var\nnosuchtype q;\nendvar"), 35);
  EXPECT_EQ(Compile("func F()\nlocal int a\nendfunc"), 30);
}

// ---- run operations ------------------------------------------------------------------------

class SelectRun : public CompileTest, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

// The four bodies are all a lone stop, so the place where the run halts tells which one was
// chosen. Selector 3 lies in 2 to 5 and must halt at the stop with index 1, counted from 0. The
// depth check makes sure that the selector does not stay on the stack.
TEST_P(SelectRun, RunsTheMatchingBody) {
  // Numeric, range and text cases stand in one select, so a text selector has to pass the numeric
  // cases without an error before it reaches its own.
  std::string src = std::string("select ") + GetParam().first +
                    "\ncase 1\nstop\ncase 2 to 5\nstop\ncase \"abc\"\nstop\ndefault\nstop\nendselect\nend_script";
  ASSERT_EQ(Compile(src.c_str()), 0);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ctx()->stopRequested, 1);
  EXPECT_EQ(Script_PcOffset(ctx()), OffsetOf(0x08, GetParam().second)) << GetParam().first;
  EXPECT_EQ(ctx()->depth, 0u);
}

// 5 tests that the upper end of a range belongs to it. 9 matches no number, and "abd" differs from
// "abc" in its last character alone, so both reach the default body at index 3.
INSTANTIATE_TEST_SUITE_P(Selectors, SelectRun,
                         ::testing::Values(std::make_pair("1", 0), std::make_pair("3", 1), std::make_pair("5", 1),
                                           std::make_pair("\"abc\"", 2), std::make_pair("9", 3),
                                           std::make_pair("\"abd\"", 3)),
    NamedBy([](const auto& c) { return std::string(c.first) + " gives " + std::to_string(c.second); }));

// Selector 2 fails on the first case line and matches the second, which shares its body. After
// wait_resume the run must go to the end of the select: were it to fall into case 3, stopRequested
// would be 1 and the run would not halt at end_script.
TEST_F(CompileTest, CaseLinesShareABodyAndABodyEndsTheSelect) {
  ASSERT_EQ(Compile("select 2\ncase 1\ncase 2\nwait_resume\ncase 3\nstop\nendselect\nend_script"), 0);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ctx()->stopRequested, 0);
  EXPECT_EQ(ctx()->run.mainEnded, 1);
  EXPECT_EQ(Script_PcOffset(ctx()), OffsetOf(0x09));
}

// The stop under "if 0" must be skipped, and 1.5 has to count as true, or the repeat loop would go
// round again instead of reaching end_script.
TEST_F(CompileTest, ConditionsJumpOnZeroAndStopOnUntestableValues) {
  ASSERT_EQ(Compile("if 0 then\nstop\nendif\nrepeat\nuntil 1.5\nend_script"), 0);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ctx()->run.mainEnded, 1);
  // A text as a condition compiles without complaint; its type is refused with error 11 when the
  // test is run.
  ASSERT_EQ(Compile("if \"text\" then\nendif"), 0);
  EXPECT_EQ(Run(), 11);
}

// The program calls P for its effect and Seven for its value. P has no return, so endproc has to
// clear its frame, and the 7 must arrive as the condition for the stop to be reached.
TEST_F(CompileTest, FunctionsReturnTheirValueThroughTheResultSlot) {
  ASSERT_EQ(Compile("func Seven()\nreturn 7\nendfunc\nproc P()\nendproc\nP()\nif Seven() then\nstop\nendif\nend_script"),
            0);
  // Link comes between Compile and Run wherever these tests call functions or jump to labels by
  // name.
  Link();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ctx()->stopRequested, 1);
  // Stack depth, frame base and scope depth must all be back at zero, or a call has left part of
  // its frame behind.
  EXPECT_EQ(ctx()->depth, 0u);
  EXPECT_EQ(ctx()->run.frameBase, 0);
  EXPECT_EQ(ctx()->scopeDepth, 0);
}

// The label stands behind its use. The return must land on the stop that follows the gosub and its
// operand; landing on the operand would run address bytes as code.
TEST_F(CompileTest, GosubReturnsBehindItsOperand) {
  ASSERT_EQ(Compile("gosub sub\nstop\nsub:\nreturn"), 0);
  Link();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Script_PcOffset(ctx()), OffsetOf(0x08));
  // A return in the main flow, with no gosub before it, has nowhere to go and ends in error 47.
  // The program names no label, so it runs without Link.
  ASSERT_EQ(Compile("return"), 0);
  EXPECT_EQ(Run(), 47);
}

TEST_F(CompileTest, ACallOfSomethingOtherThanAFunctionHeaderIsAnInternalError) {
  Begin("");
  // Hand-written because the compiler would not produce such a call: the operand 4, 0, 0 is the
  // offset 4, low byte first, and points at the 0x09 at the end, which is no function header.
  uint8_t code[] = {0x73, 4, 0, 0, 0x09};
  Script_EmitBytes(ctx(), code, sizeof code);
  EXPECT_EQ(Run(), 129);
}

// One call of the loop test: the loop variable, the two values on the stack, and whether the body
// is entered. With a nonzero error the test does not look at continues.
struct ForCase {
  ScriptValue var, end, step;
  bool continues;
  int error;
};

class ForTest : public CompileTest, public ::testing::WithParamInterface<ForCase> {};

// Calls the run operation directly and reads its decision from the program counter: 6 is the byte
// behind the operands, where the body starts, and 9 is the exit.
TEST_P(ForTest, LoopTestFollowsTheStepDirection) {
  const ForCase& f = GetParam();
  Begin("");
  // Behind the opcode come the index of the loop variable, 5, in two bytes and the exit offset, 9,
  // in three. The 0x09 bytes fill offsets 6 to 9, so that both targets lie inside the emitted
  // code.
  uint8_t code[] = {0x91, 5, 0, 9, 0, 0, 0x09, 0x09, 0x09, 0x09};
  Script_EmitBytes(ctx(), code, sizeof code);
  Script_Globals()[5].value = f.var;
  ctx()->running = 1;
  // A run operation expects the program counter behind its opcode, on the first operand byte.
  ctx()->pc = ctx()->codeStart + 1;
  // The end value goes on the stack first and the step on top of it; the operation takes both off,
  // as the depth check below confirms.
  Script_PushTyped(ctx(), f.end.type, f.end.value);
  Script_PushTyped(ctx(), f.step.type, f.step.value);
  Script_RunForTest(ctx());
  EXPECT_EQ(host()->errorCode, f.error);
  if (!f.error) {
    EXPECT_EQ(Script_PcOffset(ctx()), f.continues ? 6 : 9);
    EXPECT_EQ(ctx()->depth, 0u);
  }
}

// Bits of the float 5.5: the exponent field 129 gives 2 to the power of 2, the fraction gives
// 1.375, and 4 * 1.375 = 5.5.
constexpr uint32_t kFloat5_5 = 0x40B00000;
// From 10 to 1 with step -1 goes on because 10 is not yet below 1, while 0 is and ends the loop. 5
// to 5 still enters the body, so the end value is inclusive. An integer loop with a float end is
// not converted but gives error 11.
INSTANTIATE_TEST_SUITE_P(
    Loops, ForTest,
    ::testing::Values(ForCase{{STC_INT, 10}, {STC_INT, 1}, {STC_INT, uint32_t(-1)}, true, 0},
                      ForCase{{STC_INT, 0}, {STC_INT, 1}, {STC_INT, uint32_t(-1)}, false, 0},
                      ForCase{{STC_INT, 1}, {STC_INT, 0}, {STC_INT, 1}, false, 0},
                      ForCase{{STC_INT, 5}, {STC_INT, 5}, {STC_INT, 1}, true, 0},
                      ForCase{{STC_INT, 1}, {STC_FLOAT, kFloat5_5}, {STC_INT, 1}, false, 11}),
    NamedBy([](const ForCase& c) {
      // The value is held as raw unsigned bits; without the signed cast a step of -1 would be
      // named 4294967295.
      auto value = [](const ScriptValue& v) { return v.type == STC_INT ? std::to_string(int32_t(v.value)) : "float"; };
      return "from " + value(c.var) + " to " + value(c.end) + " step " + value(c.step);
    }));

// Runs one timer through its life: set, set again while listed, released by a change of type,
// created anew and refused a wrong handler.
TEST_F(CompileTest, TimersJoinTheListOnceAndLeaveItWithTheirStorage) {
  Begin("");
  int32_t t = Global("t", STC_TIMER);
  // This pointer is taken before Compile and used after it, so the test relies on the global
  // keeping its slot through the compilation.
  ScriptValue* tv = &Script_Globals()[t].value;
  ASSERT_TRUE(Script_IsHeapAddress(tv->value));
  ASSERT_EQ(Compile("func OnTick(tTimer *tm)\nreturn 0\nendfunc\nproc P()\nendproc"), 0);
  int32_t handler = Script_FindSymbol(ctx(), 0, "OnTick")->value;
  int32_t procedure = Script_FindSymbol(ctx(), 0, "P")->value;
  ctx()->running = 1;
  // Pushes the arguments in the order the operation expects: the timer's address, the period in
  // milliseconds, the code address of the handler.
  auto set = [&](int32_t ms, int32_t code) {
    Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(tv));
    Script_PushInt(ctx(), ms);
    Script_PushCodeAddress(ctx(), code);
    Script_RunSetTimer(ctx());
  };
  set(100, handler);
  ASSERT_EQ(host()->errorCode, 0);
  EXPECT_EQ(ctx()->timerList, tv->value);
  EXPECT_EQ(ctx()->depth, 0u);
  set(50, handler);  // already listed: not appended again
  // The view covers 28 bytes, seven words. Word 0 is the period in ticks of 40 per millisecond, so
  // the second call's 50 ms gives 2000 and shows that the new period replaced the old one.
  const uint32_t* record = static_cast<const uint32_t*>(TA_ToPtr(tv->value, 28));
  EXPECT_EQ(record[0], 2000u);
  EXPECT_EQ(record[6], 0u);
  Script_SetVariableType(ctx(), &Script_Globals()[t], STC_INT, t);  // the timer's storage is released
  // The list must let go of the record together with the storage, or timerList would still hold an
  // address of released memory.
  EXPECT_EQ(ctx()->timerList, 0u);
  // The variable becomes a timer again first, so that the error below comes from the handler, a
  // procedure without a result, and not from a missing timer.
  Script_SetVariableType(ctx(), &Script_Globals()[t], STC_TIMER, t);
  set(100, procedure);
  EXPECT_EQ(host()->errorCode, 27);
}

// With the clock set by hand, time passes only through Clock_AdvanceMs and the tick counts can be
// compared exactly. The checks are EXPECTs, which do not leave the test, so the real clock is
// restored at the end even when one fails.
TEST_F(CompileTest, WaitsYieldOnlyAfterTheirLimit) {
  Clock_SetManual(true);
  Begin("");
  ctx()->running = 1;
  ctx()->run.stopwatch = Clock_Millis();
  ctx()->run.runFlag = 1;
  Script_PushInt(ctx(), 0);
  Script_RunWaitMs(ctx());
  EXPECT_EQ(ctx()->run.waitFlag, 0);  // ran less than 10 ms since the last pause
  Clock_AdvanceMs(20);
  // A negative argument asks for a pause only after that many milliseconds of running. 20 ms have
  // passed since the stopwatch was set, less than 50, so the script keeps going.
  Script_PushInt(ctx(), -50);
  Script_RunWaitMs(ctx());
  EXPECT_EQ(ctx()->run.waitFlag, 0);
  // Now 20 + 40 = 60 ms have passed, which exceeds 50. The script yields, and runFlag drops to 0
  // together with it.
  Clock_AdvanceMs(40);
  Script_PushInt(ctx(), -50);
  Script_RunWaitMs(ctx());
  EXPECT_EQ(ctx()->run.waitFlag, 1);
  EXPECT_EQ(ctx()->run.waitKind, 1);
  EXPECT_EQ(ctx()->run.runFlag, 0);
  ctx()->run.waitFlag = 0;
  // Read before the wait so that the wake time can be worked out: 25 ms * 40 ticks = 1000 ticks
  // later.
  uint32_t now = uint32_t(Clock_Ticks40k());
  Script_PushInt(ctx(), 25);
  Script_RunWaitMs(ctx());
  EXPECT_EQ(ctx()->run.waitKind, 0);
  EXPECT_EQ(ctx()->run.wakeTick, now + 1000);
  // This is the float 1.0. The operation does not convert it to an integer but reports error 11.
  Script_PushTyped(ctx(), STC_FLOAT, 0x3F800000);
  Script_RunWaitMs(ctx());
  EXPECT_EQ(host()->errorCode, 11);
  Clock_SetManual(false);
}

// Starting stores the time in the variable whose address is on the stack; reading takes the same
// address and leaves the elapsed milliseconds in its place.
TEST_F(CompileTest, StopwatchesMeasureMilliseconds) {
  Clock_SetManual(true);
  Begin("");
  ctx()->running = 1;
  ScriptValue* a = &Script_Globals()[0].value;
  Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(a));
  Script_RunStartStopwatch(ctx());
  Clock_AdvanceMs(250);
  Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(a));
  Script_RunReadStopwatch(ctx());
  int32_t ms = -1;
  Script_PopInt(ctx(), &ms);
  EXPECT_EQ(ms, 250);
  // A plain number is no address to store a start time at, so this gives error 27.
  Script_PushInt(ctx(), 3);
  Script_RunStartStopwatch(ctx());
  EXPECT_EQ(host()->errorCode, 27);
  Clock_SetManual(false);
}

TEST_F(CompileTest, LimitClampsIntegersAndFloats) {
  Begin("");
  ctx()->running = 1;
  ScriptValue* x = &Script_Globals()[4].value;
  // The last row has its limits swapped, with 10 as the lower and 0 as the upper: the upper limit
  // wins and the result is 0.
  struct {
    int32_t value, lo, hi, want;
  } cases[] = {{-5, 0, 10, 0}, {15, 0, 10, 10}, {5, 0, 10, 5}, {5, 10, 0, 0}};
  for (auto& k : cases) {
    x->value = uint32_t(k.value);
    Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(x));
    Script_PushInt(ctx(), k.lo);
    Script_PushInt(ctx(), k.hi);
    Script_RunLimit(ctx());
    EXPECT_EQ(int32_t(x->value), k.want);
  }
  // Checked after four passes, so a single argument left behind by any of them would show.
  EXPECT_EQ(ctx()->depth, 0u);
}

// One run operation serves both functions and tells them apart by the opcode byte just before the
// program counter: 0xBD asks for the type, 0xBC for the size.
TEST_F(CompileTest, SizeofAndTypeofLookThroughPointers) {
  ASSERT_EQ(Compile("stop"), 0);
  ctx()->running = 1;
  ctx()->pc = ctx()->codeStart + 1;
  // The handler is called directly, so its opcode is written over the compiled stop; the program
  // counter already stands behind it.
  Script_CodeArea()[0] = 0xBD;
  Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(&Script_Globals()[6].value));
  Script_RunSizeofTypeof(ctx());
  int32_t n = 0;
  Script_PopInt(ctx(), &n);
  // The answer is the type of the variable pointed to, not the pointer type that lies on the
  // stack.
  EXPECT_EQ(n, int32_t(STC_STRING));
  Script_CodeArea()[0] = 0xBC;
  Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(&Script_Globals()[0].value));
  Script_RunSizeofTypeof(ctx());
  Script_PopInt(ctx(), &n);
  EXPECT_EQ(n, 4);
}

TEST_F(CompileTest, ConstantPushesCarryTheirTypes) {
  ASSERT_EQ(Compile("x = \"\""), 0);
  ctx()->running = 1;
  ctx()->pc = ctx()->codeStart + 1;
  // Ends the code behind the constant, leaving the assignment to x out.
  ctx()->codeLength = 2;
  Script_RunPushConstant(ctx());
  ScriptValueSlot* top = Script_StackTop(ctx(), 0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->v.type, uint32_t(STC_STRING));
  EXPECT_EQ(top->v.value, 0u);  // the empty text has no text pointer
  Script_Pop(ctx());
}
}  // namespace

namespace {
// Append takes a destination address, a value and a position. The first part appends to a string
// with position 0; the second writes into a byte array at a position held in a variable.
TEST_F(CompileTest, AppendGrowsStringsAndFillsByteArraysAtAnIndex) {
  Begin("");
  ctx()->running = 1;
  ScriptValue* s = &Script_Globals()[6].value;
  ScriptValue text = {0, 0};
  // Made with stack ownership because the next pushes hand its type and address over to the stack;
  // the test does not release it itself.
  Script_SetString(&text, "abc", 0, SOWN_STACK);
  Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(s));
  Script_PushTyped(ctx(), text.type, text.value);
  Script_PushInt(ctx(), 0);
  Script_RunAppend(ctx());
  EXPECT_STREQ(Script_TextOf(s), "abc");
  EXPECT_EQ(ctx()->depth, 0u);

  int32_t buf = Global("buf", STC_BYTE);
  int32_t dims[3] = {8, 0, 0};
  ScriptValue* b = &Script_Globals()[buf].value;
  ASSERT_EQ(Script_CreateArray(ctx(), b, STC_BYTE, buf, 0, dims), 0);
  ScriptValue* pos = &Script_Globals()[5].value;  // i
  pos->value = 2;
  Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(b));
  // The word 0x0201 goes in low byte first, so entry 2 becomes 1 and entry 3 becomes 2. The
  // position moves on by the two bytes written, from 2 to 4, and the used length of the array
  // follows it.
  Script_PushTyped(ctx(), STC_WORD, 0x0201);
  Script_PushTyped(ctx(), ST_PTR, TA_FromPtr(pos));
  Script_RunAppend(ctx());
  // The elements of an array start 64 bytes behind its address, after the header.
  const uint8_t* data = static_cast<const uint8_t*>(TA_ToPtr(b->value + 64, 8));
  EXPECT_EQ(data[2], 1);
  EXPECT_EQ(data[3], 2);
  EXPECT_EQ(pos->value, 4u);
  EXPECT_EQ(Script_Ptr<ScriptArrayHeader>(b->value)->len[0], 4);
  // With one argument instead of three the operation must notice the short stack and give error
  // 101.
  Script_PushInt(ctx(), 1);
  EXPECT_EQ(ctx()->depth, 1u);
  Script_RunAppend(ctx());
  EXPECT_EQ(host()->errorCode, 101);
}
}  // namespace

namespace {
// A constant's value is either put straight into the code, as for N, or read from a record kept in
// the const block, as for T.
TEST_F(CompileTest, ConstantBlocksKeepRecordsInTheCode) {
  ASSERT_EQ(Compile("const\nint N = 5;\nT[] = (1, 2, 3);\nstring S = \"abc\";\nendconst\nx = N\ny = T[1]"), 0)
      << ctx()->errorText;
  ScriptValue v = {0, 0};
  TAddr record = 0;
  ASSERT_EQ(Script_LookupConstant(ctx(), "T", &v, &record), 1);
  ASSERT_TRUE(Script_IsCodeAddress(v.value));
  const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v.value);
  // T is declared without a size and takes it from its three values.
  EXPECT_EQ(h->size[0], 3);
  EXPECT_EQ(h->len[0], 3);
  const int32_t* data = static_cast<const int32_t*>(TA_ToPtr(v.value + 64, 12));
  EXPECT_EQ(data[2], 3);
  ASSERT_EQ(Script_LookupConstant(ctx(), "S", &v, nullptr), 1);
  EXPECT_STREQ(Script_TextOf(&v), "abc");
  // The lookup hands out a string value that the caller has to release.
  Script_FreeValue(&v);
  EXPECT_EQ(Script_CodeArea()[0], 0xCE);
  // x = N pushes the value; y = T[1] reads the record through a path
  uint32_t off = record - Script_CodeAddr();
  Bytes code = Code();
  int32_t y = -1;
  Script_FindVariable(ctx(), 0, "y", &y);
  // N appears as its value 5, just like a literal. T[1] refers to the record by its offset from
  // the start of the code, in three bytes with the low one first.
  Bytes tail = {0xC2, 5, 0x16, 4, 0xC1, 0x1B, 5, uint8_t(off), uint8_t(off >> 8), uint8_t(off >> 16), 254, 0x16,
                uint8_t(y)};
  ASSERT_GE(code.size(), tail.size());
  EXPECT_EQ(Bytes(code.end() - tail.size(), code.end()), tail);
  // the run skips the block
  Script_PushInt(ctx(), 0);
  ctx()->depth = 0;
  ctx()->running = 1;
  ctx()->pc = ctx()->codeStart + 1;
  // The block lies in the middle of the flow of control, so running it means jumping over the
  // records. The next instruction is the 0xC2 of x = N.
  Script_RunSkipBlock(ctx());
  EXPECT_EQ(Script_PcOffset(ctx()), OffsetOf(0xC2));
}

// 17 means more values than the array holds. 31 is raised where a comma is needed: after the 2 in
// U[3] = (1, 2) a third value is still due. 9 and 8 stand for the missing closing and opening
// parenthesis, and an integer for a float constant is a type error, 11.
TEST_F(CompileTest, ConstantErrors) {
  EXPECT_EQ(Compile("const\nint U[2] = (1, 2, 3);\nendconst"), 17);
  EXPECT_EQ(Compile("const\nint U[3] = (1, 2);\nendconst"), 31);
  EXPECT_EQ(Compile("const\nint U[2] = (1, 2;\nendconst"), 9);
  EXPECT_EQ(Compile("const\nint U[2] = 1, 2;\nendconst"), 8);
  EXPECT_EQ(Compile("const\nfloat F = 1;\nendconst"), 11);
  EXPECT_EQ(Compile("const\nint K 1;\nendconst"), 34);
  EXPECT_EQ(Compile("const\nint K = 1\nendconst"), 30);
  EXPECT_EQ(Compile("const\nint K = a;\nendconst"), 36);
}
}  // namespace

namespace {
TEST_F(CompileTest, TypedefsDescribeTheirStructuresInTheCode) {
  ASSERT_EQ(Compile("typedef\ntPoint = struct\nint x, y;\nstring label;\nendstruct\nendtypedef\n"
                    "var\ntPoint p;\nendvar\nx = p.y"),
            0)
      << ctx()->errorText;
  ScriptTypeDesc* d = Script_FindTypeByName(ctx(), "tPoint");
  ASSERT_NE(d, nullptr);
  // The first structure gets the first user type code, and the string member adds the flag for
  // types that contain strings.
  EXPECT_EQ(d->code, uint32_t(STC_FIRST_USER) | ST_HAS_STRINGS);
  // Three members of 4 bytes each, the string among them, give 12; y is the second member and so
  // has index 1 and offset 4.
  EXPECT_EQ(d->size, 12u);
  EXPECT_EQ(d->count, 3u);
  int index = -1;
  ScriptTypeComponent* y = Script_FindComponent(d, "y", &index);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(y->offset, 4u);
  EXPECT_EQ(Script_FindComponent(d, "label")->type, STC_STRING | Script_EncodingTypeBits(3));
  int32_t p = -1;
  ScriptVariable* pv = Script_FindVariable(ctx(), 0, "p", &p);
  ASSERT_NE(pv, nullptr);
  EXPECT_TRUE(Script_IsHeapAddress(pv->value.value));
  Bytes code = Code();
  // The path to p.y ends in the component index 1, not in the byte offset 4; the result is stored
  // into x, global 4.
  Bytes tail = {0x17, 5, uint8_t(p), 0, 0, 1, 0x16, 4};
  EXPECT_EQ(Bytes(code.end() - tail.size(), code.end()), tail);
}

// In order: a type name defined twice, something other than a structure, a member without its
// semicolon and a member of unknown type.
TEST_F(CompileTest, TypedefErrors) {
  EXPECT_EQ(Compile("typedef\ntA = struct\nint x;\nendstruct\ntA = struct\nint y;\nendstruct\nendtypedef"), 113);
  EXPECT_EQ(Compile("typedef\ntB = array\nendtypedef"), 94);
  EXPECT_EQ(Compile("typedef\ntC = struct\nint x\nendstruct\nendtypedef"), 30);
  EXPECT_EQ(Compile("typedef\ntD = struct\nnosuch x;\nendstruct\nendtypedef"), 35);
}
}  // namespace

namespace {
TEST_F(CompileTest, ConstantStructuresAndHexByteArrays) {
  ASSERT_EQ(Compile("typedef\ntP = struct\nint x, y;\nstring name;\nendstruct\nendtypedef\nconst\n"
                    "tP ORIGIN = (1, 2, \"o\");\nbyte B[] = $0A0B0C;\nbyte H[] = 0x123;\nendconst"),
            0)
      << ctx()->errorText;
  ScriptValue v = {0, 0};
  ASSERT_EQ(Script_LookupConstant(ctx(), "ORIGIN", &v, nullptr), 1);
  // The mask removes the attribute bits, such as the one for contained strings, before the type
  // code is compared.
  EXPECT_EQ(v.type & ST_ATTR_CLEAR, uint32_t(STC_FIRST_USER));
  const int32_t* words = static_cast<const int32_t*>(TA_ToPtr(v.value, 12));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 2);
  // The third word of the record does not hold the text but its address, which must be turned into
  // a pointer first.
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(uint32_t(words[2]))), "o");
  Script_FreeValue(&v);
  // Each pair of hex digits gives one byte in the order written, so the number is not stored low
  // byte first. With an odd count the first digit stands alone: 0x123 becomes 01 23.
  for (auto [name, want] : {std::make_pair("B", Bytes{0x0A, 0x0B, 0x0C}), std::make_pair("H", Bytes{0x01, 0x23})}) {
    ASSERT_EQ(Script_LookupConstant(ctx(), name, &v, nullptr), 1) << name;
    const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v.value);
    ASSERT_EQ(h->size[0], int32_t(want.size())) << name;
    const uint8_t* data = static_cast<const uint8_t*>(TA_ToPtr(v.value + 64, uint32_t(want.size())));
    EXPECT_EQ(Bytes(data, data + want.size()), want) << name;
  }
  // A structure constant follows the rules of an array: its values need an opening parenthesis,
  // else 8, and commas between them, else 31.
  EXPECT_EQ(Compile("typedef\ntQ = struct\nint x, y;\nendstruct\nendtypedef\nconst\ntQ Q = 1;\nendconst"), 8);
  EXPECT_EQ(Compile("typedef\ntR = struct\nint x, y;\nendstruct\nendtypedef\nconst\ntR R = (1 2);\nendconst"), 31);
}
}  // namespace
