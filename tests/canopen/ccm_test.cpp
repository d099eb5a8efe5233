// Driver adapter, CAN objects, store and restore, manager and the terminal's
// node services, on the hand-driven clock.
#include "cop_test_node.h"

using namespace coptest;

namespace {

class AdapterTest : public CopNode {
 protected:
  // Returns the frame by value. The writes below bind that temporary to a const reference to get
  // an address; it lives only to the end of the full expression, so the pointer must not be kept
  // beyond the CdrvWriteMsg call.
  static CopCanMsg Msg(uint16_t id, uint8_t first) {
    CopCanMsg m{};
    m.id = id;
    m.length = 1;
    m.data[0] = first;
    return m;
  }
};

TEST_F(AdapterTest, BusyTransmitterQueuesTenAndEachPollSendsOne) {
  // Takes out the frames recorded so far, so that later checks see only what this test causes.
  // Log() does the same for messages.
  Sent();
  g_bus.txBusy = 1;
  for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(CdrvWriteMsg(&(const CopCanMsg&)Msg(0x300, i)), 0);
  Log();
  CopCanMsg eleventh = Msg(0x300, 10);
  // Ten frames are waiting, so all three writes are refused. The count of three comes back in the
  // message that ends the overrun.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CdrvWriteMsg(&eleventh), kCopCdrvTxBuffLowOverrun);
  std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "CdrvWriteMsg(): Transmit buffer overrun (10 entries) !"), 1) << "logged once as it starts";
  // Count also finds parts of lines, so the bare function name proves that no other message of
  // CdrvWriteMsg was logged.
  EXPECT_EQ(Count(log, "CdrvWriteMsg()"), 1);
  // A poll while the transmitter is still busy sends nothing and must not lose anything either:
  // all ten frames come out below.
  CdrvPollReceive();
  EXPECT_TRUE(Sent().empty());
  g_bus.txBusy = 0;
  for (uint8_t i = 0; i < 10; ++i) {
    CdrvPollReceive();
    std::vector<Frame> one = Sent();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].data, Bytes{i});  // first in, first out
  }
  // The queue is empty again. The first accepted write ends the overrun; the second shows that its
  // end is not reported twice.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(CdrvWriteMsg(&eleventh), 0);
  log = Log();
  EXPECT_EQ(Count(log, "CdrvWriteMsg(): Transmit buffer takes frames again (3 refused) ."), 1) << "and once as it ends";
  EXPECT_EQ(Count(log, "CdrvWriteMsg()"), 1);
}

// Without a CAN interface there is nothing to overrun: the node's frames go
// nowhere and why is said once, not a queue that fills up.
class AdapterWithoutInterface : public AdapterTest {
 protected:
  void Configure() override { CanIntf_Settings.interfaceType = UCAN_INTF_NONE; }
};

TEST_F(AdapterWithoutInterface, FramesGoNowhereAndWhyIsSaidOnce) {
  // Thirty frames are three times what the queue holds, so queued frames would show up as refused
  // writes and an overrun message.
  for (uint8_t i = 0; i < 30; ++i) EXPECT_EQ(CdrvWriteMsg(&(const CopCanMsg&)Msg(0x300, i)), 0);
  Run(1000);
  std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "No CAN interface selected: Options \u2192 CAN interface"), 1);
  EXPECT_EQ(Count(log, "overrun"), 0);
  EXPECT_EQ(Count(log, "CdrvAddInstance"), 0);
  EXPECT_EQ(Count(log, "CdrvSetBaudrate"), 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(AdapterTest, ForeignFramesCannotCrowdOutTheNodesOwn) {
  Sent();
  // 64 foreign frames, the node's SDO request, then 64 more: 129 in all, with the request in the
  // middle. The receive counter must count them all, though only one is answered.
  for (uint32_t id = 0x300; id < 0x340; ++id) Send(id, {1, 2});
  Send(0x605, InitFrame(0x40, 0x1000, 0));
  for (uint32_t id = 0x340; id < 0x380; ++id) Send(id, {3});
  const uint16_t before = CdrvGetRxCount();
  Cycle();
  // The cast lets the 16-bit counter wrap: from 65500, 129 more frames give 93.
  EXPECT_EQ(CdrvGetRxCount(), uint16_t(before + 129));
  std::vector<Frame> out = Sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].id, 0x585u);
  // The value of an expedited SDO answer is in bytes 4 to 7, low byte first.
  EXPECT_EQ(GetLE32(out[0].data.data() + 4), 0x000F0191u);
  // Eleven frames for the node before it runs: the eleventh is dropped and
  // reported once as an overrun emergency.
  for (int i = 0; i < 11; ++i) Send(0, {128, 0});
  Cycle();
  std::vector<Frame> emcy = SentWithId(0x85);
  ASSERT_EQ(emcy.size(), 1u);
  // The error code is 0x8110, low byte first, then the error register 0x11.
  EXPECT_EQ(emcy[0].data, (Bytes{0x10, 0x81, 0x11, 0, 0, 0, 0, 0}));
  Run(100);
  EXPECT_TRUE(SentWithId(0x85).empty());
}

TEST_F(AdapterTest, FramesWith29BitIdentifiersReachNoObject) {
  Sent();
  Send(0x605 | CAN_ID_EXTENDED, InitFrame(0x40, 0x1000, 0));
  // The low 11 bits are 0x605 here too, so a driver that merely cut the identifier down would take
  // the frame for an SDO request.
  Send(0x10000605 | CAN_ID_EXTENDED, InitFrame(0x40, 0x1000, 0));
  Send(0x705 | CAN_ID_EXTENDED, {}, true, 1);
  Run(50);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(ReadU32(0x1000, 0), 0x000F0191u);  // the 11-bit request is answered
}

TEST_F(AdapterTest, ObjectTableEntriesAndChecks) {
  struct Case {
    uint32_t cobId;
    tCopKernel result;
  };
  // Is only checked, not defined, so it holds no handle throughout the test.
  CobParam probe{};
  CobInitParam(&probe);
  probe.type = kCobTypeRecv;
  // Bit 31 has a result of its own. Bit 29, bit 28, a value above 0x7FF and the identifier 0 all
  // count as illegal.
  const Case checks[] = {{0x80000181, kCopCobInvalidCanId}, {0x20000181, kCopCobIllegalCanId},
                         {0x1181, kCopCobIllegalCanId},     {0x10000000, kCopCobIllegalCanId},
                         {0, kCopCobIllegalCanId},          {0x181, kCopSuccessful}};
  for (const Case& c : checks) EXPECT_EQ(CobCheck(c.cobId, &probe), c.result) << std::hex << c.cobId;
  CobParam first{}, second{};
  CobInitParam(&first);
  CobInitParam(&second);
  first.cobId = second.cobId = 0x300;
  first.type = second.type = kCobTypeRecv;
  ASSERT_EQ(CobDefine(&first), 0);
  ASSERT_EQ(CobDefine(&second), 0);  // a record without handle enters a further COB
  EXPECT_NE(first.handle, second.handle);
  // The record now has its handle, so this would change an existing COB. The clash is reported as
  // AlreadyExist, while the check of 0 without a handle above gave IllegalCanId.
  first.cobId = 0;  // the NMT COB's identifier
  EXPECT_EQ(CobDefine(&first), kCopCobAlreadyExist);
  EXPECT_EQ(CobCheck(0x605, &probe), kCopSuccessful);  // no handle: may share
  CobRelease(&first);
  CobRelease(&second);
  EXPECT_EQ(CobSend(kCobNoHandle, 1), kCopCobIllegalHdl);
}

TEST_F(AdapterTest, BitRateTableAndStartAllNodes) {
  EXPECT_EQ(g_bus.openedKbit, 500);
  // The second argument of CdrvChangeBaudrate is an index into this table: entry 1, 0xFFFF, is
  // refused, and entry 0 opens the bus at 1000 kbit/s.
  const uint16_t table[3] = {1000, 0xFFFF, 500};
  Log();
  EXPECT_EQ(CdrvChangeBaudrate(table, 1), kCopCdrvIllegalBdi);
  EXPECT_EQ(CdrvChangeBaudrate(table, 0), 0);
  EXPECT_EQ(g_bus.openedKbit, 1000);
  Sent();
  ASSERT_EQ(CdrvNmtStartAll(), 0);
  std::vector<Frame> nmt = SentWithId(0);
  ASSERT_EQ(nmt.size(), 1u);
  // Command 1 (start) to node 0, which means all nodes. The sender is one of them and goes
  // operational itself.
  EXPECT_EQ(nmt[0].data, (Bytes{1, 0}));
  EXPECT_EQ(ObdGetNmtState(), kNmtStateOperational);
}

class StoreTest : public CopNode {};

TEST_F(StoreTest, SavedGenericPartReturnsAtResetCommunication) {
  uint8_t descriptors[5];
  ASSERT_EQ(CcmStoreReadMedium(0, 5, descriptors), 1);
  EXPECT_EQ(Bytes(descriptors, descriptors + 5), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(WriteU32(0x1282, 1, 0x60C), 0u);
  // Any value other than the signature is refused with an SDO abort code, and the store stays as
  // it was.
  EXPECT_EQ(WriteU32(0x1010, 2, 0x12345678), 0x08000020u);
  Log();
  ASSERT_EQ(WriteU32(0x1010, 2, kCcmSaveSignature), 0u);
  EXPECT_EQ(Count(Log(), "Storing OD part 'Generic' via object 0x1010; Successful"), 1);
  EXPECT_EQ(ReadU32(0x1010, 2), 1u);
  ASSERT_EQ(CcmStoreReadMedium(0, 5, descriptors), 1);
  EXPECT_EQ(descriptors[1], 1);
  // Changed but not saved: only a value read back from the store can give 0x60C after the reset.
  ASSERT_EQ(WriteU32(0x1282, 1, 0x60D), 0u);
  Nmt(kNmtCmdResetComm, kNode);
  EXPECT_EQ(ReadU32(0x1282, 1), 0x60Cu);
  // "load" brings the defaults back at once, and they stay after a reset.
  ASSERT_EQ(WriteU32(0x1011, 1, kCcmLoadSignature), 0u);
  // Bit 31 of a COB-ID marks it as not valid, so by default this client channel is off.
  EXPECT_EQ(ReadU32(0x1282, 1), 0x80000000u);
  Nmt(kNmtCmdResetComm, kNode);
  EXPECT_EQ(ReadU32(0x1282, 1), 0x80000000u);
  EXPECT_EQ(ReadU32(0x1011, 1), 0u);
  EXPECT_EQ(WriteU32(0x1011, 1, kCcmSaveSignature), 0x08000020u);
}

TEST_F(StoreTest, GenericPartNeeds398Bytes) {
  // Static because the callback is a lambda without captures. It is set to 0 separately, as it
  // would otherwise keep its sum when the test is repeated in one process.
  static uint32_t bytes;
  bytes = 0;
  ObdRegisterStoreCallback([](ObdCbStoreParam* p) {
    if (p->event == 2) bytes += p->size;
    return tCopKernel(kCopSuccessful);
  });
  ASSERT_EQ(ObdAccessOdPart(kObdPartGen, kObdDirStore), 0);
  // 144 + 54 + 198 + 2 = 398.
  EXPECT_EQ(bytes, 398u);  // clients 16 x 9, PDO parameters 6 x 9 and 6 x 33, heartbeat time 2
  CcmInitStore();
}

class ManagerTest : public CopNode {};

TEST_F(ManagerTest, ErrorNamesAndTheNodeIdCheck) {
  EXPECT_STREQ(CcmCopErrorToString(0x09), "CcmCopErrorToString(?)");
  EXPECT_STREQ(CcmCopErrorToString(0x47), "NmtStateError");
  EXPECT_STREQ(CcmCopErrorToString(0x78), "PdoMappingError");
  const uint16_t table[9] = {1000, 800, 500, 250, 125, 100, 50, 20, 10};
  // 255 lies outside the CANopen node IDs 1 to 127, so the start is refused.
  ObdInitParam p{255, 2, table, 0xFFFFFFFFu, 0, 1, CdrvInterruptEnable, COP_NmtEventCallback, COP_ObdInitRam};
  EXPECT_EQ(CcmInitCANopen(&p, 0), kCopInvalidNodeId);
}

TEST_F(ManagerTest, DriverStatusReactions) {
  Log();
  Sent();
  g_bus.status = UCAN_ST_BUS_OFF;
  // Overruns the receive buffer while the bus is off, so that one status word carries both
  // conditions and each gets its own log line.
  for (int i = 0; i < 11; ++i) Send(0, {128, 0});
  Cycle();
  std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "CcmCbError(): CAN driver state set: 0x1010"), 1);
  EXPECT_EQ(Count(log, "    Overrun"), 1);
  EXPECT_EQ(Count(log, "    bus off set"), 1);
  EXPECT_EQ(SentWithId(0x85).size(), 1u);
  const int resets = g_bus.resets;
  EXPECT_GE(resets, 1);
  for (int i = 0; i < 11; ++i) Send(0, {128, 0});
  Cycle();
  log = Log();
  EXPECT_EQ(Count(log, "CAN driver state set"), 0);  // the same word again
  EXPECT_EQ(Count(log, "bus off set"), 0);
  // The log stays quiet for an unchanged status word, but the reactions do not: the driver is
  // reset once more and a new emergency goes out.
  EXPECT_EQ(g_bus.resets, resets + 1);
  EXPECT_EQ(SentWithId(0x85).size(), 1u);  // the overrun again
  // An error-passive condition comes as status bit 0x0001: no emergency.
  g_bus.status = UCAN_ST_ERROR_WARNING;
  Run(50);
  EXPECT_TRUE(SentWithId(0x85).empty());
}

TEST_F(ManagerTest, SoftChecksShowOneBoxPerText) {
  static int boxes;
  boxes = 0;
  Cop_SoftCheckHook = [](const char*, const char*) { ++boxes; };
  Log();
  for (int i = 0; i < 3; ++i) Cop_SoftCheck("CcmProcess(): error while NmtsProcess()\n");
  Cop_SoftCheck("CcmProcess(): error while HbpProcess()\n");
  Cop_SoftCheckHook = nullptr;
  // Two different texts, two boxes, although four checks failed. The log follows another rule:
  // three calls with the first text leave two lines.
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(Count(Log(), "Assertion failed: CcmProcess(): error while NmtsProcess()"), 2);
}

class NodeServicesTest : public CopNode {};

TEST_F(NodeServicesTest, NodeIdAndBitRateFromTheToolSettings) {
  struct Case {
    int32_t nodeId, kbit;
    uint8_t node;
    int opened;
  };
  // Node IDs 0 and 255 both become 1 and the unsupported 300 kbit/s becomes 500; usable settings
  // are taken unchanged.
  const Case cases[] = {{0, 125, 1, 125}, {255, 300, 1, 500}, {42, 1000, 42, 1000}};
  for (const Case& c : cases) {
    UCAN_Exit();
    COP_ResetModule();
    ToolSet.SimulatedNodeID = c.nodeId;
    ToolSet.CanBaudrate = c.kbit;
    COP_Start();
    EXPECT_EQ(COP_IsRunning(), 1);
    EXPECT_EQ(COP_GetNodeId(), c.node);
    EXPECT_EQ(g_bus.openedKbit, c.opened);
  }
}

TEST_F(NodeServicesTest, NmtCommandsOfTheTerminal) {
  Sent();
  // The second argument is the state wanted, not the command byte: 5 (operational) goes out as
  // command 1.
  EXPECT_EQ(COP_SendNmtCommand(0, 5), 1);
  std::vector<Frame> nmt = SentWithId(0);
  ASSERT_EQ(nmt.size(), 1u);
  EXPECT_EQ(nmt[0].data, (Bytes{1, 0}));
  EXPECT_EQ(COP_GetNmtState(), kNmtStateOperational);
  EXPECT_EQ(COP_SendNmtCommand(kNode, 4), 1);
  // A command to the own node changes its state directly and puts no frame on the bus.
  EXPECT_TRUE(SentWithId(0).empty());
  EXPECT_EQ(COP_GetNmtState(), kNmtStateStopped);
  EXPECT_EQ(COP_SendNmtCommand(9, 127), 1);
  EXPECT_EQ(SentWithId(0).size(), 1u);
  // Node 128 is beyond the last node ID and 3 is no NMT state, so both are refused before anything
  // is sent.
  EXPECT_EQ(COP_SendNmtCommand(128, 5), 0);
  EXPECT_EQ(COP_SendNmtCommand(9, 3), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(COP_SetOwnNmtState(127), 1);
  COP_Process();
  EXPECT_EQ(COP_GetOwnNmtState(), 127);
  EXPECT_EQ(COP_SetOwnNmtState(3), 0);
}

TEST_F(NodeServicesTest, EntryInfoWritesAndTheStoppedStack) {
  uint8_t type = 0;
  uint32_t size = 0;
  EXPECT_EQ(COP_GetEntryInfo(0x1018, 9, &type, &size), 0);
  // On failure the type argument carries the error code instead of an object type.
  EXPECT_EQ(type, kCopObdSubindexNotExist);
  ASSERT_EQ(COP_GetEntryInfo(0x1008, 0, &type, &size), 1);
  EXPECT_EQ(type, kObdTypVString);
  EXPECT_EQ(size, 22u);
  ASSERT_EQ(COP_GetEntryInfo(0x4006, 7, &type, &size), 1);
  EXPECT_EQ(size, 2u);
  // Only the low 16 bits are written: 0x12345 becomes 0x2345. Subindex 7 is element 6 of the
  // array, as subindex 1 is element 0.
  EXPECT_EQ(COP_WriteU16(0x4006, 7, 0x12345), 1);
  EXPECT_EQ(COP_AppVars.AppVarUns16[6], 0x2345);
  EXPECT_EQ(COP_WriteU8(0x1008, 0, 1), 0);

  // Without a started stack nothing runs and no state changes.
  UCAN_Exit();
  COP_ResetModule();
  EXPECT_EQ(COP_SetOwnNmtState(5), 0);
  COP_Process();
  EXPECT_EQ(ObdGetNmtState(), kNmtStateInit);
  EXPECT_EQ(COP_IsRunning(), 0);
}

}  // namespace
