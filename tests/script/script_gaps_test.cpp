// Array member functions, addresses assigned to integers, value texts of the
// string conversion and descriptor lookups of type codes without a type.
#include <cstring>
#include <string>

#include "base/code_pages.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script_fixture.h"

namespace {
using ScriptGapsTest = ScriptRunTest;

// Writes to len are held within the array's capacity: for ten elements 4 is stored as it is, while
// 99 comes back as 10. The cap call with dimension 3 gives 0 and raises no error, so the script
// still runs to its end.
TEST_F(ScriptGapsTest, ArrayMembersReadAndSetLength) {
  ASSERT_EQ(Compile("var\nint a[10];\nint s, c, l0, l1, l2, bad;\nendvar\n"
                    "s = a.size(0)\nc = a.cap(0)\nl0 = a.len(0)\n"
                    "a.len(0) := 4\nl1 = a.len(0)\n"
                    "a.len(0) := 99\nl2 = a.len(0)\nbad = a.cap(3)\n"),
            0);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(Int("s"), 10);
  EXPECT_EQ(Int("c"), 10);
  EXPECT_EQ(Int("l1"), 4);
  EXPECT_EQ(Int("l2"), 10);
  EXPECT_EQ(Int("bad"), 0);
}

// size and len are words of the array header: a dimension outside 0..2 is an
// illegal index there, unlike the cap function's 0.
TEST_F(ScriptGapsTest, HeaderDimensionOutOfRangeStops) {
  // The compiler accepts the constant index 3, so the error appears only when the statement runs
  // and RunToEnd returns its code, 17. The failing statement is the fourth line of the text, so
  // the expected 3 counts lines from 0.
  ASSERT_EQ(Compile("var\nint a[10];\nendvar\nbad = a.size(3)\n"), 0) << ctx()->errorText;
  EXPECT_EQ(RunToEnd(), 17);
  EXPECT_EQ(host()->errorLine, 3);
}

// Every member of the array header is reachable from script text, read and
// written, and lands in the header the libraries read.
TEST_F(ScriptGapsTest, ArrayHeaderMembersThroughScriptText) {
  // The script mixes the accepted spellings on purpose: round and square brackets for the
  // dimension, and a bare len that means dimension 0. Writing a.type compiles and runs without an
  // error but has no effect, which the check against STC_FLOAT below relies on.
  ASSERT_EQ(Compile("var\nfloat a[8];\nint m[3][5];\nfloat ts;\ndouble ut;\n"
                    "int fm, fh, ft, ty, s1, l0, lb, ld;\nendvar\n"
                    "a.t_sample = 0.125\nts = a.t_sample\n"
                    "a.unix_time = 1700000000.5\nut = a.unix_time\n"
                    "a.fifo_mode = 1\na.fifo_head = 3\na.fifo_tail = 6\n"
                    "fm = a.fifo_mode\nfh = a.fifo_head\nft = a.fifo_tail\na.fifo_head = fh + 1\n"
                    "ty = a.type\na.type = 99\ns1 = m.size[1]\n"
                    "a.len(0) = 5\nl0 = a.len\nm.len[1] = 2\nlb = m.len(1)\nm.len = 1\nld = m.len(0)\n"),
            0)
      << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText << " line " << host()->errorLine;
  ScriptVariable* a = Script_FindVariable(ctx(), 0, "a");
  ASSERT_NE(a, nullptr);
  // An array variable's value is the address of its header, so the test can look at the same words
  // the script wrote instead of trusting a read through the script alone.
  const auto* h = Script_Ptr<ScriptArrayHeader>(a->value.value);
  ASSERT_NE(h, nullptr);
  // 0.125 is a power of two and exact in a float, so comparing with plain equality holds.
  EXPECT_EQ(h->tSample, 0.125f);
  EXPECT_EQ(h->unixTime, 1700000000500000);  // microseconds
  EXPECT_EQ(h->fifoMode, 1);
  // The script stores 3, reads it into fh and writes back fh + 1, so the header ends at 4 while fh
  // keeps 3.
  EXPECT_EQ(h->fifoHead, 4);
  EXPECT_EQ(h->fifoTail, 6);
  EXPECT_EQ(h->len[0], 5);

  ScriptVariable* ts = Script_FindVariable(ctx(), 0, "ts");
  ScriptVariable* ut = Script_FindVariable(ctx(), 0, "ut");
  ASSERT_TRUE(ts && ut);
  EXPECT_EQ(Script_ValueToDouble(&ts->value), 0.125);
  EXPECT_EQ(Script_ValueToDouble(&ut->value), 1700000000.5);
  EXPECT_EQ(Int("fm"), 1);
  EXPECT_EQ(Int("fh"), 3);
  EXPECT_EQ(Int("ft"), 6);
  EXPECT_EQ(uint32_t(Int("ty")), h->type);
  EXPECT_EQ(h->type, uint32_t(STC_FLOAT));  // the element type cannot be written
  EXPECT_EQ(Int("s1"), 5);
  EXPECT_EQ(Int("l0"), 5);  // no dimension given: the first
  EXPECT_EQ(Int("lb"), 2);
  EXPECT_EQ(Int("ld"), 1);

  // A second script in the same test needs the runtime reset by hand. The pointers taken above
  // belong to the first script and must not be used after this. The misspelt member is caught by
  // the compiler, which returns 19, so nothing has to run.
  SetUp();
  EXPECT_EQ(Compile("var\nfloat a[8];\nendvar\nx = a.t_sampel\n"), 19);
}

// Dimension 2 is within the header's range but unused by a two-dimensional array, so its size
// reads 0 instead of stopping the script. A negative length is raised to 0, the lower end of the
// range that the ten-element test checks from above.
TEST_F(ScriptGapsTest, ArrayMembersOfTwoDimensions) {
  ASSERT_EQ(Compile("var\nint m[3][5];\nint s0, s1, s2, l1;\nendvar\n"
                    "s0 = m.size(0)\ns1 = m.size(1)\ns2 = m.size(2)\n"
                    "m.len(1) := -3\nl1 = m.len(1)\n"),
            0);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Int("s0"), 3);
  EXPECT_EQ(Int("s1"), 5);
  EXPECT_EQ(Int("s2"), 0);
  EXPECT_EQ(Int("l1"), 0);

  // Without the dimension index on the stack the member records 49.
  Script_PopN(ctx(), int(ctx()->depth));
  Script_ArrayLenMember(ctx());
  EXPECT_EQ(host()->errorCode, 49);
}

// Addresses are kept in 32-bit values, so an int and a dword take the same bits. Field a fills the
// first four bytes of the record, which puts x at offset 4 from the address held in p's value.
TEST_F(ScriptGapsTest, AddressOfComponentAssignedToInt) {
  ASSERT_EQ(Compile("typedef\ntP = struct\nint a;\nint x;\nendstruct\nendtypedef\n"
                    "var\ntP p;\nint i, j;\ndword d;\nendvar\n"
                    "i = addr(p.x)\nd = addr(p.x)\nj = addr(p)\n"),
            0);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(host()->errorCode, 0);
  ScriptVariable* p = Script_FindVariable(ctx(), 0, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(Int("i"), 0);
  EXPECT_EQ(uint32_t(Int("i")), p->value.value + 4);  // the component's address in the record's data
  EXPECT_EQ(Int("d"), Int("i"));
  EXPECT_NE(Int("j"), 0);
}

// Array flags do not rescue an unknown base code: 200 fails with and without ST_ARRAY1. Code 0 is
// the exception that looks empty but does have a descriptor.
TEST_F(ScriptGapsTest, TypeCodeWithoutTypeHasNoDescriptor) {
  EXPECT_EQ(Script_GetTypeDescriptor(200), nullptr);
  EXPECT_EQ(Script_GetTypeDescriptor(200 | ST_ARRAY1), nullptr);
  EXPECT_NE(Script_GetTypeDescriptor(STC_INT), nullptr);
  EXPECT_NE(Script_GetTypeDescriptor(0), nullptr);  // anytype
  // The depth is taken before the push because a refused push must record error 11 and leave the
  // stack as it was, with no half-made entry.
  uint32_t depth = ctx()->depth;
  Script_PushRawTyped(ctx(), 200, nullptr);
  EXPECT_EQ(host()->errorCode, 11);
  EXPECT_EQ(ctx()->depth, depth);
}

TEST_F(ScriptGapsTest, SimpleValueTexts) {
  // Values are raw 32-bit words read according to their type: a byte keeps the low 8 bits, so
  // 0x1FF gives 255, and an int16 is sign-extended, so 0xFFFF gives -1. A bool other than 0 or 1
  // prints as its number. Colour 0x1234 splits into 5-6-5 bit fields 2, 17 and 20, scaled to 17,
  // 69 and 165. A double's word is the address of its storage, so 0 means there is no number to
  // show. Flag 1 adds quotes and escapes to a char.
  struct Case {
    ScriptValue v;
    int flags;
    const char* text;
  } cases[] = {
      {{STC_INT, uint32_t(-42)}, 0, "-42"},
      {{STC_FLOAT, 0x3FC00000u}, 0, "1.500000"},
      {{STC_BYTE, 0x1FFu}, 0, "255"},
      {{STC_WORD, 0xFFFFu}, 0, "65535"},
      {{STC_DWORD, 0xFFFFFFFFu}, 0, "4294967295"},
      {{STC_INT16, 0xFFFFu}, 0, "-1"},
      {{STC_BOOL, 1}, 0, "TRUE"},
      {{STC_BOOL, 7}, 0, "7"},
      {{STC_COLOR, 0xF800u}, 0, "clRed"},
      {{STC_COLOR, 0x1234u}, 0, "RGB(17,69,165)"},
      {{STC_CHAR, 'A'}, 0, "A"},
      {{STC_CHAR, 'A'}, 1, "'A'"},
      {{STC_CHAR, 0}, 0, "\\0"},
      {{STC_CHAR, '\''}, 1, "'\\''"},
      {{STC_DOUBLE, 0}, 0, "NAN"},
      {{STC_CODEADDR, 0x123}, 0, "c:00123"},
  };
  for (const Case& c : cases) {
    char text[64];
    EXPECT_EQ(Script_FormatSimpleValue(&c.v, text, int(sizeof text), c.flags), 1) << c.text;
    EXPECT_STREQ(text, c.text);
  }
  char text[64];
  // A string is not a simple value: the call returns 0 but still leaves a terminated placeholder
  // in the buffer.
  ScriptValue s = {STC_STRING, 0};
  EXPECT_EQ(Script_FormatSimpleValue(&s, text, int(sizeof text), 0), 0);
  EXPECT_STREQ(text, "??");

  // A double uses 8 digits in a short buffer, 16 in a long one.
  ScriptValue d = {STC_DOUBLE, 0};
  // Storage has to exist before the number is written, since d.value is only an address. The
  // matching Script_FreeValue at the end of the test releases it.
  ASSERT_TRUE(Script_EnsureDoubleStorage(&d, SOWN_STACK));
  Script_StoreDoubleAt(d.value, 1.0 / 3.0);
  Script_FormatSimpleValue(&d, text, 16, 0);
  EXPECT_STREQ(text, "0.33333333");
  Script_FormatSimpleValue(&d, text, int(sizeof text), 0);
  EXPECT_STREQ(text, "0.3333333333333333");
  Script_FreeValue(&d);
}

TEST_F(ScriptGapsTest, QuotedAndFormattedTexts) {
  char text[64];
  // The returned length leaves out the terminator: two outer quotes, a and b, and two characters
  // each for the escaped quote and the line feed make 8.
  EXPECT_EQ(Script_QuoteString("a\"b\n", text, int(sizeof text)), 8);
  EXPECT_STREQ(text, "\"a\\\"b\\n\"");
  Script_QuoteString(nullptr, text, int(sizeof text));
  EXPECT_STREQ(text, "\"\"");
  Script_QuoteString("abcdef", text, 5);  // cut, still closed and terminated
  EXPECT_STREQ(text, "\"ab\"");

  // Windows-1252 e-acute shown as UTF-8 and as code page 850.
  char utf8[16];
  Script_CopyStringEncoded("caf\xE9", ENC_CP1252, utf8, int(sizeof utf8), ENC_UTF8);
  EXPECT_STREQ(utf8, "caf\xC3\xA9");
  Script_CopyStringEncoded("caf\xE9", ENC_CP1252, utf8, int(sizeof utf8), ENC_CP850);
  EXPECT_STREQ(utf8, "caf\x82");

  char big[64];
  // The odd starting value shows that the call really writes the encoding. The encoding sits in
  // the type word from bit 20 up, so 2 << 20 is both the string's own attribute and the value
  // reported in mode 1, while mode 2 reports 1 << 20.
  uint32_t enc = 99;
  ScriptValue v = {STC_STRING | (2u << 20), 0};
  ASSERT_TRUE(Script_SetString(&v, "x\"y", 2u << 20, SOWN_STACK));
  EXPECT_EQ(Script_FormatValue(ctx(), &v, big, &enc, 1, int(sizeof big)), 1);
  EXPECT_STREQ(big, "\"x\\\"y\"");
  EXPECT_EQ(enc, 2u << 20);
  EXPECT_EQ(Script_FormatValue(ctx(), &v, big, &enc, 2, int(sizeof big)), 1);
  EXPECT_EQ(enc, 1u << 20);
  Script_FreeValue(&v);

  // A value that cannot be shown returns 0 yet fills the buffer with a readable placeholder, and
  // the encoding pointer may be null.
  ScriptValue none = {STC_ANY, 0};
  EXPECT_EQ(Script_FormatValue(ctx(), &none, big, nullptr, 0, int(sizeof big)), 0);
  EXPECT_STREQ(big, "<type unknown>");
  ScriptValue bad = {STC_PTR, 0x7FFFFFF0u};
  EXPECT_EQ(Script_FormatValue(ctx(), &bad, big, nullptr, 0, int(sizeof big)), 0);
  EXPECT_STREQ(big, "<invalid ptr>");
  ScriptValue ref = {STC_INT | ST_REF, 0x1000};
  EXPECT_EQ(Script_FormatValue(ctx(), &ref, big, nullptr, 0, int(sizeof big)), 1);
  EXPECT_STREQ(big, "( 'raw' ptr to int)");
  // The printed code holds the whole type word: 200 is 0xC8, and the reference flag adds 0x400,
  // giving 0x4C8.
  ScriptValue unknown = {200 | ST_REF, 0x1000};
  Script_FormatValue(ctx(), &unknown, big, nullptr, 0, int(sizeof big));
  EXPECT_STREQ(big, "(can't eval 'raw' ptr, type 0x4C8)");
  EXPECT_EQ(Script_FormatValue(ctx(), &ref, big, nullptr, 0, 39), 0);  // buffer below 40
  EXPECT_STREQ(big, "");
}

TEST_F(ScriptGapsTest, ConvertToStringUsesTheFormatter) {
  // The script is compiled but not run, so x still holds 0 and not 1 when the pointer to it is
  // converted further down.
  ASSERT_EQ(Compile("var\nint a[4][3];\nint x;\nendvar\nx = 1\n"), 0);
  // The entry keeps the owner a variable's own value has, so nothing is freed.
  auto convert = [&](ScriptValue v, int32_t owner = SOWN_STACK) {
    // Script_RunConvert is called directly, so the byte and a pc just past it are set up by hand.
    // This overwrites the start of the compiled script, which the test does not run.
    Script_CodeArea()[0] = 0x53;
    ctx()->pc = Script_CodeAddr() + 1;
    Script_PushTyped(ctx(), v.type, v.value);
    Script_StackTop(ctx(), 0)->owner = owner;
    Script_RunConvert(ctx());
    ScriptValueSlot* top = Script_StackTop(ctx(), 0);
    // The mask removes attribute bits such as the encoding before the type is compared. Anything
    // that did not become a string yields an empty text, and the copy is made before the entry is
    // popped.
    std::string text = top && (top->v.type & ST_ATTR_CLEAR) == STC_STRING && Script_TextOf(&top->v) ? Script_TextOf(&top->v) : "";
    Script_Pop(ctx());
    return text;
  };
  EXPECT_EQ(convert({STC_FLOAT, 0x3FC00000u}), "1.500000");
  EXPECT_EQ(convert({STC_COLOR, 0xF800u}), "clRed");
  EXPECT_EQ(convert({STC_BOOL, 0}), "FALSE");
  ScriptVariable* a = Script_FindVariable(ctx(), 0, "a");
  ASSERT_NE(a, nullptr);
  // An owner from 0 up is the index of the global that holds the value, here the array's position
  // in the globals table. The array converts to its dimensions and not to its elements.
  EXPECT_EQ(convert(a->value, int32_t(a - Script_Globals())), "[4,3]");
  ScriptVariable* x = Script_FindVariable(ctx(), 0, "x");
  int32_t index = int32_t(x - Script_Globals());
  // Builds the address of x's entry from the table base and its index; the conversion follows the
  // pointer and prints the value stored there.
  EXPECT_EQ(convert({STC_PTR, Script_GlobalsAddr() + TAddr(index) * TAddr(sizeof(ScriptVariable))}), "0");
  EXPECT_EQ(host()->errorCode, 0);
  convert({STC_ANY, 0});
  EXPECT_EQ(host()->errorCode, 11);
}
}  // namespace

namespace {
// struct, private:, public:, logged:, in and out in one script: the blocks and
// parameters take them, outside their blocks they compile to nothing, and a
// struct block is skipped at run time.
TEST_F(ScriptGapsTest, StructSectionWordsAndArgumentDirectionsCompileAndRun) {
  // Twice(20, s) returns 21 and writes 40 through its out parameter into s, and shown adds 4 and 7
  // to 11, so both ways of passing a result back are checked.
  ASSERT_EQ(Compile("typedef\ntP = struct\nint x, y;\nendstruct\nendtypedef\n"
                    "struct\nint a, b[2];\nendstruct\n"
                    "var\nprivate:\nint hidden;\npublic:\nint shown, r, s;\nlogged:\ntP p;\nendvar\n"
                    "func Twice(in int v, out int doubled)\ndoubled = v * 2\nreturn v + 1\nendfunc\n"
                    "public:\nprivate:\nlogged:\nin\nout\n"
                    "p.x = 4\nhidden = 7\nr = Twice(20, s)\nshown = p.x + hidden\n"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(host()->errorCode, 0) << ctx()->errorText;
  EXPECT_EQ(Int("r"), 21);
  EXPECT_EQ(Int("s"), 40);
  EXPECT_EQ(Int("shown"), 11);
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "hidden")->attributes, SVA_PRIVATE);
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "shown")->attributes, SVA_PUBLIC);
  // Only the logged bit is compared, so other attribute bits on p do not matter here, unlike the
  // exact comparisons above.
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "p")->attributes & SVA_LOGGED, SVA_LOGGED);
  // Skipping a struct block at run time does not exempt it from the compiler: an unknown type
  // gives 35 and a missing semicolon 30.
  EXPECT_EQ(Compile("struct\nnosuchtype a;\nendstruct\n"), 35);
  EXPECT_EQ(Compile("struct\nint a\nendstruct\n"), 30);
}
}  // namespace
