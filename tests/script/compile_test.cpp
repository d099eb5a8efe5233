// Golden bytecode of expressions and statements, written out by hand from the
// instruction formats, and the compile errors of broken snippets.
#include "compile_fixture.h"
#include "case_names.h"

namespace {
// Globals of the fixture: a 0, b 1, c 2, d 3, x 4, i 5, s 6.
struct Golden {
  const char* source;
  // The complete output up to codeLength, so surplus bytes fail too. Operands of several bytes are
  // stored low byte first: 1000 is E8 03.
  Bytes code;
};

class ExpressionGolden : public CompileTest, public ::testing::WithParamInterface<Golden> {};

// The error code is checked apart from the bytes, since code already emitted stays in the area
// when a later part of the text fails.
TEST_P(ExpressionGolden, CompilesToTheExpectedBytes) {
  const Golden& g = GetParam();
  EXPECT_EQ(Expr(g.source), g.code) << g.source;
  EXPECT_EQ(host()->errorCode, 0) << g.source;
}

// Operands come before their operators: a+b*c loads globals 0, 1 and 2 (14 n), then multiplies
// (26) and adds (24). Integers take the shortest form: 0 and 1 have their own opcodes, 100 takes
// one byte, 1000 two, 100000 four, and -1 is the signed byte FF. A text's length byte counts
// itself and the terminator, so "ab" gives 4, while the empty text is just 1. Constant expressions
// after # are folded: 2+3*4 becomes 20. Omitted arguments are filled in, as in substr(s, 1), which
// gets 32767 (FF 7F).
INSTANTIATE_TEST_SUITE_P(
    Expressions, ExpressionGolden,
    ::testing::Values(
        Golden{"a+b*c", {0x14, 0, 0x14, 1, 0x14, 2, 0x26, 0x24}},
        Golden{"a - b - c", {0x14, 0, 0x14, 1, 0x25, 0x14, 2, 0x25}},
        Golden{"(a + b) * c", {0x14, 0, 0x14, 1, 0x24, 0x14, 2, 0x26}},
        Golden{"a < b && c < d", {0x14, 0, 0x14, 1, 0x2E, 0x14, 2, 0x14, 3, 0x2E, 0x2F}},
        Golden{"a & b == c", {0x14, 0, 0x14, 1, 0x14, 2, 0x2B, 0x31}},
        Golden{"a MOD b", {0x14, 0, 0x14, 1, 0x28}},
        Golden{"0", {0xC0}},
        Golden{"1", {0xC1}},
        Golden{"100", {0xC2, 0x64}},
        Golden{"1000", {0xC3, 0xE8, 0x03}},
        Golden{"100000", {0xC4, 0xA0, 0x86, 0x01, 0x00}},
        Golden{"-1", {0xC2, 0xFF}},
        Golden{"\"ab\"", {0x60, 0x04, 0x61, 0x62, 0x00}},
        Golden{"\"\"", {0x60, 0x01}},
        Golden{"u\"ab\"", {0x63, 0x04, 0x61, 0x62, 0x00}},
        Golden{"1.5", {0xC5, 0x00, 0x00, 0xC0, 0x3F}},
        Golden{"x++", {0x14, 4, 0x21, 4, 0}},
        Golden{"-x", {0x14, 4, 0x1E}},
        Golden{"(-x) + 1", {0x14, 4, 0x1E, 0xC1, 0x24}},
        Golden{"a * -b", {0x14, 0, 0x14, 1, 0x1E, 0x26}},
        Golden{"int(3.7)", {0xC5, 0xCD, 0xCC, 0x6C, 0x40, 0x51}},
        Golden{"string(x, 4)", {0x14, 4, 0xC2, 4, 0x57, 3, 0, 0, 0, 1}},
        Golden{"#(2+3*4)", {0xC2, 20}},
        Golden{"clRed", {0x64, 0x00, 0xF8, 0x00, 0x00}},
        Golden{"TRUE", {0x65, 0x01, 0x00, 0x00, 0x00}},
        Golden{"chr(65)", {0xC2, 65, 0xAC}},
        Golden{"hex(a, 4)", {0x14, 0, 0xC2, 4, 0xB1}},
        Golden{"HexString(a, 4)", {0x14, 0, 0xC2, 4, 0xB1}},
        Golden{"atoi(s)", {0x14, 6, 0xC2, 16, 0xC0, 0xAD, 0}},
        Golden{"substr(s, 1)", {0x14, 6, 0xC1, 0xC3, 0xFF, 0x7F, 0xAD, 9}},
        Golden{"ParseInteger(s, 4)", {0x14, 6, 0xC2, 4, 0xC0, 0xAD, 10}},
        Golden{"addr(x)", {0x1C, 4, 0}},
        Golden{"sizeof(x)", {0x1C, 4, 0, 0xBC}}),
    NamedBy([](const Golden& c) { return c.source; }));

struct Broken {
  const char* source;
  int code;
  // Zero-based. Only the statement tests compare it; the expression tests leave it at 0.
  int line;
};

class ExpressionErrors : public CompileTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(ExpressionErrors, ReportTheCode) {
  const Broken& b = GetParam();
  Expr(b.source);
  EXPECT_EQ(host()->errorCode, b.code) << b.source;
}

// The leading minus is a special case: -x alone compiles, and so does (-x) + 1 in the table above,
// but -x + 1 is refused. A missing required argument gives 3, and an expression that ends after an
// operator gives 10.
INSTANTIATE_TEST_SUITE_P(Expressions, ExpressionErrors,
                         ::testing::Values(Broken{"x = 1", 2, 0}, Broken{"-x + 1", 2, 0}, Broken{"!a && b", 2, 0},
                                           Broken{"++x", 2, 0}, Broken{"--x", 2, 0}, Broken{"a * ++b", 2, 0}, Broken{"(a + b", 5, 0}, Broken{"a +", 10, 0},
                                           Broken{"nosuch + 1", 40, 0}, Broken{"#x", 36, 0}, Broken{"a b", 2, 0},
                                           Broken{"int 5", 40, 0}, Broken{"substr(s)", 3, 0}, Broken{"append(s, \"a\")", 10, 0}),
    NamedBy([](const Broken& c) { return c.source; }));

TEST_F(CompileTest, AnExpressionOfMoreThanAHundredElementsIsRefused) {
  std::string text = "1";
  // Each round adds an operator and an operand, so the text ends with 61 numbers and 60 plus
  // signs, 121 elements.
  for (int i = 0; i < 60; ++i) text += "+1";
  Expr(text.c_str());
  EXPECT_EQ(host()->errorCode, 129);
}

TEST_F(CompileTest, DeeplyNestedCallsAreRefusedInsteadOfExhaustingTheStack) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "int(";
  text += "1";
  // The parentheses are balanced so that the depth is what fails, not a missing bracket, which
  // would report 5.
  for (int i = 0; i < 200; ++i) text += ")";
  Expr(text.c_str());
  EXPECT_EQ(host()->errorCode, 41);
}

TEST_F(CompileTest, ATextTooLongForItsLengthByteIsRefused) {
  // The length byte would have to hold 254 characters, the terminator and itself: 256, one more
  // than fits. With 253 characters it is 255, and the opcode in front makes 256 bytes of code.
  std::string text = "\"" + std::string(254, 'x') + "\"";
  Expr(text.c_str());
  EXPECT_EQ(host()->errorCode, 43);
  text = "\"" + std::string(253, 'x') + "\"";
  Bytes code = Expr(text.c_str());
  // Every compile starts by clearing the error code, so the refusal above does not carry over.
  EXPECT_EQ(host()->errorCode, 0);
  ASSERT_EQ(code.size(), 256u);
  EXPECT_EQ(code[1], 255);
}

// ---- statements ------------------------------------------------------------------------

class StatementGolden : public CompileTest, public ::testing::WithParamInterface<Golden> {};

// Runs both passes but not Link, so operands of calls and goto are still source line numbers,
// whereas jumps made by blocks are already code offsets.
TEST_P(StatementGolden, CompilesToTheExpectedBytes) {
  const Golden& g = GetParam();
  ASSERT_EQ(Compile(g.source), 0) << g.source << " / " << ctx()->errorText;
  EXPECT_EQ(Code(), g.code) << g.source;
}

// In the if/elif example the first test (06) goes to 13, where the elif condition starts, and each
// finished branch (04) goes to 31, the 87 of endif. A case stores the distance from its own opcode
// to the next one: case 1 sits at 3 with distance 10, so the next starts at 13. A for loop enters
// at its limit check, 13, jumping over the step code at 7, to which next returns. Call arguments
// are pushed last to first, followed by their count.
INSTANTIATE_TEST_SUITE_P(
    Statements, StatementGolden,
    ::testing::Values(
        Golden{"x = a+b*c", {0x14, 0, 0x14, 1, 0x14, 2, 0x26, 0x24, 0x16, 4}},
        Golden{"if a then\nx = 1\nelif b then\nx = 2\nelse\nx = 3\nendif",
               {0x14, 0, 0x06, 13, 0, 0, 0xC1, 0x16, 4, 0x04, 31, 0, 0, 0x14, 1, 0x06, 27, 0, 0, 0xC2, 2, 0x16, 4,
                0x04, 31, 0, 0, 0xC2, 3, 0x16, 4, 0x87}},
        Golden{"if a then x = 1 else x = 2 endif",
               {0x14, 0, 0x06, 13, 0, 0, 0xC1, 0x16, 4, 0x04, 17, 0, 0, 0xC2, 2, 0x16, 4, 0x87}},
        Golden{"select a\ncase 1\nx = 1\ncase 2 to 5\nx = 2\ncase \"abc\"\nx = 3\ndefault\nx = 4\nendselect",
               {0x14, 0, 0x88, 0x89, 10, 0, 1, 0, 0, 0, 0xC1, 0x16, 4, 0x8A, 15, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0xC2, 2,
                0x16, 4, 0x8B, 7, 12, 0, 'a', 'b', 'c', 0, 0xC2, 3, 0x16, 4, 0x8C, 7, 0, 0xC2, 4, 0x16, 4, 0x8F}},
        Golden{"select a\ncase 1\nbreak\nendselect",
               {0x14, 0, 0x88, 0x89, 11, 0, 1, 0, 0, 0, 0x04, 14, 0, 0, 0x8F}},
        Golden{"while a < 10\na = a + 1\nendwhile",
               {0x14, 0, 0xC2, 10, 0x2E, 0x06, 19, 0, 0, 0x14, 0, 0xC1, 0x24, 0x16, 0, 0x04, 0, 0, 0}},
        Golden{"repeat\na = a + 1\nuntil a > 3",
               {0x97, 0x14, 0, 0xC1, 0x24, 0x16, 0, 0x14, 0, 0xC2, 3, 0x2D, 0x98, 0, 0, 0}},
        Golden{"for i = 1 to 10\nx = x + i\nnext i",
               {0xC1, 0x16, 5, 0x04, 13, 0, 0, 0xC1, 0x14, 5, 0x24, 0x16, 5, 0xC2, 10, 0xC1, 0x91, 5, 0, 33, 0, 0,
                0x14, 4, 0x14, 5, 0x24, 0x16, 4, 0x04, 7, 0, 0}},
        Golden{"for i = 10 to 1 step -1\nnext",
               {0xC2, 10, 0x16, 5, 0x04, 15, 0, 0, 0xC2, 0xFF, 0x14, 5, 0x24, 0x16, 5, 0xC1, 0xC2, 0xFF, 0x91, 5, 0,
                28, 0, 0, 0x04, 8, 0, 0}},
        Golden{"func Add(int p, int q)\nreturn p + q\nendfunc\nx = Add(1, 2)",
               {0x74, 9, 0, 0x4B, 4, 0x4B, 5, 0x24, 0x76, 0x75, 0xC0, 0xC2, 2, 0xC1, 0xC2, 2, 0x77, 0, 0, 0, 0x78, 3,
                0x16, 4}},
        Golden{"proc P(int v, out int r)\nendproc\nP(a, b)",
               {0x70, 3, 0, 0x71, 0xC0, 0x14, 1, 0x14, 0, 0xC2, 2, 0x73, 0, 0, 0, 0x78, 2, 0x16, 1, 0x79}},
        Golden{"start:\nx = 1\ngoto start", {0x01, 6, 's', 't', 'a', 'r', 't', 0xC1, 0x16, 4, 0x80, 0, 0, 0}},
        Golden{"wait_ms(100)", {0xC2, 100, 0x9C}},
        Golden{"wait_ms(100)\nx = 1", {0xC2, 100, 0x9C, 0xC1, 0x16, 4}},
        Golden{"if a &&\n b then\nendif", {0x14, 0, 0x14, 1, 0x2F, 0x06, 9, 0, 0, 0x87}},
        Golden{"stop()\nend_script", {0x08, 0x09}},
        Golden{"rem anything at all ( \"", {}}),
    NamedBy([](const Golden& c) { return c.source; }));

class StatementErrors : public CompileTest, public ::testing::WithParamInterface<Broken> {};

// Compile stops at the first error, so each snippet reports one code. A block left open is found
// only after the last line and is reported there, not where it was opened.
TEST_P(StatementErrors, ReportCodeAndLine) {
  const Broken& b = GetParam();
  EXPECT_EQ(Compile(b.source), b.code) << b.source;
  EXPECT_EQ(ctx()->errorLine, b.line) << b.source;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementErrors,
    ::testing::Values(Broken{"endif", 72, 0}, Broken{"x = 1\nelif a", 71, 1}, Broken{"else", 71, 0},
                      Broken{"while a\nbreak\nendwhile", 85, 1}, Broken{"for i = 1 to 3\nnext j", 62, 1},
                      Broken{"next", 61, 0}, Broken{"for i = 1\nnext", 2, 0}, Broken{"for i 1 to 2", 34, 0},
                      Broken{"select a\nx = 1", 77, 1}, Broken{"select a\ncase 2\ncase 2\nendselect", 74, 2},
                      Broken{"select a\ncase \"t\"\ncase \"t\"\nendselect", 74, 2}, Broken{"case 1", 73, 0},
                      Broken{"select a\ncase b\nendselect", 36, 1}, Broken{"endselect", 75, 0},
                      Broken{"endwhile", 79, 0}, Broken{"until a", 81, 0}, Broken{"endproc", 87, 0},
                      Broken{"endfunc", 88, 0}, Broken{"proc P\nproc Q", 84, 1}, Broken{"goto nowhere", 46, 0},
                      Broken{"if x = 1 then", 2, 0}, Broken{"func F(int p, int q)\nendfunc\nx = F(1)", 3, 2},
                      Broken{"proc P(out int r)\nendproc\nP(5)", 92, 2}, Broken{"x = 1 +", 10, 0},
                      Broken{"clr", 94, 0}, Broken{"x = ReadStopwatch_ms(a)\nReadStopwatch_ms(a)", 108, 1},
                      Broken{"if a then\nx = 1", 70, 1}, Broken{"while a", 78, 0}, Broken{"repeat", 80, 0},
                      Broken{"for i = 1 to 2", 60, 0}, Broken{"select a", 76, 0}, Broken{"append(s, \"x\", s)", 33, 0},
                      Broken{"setTimer(a, 100)", 11, 0}),
    NamedBy([](const Broken& c) { return c.source; }));

TEST_F(CompileTest, GotoFindsLabelsWithOrWithoutTheirColon) {
  ASSERT_EQ(Compile("x = 1\nthere: x = 2\ngoto there\ngoto there:"), 0);
  Bytes code = Code();
  int32_t first = OffsetOf(0x80), second = OffsetOf(0x80, 1);
  // Checking the second offset is enough: the walk reaches it only after counting the first.
  ASSERT_GE(second, 0);
  EXPECT_EQ(Script_ReadU24(code.data() + first + 1), 1u);
  EXPECT_EQ(Script_ReadU24(code.data() + second + 1), 1u);
}

TEST_F(CompileTest, TwoCaseLinesShareOneBodyAndEnterNextCaseJumpsIntoTheNextBody) {
  ASSERT_EQ(Compile("select a\ncase 1\nenter_next_case\ncase 2\nstop\nendselect"), 0);
  Bytes code = Code();
  int32_t jump = OffsetOf(0x04);
  ASSERT_GE(jump, 0);
  // The target is the stop instruction (08) inside the second body, not the case test before it,
  // which would compare the selected value again.
  EXPECT_EQ(int32_t(Script_ReadU24(code.data() + jump + 1)), OffsetOf(0x08));
}
}  // namespace

namespace {
TEST_F(CompileTest, LibraryMembersPadArgumentsAndCarryTheirMemberByte) {
  // The two given arguments are pushed last to first, 2 then 1, on top of three zeros for the
  // omitted ones. The member byte, 9, comes last.
  EXPECT_EQ(Library("system.beep(1, 2)", 2), (Bytes{0xC0, 0xC0, 0xC0, 0xC2, 2, 0xC1, 0xD7, 9}));
  EXPECT_EQ(Library("system.nv[3]", 0), (Bytes{0xC2, 3, 0xD7, 0x13}));
  EXPECT_EQ(Library("system.backlight", 1), (Bytes{0xD7, 0x8E}));
  // The variable x is passed by address, with the same 1C 4 0 that addr(x) yields, while the other
  // arguments are plain values.
  EXPECT_EQ(Library("daq.read_channel(1, x, 3, 0)", 2),
            (Bytes{0xC0, 0xC2, 3, 0x1C, 4, 0, 0xC1, 0xE6, 0, 0x79}));
  // Only the error code matters here; the returned bytes are dropped. The next call clears the
  // code before compiling, so the two checks are independent.
  Library("trace.entry", 0);
  EXPECT_EQ(host()->errorCode, 21);
  Library("inet.connect(1)", 0);
  EXPECT_EQ(host()->errorCode, 3);
}
}  // namespace
