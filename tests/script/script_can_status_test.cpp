// The script's CAN.status reads the controller status word of the running
// node's CAN driver.
#include "cop_test_node.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "terminal_fixture.h"

using namespace coptest;

namespace {

// Runs scripts against a live CANopen node, so that CAN.status has a driver to read from.
class ScriptCanStatusTest : public CopNode {
 protected:
  // The script goes first, while the node below it still exists.
  void TearDown() override {
    TestScript_Reset();
    CopNode::TearDown();
  }
  // Status of ports 1 and 2 as a script reads them.
  static std::pair<int32_t, int32_t> ScriptStatus() {
    // Every call starts from a fresh script, so two readings in one test do not influence each
    // other.
    TestScript_Reset();
    EXPECT_EQ(TestScript_Compile("var\nint s1, s2;\nendvar\ns1 = CAN.status(1)\ns2 = CAN.status(2)\nend_script\n"), 0);
    ScriptContext* ctx = Script_HostContext();
    // At most ten slices, ending early once the script is done or has failed, so a stuck script
    // cannot hang the test.
    for (int i = 0; i < 10 && !ctx->run.mainEnded && !Script_Host()->errorCode; ++i)
      Script_RunSlice(Script_Host(), 500, 1);
    EXPECT_EQ(Script_Host()->errorCode, 0);
    auto value = [&](const char* name) {
      ScriptVariable* v = Script_FindVariable(ctx, 0, name);
      // -1 marks a variable that was not found, which a status of 0 would hide.
      return v ? Script_ValueToInt(&v->value) : -1;
    };
    return {value("s1"), value("s2")};
  }
};

TEST_F(ScriptCanStatusTest, StatusOfTheFirstPortFollowsTheDriver) {
  EXPECT_EQ(ScriptStatus(), std::make_pair(0, 0));
  g_bus.status = UCAN_ST_BUS_OFF;
  // Gives the node time to take over the bus state. Bit 0x10 of the driver's word then appears as
  // 0x80 in the script's status.
  Run(20);
  EXPECT_EQ(COP_GetCanStatus(0) & 0x10, 0x10);
  const auto status = ScriptStatus();
  EXPECT_EQ(status.first & 0x80, 0x80) << "cCANStatusBusOff";
  EXPECT_EQ(status.second, 0) << "only the first port has a status word";
}

}  // namespace
