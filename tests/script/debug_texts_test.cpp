// Debugger texts, change checksums and editor hints of the script language.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "python_lines.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_hints.h"
#include "script/cli_script_keywords.h"
#include "script/script_scroll_styles.h"
#include "script_fixture.h"

namespace {

class DebugTextsTest : public ScriptRunTest {
 protected:
  // Compiles and runs src; fails the test on an error.
  void Run(const std::string& src) {
    // A fatal assertion leaves just this helper, not the test that called it, so the calling test
    // goes on after the failure is recorded.
    ASSERT_EQ(Compile(src), 0) << ctx()->errorText;
    ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText;
  }
  std::string Struct(const char* var, int flags) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, var);
    EXPECT_NE(v, nullptr);
    if (!v) return "";
    char buf[200] = {};
    char* cur = buf;
    // The type is stripped of its attribute bits before the descriptor is looked up. Besides the
    // return value of 1, the cursor must end exactly on the terminator, so that a caller can go on
    // appending there.
    EXPECT_EQ(Script_FormatStructValue(&cur, buf + sizeof buf, v->value.value,
                                       Script_GetTypeDescriptor(v->value.type & ST_ATTR_CLEAR), flags),
              1);
    EXPECT_EQ(cur, buf + std::strlen(buf));
    return buf;
  }
  // Chained MurmurHash2 of the hex blocks by the Python reference.
  static uint32_t Reference(const char* seed, const std::string& blocks) {
    // The seed and the hex blocks go to the script as separate arguments, and one line with the
    // hash comes back. If the script gives no output the failure is recorded and 0 returned, which
    // avoids reading a line that is not there.
    auto lines = PythonScriptLines("tests/script/reference_murmur2.py", (std::string(seed) + " " + blocks).c_str());
    EXPECT_EQ(lines.size(), 1u) << "python3 reference failed";
    return lines.empty() ? 0 : uint32_t(std::stoul(lines[0]));
  }
};

// A type word is a base type with attribute bits on top. For example 0x1401 is int (1) with the
// reference bit 0x400 and the array bit 0x1000, hence "*int[]", and 3 with encoding bits becomes a
// DOS or UTF8 string. An unknown base type such as 0x99 appears as decimal 153 in the long name
// and as "?" in the short one.
TEST_F(DebugTextsTest, TypeAndScrollStyleNames) {
  struct Case {
    uint32_t type;
    const char* name;
  } longNames[] = {{0x300003, "UTF8-string"}, {0x100003, "DOS-string"}, {3, "string"},    {0x1001, "array of int"},
                   {0xC01, "RAW ptr to int"}, {0x801, "pointer to int"}, {0, "UNKOWN"},   {1, "integer"},
                   {10, "double"},            {256, "CodeAddr"},         {15, "ERROR"},   {0x99, "unknown type (153)"}};
  for (const Case& c : longNames) EXPECT_STREQ(Script_TypeName(c.type), c.name) << std::hex << c.type;
  Case shortNames[] = {{0x48000, "func"}, {0x8000, "proc"}, {0x1401, "*int[]"}, {0x22, "tCANmsg"},
                       {0x300003, "str"}, {0, "?"},         {0x99, "?"},        {0x100, "CodeAddr"}};
  for (const Case& c : shortNames) EXPECT_STREQ(Script_TypeShortName(c.type), c.name) << std::hex << c.type;
  // Four results stay valid together.
  const char* a = Script_TypeShortName(1);
  const char* b = Script_TypeShortName(2);
  const char* c = Script_TypeShortName(3);
  const char* d = Script_TypeShortName(4);
  // The pointers are read after the last call, so one buffer shared by the calls would give the
  // same name four times.
  EXPECT_EQ(std::string(a) + b + c + d, "intfltstru8");
  // The style travels in the unsigned type field and is cast back for the call, which is how -1
  // gets through. A number without a name, such as 8, is returned as its digits.
  Case styles[] = {{0, "ssNone"}, {3, "ssBoth"}, {4, "ssAuto"}, {5, "ssAuto"}, {8, "8"}, {uint32_t(-1), "ssAuto"}};
  for (const Case& s : styles) EXPECT_STREQ(Script_ScrollStyleName(int32_t(s.type)), s.name);
}

// The room ends at buf + 8, and the x bytes behind it act as a guard: buf[8] must survive a
// refused append.
TEST_F(DebugTextsTest, CursorAppendsStayInsideTheirRoom) {
  char buf[12];
  std::memset(buf, 'x', sizeof buf);
  char* cur = buf;
  char* end = buf + 8;
  // Six characters are taken and the terminator lands on buf[6], so the append of 'z' that follows
  // finds no room and returns 0.
  EXPECT_EQ(Script_TextAppend(&cur, end, "abcdefgh"), 6);  // stops below end - 2
  EXPECT_STREQ(buf, "abcdef");
  EXPECT_EQ(Script_TextAppendChar(&cur, end, 'z'), 0);
  EXPECT_EQ(buf[8], 'x');
  cur = buf;
  buf[0] = 0;
  // The width is reached with leading blanks: "-42" has three characters and gets two in front. A
  // width of 0, used below, means no padding.
  EXPECT_EQ(Script_TextAppendInt(&cur, end, -42, 5), 5);
  EXPECT_STREQ(buf, "  -42");
  EXPECT_EQ(Script_TextAppendInt(&cur, end, 123, 2), 0);  // wider than the width: nothing
  // Numbers may use the room to its last byte: five characters plus "12" make seven, with the
  // terminator on buf[7]. One more digit would push the terminator to the end, so the next call
  // writes nothing.
  EXPECT_EQ(Script_TextAppendUnsigned(&cur, end, 12, 0), 2);
  EXPECT_EQ(Script_TextAppendUnsigned(&cur, end, 1, 0), 0);  // text and terminator must fit
  EXPECT_STREQ(buf, "  -4212");
  char* back = buf;
  Script_TextSkipToEnd(&back, end);
  EXPECT_EQ(back, buf + 7);
  // Without a terminator in the buffer the search stops on the last byte instead of running past
  // it.
  char full[4] = {'a', 'b', 'c', 'd'};
  char* f = full;
  Script_TextSkipToEnd(&f, full + 4);
  EXPECT_EQ(f, full + 3);
}

// The flags choose the form: 0x20 adds the member names, 0x10 the braces, and 0x08 together with
// 0x20 gives quoted names, colons and braces. With 0 just the values are listed.
TEST_F(DebugTextsTest, StructureTexts) {
  Run("typedef\ntP = struct\nint x;\nstring s;\nendstruct\n"
      "tQ = struct\nint x;\ndouble d;\nint a[5];\nint m[2][3];\ntCANmsg c;\nendstruct\nendtypedef\n"
      "var\ntP p;\ntQ q;\nendvar\np.x := 5;\np.s := \"ab\";\nq.x := 7;\n"
      "q.c.id := 0x181;\nq.c.len := 3;\nq.c.b[0] := 0x11;\nq.c.b[1] := 0x22;\nq.c.b[2] := 0x33;\n");
  EXPECT_EQ(Struct("p", 0x30), "{ x=5, s=ab }");
  EXPECT_EQ(Struct("p", 0x28), "{ \"x\":5, \"s\":ab }");
  EXPECT_EQ(Struct("p", 0), "5, ab");
  // Members without a text form show their type number, 10 for the double and 12289 (0x3001) for
  // the two-dimensional int array. A one-dimensional array shows its length alone. The CAN message
  // has an eight-digit hex identifier, its length and as many data bytes as that length says.
  EXPECT_EQ(Struct("q", 0x20), "x=7, d=?type10?, a=[5], m=?type12289?, c=(00000181 3 11 22 33)");
  // Script_FormatValue and the value text now write structures as well.
  ScriptVariable* p = Script_FindVariable(ctx(), 0, "p");
  EXPECT_STREQ(Script_ValueToText(&p->value), "{ 5, ab }");
  // This call, with 39 bytes of room, must return 0. The next one has 60 bytes and address 0,
  // which is a valid case: it needs no descriptor, writes NULL and returns 1.
  char small[39] = {};
  char* cur = small;
  EXPECT_EQ(Script_FormatStructValue(&cur, small + sizeof small, p->value.value, nullptr, 0), 0);
  char buf[60] = {};
  cur = buf;
  EXPECT_EQ(Script_FormatStructValue(&cur, buf + sizeof buf, 0, nullptr, 0), 1);
  EXPECT_STREQ(buf, "NULL");
}

TEST_F(DebugTextsTest, ReferencedValueTexts) {
  Run("var\nint g;\ntMessage m;\nendvar\ng := -3;\n");
  ScriptVariable* g = Script_FindVariable(ctx(), 0, "g");
  auto text = [](const int32_t* dims, uint32_t type, TAddr a, int flags = 0) {
    char buf[120] = {};
    char* cur = buf;
    Script_FormatReferencedValue(&cur, buf + sizeof buf, dims, type, a, flags);
    return std::string(buf);
  };
  // This is the address of the number inside the variable, not of the variable itself. With type
  // 0x401 the int stored there is read; 0x400 names no base type, so the address of g is answered
  // with the variable's name.
  const TAddr valueAddr = TA_FromPtr(&g->value.value);
  EXPECT_EQ(text(nullptr, 0x401, valueAddr), "-3");
  EXPECT_EQ(text(nullptr, 0x401, 0x10), "invalid pointer");
  EXPECT_EQ(text(nullptr, 0x400, TA_FromPtr(g)), "&g");
  // The dimensions appear in the text as 4 and 2; neither the leading 1 nor the closing 0 is
  // shown.
  const int32_t dims[4] = {1, 4, 2, 0};
  EXPECT_EQ(text(dims, 0x1401, valueAddr), "[4,2]");
  EXPECT_EQ(text(nullptr, 0x499, valueAddr), "(illegal type)");
  ScriptVariable* m = Script_FindVariable(ctx(), 0, "m");
  // The beginning is enough to tell that the message was written as a structure; the rest depends
  // on its contents.
  EXPECT_EQ(text(nullptr, 0x423, m->value.value).substr(0, 5), "{msg=");
}

TEST_F(DebugTextsTest, ChecksumsAgreeWithPythonMurmurHash2) {
  // With nothing on the stack the checksum is its bare seed. The globals use a seed that is one
  // higher, so the two sums start differently.
  EXPECT_EQ(Script_StackChecksum(ctx()), 0x31415925u);
  Run("var\nint a;\nstring s;\nendvar\na := 5;\ns := \"ab\";\n");
  // An int enters as its four bytes, lowest first, so 5 is 05000000, and a string as its
  // characters without the terminator.
  EXPECT_EQ(Script_GlobalsChecksum(), Reference("0x31415926", "05000000 6162"));
  const uint32_t before = Script_GlobalsChecksum();
  ScriptVariable* a = Script_FindVariable(ctx(), 0, "a");
  a->value.value = 6;
  EXPECT_NE(Script_GlobalsChecksum(), before);
  EXPECT_EQ(Script_GlobalsChecksum(), Reference("0x31415926", "06000000 6162"));
  // Putting the old value back must give the old sum: it depends on the contents, not on how often
  // they were written.
  a->value.value = 5;
  EXPECT_EQ(Script_GlobalsChecksum(), before);
  // The stack: exactly when an entry changes.
  const uint32_t empty = Script_StackChecksum(ctx());
  // Fakes one pushed entry by hand. Taking the depth back to 0 later leaves the 5 in the slot, yet
  // the sum returns to that of an empty stack, so entries above the depth do not count.
  ctx()->stack[0].v = {STC_INT, 5};
  ctx()->depth = 1;
  const uint32_t one = Script_StackChecksum(ctx());
  EXPECT_EQ(one, Reference("0x31415925", "05000000"));
  EXPECT_NE(one, empty);
  EXPECT_EQ(Script_StackChecksum(ctx()), one);
  ctx()->depth = 0;
  EXPECT_EQ(Script_StackChecksum(ctx()), empty);
}

TEST_F(DebugTextsTest, CountsAndLayoutSum) {
  Run("var\nint a, b[100];\nendvar\na := 1;\n");
  int used = -1, maximum = -1;
  Script_CountGlobals(&used, &maximum);
  EXPECT_EQ(maximum, 512);
  EXPECT_GE(used, 2);
  int blocks = 0, total = 0;
  Script_CountHeapBlocks(&blocks, &total, nullptr);
  EXPECT_EQ(total, 16384);
  EXPECT_GT(blocks, 0);
  // The layout sum is a plain addition: one more stack entry raises it by exactly 1. The depth is
  // put back at once because the entry does not exist.
  const uint32_t layout = Script_LayoutChecksum(ctx());
  ctx()->depth += 1;
  EXPECT_EQ(Script_LayoutChecksum(ctx()), layout + 1);
  ctx()->depth -= 1;
  EXPECT_EQ(Script_CurrentScope(ctx()), 0);
}

// Random type and value words: the formatters read nothing outside script
// memory (the sanitizer watches) and answer unknown addresses with fixed texts.
TEST_F(DebugTextsTest, RandomWordsGiveOnlyFixedFailureTexts) {
  Run("var\nint a;\nendvar\na := 1;\n");
  // The fixed seed makes a failure repeatable. Even rounds keep 12 bits of the type, which hits
  // known types more often than the 22 bits of the odd rounds.
  std::mt19937 rng(4711);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t type = rng() & (i & 1 ? 0x3FFFFFu : 0x71FFu);
    const TAddr address = rng();
    char buf[100] = {};
    char* cur = buf;
    Script_FormatReferencedValue(&cur, buf + sizeof buf, nullptr, type | ST_REF, address, int(rng() & 0x3F));
    // A random address can happen to lie in script memory, and then the text depends on what is
    // there, so the fixed text is demanded for invalid addresses.
    if (!Script_IsValidPointer(address)) { EXPECT_STREQ(buf, "invalid pointer") << std::hex << type << " " << address; }
    ScriptValue v = {type, address};
    Script_ValueToText(&v);
    Script_TypeName(type);
    Script_TypeShortName(type);
    cur = buf;
    Script_FormatStructValue(&cur, buf + sizeof buf, address, Script_GetTypeDescriptor(type & 0xFF), int(rng() & 0x3F));
    // The cursor must stay below the end so that the terminator has a place.
    EXPECT_LT(cur, buf + sizeof buf);
  }
}

// ---- editor hints -------------------------------------------------------------

TEST_F(DebugTextsTest, DescribeSymbol) {
  Run("var\nint counter;\nendvar\ncounter := 12;\nproc P\nendproc\nmylabel:\n");
  char buf[127];
  int kw = -1;
  ScriptSymbol* sym = nullptr;
  // An arbitrary error code that must still be there at the end: asking for a hint must not
  // disturb the error state of the host.
  host()->errorCode = 77;
  struct Case {
    const char* name;
    const char* text;
    int keyword;
  } cases[] = {
      {"strpos", "strpos(haystack,needle[,startindex]) : find first 'needle' in 'haystack', case sensitive", 1},
      {"system.backlight", "system.backlight : backlight intensity, 0..255", 1},
      {"counter", "counter : global integer variable, value=12", 0},
      {"P", "P : function or procedure defined in line 4", 0},
      {"mylabel", "mylabel : Label defined in line 6", 0},
      {"__LINE__", "__LINE__ : constant, value=33", 0},
  };
  for (const Case& c : cases) {
    // Reset for each name, so that a result left from the previous one cannot pass.
    kw = -1;
    EXPECT_EQ(Script_DescribeSymbol(host(), 33, 0, &sym, &kw, int(sizeof buf), buf, c.name), 1) << c.name;
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(kw, c.keyword) << c.name;
  }
  EXPECT_EQ(Script_DescribeSymbol(host(), 0, 0, &sym, &kw, int(sizeof buf), buf, "nosuchname"), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(host()->errorCode, 77);
  // A known name is refused as well when the stated size of the buffer is 79.
  EXPECT_EQ(Script_DescribeSymbol(host(), 0, 0, &sym, &kw, 79, buf, "strpos"), 0);
}

TEST_F(DebugTextsTest, ExpressionUnderTheCursor) {
  const char* text = "x := a[i].b.c";
  int member = 0;
  // The walk back from the end of the text crosses dots and a whole index in brackets and stops at
  // the blank. The member flag reports that the cursor stands behind a dot.
  const char* start = Script_FindExpressionStart(text, int(std::strlen(text)), &member);
  EXPECT_STREQ(start, "a[i].b.c");
  EXPECT_EQ(member, 1);
  char buf[40];
  struct Case {
    int column;
    const char* expr;
  } cases[] = {{7, "a.b.c"}, {5, "a.b"}, {0, "a"}};
  // Columns count from the start found above. Column 7 is c and gives the full path, column 5 is b
  // and cuts the path there, and the index [i] is left out of the result.
  for (const Case& c : cases) {
    Script_ExpressionAtColumn(start, member, c.column, int(sizeof buf), buf);
    EXPECT_STREQ(buf, c.expr) << c.column;
  }
  const char* call = "a[g(1)]";
  // An open parenthesis ends the walk back, so inside a call the expression is the argument and
  // not the array around it.
  EXPECT_STREQ(Script_FindExpressionStart(call, 7, nullptr), "1)]");
  const char* suffix = "n$ + 1";
  // The type suffix is skipped but not copied: the name is "n", while the returned pointer stands
  // behind the "$".
  EXPECT_EQ(Script_ExpressionAtColumn(suffix, 0, 0, int(sizeof buf), buf), suffix + 2);
  EXPECT_STREQ(buf, "n");
  const char* p = "lbl: x";
  // The colon belongs to the copied label, so four characters are counted and the pointer moves
  // behind it.
  EXPECT_EQ(Script_CopyIdentifierWithColon(&p, buf, 80), 4);
  EXPECT_STREQ(buf, "lbl:");
  EXPECT_STREQ(p, " x");
}

TEST_F(DebugTextsTest, TokenClasses) {
  Run("var\nint counter;\nendvar\nconst\nint MYCONST = 3;\nendconst\nproc P\nendproc\nstart:\ncounter := MYCONST;\n");
  // The error code and the source pointer are set to recognizable values here and compared at the
  // end, because classifying a token may not leave traces in the host.
  host()->errorCode = 55;
  const char* savedSource = "unchanged";
  host()->source = savedSource;
  struct Case {
    const char* token;
    int flags;
    int consumed;
  } cases[] = {
      {"// note", 1, 7},      {"/* a */ b", 1, 5},    {"\"str\" x", 1, 5},     {"##begin_include", 0x600, 15},
      {"#pragma x", 0x200, 9}, {"counter :=", 0x08, 7}, {"strpos(", 0x04, 6},   {"MYCONST;", 0x40, 7},
      {"start:", 0x20, 6},     {"nosuch", 0x02, 6},   {"int x", 0x80, 3},      {"+ 1", 0, 0},
  };
  for (const Case& c : cases) {
    int consumed = -1;
    EXPECT_EQ(Script_ClassifyToken(host(), -1, 0, nullptr, 0, &consumed, c.token, c.token), c.flags) << c.token;
    EXPECT_EQ(consumed, c.consumed) << c.token;
  }
  int32_t line = -2;
  // The definition's bits combine with the lookup's (a procedure is no other name).
  EXPECT_EQ(Script_ClassifyToken(host(), -1, 0, &line, 0, nullptr, "P", "P"), 0x22);
  EXPECT_EQ(line, 6);
  // A line of an expanded include block: only the leading blanks are consumed.
  Script_LineTable()[3].flags |= 8;
  int consumed = -1;
  EXPECT_EQ(Script_ClassifyToken(host(), 3, 0, nullptr, 0, &consumed, "  counter", "  counter"), 0x400);
  EXPECT_EQ(consumed, 2);
  EXPECT_EQ(host()->source, savedSource);
  EXPECT_EQ(host()->errorCode, 55);
}

}  // namespace
