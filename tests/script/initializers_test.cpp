// Constant initializers: byte arrays filled from typed constants, and
// structures whose components are structures themselves.
#include "compile_fixture.h"
#include "case_names.h"

namespace {
// Both helpers return the single byte 0xEE when they cannot deliver the constant. A failure then
// shows up as a failed comparison, since none of the expected results is that one byte.
class Initializers : public CompileTest {
 protected:
  // The elements of a constant byte array.
  Bytes ByteArray(const char* name) {
    ScriptValue v = {0, 0};
    if (Script_LookupConstant(ctx(), name, &v, nullptr) != 1) return {0xEE};
    const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v.value);
    if (!h) return {0xEE};
    // The elements start 64 bytes after the array's address, behind the header. With byte
    // elements, size[0] is both the element count and the number of bytes asked for.
    const uint8_t* data = static_cast<const uint8_t*>(TA_ToPtr(v.value + 64, uint32_t(h->size[0])));
    Bytes used(data, data + h->len[0]);
    // The used length must equal the allocated size, so an array that is only partly filled counts
    // as a failure as well.
    return h->len[0] == h->size[0] ? used : Bytes{0xEE};
  }

  // The bytes of a constant structure.
  Bytes Structure(const char* name, uint32_t size) {
    ScriptValue v = {0, 0};
    if (Script_LookupConstant(ctx(), name, &v, nullptr) != 1) return {0xEE};
    Bytes out(size);
    // A structure of up to four bytes lies in the value itself, and a larger one behind an
    // address. SMALL with 2 bytes takes the first path, LINE with 23 the second.
    if (size <= 4) {
      std::memcpy(out.data(), &v.value, size);
    } else {
      const uint8_t* p = static_cast<const uint8_t*>(TA_ToPtr(v.value, size));
      if (!p) return {0xEE};
      out.assign(p, p + size);
    }
    Script_FreeValue(&v);
    return out;
  }
};

TEST_F(Initializers, ByteArraysTakeTheBytesOfATypedConstant) {
  ASSERT_EQ(Compile("const\n"
                    "byte F[] = (float) 1.5;\n"
                    "byte D[] = (double) 1;\n"
                    "byte I[] = (int) -2;\n"
                    "byte T[] = (string) \"ab\";\n"
                    "byte M[] = (0x7F, (word) 0x1234, (char) 65, 9);\n"
                    "byte P[6] = (1, 2, (word) -1, 3, 4);\n"
                    "endconst"),
            0)
      << ctx()->errorText;
  // 1.5 as a float is 0x3FC00000, stored with the low byte first.
  EXPECT_EQ(ByteArray("F"), (Bytes{0x00, 0x00, 0xC0, 0x3F}));
  EXPECT_EQ(ByteArray("D"), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(ByteArray("I"), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  // The terminating zero of the string belongs to the array.
  EXPECT_EQ(ByteArray("T"), (Bytes{'a', 'b', 0}));
  // An untyped number gives one byte and a typed one its full width: 0x7F, then 34 12 for the
  // word, then 65 and 9, five bytes in all.
  EXPECT_EQ(ByteArray("M"), (Bytes{0x7F, 0x34, 0x12, 65, 9}));
  // The word -1 fills two places, so five items exactly fill the six declared bytes.
  EXPECT_EQ(ByteArray("P"), (Bytes{1, 2, 0xFF, 0xFF, 3, 4}));
}

// One faulty definition, placed in a const block, and the error code its compilation must return.
struct BrokenConst {
  const char* source;
  int code;
};

class InitializerErrors : public CompileTest, public ::testing::WithParamInterface<BrokenConst> {};

TEST_P(InitializerErrors, ReportTheCodeOnTheDefinitionLine) {
  const BrokenConst& b = GetParam();
  std::string text = std::string("typedef\ntP = struct\nint x, y;\nendstruct\n"
                                 "tL = struct\ntP a, b;\nbyte k;\nendstruct\nendtypedef\nconst\n") +
                     b.source + "\nendconst";
  EXPECT_EQ(Compile(text.c_str()), b.code) << b.source;
  EXPECT_EQ(ctx()->errorLine, 10) << b.source;
}

// In these cases 17 means that the data exceed the declared size, such as four int bytes for E[2].
// 31 means that a list ends or lacks a comma before every part is given, 8 that a plain number
// stands where a nested list must open, and 9 that a list is not closed where it should be.
INSTANTIATE_TEST_SUITE_P(
    Constants, InitializerErrors,
    ::testing::Values(BrokenConst{"byte E[2] = (int) 5;", 17}, BrokenConst{"byte E[] = (1, (dword) 2, 3;", 9},
                      BrokenConst{"byte E[] = (tP) 1;", 94}, BrokenConst{"byte E[] = (string) 5;", 11},
                      BrokenConst{"byte E[] = (int) \"x\";", 11}, BrokenConst{"byte E[] = (int);", 36},
                      BrokenConst{"tL E = (1, 2, 3, 4, 5);", 8}, BrokenConst{"tL E = ((1, 2), (3, 4));", 31},
                      BrokenConst{"tL E = ((1, 2), (3, 4), 5, 6);", 9}, BrokenConst{"tL E = ((1, 2), (3 4), 5);", 31},
                      BrokenConst{"tL E = ((1, 2), (3, \"y\"), 5);", 11}, BrokenConst{"tP E[1] = ((1, 2), (3, 4));", 17},
                      BrokenConst{"tP E[2] = ((1, 2));", 31}, BrokenConst{"tP E[] = (1, 2);", 8}),
    NamedBy([](const BrokenConst& c) { return c.source; }));

TEST_F(Initializers, NestedStructuresTakeInitializersOfTheirOwn) {
  ASSERT_EQ(Compile("typedef\n"
                    "tP = struct\nint x, y;\nendstruct\n"
                    "tOne = struct\nword w;\nendstruct\n"
                    "tL = struct\ntP a;\ntOne o;\ntP b;\nstring name;\nbyte k;\nendstruct\n"
                    "endtypedef\n"
                    "const\n"
                    "tL LINE = ((1, 2), 0x0A0B, {3, 4}, \"n\", 7);\n"
                    "tOne SMALL = 5;\n"
                    "endconst"),
            0)
      << ctx()->errorText;
  ScriptTypeDesc* line = Script_FindTypeByName(ctx(), "tL");
  ASSERT_NE(line, nullptr);
  // Components are packed without padding: 8 for a, 2 for o, 8 for b, 4 for the address of the
  // text and 1 for k.
  ASSERT_EQ(line->size, 23u);
  Bytes b = Structure("LINE", 23);
  ASSERT_EQ(b.size(), 23u);
  // Part o starts at offset 8 and b at offset 10. A structure with a single component takes a bare
  // number, so 0x0A0B needs no brackets and is stored as 0B 0A.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 18), (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 0x0B, 0x0A, 3, 0, 0, 0, 4, 0, 0, 0}));
  uint32_t text;
  std::memcpy(&text, b.data() + 18, 4);
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(text)), "n");
  EXPECT_EQ(b[22], 7);
  EXPECT_EQ(Structure("SMALL", 2), (Bytes{5, 0}));
}

TEST_F(Initializers, ArraysOfStructuresHoldTheirElementsInPlace) {
  ASSERT_EQ(Compile("typedef\ntP = struct\nint x;\nstring name;\nbyte k;\nendstruct\nendtypedef\n"
                    "const\ntP PTS[] = ((5, \"five\", 1), {6, \"six\", 2});\n"
                    "tP GRID[2][1] = (((1, \"a\", 3)), ((2, \"b\", 4)));\nendconst"),
            0)
      << ctx()->errorText;
  ScriptValue v = {0, 0};
  ASSERT_EQ(Script_LookupConstant(ctx(), "PTS", &v, nullptr), 1);
  const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v.value);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->size[0], 2);
  EXPECT_EQ(h->len[0], 2);
  // Each element takes 4 + 4 + 1 = 9 bytes and the elements follow each other without a gap. The
  // second one starts at offset 9, with its text address at 13 and its k at 17.
  const uint8_t* e = static_cast<const uint8_t*>(TA_ToPtr(v.value + 64, 18));
  ASSERT_NE(e, nullptr);
  uint32_t text;
  EXPECT_EQ(e[0], 5);
  std::memcpy(&text, e + 4, 4);
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(text)), "five");
  EXPECT_EQ(e[8], 1);
  EXPECT_EQ(e[9], 6);
  std::memcpy(&text, e + 13, 4);
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(text)), "six");
  EXPECT_EQ(e[17], 2);

  ASSERT_EQ(Script_LookupConstant(ctx(), "GRID", &v, nullptr), 1);
  // Two indices are used, so this picks GRID[1][0], the element initialized with (2, "b", 4).
  const int32_t second[3] = {1, 0, 0};
  TAddr at = Script_GetArrayElement(&v, second, 2);
  const uint8_t* g = static_cast<const uint8_t*>(TA_ToPtr(at, 9));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g[0], 2);
  EXPECT_EQ(g[8], 4);
}

TEST_F(Initializers, ReleasingAStructureReleasesTheTextsOfTheStructuresInside) {
  ASSERT_EQ(Compile("typedef\ntP = struct\nint x;\nstring name;\nendstruct\n"
                    "tL = struct\nbyte k;\ntP a;\nendstruct\nendtypedef"),
            0)
      << ctx()->errorText;
  ScriptTypeDesc* line = Script_FindTypeByName(ctx(), "tL");
  ASSERT_NE(line, nullptr);
  // The outer structure has no string of its own; the flag must come up from the nested tP, or the
  // inner text would be missed on release.
  ASSERT_TRUE(line->code & ST_HAS_STRINGS);
  // Counted after compiling, so that only the blocks taken below can change the number.
  int before = Script_UsedBlocks();
  ScriptValue v = {0, 0}, copy = {0, 0}, text = {0, 0};
  ASSERT_EQ(Script_ChangeValueType(&v, line->code, SOWN_TEMP), 1);
  Script_SetString(&text, "inner", 0, SOWN_NONE);
  // Byte k is at offset 0 and a.x at 1 to 4, which puts the name at 5. From here on the structure
  // owns the text, and text itself is never freed.
  std::memcpy(TA_ToPtr(v.value + 5, 4), &text.value, 4);  // tL.a.name
  // The copy needs an inner text of its own. If both structures shared one, the two releases below
  // would free the same block twice.
  ASSERT_EQ(Script_CopyValue(&v, &copy, SOWN_TEMP), 1);
  Script_FreeValue(&v);
  Script_FreeValue(&copy);
  EXPECT_EQ(Script_UsedBlocks(), before);
}

TEST_F(Initializers, EarlierConstantsSizeLaterArraysOfTheSameBlock) {
  ASSERT_EQ(Compile("const\nint N = 3;\nbyte A[N] = (1, N, 3);\nbyte B[N + 1] = (int) 0x04030201;\nendconst"), 0)
      << ctx()->errorText;
  EXPECT_EQ(ByteArray("A"), (Bytes{1, 3, 3}));
  // N + 1 gives four elements, exactly the width of the int, whose lowest byte comes first.
  EXPECT_EQ(ByteArray("B"), (Bytes{1, 2, 3, 4}));
}
}  // namespace
