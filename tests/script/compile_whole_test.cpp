// Whole scripts through the compile driver: how the code of the main flow ends.
#include <string>
#include <vector>

#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script_fixture.h"

namespace {
class WholeScript : public ScriptTest {
 protected:
  int Compile(const std::string& src) { return Script_Compile(host(), ctx(), src.c_str(), nullptr, 2, int(src.size())); }
  std::vector<uint8_t> Tail(int n) {
    const uint8_t* code = Script_CodeArea();
    int32_t len = ctx()->codeLength;
    return std::vector<uint8_t>(code + (len > n ? len - n : 0), code + len);
  }
};

TEST_F(WholeScript, TheMainFlowEndsWithOneEndScript) {
  ASSERT_EQ(Compile("x = 1\nend_script\n"), 0);
  EXPECT_EQ(Tail(3), (std::vector<uint8_t>{0x16, 0, 0x09}));
  ASSERT_EQ(Compile("x = 1\n"), 0);
  EXPECT_EQ(Tail(3), (std::vector<uint8_t>{0x16, 0, 0x09}));
}

TEST_F(WholeScript, AnOperandByteNineIsNoEndScript) {
  std::string src = "var\nint g0, g1, g2, g3, g4, g5, g6, g7, g8, g9;\nendvar\ng9 = 1\n";
  ASSERT_EQ(Compile(src), 0) << ctx()->errorText;
  int32_t g9 = -1;
  ASSERT_NE(Script_FindVariable(ctx(), 0, "g9", &g9), nullptr);
  ASSERT_EQ(g9, 9);
  EXPECT_EQ(Tail(4), (std::vector<uint8_t>{0xC1, 0x16, 0x09, 0x09}));
}
}  // namespace
