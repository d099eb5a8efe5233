// The interpreter's "sdo" and "obd" where no other node takes part: the
// components, the quiet and reporting rules and the refusals.
#include "canopen/cli_sdo.h"
#include "canopen/node_scan.h"
#include "cop_test_node.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "runtime/appl_reset.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "transfer/xut_prot.h"

using namespace coptest;

namespace {

// What one expression gave. The text is filled for string results only and is empty otherwise.
struct Outcome {
  int32_t value;
  int32_t type;
  std::string text;
  uint8_t error;
};

class CliSdoTest : public CopNode {
 protected:
  void SetUp() override {
    CopNode::SetUp();
    XUT_Prot_SdoResetModule();
    CliSdoResetSlots();
    APPL_RunMode = 1;
    Interp_SetContext(IC_IDLE);
    // Drops the messages of the start, so that the tests count only their own.
    Log();
  }
  // Runs after a failed ASSERT too, so a test that ends early leaves no run mode, preview flag or
  // interpreter context to the next one.
  void TearDown() override {
    APPL_RunMode = 0;
    DISP_OfflineRendering = 0;
    Interp_SetContext(IC_IDLE);
    CopNode::TearDown();
  }
  static Outcome Eval(const char* text, uint8_t flags = 0) {
    // Cleared first, as an error left by an earlier expression would be taken for this one's.
    Intp->ErrorCode = 0;
    Intp->ScanPtr = text;
    Outcome o{};
    o.value = CalcSum(flags);
    o.type = VT_Code(Intp->SumRes.Type);
    if (o.type == VT_STRING) o.text = Eval_SumText();
    o.error = Intp->ErrorCode;
    return o;
  }
};

TEST_F(CliSdoTest, Components) {
  CliSdo.lastAbort = 0x06020000;
  CliSdo.lastAbortIndex = 0x2002;
  CliSdo.lastAbortSubindex = 3;
  EXPECT_EQ(Eval("sdo.abort").value, 0x06020000);
  EXPECT_EQ(Eval("sdo.abort.index").value, 0x2002);
  EXPECT_EQ(Eval("sdo.abort.subindex").value, 3);
  EXPECT_EQ(Interp_ExecCommandText(INTERP_CALLIN_VERSION, "sdo.abort=0"), 0);
  EXPECT_EQ(Eval("sdo.abort").value, 0);
  EXPECT_EQ(Eval("sdo.cnt").value, 0);
  EXPECT_EQ(Eval("sdo.cn").value, 0);
  Clock_AdvanceMs(3);
  EXPECT_EQ(uint32_t(Eval("sdo.time").value), TIM_GetTime100us());
  // The timeout is kept in units of 100 us and shown in ms, rounded up: 25 units give (25 + 9) /
  // 10 = 3 ms.
  EXPECT_EQ(Eval("sdo.#3timeout_ms").value, int32_t((COP_SdoClients[3].timeout + 9) / 10));
  // The client index ends at 15. A larger one gives 0 and a log message.
  EXPECT_EQ(Eval("sdo.#16abort").value, 0);
  EXPECT_EQ(Eval("sdo.bogus").type, VT_ERROR);
  EXPECT_EQ(Eval("sdo.axe").type, VT_ERROR);
  const std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "Illegal SDO client index (16) ."), 1);
  EXPECT_EQ(Count(log, "sdo.bogus : unknown component."), 1);
  EXPECT_EQ(Count(log, "axe"), 0) << "an \"a\" that is no \"abort\" is not reported";
  // "obd" keeps its own abort data: the index 0x2002 set for "sdo" above does not appear here.
  EXPECT_EQ(Eval("obd.abort.index").value, 0);
  EXPECT_EQ(Interp_ExecCommandText(INTERP_CALLIN_VERSION, "obd.abort=77"), 0);
  EXPECT_EQ(Eval("obd.abort").value, 77);
  EXPECT_EQ(Eval("obd.what").type, VT_ERROR);
}

TEST_F(CliSdoTest, NoTransferPossible) {
  // Channel 3 has no client: the default, else "Can't use" at most ten times.
  EXPECT_EQ(Eval("sdo(#3,1000,U32,-5)").value, -5);
  for (int i = 0; i < 12; ++i) {
    const Outcome o = Eval("sdo(#3,1000)");
    EXPECT_EQ(o.type, VT_ERROR);
    EXPECT_EQ(o.error, IE_FUNC_UNAVAILABLE);
  }
  std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "Can't use \"sdo\" at the moment !"), 10);
  // Count finds parts of lines, so this marked line is one of the ten above. The interpreter's own
  // error is not limited and comes all 12 times.
  EXPECT_EQ(Count(log, "Can't use \"sdo\" at the moment ! (....)"), 1);
  EXPECT_EQ(Count(log, "CliSdo: function temporarily unavailable ."), 12);
  // A text object gives its placeholder; syntax checks and previews are quiet.
  EXPECT_EQ(Eval("sdo(#3,1008,STR)").text, "< string >");
  EXPECT_EQ(Eval("sdo(#3,1000)", EF_SYNTAX_ONLY).error, 0);
  DISP_OfflineRendering = 1;
  EXPECT_EQ(Eval("sdo(#3,1000)").error, 0);
  EXPECT_EQ(Eval("obd(1008,STR)").text, "< string >") << "no access during a preview";
  DISP_OfflineRendering = 0;
  // Missing separator after the object.
  EXPECT_EQ(Eval("sdo(1000 5)").error, 24);
}

TEST_F(CliSdoTest, ATransferWhoseWaitWasGivenUpFillsNothing) {
  sdo_chnl[2] = EEP_SdoChnl{0x614, 0x594, 20};
  ASSERT_EQ(CopSlave(), 1);
  COP_NmtStateMirror = 127;
  // Far longer than the 5 s of WaitSdo, so the wait ends while the transfer is still running.
  ASSERT_EQ(Interp_ExecCommandText(INTERP_CALLIN_VERSION, "sdo.#2timeout_ms=60000"), 0);
  // Lets the hand-driven clock move on during the evaluation; with time standing still the wait
  // would not end.
  Clock_SetManualStep(1000);
  EXPECT_EQ(Eval("sdo(#2,1000,U32,-3)").value, -3);
  Clock_SetManualStep(0);
  EXPECT_EQ(Count(Log(), "Waiting for SDO transfer failed ."), 1) << "WaitSdo gives up after 5 s";
  // Emptied by hand, so that anything the late end of the transfer writes here would show.
  CliSdo.resultState = 0;
  CliSdo.current = SdoResultRecord{};
  // 70 s in steps of 100 ms, past the 60 s timeout of the transfer.
  Run(70000, 100);
  EXPECT_EQ(SdoSlots[2].state, 0) << "the channel is free again";
  EXPECT_EQ(CliSdo.resultState, 0) << "the late end filled no result";
  EXPECT_EQ(CliSdo.current.index, 0);
}

TEST_F(CliSdoTest, ObdReadsAndWritesTheCurrentPageObject) {
  // TearDown does not restore these two globals, so the test does. It uses no ASSERT in between,
  // which could skip the restoring lines.
  const int32_t savedPages = general_settings.nr_display_pages;
  const int32_t savedPage = display_page.hdr.page_nr;
  general_settings.nr_display_pages = 10;
  display_page.hdr.page_nr = 2;
  const Outcome page = Eval("obd(5105.1)");
  EXPECT_EQ(page.value, 2);
  EXPECT_EQ(page.type, VT_INT);
  EXPECT_EQ(Interp_ExecCommandText(INTERP_CALLIN_VERSION, "obd(5105.1)=200"), 20) << "beyond the 10 pages";
  // The write itself returns the interpreter's error 20; the CANopen stack's own code for the
  // refusal is read separately.
  EXPECT_EQ(Eval("obd.coperr").value, 0x39);
  general_settings.nr_display_pages = savedPages;
  display_page.hdr.page_nr = savedPage;
}

TEST_F(CliSdoTest, ObdWithoutTheNode) {
  COP_ResetModule();
  EXPECT_EQ(Eval("obd(1000)").value, 0);
  // The type tells a plain 0 from an error: without the node the read gives an integer, not
  // VT_ERROR.
  EXPECT_EQ(Eval("obd(1000)").type, VT_INT);
}

}  // namespace
