// Scanning at text cursors: word tables, lines, line numbers and labels.
#include "compile_fixture.h"

namespace {
// The order of the table decides, not the length of the word: "ab" matches "abc" first and leaves
// "c". Words that share a beginning therefore need the longer one first. The null entry ends the
// table.
TEST(ScanTest, EnumNamesMatchTheFirstPrefixInTableOrder) {
  const ScriptWord words[] = {{"ab", 1}, {"abc", 2}, {nullptr, 0}};
  const char* text = "abc";
  EXPECT_EQ(Script_ParseEnumName(&text, words), 1);
  EXPECT_STREQ(text, "c");
  const char* none = "xyz";
  // No match gives -32. In the other direction, a value missing from the table comes back as its
  // number in text.
  EXPECT_EQ(Script_ParseEnumName(&none, words), -32);
  EXPECT_STREQ(Script_EnumValueToName(2, words), "abc");
  EXPECT_STREQ(Script_EnumValueToName(-17, words), "-17");
}

TEST(ScanTest, OnlyCrLfAndLfEndALine) {
  const char* text = "a\rb\r\nc\nd";
  int32_t left = 8;
  int ended = 0;
  // The lone carriage return after "a" is skipped as an ordinary character; the line ends only
  // after the pair behind "b".
  EXPECT_EQ(Script_SkipLine(&text, &left, &ended), 1);
  EXPECT_STREQ(text, "c\nd");
  EXPECT_EQ(ended, 1);
  // Lines count from 0, and the last one is found although no line end follows it.
  EXPECT_STREQ(Script_FindLine(2, "a\nb\nlast", 8), "last");
  EXPECT_EQ(Script_FindLine(3, "a\nb\nlast", 8), nullptr);
}

TEST(ScanTest, WordsAndIdentifiers) {
  const char* p = "  endvar; x";
  // A word has to match in full, and a refusal leaves the cursor where "endvar" can still be
  // accepted.
  EXPECT_EQ(Script_AcceptWord(&p, "endva"), 0);
  EXPECT_EQ(Script_AcceptWord(&p, "endvar"), 1);
  EXPECT_STREQ(p, "; x");
  char buf[8];
  const char* q = " abcdefghij+1";
  // The limit of 4 counts characters without the terminator, so the buffer needs 5 bytes. The rest
  // of the name is skipped.
  EXPECT_EQ(Script_ReadIdentifierAt(&q, buf, 4), 1);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_STREQ(q, "+1");
  char t[] = "text   ";
  Script_TrimTrailingBlanks(t);
  EXPECT_STREQ(t, "text");
}

TEST_F(CompileTest, NumberedAndLabelledLinesAreFound) {
  Begin("10 a\nlbl: b\n  20 c\nlbl: again\n20 d");
  ctx()->compilePass = 1;
  // Index 2 also carries the number 20, but behind blanks; the line returned is index 4.
  EXPECT_EQ(Script_FindNumberedLine(host(), 20), 4);
  EXPECT_EQ(Script_FindLabelLine(host(), 0, "lbl:"), 1);
  EXPECT_EQ(Script_FindLabelLine(host(), 0, "lbl"), 1);
  EXPECT_EQ(Script_FindLabelLine(host(), 1, "missing"), -46);
  EXPECT_EQ(host()->errorCode, 0);  // quiet
  EXPECT_EQ(Script_FindLabelLine(host(), 0, "missing"), -46);
  EXPECT_EQ(host()->errorCode, 46);
}

TEST_F(CompileTest, NamesLongerThanTheBufferAreSkippedToTheirEnd) {
  Begin("");
  host()->source = " Name_12345+1";
  char buf[8];
  // Here the limit of 5 includes the terminator, unlike Script_ReadIdentifierAt, so four
  // characters are kept.
  EXPECT_EQ(Script_ReadName(host(), buf, 5), 4);
  EXPECT_STREQ(buf, "Name");
  EXPECT_STREQ(host()->source, "+1");
  host()->source = "_x";
  EXPECT_EQ(Script_ReadName(host(), buf, 5), 0);
}

TEST_F(CompileTest, TheBlockStackHoldsTwoWordsPerEntry) {
  Begin("");
  EXPECT_EQ(Script_CompilePush(host(), 0x183, 42), 0);
  int32_t a = 0, b = 0;
  EXPECT_EQ(Script_CompilePop(host(), &a, &b), 1);
  EXPECT_EQ(a, 0x183);
  EXPECT_EQ(b, 42);
  EXPECT_EQ(Script_CompilePop(host(), &a, &b), 0);
  for (int i = 0; i < SCRIPT_STACK_SIZE; ++i) Script_CompilePush(host(), 1, i);
  // Every entry is in use by now, so the push reports 41 instead of storing.
  EXPECT_EQ(Script_CompilePush(host(), 1, 0), 41);
}

TEST_F(CompileTest, TheEmitterStopsAtTheEndOfTheCodeArea) {
  Begin("");
  // Leaves two bytes, of which only the first can be written: the emitter refuses the last byte of
  // the area.
  ctx()->codeLength = int32_t(SCRIPT_CODE_SIZE) - 2;
  EXPECT_EQ(Script_EmitByte(ctx(), 1), 1);
  EXPECT_EQ(Script_EmitByte(ctx(), 2), 0);
  EXPECT_EQ(host()->errorCode, 41);
  EXPECT_EQ(ctx()->codeLength, int32_t(SCRIPT_CODE_SIZE) - 1);
  // A patch covers three bytes, and only two have been emitted from this position on.
  EXPECT_EQ(Script_Patch24(ctx(), ctx()->codeLength - 2, 5), 0);
}
}  // namespace
