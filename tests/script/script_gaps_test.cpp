// Array member functions, addresses assigned to integers, CONV STRING texts
// and descriptor lookups of type codes without a type.
#include <cstring>
#include <string>

#include "script/cli_script_driver.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script_fixture.h"

namespace {
class ScriptGapsTest : public ScriptTest {
 protected:
  int Compile(const std::string& src) { return Script_Compile(host(), ctx(), src.c_str(), nullptr, 2, int(src.size())); }
  int RunToEnd() {
    ctx()->goFlag = 1;
    for (int i = 0; i < 100000; ++i) {
      int r = Script_RunSlice(host(), 500, 1);
      if (r || ctx()->mainEnded || ctx()->stopRequested) return r;
    }
    return -1;
  }
  int32_t Int(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    EXPECT_NE(v, nullptr) << name;
    return v ? Script_ValueToInt(&v->value) : 0;
  }
  std::string Text(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    const char* t = v ? Script_TextOf(&v->value) : nullptr;
    return t ? t : "";
  }
};

TEST_F(ScriptGapsTest, ArrayMembersReadAndSetLength) {
  ASSERT_EQ(Compile("var\nint a[10];\nint s, c, l0, l1, l2, bad;\nendvar\n"
                    "s = a.size(0)\nc = a.cap(0)\nl0 = a.len(0)\n"
                    "a.len(0) := 4\nl1 = a.len(0)\n"
                    "a.len(0) := 99\nl2 = a.len(0)\nbad = a.size(3)\n"),
            0);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(Int("s"), 10);
  EXPECT_EQ(Int("c"), 10);
  EXPECT_EQ(Int("l1"), 4);
  EXPECT_EQ(Int("l2"), 10);
  EXPECT_EQ(Int("bad"), 0);
}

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
}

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

TEST_F(ScriptGapsTest, TypeCodeWithoutTypeHasNoDescriptor) {
  EXPECT_EQ(Script_GetTypeDescriptor(200), nullptr);
  EXPECT_EQ(Script_GetTypeDescriptor(200 | ST_ARRAY1), nullptr);
  EXPECT_NE(Script_GetTypeDescriptor(STC_INT), nullptr);
  EXPECT_NE(Script_GetTypeDescriptor(0), nullptr);  // anytype
  uint32_t depth = ctx()->depth;
  Script_PushRawTyped(ctx(), 200, nullptr);
  EXPECT_EQ(host()->errorCode, 11);
  EXPECT_EQ(ctx()->depth, depth);
}
}  // namespace
