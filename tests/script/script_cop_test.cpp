// The script's "cop" library on the node of the stand-in adapter: its type and
// abort-code tables, refused transfers, local objects and the first abort
// code; the interpreter's node scan on a bus where nobody answers.
#include <vector>

#include "canopen/cli_sdo.h"
#include "canopen/node_scan.h"
#include "cop_test_node.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_eval.h"
#include "script/cli_script_emit.h"
#include "scan_window.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "terminal_fixture.h"
#include "script/script_cop.h"
#include "test_screen.h"
#include "transfer/xut_prot.h"

using namespace coptest;

namespace {

// Adds script execution to the node fixture. A test compiles one script, lets script and node take
// turns until it ends, then reads the script's variables by name; frames sent meanwhile stay
// available through the base class.
class ScriptCopTest : public CopNode {
 protected:
  void SetUp() override {
    CopNode::SetUp();
    // The script's cop state, such as the kept abort code, outlives one script, so each test
    // starts from a reset module.
    ScriptCop_ResetModule();
    APPL_RunMode = 1;
  }
  void TearDown() override {
    TestScript_Reset();
    APPL_RunMode = 0;
    // A test may leave the scan in any state, and a scan in progress refuses SDO transfers, so it
    // is reset before the node itself is torn down.
    NodeScanReset();
    CopNode::TearDown();
  }
  // Compiles and runs a script to its end; the compile error or the run error.
  static int RunScript(const char* source) {
    // Drops the previous script first, so a test can call this repeatedly. A compile error returns
    // before anything has run.
    TestScript_Reset();
    if (const int r = TestScript_Compile(source)) return r;
    ScriptContext* ctx = Script_HostContext();
    // The cap of 300 rounds keeps a script that waits forever from hanging the test. Whatever ends
    // the loop, errorCode is returned, so the checks on the variables have to show that the script
    // got far enough.
    for (int i = 0; i < 300 && !ctx->run.mainEnded && !Script_Host()->errorCode; ++i) {
      Script_RunSlice(Script_Host(), 500, 1);
      // The node has to advance between slices: a script waiting for an SDO answer or time-out
      // would otherwise make no progress.
      Run(10);
    }
    return Script_Host()->errorCode;
  }
  static ScriptValue Var(const char* name) {
    ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
    // An unknown name gives type 0xFFFF with value 0, so a check that expects value 0 relies on
    // the name being declared in the script.
    return v ? v->value : ScriptValue{0xFFFF, 0};
  }
};

// The two type mappings are not inverses: 1, 2 and 5 all become STC_BYTE, while STC_BYTE goes back
// to 5.
TEST_F(ScriptCopTest, TypeAndAbortCodeTables) {
  const struct {
    uint8_t dataType;
    uint32_t scriptType;
  } types[] = {{1, STC_BYTE}, {2, STC_BYTE}, {5, STC_BYTE}, {3, STC_INT16}, {4, STC_INT}, {6, STC_WORD},
               {7, STC_DWORD}, {8, STC_FLOAT}, {9, STC_STRING}, {10, STC_BYTE | ST_ARRAY1}, {15, STC_BYTE | ST_ARRAY1},
               {17, 0}};
  for (const auto& t : types) EXPECT_EQ(Cop_ScriptTypeOf(t.dataType), t.scriptType) << int(t.dataType);
  // Bits above the type, as in STC_STRING | 0x300000, must not disturb the lookup. Data type 0
  // stands for script types without a counterpart, here STC_BOOL and STC_DOUBLE.
  const struct {
    uint32_t scriptType;
    uint8_t dataType;
  } back[] = {{STC_INT, 4}, {STC_FLOAT, 8}, {STC_STRING | 0x300000, 9}, {STC_BYTE, 5}, {STC_WORD, 6},
              {STC_DWORD, 7}, {STC_INT16, 3}, {STC_BOOL, 0}, {STC_DOUBLE, 0}};
  for (const auto& t : back) EXPECT_EQ(Cop_DataTypeOf(t.scriptType), t.dataType) << t.scriptType;
  // Several internal errors share one abort code, for example 32 and 36 both give 0x06090030.
  // Errors 1 and 72 give the general error 0x08000000.
  const struct {
    uint8_t error;
    uint32_t abort;
  } codes[] = {{8, 0x05040005}, {160, 0x05040005}, {9, 0x06040043}, {32, 0x06090030}, {36, 0x06090030},
               {37, 0x08000022}, {64, 0x08000022}, {71, 0x08000022}, {48, 0x06020000}, {49, 0x06020000},
               {50, 0x06090011}, {51, 0x06010001}, {52, 0x06010002}, {53, 0x06010000}, {54, 0x06040047},
               {55, 0x06040047}, {56, 0x06090032}, {57, 0x06090031}, {58, 0x06070010}, {1, 0x08000000},
               {72, 0x08000000}};
  for (const auto& c : codes) EXPECT_EQ(Cop_ErrorToAbortCode(c.error), c.abort) << int(c.error);
}

TEST_F(ScriptCopTest, RefusedTransfersLocalObjectsAndTheFirstAbortCode) {
  // Refusals land in the anytype variables and the script runs on, hence the result 0. The refused
  // channel 3 leaves no abort code; reading 0x1234 stores the first one, and the failure at 0x1018
  // sub 9 does not replace it until the script writes 0 to cop.error_code.
  ASSERT_EQ(RunScript("var\n"
                      "  anytype noClient, missing, later, name, viaSixteen;\n"
                      "  int code, index, sub, code2, depth, nmt;\n"
                      "endvar\n"
                      "cop.supported\n"
                      "depth = 1\n"
                      "noClient = cop.sdo2(3, 0x1000, 0, dtDWord)\n"
                      "cop.sdo2(3, 0x1000, 0, dtDWord) := 5\n"
                      "missing = cop.obd(0x1234, 0)\n"
                      "later = cop.obd(0x1018, 9)\n"
                      "code = cop.error_code\n"
                      "index = cop.error_index\n"
                      "sub = cop.error_subindex\n"
                      "cop.error_code := 0\n"
                      "later = cop.obd(0x1018, 9)\n"
                      "code2 = cop.error_code\n"
                      "name = cop.obd(0x1008, 0)\n"
                      "viaSixteen = cop.sdo2(16, 0x1000, 0)\n"
                      "nmt = cop.SendNMTCommand(200, 5)\n"
                      "end_script\n"),
            0);
  EXPECT_EQ(Script_HostContext()->depth, 0u) << "cop.supported as a statement leaves nothing";
  EXPECT_EQ(Var("noClient").type, STC_ERROR);
  EXPECT_EQ(Var("noClient").value, COP_ERR_NO_CLIENT) << "the node runs, channel 3 has no client";
  EXPECT_EQ(Var("missing").type, STC_ERROR);
  EXPECT_EQ(Var("missing").value, 0x06020000u);
  EXPECT_EQ(Var("code").value, 0x06020000u);
  EXPECT_EQ(Var("index").value, 0x1234u);
  EXPECT_EQ(Var("sub").value, 0u);
  EXPECT_EQ(Var("code2").value, 0x06090011u) << "kept again once cleared";
  EXPECT_EQ(Var("name").type & ST_ATTR_CLEAR, STC_STRING);
  // Var returns a copy, and Script_TextOf needs an address, so the value gets a name first.
  const ScriptValue name = Var("name");
  EXPECT_STREQ(Script_TextOf(&name), "Terminal with CANopen");
  EXPECT_EQ(Var("viaSixteen").value, 0x05040000u) << "channel 16 means channel 0, the tool's client";
  EXPECT_EQ(Var("nmt").value, 0u);
  std::vector<Frame> requests;
  // Aborts travel on the same identifier as requests. The command byte 0x40, an upload request,
  // picks out the transfers that were really started.
  for (const Frame& f : SentWithId(COP_SdoClients[0].cobIdTx))
    if (f.data[0] == 0x40) requests.push_back(f);
  ASSERT_EQ(requests.size(), 1u) << "one transfer, on channel 0";
  EXPECT_EQ(GetLE16(requests[0].data.data() + 1), 0x1000);
}

TEST_F(ScriptCopTest, NoTransferBeforeTheNodeStartedNorWhileTheScanRuns) {
  // Undoes the start made by the fixture, so the read meets a node that is not running. The
  // refusal during a scan is checked in the scan test below.
  COP_ResetModule();
  ASSERT_EQ(RunScript("var\n  anytype a;\nendvar\na = cop.sdo(0x1000, 0, dtDWord)\nend_script\n"), 0);
  EXPECT_EQ(Var("a").value, COP_ERR_NOT_STARTED);
}

TEST_F(ScriptCopTest, TimeoutArgumentSetsTheChannelTimeOut) {
  // By the CANopen defaults, 0x600 + 9 and 0x580 + 9 address node 9. The channel must be
  // configured before CopSlave starts the node with it.
  sdo_chnl[0] = EEP_SdoChnl{0x609, 0x589, 9};
  ASSERT_EQ(CopSlave(), 1);
  COP_NmtStateMirror = 127;
  ASSERT_EQ(XUT_Prot_SdoClientUsable(0), 1);
  Clock_SetManualStep(1000);
  ASSERT_EQ(RunScript("var\n  anytype a;\nendvar\na = cop.sdo(0x1018, 1, dtDWord, 1000)\nend_script\n"), 0);
  Clock_SetManualStep(0);
  // The argument 1000 is stored as 10000, so the client counts in tenths of the script's unit.
  EXPECT_EQ(COP_SdoClients[0].timeout, 10000u);
  EXPECT_EQ(Var("a").value, 0x05040000u) << "nobody answers on this bus";
  EXPECT_EQ(SentWithId(0x609).front().data[0], 0x40) << "one upload request, then its abort";
}

TEST_F(ScriptCopTest, OctetStringAndDomainGiveAByteArrayOfTheReceivedBytes) {
  ScriptContext* ctx = Script_HostContext();
  TestScript_Reset();
  // The request is filled by hand and pushed directly, so the conversion is tested without any bus
  // traffic.
  ScriptCopRequest r{};
  r.completion = 4;
  r.count = 3;
  r.data[0] = 0xA1, r.data[1] = 0xB2, r.data[2] = 0xC3;
  for (uint8_t type : {uint8_t(10), uint8_t(15)}) {
    r.dataType = type;
    ASSERT_EQ(Cop_PushSdoResult(&r, ctx), 0);
    ScriptValueSlot* top = Script_StackTop(ctx, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->v.type & ST_ATTR_CLEAR, STC_BYTE | ST_ARRAY1);
    const auto* h = Script_Ptr<ScriptArrayHeader>(top->v.value);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->size[0], 3);
    // The value on the stack is an address: the array header comes first and the elements start 64
    // bytes after it.
    const uint8_t* bytes = static_cast<const uint8_t*>(TA_ToPtr(top->v.value + 64, 3));
    EXPECT_EQ(bytes[0], 0xA1);
    EXPECT_EQ(bytes[2], 0xC3);
    Script_Pop(ctx);
  }
  // Without a data type the byte count decides. The data still begins with A1 B2, which read low
  // byte first is 0xB2A1.
  r.dataType = 0;
  r.count = 2;
  ASSERT_EQ(Cop_PushSdoResult(&r, ctx), 0);
  EXPECT_EQ(Script_StackTop(ctx, 0)->v.type, STC_WORD) << "two bytes without a type";
  EXPECT_EQ(Script_StackTop(ctx, 0)->v.value, 0xB2A1u);
  Script_Pop(ctx);
}

TEST_F(ScriptCopTest, ScanOfASilentBusFindsNothingAndBlocksSdo) {
  UseTestScreen();
  NodeScanReset();
  sdo_chnl[0] = EEP_SdoChnl{0x609, 0x589, 9};
  // Channel 1 gets a client too, so the refusal of sdo2(1, ...) below must come from the scan and
  // not from a missing client.
  sdo_chnl[1] = EEP_SdoChnl{0x60A, 0x58A, 10};
  ASSERT_EQ(CopSlave(), 1);
  COP_NmtStateMirror = 127;
  Intp->ScanPtr = ".run(1)";
  CalcNodeScan(EF_ASSIGN);
  EXPECT_EQ(COP_NodeScanState, 1);
  // While it runs, neither the interpreter nor a script may use channel 0.
  NodeScanProcess();
  NodeScanProcess();
  // Two process calls take the scan from state 1 to 3; from here on it is under way.
  ASSERT_EQ(COP_NodeScanState, 3);
  ASSERT_EQ(RunScript("var\n  anytype a;\nendvar\na = cop.sdo2(1, 0x1000, 0, dtDWord)\nend_script\n"), 0);
  EXPECT_EQ(Var("a").value, COP_ERR_NODE_SCAN);
  Intp->ScanPtr = "sdo(#1,1000,U32,-2)";
  Intp->ErrorCode = 0;
  // The last argument of sdo() is the value handed back when no result is available, here -2.
  EXPECT_EQ(CalcSum(0), -2);
  // Allows twelve rounds for each of the 127 possible ids, and stops early once state 5 reports
  // the end.
  for (int i = 0; i < 127 * 12 && COP_NodeScanState != 5; ++i) {
    Run(10);
    NodeScanProcess();
  }
  ASSERT_EQ(COP_NodeScanState, 5);
  EXPECT_EQ(NodeScanData.count, 0);
  EXPECT_EQ(NodeScanData.selection, -1);
  EXPECT_EQ(NodeScanDisplayActive(), 0);
  EXPECT_TRUE(ScanTest_WindowShown() ==
              ScanTest_DrawnDirectly({{"NodeScan: 0 nodes found", 0}, {"\r\n Note: skipped own node ID (005) !", 0}}))
      << "the count with 's' and the note about the own id";
  // Every id but the own one was asked once for 0x1000.
  std::vector<int> asked(128, 0);
  for (const Frame& f : Sent())
    if (f.id > 0x600 && f.id < 0x680 && f.data.size() == 8 && f.data[0] == 0x40 && GetLE16(f.data.data() + 1) == 0x1000)
      ++asked[f.id - 0x600];
  for (int id = 1; id <= 127; ++id) EXPECT_EQ(asked[id], id == kNode ? 0 : 1) << id;
  // Stopping after the scan has finished also closes its window.
  Intp->ScanPtr = ".run(0)";
  CalcNodeScan(EF_ASSIGN);
  EXPECT_EQ(COP_NodeScanState, 4);
  EXPECT_EQ(NodeScanWindowOpen(), 0);
}

}  // namespace
