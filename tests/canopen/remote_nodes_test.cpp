// The interpreter's "sdo", "obd" and "nscan" and the script's "cop" library
// against nodes 5 and 9 of the npm package "canopen" (remote_nodes.js) on a
// CAN-via-UDP bus; the simulated terminal is node 3. The terminal runs on the
// hand-driven clock: time passes only where a test moves it (time-outs, the
// scan of silent node ids, the switch delay); answers of the JS nodes are
// awaited without moving it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "appl_test_hooks.h"
#include "can/can_intf_settings.h"
#include "can_test_util.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "canopen/cli_sdo.h"
#include "cop_setup.h"
#include "canopen/cop_slave.h"
#include "canopen/node_scan.h"
#include "node_script.h"
#include "canopen/sdoc.h"
#include "devices/tim_timebase.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "platform/clock.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "script/script_cop.h"
#include "scan_window.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "terminal_fixture.h"
#include "shell/heartbeat.h"
#include "base/msg_log.h"
#include "test_screen.h"
#include "transfer/xut_prot.h"
#include "devices/device_setup.h"
#include "runtime/sim_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

// Result of one interpreter expression. The text is filled only for a string result; the error is
// the interpreter's code after the evaluation.
struct Outcome {
  int32_t value;
  int32_t type;
  std::string text;
  uint8_t error;
};

// The JS process is started once for the suite, while the terminal, its bus link and its SDO
// channels are set up anew for each test. Its output lines are gathered in one list, which tests
// search for the reactions of the remote side.
class RemoteNodes : public ::testing::Test {
 protected:
  static inline NodeScript* peer = nullptr;
  // Stays 0 if the package is missing or the script fails to start; SetUp turns that into a clear
  // test failure.
  static inline int port = 0;
  static inline std::vector<std::string> lines;

  static void SetUpTestSuite() {
    struct stat st{};
    if (stat((std::string(CANOPEN_TEST_DIR) + "/node_modules/canopen/package.json").c_str(), &st) != 0) return;
    peer = new NodeScript;
    std::string why;
    if (!peer->Start(std::string(CANOPEN_TEST_DIR) + "/remote_nodes.js", {}, &why)) return;
    const auto start = Clock::now();
    // Waits in real time until the script has printed its port, and gives up after 20 seconds or
    // when the process ends.
    while (port == 0 && Clock::now() - start < std::chrono::seconds(20) && !peer->Exited()) {
      for (const std::string& line : peer->Lines())
        if (line.rfind("PORT ", 0) == 0) port = std::stoi(line.substr(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static void TearDownTestSuite() {
    // The process is asked to quit and given three seconds before its object is deleted. The null
    // checks cover a suite whose package was missing.
    if (peer) peer->Answer("QUIT");
    if (peer) peer->WaitExit(3000);
    delete peer;
    peer = nullptr;
    port = 0;
  }

  void SetUp() override {
    ASSERT_GT(port, 0) << "the JS nodes did not start: run scripts/setup.sh (npm package canopen)";
    // The clock is switched to manual before the modules are reset, so that none of them starts
    // from real time.
    Clock_SetManual(true);
    TIM_ResetModule();
    CopTest_ResetNode(3);
    TestAppl_Clear();
    // The pairs follow the usual SDO identifiers, 0x600 and 0x580 plus the node id. Channel 0
    // serves node 5, channel 1 node 9, and channel 2 node 20 (0x14), which nobody answers for.
    sdo_chnl[0] = EEP_SdoChnl{0x605, 0x585, 5};
    sdo_chnl[1] = EEP_SdoChnl{0x609, 0x589, 9};
    sdo_chnl[2] = EEP_SdoChnl{0x614, 0x594, 20};
    UseTestScreen();
    lines.clear();
    // The settings have to name the script's port before the interface is reopened with them.
    cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
    ReopenCanInterface();
    ASSERT_EQ(UCAN_Ready, 1) << UCAN_StatusText;
    APPL_RestartProtocols(0);
    ASSERT_EQ(COP_IsRunning(), 1);
    // Both ends must see the link up before the first frame goes out.
    ASSERT_TRUE(PumpUntil([] { return Seen("CONNECTED") && UCAN_CvUdpLink.linkState == CVUDP_CONNECTED; }))
        << "the terminal did not connect to the bus";
    APPL_RunMode = 1;
    CliSdoResetSlots();
    NodeScanReset();
    ScriptCop_ResetModule();
    Interp_SetContext(IC_IDLE);
    cantest::DrainLog();
  }
  void TearDown() override {
    // The reverse of SetUp for the global state: the automatic step, the script, the node, the
    // clock and the CAN settings go back, so that other suites do not inherit this bus.
    Clock_SetManualStep(0);
    TestScript_Reset();
    CopTest_StopNode();
    Clock_SetManual(false);
    CanIntf_DefaultSettings(&CanIntf_Settings);
    TestAppl_Clear();
    for (EEP_SdoChnl& c : sdo_chnl) c = EEP_SdoChnl{};
    APPL_RunMode = 0;
    NodeScanReset();
  }

  // One pass of the terminal's communication side.
  static void Pump() {
    // Runs the stack, then the SDO handling, then the node scan, and last collects what the JS
    // side has printed.
    PollCommunication();
    XUT_Prot_HandleCanRx(200);
    NodeScanProcess();
    for (const std::string& line : peer->Lines()) lines.push_back(line);
  }
  // Pumps until done() or a real-time limit; the terminal's clock stands still.
  static bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    // The limit uses the steady clock, since the terminal's own clock would never reach it while
    // it stands still.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < end) {
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Asks once more, so a condition met in the very last pass still counts.
    return done();
  }
  // Compares whole lines, so "VALUE 9 8192 1" does not match a longer number.
  static bool Seen(const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

  static Outcome Eval(const char* text) {
    // Clears the code of an earlier expression, which would otherwise show up in this result.
    Intp->ErrorCode = 0;
    Intp->ScanPtr = text;
    Outcome o{};
    o.value = CalcSum(0);
    o.type = VT_Code(Intp->SumRes.Type);
    if (o.type == VT_STRING) o.text = Eval_SumText();
    o.error = Intp->ErrorCode;
    return o;
  }
  // Returns the interpreter's error code, 0 for success.
  static int Exec(const char* text) { return Interp_ExecCommandText(INTERP_CALLIN_VERSION, text); }

  static bool CompileScript(const char* source) {
    TestScript_Reset();
    return TestScript_Compile(source) == 0;
  }
  // Runs slices until the script ended; between slices the communication side
  // runs, and the clock moves by stepMs only while the script waits on a node
  // that never answers.
  static void RunScript(uint32_t stepMs = 0) {
    ScriptContext* ctx = Script_HostContext();
    const auto end = Clock::now() + std::chrono::seconds(20);
    // Ends when the script is done, when it fails, or after 20 real seconds, so a script that
    // hangs cannot block the suite.
    while (!ctx->run.mainEnded && !Script_Host()->errorCode && Clock::now() < end) {
      Script_RunSlice(Script_Host(), 500, 1);
      Pump();
      // Channel 2 belongs to the silent node. Moving the clock on other channels could time out a
      // JS node that is merely slow in real time.
      if (ctx->run.waitFlag && stepMs && ScriptCopReq.channel == 2) Clock_AdvanceMs(stepMs);
      if (ctx->run.waitFlag) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  static int32_t ScriptInt(const char* name) {
    ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
    // The fallback is a value no test expects, so a missing variable fails the comparison.
    return v ? Script_ValueToInt(&v->value) : -12345;
  }
  static uint32_t ScriptType(const char* name) {
    ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
    // Attribute bits are masked off to leave the plain type code; 0xFFFF stands for a variable
    // that was not found.
    return v ? (v->value.type & ST_ATTR_CLEAR) : 0xFFFF;
  }
};

TEST_F(RemoteNodes, DisplayLinesReadAndWriteNodeNine) {
  // "#1" selects the SDO channel, here node 9, and the object index is read as hexadecimal.
  Outcome name = Eval("sdo(#1,1008,STR)");
  EXPECT_EQ(name.type, VT_STRING);
  EXPECT_EQ(name.text, "Node nine");
  EXPECT_EQ(name.error, 0);

  EXPECT_EQ(Exec("sdo(#1,2000,U32)=0x12345678"), 0);
  // Node 9's own view is checked as well: 8192 is 0x2000 and 305419896 is 0x12345678.
  peer->Answer("READ 9 8192");
  EXPECT_TRUE(PumpUntil([] { return Seen("VALUE 9 8192 305419896"); })) << "the master reads 0x2000 of node 9";
  Outcome back = Eval("sdo(#1,2000,U32)");
  EXPECT_EQ(back.value, 0x12345678);
  EXPECT_EQ(back.type, VT_INT);

  // An unknown object: the abort code of node 9 is kept with its object.
  Outcome missing = Eval("sdo(#1,2002,U32,-7)");
  // The last argument of sdo() is the value returned when the transfer fails.
  EXPECT_EQ(missing.value, -7);
  EXPECT_EQ(Eval("sdo.abort").value, 0x06020000);
  EXPECT_EQ(Eval("sdo.abort.index").value, 0x2002);

  EXPECT_EQ(Eval("sdo(#16,1000)").value, 0);
  std::vector<std::string> log = cantest::DrainLog();
  EXPECT_EQ(cantest::CountLines(log, "Illegal SDO client index (16) ."), 1);
}

TEST_F(RemoteNodes, SilentNodeGivesTheDefaultAndTimeOutsShowFromTheThird) {
  Clock_SetManualStep(1000);  // time passes while WaitSdo waits
  const char* kRead = "sdo(#2,1018.1,U32,-1)";
  for (int n = 1; n <= 3; ++n) {
    SdoTimeoutFlag = 0;  // the display update clears it between passes
    Outcome o = Eval(kRead);
    EXPECT_EQ(o.value, -1) << n;
    EXPECT_EQ(o.type, VT_INT) << n;
    EXPECT_EQ(o.error, 0) << n;
    // The step is switched off for the query, so that reading the abort code does not move time
    // itself.
    Clock_SetManualStep(0);
    EXPECT_EQ(uint32_t(Eval("sdo.abort").value), n < 3 ? 0u : 0x05040000u) << "after " << n << " time-outs";
    Clock_SetManualStep(1000);
  }
  std::vector<std::string> log = cantest::DrainLog();
  const char* report = "SDO transfer from obj 0x1018.01 finished with error #5, abort code = 0x05040000 .";
  // The log reports all three time-outs, although sdo.abort stayed 0 until the third.
  EXPECT_EQ(cantest::CountLines(log, report), 3);
  // A success resets the count.
  Clock_SetManualStep(0);
  SdoTimeoutFlag = 0;
  EXPECT_EQ(Eval("sdo(#1,1008,STR)").text, "Node nine");
  EXPECT_EQ(Eval("sdo.abort").value, 0);

  Exec("sdo.#2timeout_ms=250");
  // The client keeps its time-out in units of 100 microseconds: 250 ms become 2500.
  EXPECT_EQ(COP_SdoClients[2].timeout, 2500u);
  EXPECT_EQ(Eval("sdo.#2timeout_ms").value, 250);
}

TEST_F(RemoteNodes, ObdReadsAndWritesTheOwnDictionary) {
  Outcome name = Eval("obd(1008,STR)");
  EXPECT_EQ(name.type, VT_STRING);
  EXPECT_EQ(name.text, "Terminal with CANopen") << "the 4-byte read fails with 0x3A, the 127-byte one succeeds";
  EXPECT_EQ(Exec("obd(4005.1)=200"), 0);
  EXPECT_EQ(Eval("obd(4005.1)").value, 200);
  EXPECT_EQ(Exec("obd(4003.2)=-5"), 0);
  EXPECT_EQ(Eval("obd(4003.2)").value, -5) << "INTEGER16 is sign-extended";
  EXPECT_EQ(Eval("obd(1018.1)").value, 0) << "vendor id";
  Outcome missing = Eval("obd(2345)");
  EXPECT_EQ(missing.type, VT_ERROR);
  // The interpreter result is just a general error; the stack's own code has to be asked for
  // separately.
  EXPECT_EQ(Eval("obd.coperr").value, 0x31);
  // The explicit U16 forces a two-byte write, which the one-byte object refuses, so the earlier
  // 200 remains.
  EXPECT_EQ(Exec("obd(4005.1,U16)=300"), 20) << "two bytes into an UNSIGNED8";
  EXPECT_EQ(Eval("obd.coperr").value, 0x3A);
  EXPECT_EQ(Eval("obd(4005.1)").value, 200) << "kept";
}

TEST_F(RemoteNodes, NodeScanFindsFiveAndNineAndSwitchesChannelZero) {
  ASSERT_EQ(Exec("nscan.run=1"), 0);
  EXPECT_EQ(COP_NodeScanState, 1);
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (COP_NodeScanState != 5 && Clock::now() < end) {
    Pump();
    const int node = NodeScanData.currentNode;
    // While the scan queries a live node the clock stands still and real time passes, so the
    // answer cannot be overtaken by a time-out. For the silent ids the clock is advanced instead,
    // which keeps the scan short.
    if (COP_NodeScanState == 3 && (node == 5 || node == 9)) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // a JS node answers
    } else {
      Clock_AdvanceMs(5);
    }
  }
  ASSERT_EQ(COP_NodeScanState, 5) << "node " << NodeScanData.currentNode << " object " << std::hex
                                  << NodeScanData.object << " slot state " << int(SdoSlots[0].state) << " requester "
                                  << int(SdoSlots[0].requester) << " busy " << XUT_Prot_IsSdoBusy(0);
  EXPECT_EQ(Eval("nscan.count").value, 2);
  EXPECT_EQ(NodeScanData.entries[0].nodeId, 5);
  EXPECT_STREQ(NodeScanData.entries[0].name, "Node five");
  EXPECT_EQ(NodeScanData.entries[0].deviceType, 0x191u);
  EXPECT_EQ(NodeScanData.entries[1].nodeId, 9);
  EXPECT_STREQ(NodeScanData.entries[1].name, "Node nine");
  EXPECT_STREQ(NodeScanData.entries[1].text, "") << "no 0x291A";
  EXPECT_EQ(Eval("nscan.sel.id").value, 5) << "channel 0 served node 5 when the scan began";
  EXPECT_EQ(NodeScanDisplayActive(), 0);

  // The window, and the same lines drawn by the LCD calls into a second buffer.
  const std::vector<uint8_t> window = ScanTest_WindowShown();
  const std::vector<uint8_t> drawn =
      ScanTest_DrawnDirectly({{"NodeScan: 2 nodes found", 0}, {"\r\n005 Node five", 6}, {"\r\n009 Node nine", 0}});
  // Comparing the pixels of both buffers checks text, position and the highlighted line in one go.
  EXPECT_TRUE(window == drawn) << "the scan window differs from the lines drawn directly";

  // Select node 9, Enter: channel 0 serves node 9 a little over 2 s later.
  EXPECT_EQ(NodeScanHandleKey(80), 1);
  EXPECT_EQ(Eval("nscan.sel.id").value, 9);
  EXPECT_EQ(NodeScanHandleKey(13), 1);
  EXPECT_EQ(COP_NodeScanState, 6);
  // 199 steps of 10 ms make 1.99 s, just under the delay; the three further steps below reach 2.02
  // s.
  for (int t = 0; t < 199; ++t) {
    Clock_AdvanceMs(10);
    Pump();
  }
  EXPECT_EQ(COP_NodeScanState, 6) << "still switching after 1.99 s";
  for (int t = 0; t < 3; ++t) {
    Clock_AdvanceMs(10);
    Pump();
  }
  ASSERT_EQ(COP_NodeScanState, 7);
  EXPECT_EQ(COP_SdoClients[0].serverNodeId, 9);
  SdoTimeoutFlag = 0;  // the scan's time-outs latched it; the display update clears it
  EXPECT_EQ(Eval("sdo(1008,STR)").text, "Node nine");
}

TEST_F(RemoteNodes, CopLibraryTalksToNodesAndTheOwnDictionary) {
  peer->Answer("WATCH 387");  // 0x183: TPDO 1 of node 3, event-driven, 0x4007.1
  // TPDO 1 is made invalid and its mapping count zero before the entry is written, then both are
  // set again. The entry 0x40070120 means object 0x4007, subindex 1, 32 bits.
  ASSERT_TRUE(COP_WriteU32(0x1800, 1, 0x80000183));
  ASSERT_TRUE(COP_WriteU8(0x1800, 2, 255));
  ASSERT_TRUE(COP_WriteU8(0x1A00, 0, 0));
  ASSERT_TRUE(COP_WriteU32(0x1A00, 1, 0x40070120));
  ASSERT_TRUE(COP_WriteU8(0x1A00, 0, 1));
  ASSERT_TRUE(COP_WriteU32(0x1800, 1, 0x183));
  COP_AppVars.AppVarUns32[0] = 0xCAFE0001;
  COP_SetOwnNmtState(5);
  // 200 ms for the frame that the state change may cause, so it is gone before the list is
  // cleared.
  for (int i = 0; i < 20; ++i) {
    Clock_AdvanceMs(10);
    Pump();
  }
  // Entering OPERATIONAL may send it once; a new value goes out only on request.
  COP_AppVars.AppVarUns32[0] = 0xCAFE0002;
  // Forgets earlier frames, so the final check can only be met by one sent after this point.
  lines.clear();
  ASSERT_TRUE(CompileScript(
      "var\n"
      "  anytype v1, v2, v3, t1, t2, l1;\n"
      "  int c1, c2, c3, n1, p1, p2, s1;\n"
      "endvar\n"
      "cop.sdo2(1, 0x2000, 0, dtDWord) := 0x55667788\n"
      "v1 = cop.sdo2(1, 0x2000, 0, dtDWord)\n"
      "v2 = cop.sdo2(1, 0x2000, 0)\n"
      "t1 = cop.sdo2(1, 0x1008, 0, dtString)\n"
      "cop.sdo2(1, 0x2001, 0, dtString) := \"forty characters of text, in segments..\"\n"
      "t2 = cop.sdo2(1, 0x2001, 0, dtString)\n"
      "v3 = cop.sdo2(2, 0x1000, 0, dtDWord, 100)\n"
      "c1 = cop.error_code\n"
      "c2 = cop.error_index\n"
      "c3 = cop.error_subindex\n"
      "cop.obd(0x4006, 1, dtWord) := 4242\n"
      "l1 = cop.obd(0x4006, 1)\n"
      "n1 = cop.SendNMTCommand(9, 5)\n"
      "p1 = cop.SetPDOEvent(0x1800)\n"
      "p2 = cop.SetPDOEvent(0x1803)\n"
      "s1 = cop.supported\n"
      "end_script\n"))
      << Script_Host()->errorCode << " in line " << Script_HostContext()->errorLine;
  // Ten milliseconds per pass bring the silent read to its 100 ms limit after about ten passes.
  RunScript(10);
  ASSERT_EQ(Script_Host()->errorCode, 0);
  EXPECT_EQ(ScriptType("v1"), STC_DWORD);
  EXPECT_EQ(uint32_t(ScriptInt("v1")), 0x55667788u);
  EXPECT_EQ(ScriptType("v2"), STC_DWORD) << "4 bytes without a type: a dword";
  EXPECT_EQ(uint32_t(ScriptInt("v2")), 0x55667788u);
  ScriptVariable* name = Script_FindVariable(Script_HostContext(), 0, "t1");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(Script_TextOf(&name->value), "Node nine");
  ScriptVariable* text = Script_FindVariable(Script_HostContext(), 0, "t2");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(Script_TextOf(&text->value), "forty characters of text, in segments..");
  EXPECT_EQ(ScriptType("v3"), STC_ERROR) << "the silent node 20";
  // A failed read yields an error value that carries the abort code, here the SDO time-out; the
  // three cop.error fields then name the same transfer.
  EXPECT_EQ(uint32_t(ScriptInt("v3")), 0x05040000u);
  EXPECT_EQ(uint32_t(ScriptInt("c1")), 0x05040000u);
  EXPECT_EQ(ScriptInt("c2"), 0x1000);
  EXPECT_EQ(ScriptInt("c3"), 0);
  // No type was given, so the two bytes of the object lead to a word.
  EXPECT_EQ(ScriptType("l1"), STC_WORD);
  EXPECT_EQ(ScriptInt("l1"), 4242);
  EXPECT_EQ(COP_AppVars.AppVarUns16[0], 4242);
  EXPECT_EQ(ScriptInt("n1"), 1);
  EXPECT_EQ(ScriptInt("p1"), 1);
  EXPECT_EQ(ScriptInt("p2"), 0);
  EXPECT_EQ(ScriptInt("s1"), 1);
  // Gives the stack time to send the requested TPDO; its arrival is looked up further down.
  for (int i = 0; i < 20; ++i) {
    Clock_AdvanceMs(10);
    COP_Process();
  }
  peer->Answer("READ 9 8192");
  // 1432778632 is 0x55667788, the value written in the script's first line.
  EXPECT_TRUE(PumpUntil([] { return Seen("VALUE 9 8192 1432778632"); })) << "the write reached node 9";
  EXPECT_TRUE(PumpUntil([] { return Seen("NMT 1 9"); })) << "the master sees the NMT command";
  EXPECT_TRUE(PumpUntil([] { return Seen("STATE 9 5"); })) << "node 9 became operational";
  EXPECT_TRUE(PumpUntil([] {
    // The payload is 0xCAFE0002 with its low byte first, the value set after the node became
    // operational, which shows that SetPDOEvent caused the frame.
    for (const std::string& l : lines)
      if (l == "FRAME 183 0200feca") return true;
    return false;
  })) << "TPDO 1 went out";
}

TEST_F(RemoteNodes, CopDeadlineYieldsATimeOutAndALateCompletionEndsNoOtherWait) {
  ASSERT_TRUE(CompileScript(
      "var\n  anytype older, silent, after;\n  int code;\nendvar\n"
      "older = cop.sdo2(1, 0x2002, 0, dtDWord)\n"
      "silent = cop.sdo2(2, 0x1000, 0, dtDWord, 100)\n"
      "after = cop.sdo2(1, 0x1000, 0, dtDWord)\n"
      "code = cop.error_code\n"
      "end_script\n"));
  ScriptContext* ctx = Script_HostContext();
  const auto end = Clock::now() + std::chrono::seconds(10);
  // Runs until the script waits on the silent node. By then the first read has failed with its own
  // abort code, which must not leak into the second result.
  while (!(ctx->run.waitFlag && ScriptCopReq.channel == 2) && !Script_Host()->errorCode && Clock::now() < end) {
    Script_RunSlice(Script_Host(), 500, 1);
    Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(ctx->run.waitFlag);
  // The deadline passes before the stack ran again: the read yields a time-out,
  // and the next read on channel 1 starts in the same slice.
  Clock_AdvanceMs(200);
  // No Pump comes between the clock step and this slice, so the script meets its deadline while
  // the transfer on channel 2 is still open in the stack.
  Script_RunSlice(Script_Host(), 500, 1);
  ASSERT_TRUE(ctx->run.waitFlag);
  EXPECT_EQ(ScriptCopReq.channel, 1);
  // Channel 2's transfer now ends late; it must not end the wait on channel 1.
  RunScript(0);
  ASSERT_EQ(Script_Host()->errorCode, 0);
  EXPECT_EQ(ScriptType("older"), STC_ERROR);
  EXPECT_EQ(uint32_t(ScriptInt("older")), 0x06020000u);
  EXPECT_EQ(ScriptType("silent"), STC_ERROR);
  EXPECT_EQ(uint32_t(ScriptInt("silent")), 0x05040000u) << "not the older transfer's abort code";
  EXPECT_EQ(ScriptType("after"), STC_DWORD) << "node 9 answered the read on channel 1";
  EXPECT_EQ(ScriptInt("after"), 0x12D);
  EXPECT_EQ(uint32_t(ScriptInt("code")), 0x06020000u) << "the first abort code is kept";
}

}  // namespace
