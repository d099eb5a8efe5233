// How the code of the main flow ends, and built-in functions and timers run
// from compiled snippets.
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "script/cli_script_memory.h"

namespace {
// Hands a whole source to the compiler in one call, unlike Snippet below, which goes line by line,
// so that a test can look at how the emitted code ends.
class WholeScript : public ScriptTest {
 protected:
  int Compile(const std::string& src) { return Script_Compile(host(), ctx(), src.c_str(), nullptr, 2, int(src.size())); }
  // Starts at the first byte when the code is shorter than n, so the result may hold fewer than n
  // bytes but never reads in front of the code area.
  std::vector<uint8_t> Tail(int n) {
    const uint8_t* code = Script_CodeArea();
    int32_t len = ctx()->codeLength;
    return std::vector<uint8_t>(code + (len > n ? len - n : 0), code + len);
  }
};

// 0x16 is the assignment with a one-byte variable index, here 0 for x, and 0x09 ends the script.
// The second source has no end_script of its own and must get one, while the first must not get a
// second: that would make the tail 0, 9, 9.
TEST_F(WholeScript, TheMainFlowEndsWithOneEndScript) {
  ASSERT_EQ(Compile("x = 1\nend_script\n"), 0);
  EXPECT_EQ(Tail(3), (std::vector<uint8_t>{0x16, 0, 0x09}));
  ASSERT_EQ(Compile("x = 1\n"), 0);
  EXPECT_EQ(Tail(3), (std::vector<uint8_t>{0x16, 0, 0x09}));
}

// The index of g9 has the same value as the end_script opcode. A compiler that looked at nothing
// but the last byte would take the code for finished and leave out the real end, hence two 0x09 in
// a row.
TEST_F(WholeScript, AnOperandByteNineIsNoEndScript) {
  std::string src = "var\nint g0, g1, g2, g3, g4, g5, g6, g7, g8, g9;\nendvar\ng9 = 1\n";
  ASSERT_EQ(Compile(src), 0) << ctx()->errorText;
  int32_t g9 = -1;
  ASSERT_NE(Script_FindVariable(ctx(), 0, "g9", &g9), nullptr);
  // Without index 9 the operand would not look like the opcode and the test would prove nothing.
  ASSERT_EQ(g9, 9);
  EXPECT_EQ(Tail(4), (std::vector<uint8_t>{0xC1, 0x16, 0x09, 0x09}));
}

// Snippets compiled line by line, linked and run by the bare instruction loop.
class Snippet : public CompileTest {
 protected:
  // A compile error is returned before anything is linked or run, so 0 means that both steps
  // succeeded.
  int CompileAndRun(const char* text) {
    int err = Compile(text);
    if (err) return err;
    Link();
    return Run();
  }
  // The fallback differs from the values expected here, so a missing variable shows up as a failed
  // comparison.
  int32_t Int(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    return v ? Script_ValueToInt(&v->value) : -99999;
  }
};

// With "ab123456", three digits from index p = 2 give 123 and move p to 5. A digit count of 0 sets
// no limit: from index 2 the hex text is 0x1f, which is 31. Four characters from index 1 of
// "x12.5" are 12.5, times 10 gives 125.
TEST_F(Snippet, ParsingFunctionsTakeTheDigitCountThenTheStart) {
  ASSERT_EQ(CompileAndRun("p = 2\n"
                    "a = atoi(\"1234\")\n"
                    "b = atoi(\"1234\", 2)\n"
                    "c = ParseInteger(\"ab123456\", 3, &p)\n"
                    "d = ParseHexString(\"xx0x1f\", 0, 2)\n"
                    "f = int(atof(\"x12.5\", 4, 1) * 10)\n"
                          "end_script"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(Int("a"), 1234);
  EXPECT_EQ(Int("b"), 12);
  EXPECT_EQ(Int("c"), 123);
  EXPECT_EQ(Int("p"), 5);
  EXPECT_EQ(Int("d"), 31);
  EXPECT_EQ(Int("f"), 125);
}

// The flag is set after setTimer, so 1 proves that the procedure got past that call. The timer is
// a local, and a list that still held it after the return would lead to a stack entry that is
// gone.
TEST_F(Snippet, ALocalTimerLeavesTheTimerListWhenItsFunctionReturns) {
  ASSERT_EQ(CompileAndRun("func OnTick(tTimer *tm)\nreturn 0\nendfunc\n"
                    "proc Start()\nlocal tTimer t;\nsetTimer(t, 100, addr(OnTick))\nlisted = 1\nendproc\n"
                          "listed = 0\nStart()\nend_script"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(Int("listed"), 1);
  EXPECT_EQ(ctx()->timerList, 0u);
}

TEST_F(Snippet, ABlockLongerThanItsLengthCanSayIsRefused) {
  // 1000 lines of ten 7-byte assignments: a body of 70,000 bytes.
  std::string line;
  // Each pass adds 13 characters, so a line with its line feed has 131 and half the body is
  // exactly 500 lines. That half makes 35,000 bytes of code, below the 65,535 that two bytes can
  // express, while the full 70,000 is above.
  for (int i = 0; i < 10; ++i) line += "x = 100000 : ";
  std::string body;
  for (int i = 0; i < 1000; ++i) body += line + "\n";
  EXPECT_EQ(Compile(("proc P()\n" + body + "endproc").c_str()), 41);
  EXPECT_EQ(Compile(("select a\ncase 1\n" + body + "endselect").c_str()), 41);
  EXPECT_EQ(Compile(("proc P()\n" + body.substr(0, body.size() / 2) + "endproc").c_str()), 0);
}

// The global table holds 512 variables, whether one var block declares them or
// many blocks of the demo's shape do; the 513th is out of memory, named.
TEST_F(WholeScript, FiveHundredTwelveGlobalsCompileTheNextIsOutOfMemory) {
  // Names run from g0 to g(n-1), so with n = 513 the variable that no longer fits is g512.
  auto oneBlock = [](int n) {
    std::string s = "var\n";
    for (int k = 0; k < n; ++k) s += "int g" + std::to_string(k) + ";\n";
    return s + "endvar\ng0 = 1\nend_script\n";
  };
  // One copy declares five variables. 102 copies make 510, and two extra ones fill the table to
  // 512. With 103 copies the 513th variable is the third of the last copy, speed102.
  auto demoBlocks = [](int copies, int extra) {
    std::string s;
    for (int k = 0; k < copies; ++k) {
      const std::string n = std::to_string(k);
      s += "var\n  int loops" + n + ";\n  float level" + n + ", speed" + n + ";\n  int hist" + n +
           "[4][2];\n  tTable tab" + n + ";\nendvar\n";
    }
    for (int k = 0; k < extra; ++k) s += "var\nint more" + std::to_string(k) + ";\nendvar\n";
    return s + "end_script\n";
  };
  struct Case {
    std::string source;
    int error;
    const char* detail;  // the name the error names
  };
  const Case cases[] = {
      {oneBlock(512), 0, ""},
      {oneBlock(513), 41, "g512"},
      {demoBlocks(102, 2), 0, ""},
      {demoBlocks(103, 0), 41, "speed102"},
  };
  for (const Case& c : cases) {
    SetUp();  // globals outlive a compilation: start from a reset
    EXPECT_EQ(Compile(c.source), c.error) << c.source.size() << " bytes: " << ctx()->errorText;
    EXPECT_STREQ(ctx()->errorText, c.detail);
  }
  // Looks at the last slot of a full table: the variable lookup and the symbol table must agree on
  // its index.
  SetUp();
  ASSERT_EQ(Compile(oneBlock(512)), 0);
  int32_t index = -1;
  ASSERT_NE(Script_FindVariable(ctx(), 0, "g511", &index), nullptr);
  const ScriptSymbol* s = Script_FindSymbol(ctx(), 0, "g511");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value, index);
}
}  // namespace
