// The line protocol over SDO with our node on a stand-in CAN adapter whose
// frames the test reads and answers: client definitions, lines and blocks on
// channel 0, the waiting loop, and the protocol's CANopen housekeeping of the
// simulated terminal.
#include "canopen/ccm.h"
#include "project/appl_file.h"
#include "base/common_bytes.h"
#include "cop_test_node.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_state.h"
#include "display/lcd/lcd_driver.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"

namespace {

using coptest::Bytes;

// Drives SDO transfers between our node, the client on channel 0, and a server at node 9 that the
// test plays itself. A test starts a transfer, calls Request() to let the node send and to see its
// frame, then feeds ServerAnswers() and reads the outcome from XutSdoResult. A second transfer is
// refused while one runs on the channel, so each is answered, aborted, timed out or reset first.
// NmtMaster reuses the set-up with another configuration, and the last test runs the real transfer
// thread.
class SdoCarriage : public coptest::CopNode {
 protected:
  static constexpr uint8_t kServer = 9;
  void SetUp() override {
    coptest::CopNode::SetUp();
    XUT_Prot_SdoResetModule();
    ASSERT_EQ(XUT_Prot_DefineSdoClient(0, kServer, 0), 1);
    Sent();
    coptest::Log();
  }
  // The request the node sent to the server.
  static Bytes Request() {
    Cycle();
    // Requests to the server use 0x600 plus its node number, here 0x609. The newest frame counts;
    // with none sent the result is empty, so check its size before indexing.
    std::vector<coptest::Frame> frames = SentWithId(0x600u + kServer);
    return frames.empty() ? Bytes{} : frames.back().data;
  }
  static void ServerAnswers(Bytes frame) {
    Send(0x580u + kServer, frame);
    Cycle();
  }
};

TEST_F(SdoCarriage, ClientDefinitionAndAnEmptyLine) {
  const SdoClientParam& p = COP_SdoClients[0];
  // The timeout counts tenths of a millisecond: 5000 is 500 ms, and the 100000 used further down
  // is ten seconds.
  EXPECT_EQ(p.timeout, 5000u);  // 0 asks for half a second
  EXPECT_EQ(p.cobIdTx, 0x609u);
  EXPECT_EQ(p.cobIdRx, 0x589u);
  EXPECT_EQ(XUT_Prot_SdoClientUsable(0), 1);
  // An empty line goes as its terminator: one byte, expedited.
  ASSERT_EQ(Transfer_SdoWriteLine(""), 1);
  EXPECT_EQ(Transfer_SdoWriteLine("busy"), 0) << "channel 0 runs";
  EXPECT_EQ(Transfer_SdoIdle(), 0);
  const Bytes request = Request();
  ASSERT_EQ(request.size(), 8u);
  // 0x2F is an expedited download with its size given: three of the four data bytes are unused,
  // one is in use.
  EXPECT_EQ(request[0], 0x2F);
  EXPECT_EQ(GetLE16(request.data() + 1), 0x5111);
  EXPECT_EQ(request[4], 0);
  ServerAnswers({0x60, 0x11, 0x51, 0, 0, 0, 0, 0});
  EXPECT_EQ(XutSdoResult.state, 4);
  EXPECT_EQ(XutSdoResult.sdoBusy, 0);
  EXPECT_EQ(Transfer_SdoIdle(), 1);
  EXPECT_EQ(SdoSlots[0].requester, 0) << "the slot is free for the variable cycle again";
}

TEST_F(SdoCarriage, BlockReadsAndTheirFailure) {
  ASSERT_EQ(Transfer_SdoReadBlock(), 1);
  Bytes request = Request();
  ASSERT_FALSE(request.empty());
  EXPECT_EQ(request[0], 0x40);
  ServerAnswers({0x4F, 0x12, 0x51, 0, 0, 0, 0, 0});  // one zero byte: an empty block
  EXPECT_EQ(XutSdoResult.blockLength, 0);
  EXPECT_EQ(XutSdoResult.blockBusy, 0);
  ASSERT_EQ(Transfer_SdoReadBlock(), 1);
  // The returned frame is not needed here, but the cycle is: it sends the request before the
  // answer arrives.
  Request();
  ServerAnswers({0x80, 0x12, 0x51, 0, 0x00, 0x00, 0x02, 0x06});
  EXPECT_EQ(XutSdoResult.state, 5);
  // The abort code is the last four bytes, low byte first: 00 00 02 06 reads as 0x06020000.
  EXPECT_EQ(XutSdoResult.abortCode, 0x06020000u);
  // A failed read differs from an empty block: it leaves two bytes of 0x18 instead of length 0.
  ASSERT_EQ(XutSdoResult.blockLength, 2);
  EXPECT_EQ(XutSdoResult.block[0], 0x18);
  EXPECT_EQ(XutSdoResult.block[1], 0x18);
}

TEST_F(SdoCarriage, WaitSdoEndsWithTheTransferOrAfterFiveSeconds) {
  ASSERT_EQ(XUT_Prot_DefineSdoClient(0, kServer, 100000), 1);  // the client waits ten seconds itself
  ASSERT_EQ(Transfer_SdoReadLine(), 1);
  Clock_SetManualStep(1000);  // every reading of the clock moves it: the poll runs system ticks
  const uint32_t start = Clock_Millis();
  EXPECT_EQ(WaitSdo(0), 0);
  EXPECT_GE(Clock_Millis() - start, 5000u);
  EXPECT_EQ(SdoSlots[0].abortCode, 0x05040000u);
  Clock_SetManualStep(0);
  // The client's own ten seconds are not over when WaitSdo gives up after five, so its transfer is
  // ended by hand; 0x1280 is the first client's object.
  CcmSdocAbortTransfer(0x1280, 0x08000000);
  Cycle();
  // A transfer that ends in time.
  XUT_Prot_SdoResetModule();
  ASSERT_EQ(Transfer_SdoWriteLine("!ok!"), 1);  // four bytes: expedited
  Request();
  // ServerAnswers() would also run the cycle; here WaitSdo itself has to take in the answer.
  Send(0x589, {0x60, 0x11, 0x51, 0, 0, 0, 0, 0});
  EXPECT_EQ(WaitSdo(0), 1);
  EXPECT_EQ(XutSdoResult.state, 4);
}

TEST_F(SdoCarriage, TimeoutsAreCountedUntilAProtocolReset) {
  ASSERT_EQ(Transfer_SdoWriteLine("x"), 1);
  Run(600);  // the client's half second passes unanswered
  EXPECT_EQ(XutSdoResult.state, 5);
  EXPECT_EQ(XutSdoResult.abortCode, 0x05040000u);
  EXPECT_EQ(SdoTimeoutFlag, 1);
  EXPECT_EQ(SdoTimeoutCount, 1);
  XUT_Prot_ResetCanopen();
  EXPECT_EQ(SdoTimeoutFlag, 0);
  EXPECT_EQ(SdoTimeoutCount, 0);
}

TEST_F(SdoCarriage, SimulatorWithTheTargetsNodeIdMovesAside) {
  ToolSet.TerminalNodeID = 7;
  ToolSet.SimulatedNodeID = 7;
  XUT_Prot_ResetCanopen();
  EXPECT_EQ(ToolSet.SimulatedNodeID, 8);
  EXPECT_EQ(coptest::Count(coptest::Log(), "Config Error: Node-ID for Simulator invalid (7)."), 1);
  EXPECT_EQ(COP_NmtStateMirror, 5);  // no NMT master
}

TEST_F(SdoCarriage, PdoParametersAndTheSaveOfTheDictionary) {
  pdo_chnl[0] = EEP_PdoChnl{0x205, 0, 255, 0, 100, {0x40050108u, 0, 0x40050208u, 0, 0, 0, 0, 0}};
  pdo_chnl[3] = EEP_PdoChnl{0x185, 0, 254, 0, 50, {0x40060110u, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(XUT_Prot_WritePdoParams(), 1);
  EXPECT_EQ(ReadU32(0x1400, 1), 0x205u);
  EXPECT_EQ(ReadU32(0x1600, 0), 2u);
  // The zero between the two mappings is skipped: the third entry of the table lands in subindex
  // 2, and the count in subindex 0 is 2.
  EXPECT_EQ(ReadU32(0x1600, 2), 0x40050208u);
  EXPECT_EQ(ReadU32(0x1800, 1), 0x185u);
  EXPECT_EQ(ReadU32(0x1401, 1), 0x80000000u) << "a channel without COB-ID is not valid";
  PdoParamsPending = 2;
  EXPECT_EQ(XUT_Prot_SaveOd(), 1);
  EXPECT_EQ(PdoParamsPending, 0);
  const std::vector<std::string> log = coptest::Log();
  EXPECT_EQ(coptest::Count(log, "Modifying PDO comm+map params in OD..."), 1);
  EXPECT_EQ(coptest::Count(log, "Successfully saved parameters in OD."), 1);
  for (EEP_PdoChnl& c : pdo_chnl) c = EEP_PdoChnl{};
}

class NmtMaster : public SdoCarriage {
 protected:
  void Configure() override {
    canopen_cfg.nf = 2;
    canopen_cfg.nb = 100;
  }
  void TearDown() override {
    // The configuration is global, so it is put back before later tests start their nodes.
    canopen_cfg.nf = 0;
    canopen_cfg.nb = 0;
    APPL_RunMode = 0;
    SdoCarriage::TearDown();
  }
};

TEST_F(NmtMaster, StartsAllNodesAfterTheBootUpTime) {
  APPL_RunMode = 1;
  XUT_Prot_ResetCanopen();  // the countdown: (100 + 5) / 10 ticks
  EXPECT_EQ(COP_NmtStateMirror, 0);
  int startedAt = -1;
  for (int tick = 1; tick <= 20 && startedAt < 0; ++tick) {
    TIM_SystemTick();
    XUT_Prot_HandleCanRx(200);
    // An NMT command has identifier 0; its first byte 1 means start, and node 0 in the second
    // addresses all nodes.
    for (const coptest::Frame& f : SentWithId(0))
      if (f.data.size() == 2 && f.data[0] == 1 && f.data[1] == 0) startedAt = tick;
  }
  // 105 / 10 is 10 in integers. A result of -1 would mean that no start command came within 20
  // ticks.
  EXPECT_EQ(startedAt, 10);
  EXPECT_EQ(COP_NmtStateMirror, 5);
}

}  // namespace

namespace {

TEST_F(SdoCarriage, TransferThreadEndsOnACanBusOff) {
  SetDefaultTerminalConstants();
  LCD_ResetModule();
  LCD_Init();
  ToolModule_Init();
  Transfer_ResetModule();
  ToolSet.TerminalNodeID = kServer;
  ASSERT_EQ(Transfer_Start(1, 0x10), 1);  // send the program over CAN, with the thread
  EXPECT_TRUE(TransferThreadActive());
  coptest::g_bus.status = 0x80;  // the controller reports bus-off
  EXPECT_TRUE(cantest::WaitFor([] { return TransferThreadCtl.ended == 1; }, 10000));
  EXPECT_EQ(TransferThreadCtl.busOff, 1);
  EXPECT_EQ(coptest::Count(coptest::Log(), "Transfer-thread aborted because of CAN-BUS 'OFF'."), 1);
  Transfer_Stop();
  EXPECT_FALSE(TransferThreadActive());
  EXPECT_EQ(APPL_RunMode, 0);
  coptest::g_bus.status = 0;
  Transfer_ResetModule();
}

}  // namespace
