// The SDO server of the node and its SDO clients, on the hand-driven clock.
#include "cop_test_node.h"
#include "runtime/appl_startup.h"

using namespace coptest;

namespace {

class SdoServerTest : public CopNode {};

TEST_F(SdoServerTest, DeviceNameUploadsSegmentedWithItsTerminator) {
  // 0x41 announces a segmented upload with its size: 21 characters and the terminator make 22.
  // This upload stays open; the Read below begins with a new initiate request, which restarts it.
  Bytes init = Request(InitFrame(0x40, 0x1008, 0));
  ASSERT_EQ(init.size(), 8u);
  EXPECT_EQ(init[0], 0x41);
  EXPECT_EQ(GetLE32(init.data() + 4), 22u);
  Upload u = Read(0x1008, 0);
  ASSERT_EQ(u.abort, 0u);
  EXPECT_EQ(u.data.size(), 22u);
  EXPECT_STREQ(reinterpret_cast<const char*>(u.data.data()), "Terminal with CANopen");
  EXPECT_EQ(ReadU32(0x1018, 2), uint32_t(APPL_FirmwareArticle));
  EXPECT_EQ(ReadU32(0x1018, 3), uint32_t(APPL_FirmwareVersionNumber));
}

// Each request is a single initiate frame, and the server must answer it at once with the abort
// code of its row. The last argument of InitFrame fills bytes 4 to 7, which hold data or a size
// depending on the command byte.
TEST_F(SdoServerTest, RefusalsCarryTheirAbortCodes) {
  struct Case {
    const char* what;
    Bytes request;
    uint32_t abort;
  };
  const Case cases[] = {
      {"3 bytes into UNSIGNED32", InitFrame(0x27, 0x4007, 1, 0), 0x06070013},  // 0x4007.1, 3 bytes
      {"read-only identity", InitFrame(0x23, 0x1018, 1, 7), 0x06010002},
      {"missing object", InitFrame(0x40, 0x2345, 0), 0x06020000},
      {"missing subindex", InitFrame(0x40, 0x1018, 5), 0x06090011},
      {"block download", InitFrame(0xC6, 0x1017, 0, 2), 0x05040001},
      {"block upload", InitFrame(0xA0, 0x1008, 0), 0x05040001},
      {"segmented without size", InitFrame(0x20, 0x4009, 1), 0x06040043},
      {"REAL64 has no size", InitFrame(0x40, 0x4011, 1), 0x06090011},
  };
  for (const Case& c : cases) EXPECT_EQ(AbortOf(Request(c.request)), c.abort) << c.what;
  // Sent segmented because five bytes do not fit an expedited frame; the object takes four, so the
  // transfer ends with "too long".
  EXPECT_EQ(Write(0x4007, 1, {1, 2, 3, 4, 5}, true), 0x06070012u);
  // A client's abort while idle gets no answer.
  EXPECT_TRUE(Request(InitFrame(0x80, 0x1008, 0, 0x08000000)).empty());
}

// The client sends 40 characters without a terminator and reads 41 bytes back, so the server adds
// the zero itself. That leaves room for 127 characters: 128 are refused, and 127 read back as 128
// bytes.
TEST_F(SdoServerTest, TextsOfObject4009KeepTheirTerminator) {
  const std::string forty(40, 'x');
  ASSERT_EQ(Write(0x4009, 1, Bytes(forty.begin(), forty.end())), 0u);
  Upload u = Read(0x4009, 1);
  ASSERT_EQ(u.abort, 0u);
  EXPECT_EQ(u.data.size(), 41u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.data.data())), forty);
  EXPECT_EQ(Write(0x4009, 2, Bytes(128, 'y')), 0x06070012u);
  ASSERT_EQ(Write(0x4009, 2, Bytes(127, 'y')), 0u);
  EXPECT_EQ(Read(0x4009, 2).data.size(), 128u);
}

TEST_F(SdoServerTest, SegmentedTransfersCheckToggleTimeOutRestartAndAbort) {
  Bytes init = Request(InitFrame(0x21, 0x4009, 3, 20));
  ASSERT_EQ(init[0], 0x60);
  // Command byte 0x00 means toggle 0, seven bytes used and more to follow. The server confirms
  // with 0x20, and the next segment must carry toggle 0x10.
  Bytes seg{0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  EXPECT_EQ(Request(seg)[0], 0x20);
  EXPECT_EQ(AbortOf(Request(Bytes{0x10, 'h', 'i', 'j', 'k', 'l', 'm', 'n'})), 0u);
  EXPECT_EQ(AbortOf(Request(Bytes{0x10, 'o', 'p', 'q', 'r', 's', 't', 'u'})), 0x05030000u);  // same toggle twice

  // Silence for more than 0.5 s ends it with an abort frame.
  ASSERT_EQ(Request(InitFrame(0x40, 0x1008, 0))[0], 0x41);
  // The clock moves only in Run, so the silence is exact: nothing may come after 490 ms, and the
  // 20 ms that follow pass the limit of 500.
  Run(490);
  EXPECT_TRUE(SentWithId(0x585).empty());
  Run(20);
  std::vector<Frame> abort = SentWithId(0x585);
  ASSERT_EQ(abort.size(), 1u);
  EXPECT_EQ(AbortOf(abort[0].data), 0x05040000u);

  // A new initiate request restarts the transfer.
  ASSERT_EQ(Request(InitFrame(0x40, 0x1008, 0))[0], 0x41);
  // The upload of 0x1008 is still open here. The answer must name 0x1009 in its bytes 1 and 2,
  // which shows that the server dropped the old transfer instead of refusing the new one.
  Bytes again = Request(InitFrame(0x40, 0x1009, 0));
  EXPECT_EQ(again[0], 0x41);
  EXPECT_EQ(GetLE16(again.data() + 1), 0x1009);
  // An abort from the client ends it without an answer.
  EXPECT_TRUE(Request(InitFrame(0x80, 0x1009, 0, 0x08000000)).empty());
  EXPECT_EQ(AbortOf(Request(Bytes{0x60, 0, 0, 0, 0, 0, 0, 0})), 0x05040001u);  // idle: a segment is no initiate
}

// A segmented text reaches the object only with its last segment: a client's
// abort or a time-out in the middle leaves the old text whole.
TEST_F(SdoServerTest, InterruptedSegmentedTextKeepsTheOldText) {
  const std::string old = "OLD-VALUE";
  ASSERT_EQ(Write(0x4009, 4, Bytes(old.begin(), old.end())), 0u);
  // The string ends at the terminator the server sends along. Reading starts a transfer of its
  // own, so call this only when the download under test has ended.
  auto text = [] { return std::string(reinterpret_cast<const char*>(Read(0x4009, 4).data.data())); };
  // Announces nine bytes but delivers seven, so the download hangs two bytes short of its end. A
  // failed ASSERT leaves only this lambda, not the test.
  auto firstSegment = [] {
    ASSERT_EQ(Request(InitFrame(0x21, 0x4009, 4, 9))[0], 0x60);
    ASSERT_EQ(Request(Bytes{0x00, 'N', 'E', 'W', 'N', 'E', 'W', 'N'})[0], 0x20);
  };
  firstSegment();
  EXPECT_TRUE(Request(InitFrame(0x80, 0x4009, 4, 0x08000000)).empty());  // the client aborts
  EXPECT_EQ(text(), old);

  firstSegment();
  // Empties the record of sent frames, so that the one frame counted below can only be the
  // time-out's abort.
  Sent();
  Run(510);  // silence: the server's time-out
  ASSERT_EQ(SentWithId(0x585).size(), 1u);
  EXPECT_EQ(text(), old);

  firstSegment();
  // 0x1B is toggle 0x10, five unused bytes (5 << 1 = 0x0A) and the last-segment bit 0x01. The
  // answer 0x30 is 0x20 with the same toggle.
  EXPECT_EQ(Request(Bytes{0x1B, 'U', 'E', 0, 0, 0, 0, 0})[0], 0x30);  // the last 2 bytes
  EXPECT_EQ(text(), "NEWNEWNUE");
}

// Reset node loads the defaults of the manufacturer part, the application's
// variables of basic types included.
TEST_F(SdoServerTest, ResetNodeReloadsBasicTypeApplicationVariables) {
  // Subindex 19 is array element 18, as the direct look at COP_AppVars below confirms.
  ASSERT_EQ(WriteU32(0x4007, 19, 0x600DF00D), 0u);
  const std::string text = "VALUE";
  ASSERT_EQ(Write(0x4009, 5, Bytes(text.begin(), text.end())), 0u);
  ASSERT_EQ(ReadU32(0x4007, 19), 0x600DF00Du);
  Nmt(kNmtCmdResetNode, kNode);
  Run(20);
  // Checked both through the dictionary and in the variable itself, so a reset that changed only
  // one of the two views would be noticed.
  EXPECT_EQ(ReadU32(0x4007, 19), 0u);
  EXPECT_EQ(COP_AppVars.AppVarUns32[18], 0u);
  // One byte is left, the terminator of an empty text.
  EXPECT_EQ(Read(0x4009, 5).data.size(), 1u) << "the text is empty again";
}

// Values written by SDO must appear in COP_AppVars and the other way round, with subindex n
// standing for element n - 1. Each type has an array of its own, from 0x4005 for 8 bits unsigned
// to 0x4008 for floats.
TEST_F(SdoServerTest, AppVariablesAreTheDisplayInterpretersBlock) {
  ASSERT_EQ(WriteU8(0x4005, 1, 200), 0u);
  ASSERT_EQ(WriteU16(0x4006, 2, 60000), 0u);
  ASSERT_EQ(WriteU32(0x4007, 3, 0xDEADBEEF), 0u);
  // Little-endian bytes of 0x41480000, the IEEE 754 single for 12.5.
  ASSERT_EQ(Write(0x4008, 40, {0x00, 0x00, 0x48, 0x41}), 0u);  // 12.5f
  EXPECT_EQ(COP_AppVars.AppVarUns8[0], 200);
  EXPECT_EQ(COP_AppVars.AppVarUns16[1], 60000);
  EXPECT_EQ(COP_AppVars.AppVarUns32[2], 0xDEADBEEFu);
  EXPECT_FLOAT_EQ(COP_AppVars.AppVarFlt32[39], 12.5f);
  // The object uploads two bytes, FE FF. ReadU32 fills the rest with zeros and does not extend the
  // sign, hence 0xFFFE and not 0xFFFFFFFE.
  COP_AppVars.AppVarInt16[0] = -2;
  EXPECT_EQ(ReadU32(0x4003, 1), 0xFFFEu);
}

// Answers of a remote server (node 9) that the test plays.
class SdoClientTest : public CopNode {
 protected:
  // SetUp calls this after the channels were cleared and before the node starts, so the start
  // already finds channel 1: requests go out on 0x609, answers come in on 0x589, the server is
  // node 9.
  void Configure() override { sdo_chnl[1] = EEP_SdoChnl{0x609, 0x589, 9}; }

  // Copies the result and asks for the transferred size while still in the callback. Both lists
  // grow together, so sizes[i] belongs to results[i].
  static void OnDone(const SdocResult* r) {
    results.push_back(*r);
    uint16_t count = 0;
    SdocGetTransferSize(r->clientIndex, &count);
    sizes.push_back(count);
  }
  // Starts a transfer on channel 1 (object 0x1281); direction 0 downloads and 1 uploads. An upload
  // fills the buffer in later passes, so it must live until OnDone has run. The time-out counts in
  // 0.1 ms, and 0 leaves the choice to the channel.
  static tCopKernel Start(uint8_t direction, uint8_t* data, uint16_t size, uint16_t index = 0x2000,
                          uint32_t timeout = 0) {
    SdocTransferParam p{0x1281, index, 0, data, size, timeout, direction, OnDone};
    return CcmSdocStartTransfer(&p);
  }
  // The client's request frames since the last call.
  static std::vector<Bytes> Requests() {
    std::vector<Bytes> out;
    for (const Frame& f : SentWithId(0x609)) out.push_back(f.data);
    return out;
  }
  // One pass is enough for the client to take the answer, so its next request or the final
  // callback is there when this returns.
  static void Answer(Bytes frame) {
    Send(0x589, frame);
    Cycle();
  }
  // The lists are static and outlive a test, so they are cleared here. The node's start may have
  // sent frames; Sent drops them, so that Requests sees only what the test causes.
  void SetUp() override {
    CopNode::SetUp();
    results.clear();
    sizes.clear();
    Sent();
  }
  // Static because OnDone is a static function and has no fixture object to store into.
  static inline std::vector<SdocResult> results;
  static inline std::vector<uint16_t> sizes;
};

// Configure fills only entry 1, and the reset left entry 0 empty; the start must still give
// channel 0 usable identifiers. Channel n is described by object 0x1280 + n, with the request
// identifier, the answer identifier and the server's node in subindexes 1 to 3.
TEST_F(SdoClientTest, ChannelsComeFromTheApplicationAndChannelZeroIsRepaired) {
  EXPECT_TRUE(SdocIsClientDefined(0));
  EXPECT_EQ(COP_SdoClients[0].cobIdTx, 0x601u);  // TerminalNodeID 1
  EXPECT_EQ(COP_SdoClients[0].cobIdRx, 0x581u);
  EXPECT_EQ(COP_SdoClients[0].serverNodeId, 1);
  EXPECT_TRUE(SdocIsClientDefined(1));
  EXPECT_FALSE(SdocIsClientDefined(2));
  EXPECT_EQ(ReadU32(0x1281, 1), 0x609u);
  EXPECT_EQ(ReadU32(0x1281, 2), 0x589u);
  EXPECT_EQ(ReadU32(0x1281, 3), 9u);
}

TEST_F(SdoClientTest, DownloadsExpeditedAndSegmented) {
  uint8_t two[2] = {0xAB, 0xCD};
  ASSERT_EQ(Start(0, two, 2), 0);
  Cycle();
  std::vector<Bytes> r = Requests();
  ASSERT_EQ(r.size(), 1u);
  // 0x2B is 0x23 with two unused bytes marked (2 << 2 = 0x08). The index 0x2000 follows with its
  // low byte first.
  EXPECT_EQ(r[0], (Bytes{0x2B, 0x00, 0x20, 0x00, 0xAB, 0xCD, 0, 0}));
  Answer({0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].transferState, kSdocTransferFinished);

  uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // More than four bytes do not fit the initiate frame, so it carries only the size. The ten bytes
  // go out as 7 + 3, and the second segment's 0x19 is toggle 0x10, four unused bytes (0x08) and
  // the last-segment bit.
  ASSERT_EQ(Start(0, ten, 10), 0);
  Cycle();
  EXPECT_EQ(Requests(), std::vector<Bytes>{(Bytes{0x21, 0x00, 0x20, 0x00, 10, 0, 0, 0})});
  Answer({0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0});
  EXPECT_EQ(Requests(), std::vector<Bytes>{(Bytes{0x00, 1, 2, 3, 4, 5, 6, 7})});
  Answer({0x20, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Requests(), std::vector<Bytes>{(Bytes{0x19, 8, 9, 10, 0, 0, 0, 0})});
  Answer({0x30, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].transferState, kSdocTransferFinished);
  EXPECT_EQ(sizes[1], 10);
}

// The client must respect the size it was told, not the 64 bytes the array really has. Too much
// data, whether expedited or announced by the size field, ends with a local error and 0x05040005.
// A smaller announced size does no harm: 3 bytes into 4 continue with a segment.
TEST_F(SdoClientTest, UploadsNeverRunPastTheBuffer) {
  struct Case {
    const char* what;
    uint16_t bufferSize;
    std::vector<Bytes> answers;
    uint8_t state;
    uint32_t abort;
    Bytes data;
  };
  const Case cases[] = {
      {"expedited into 4 bytes", 4, {{0x43, 0x00, 0x20, 0x00, 1, 2, 3, 4}}, kSdocTransferFinished, 0, {1, 2, 3, 4}},
      {"4 expedited bytes into 2", 2, {{0x43, 0x00, 0x20, 0x00, 1, 2, 3, 4}}, kSdocTransferLocalError, 0x05040005, {}},
      {"2 expedited bytes into 2", 2, {{0x4B, 0x00, 0x20, 0x00, 7, 8, 0, 0}}, kSdocTransferFinished, 0, {7, 8}},
      {"size 100 into 64", 64, {{0x41, 0x00, 0x20, 0x00, 100, 0, 0, 0}}, kSdocTransferLocalError, 0x05040005, {}},
      {"segmented answer to a small buffer goes on",
       4,
       {{0x41, 0x00, 0x20, 0x00, 3, 0, 0, 0}, {0x09, 5, 6, 7, 0, 0, 0, 0}},
       kSdocTransferFinished,
       0,
       {5, 6, 7}},
      {"server abort",
       64,
       {{0x80, 0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x06}},
       kSdocTransferServerAbort,
       0x06020000,
       {}},
  };
  for (const Case& c : cases) {
    results.clear();
    sizes.clear();
    uint8_t buffer[64] = {};
    ASSERT_EQ(Start(1, buffer, c.bufferSize), 0) << c.what;
    Cycle();
    // Also takes the initiate request out of the record, so that the later call returns only the
    // client's reaction to the answers.
    EXPECT_EQ(Requests().size(), 1u) << c.what;
    for (const Bytes& a : c.answers) Answer(a);
    std::vector<Bytes> afterwards = Requests();
    ASSERT_EQ(results.size(), 1u) << c.what;
    EXPECT_EQ(results[0].transferState, c.state) << c.what;
    EXPECT_EQ(results[0].abortCode, c.abort) << c.what;
    EXPECT_EQ(Bytes(buffer, buffer + c.data.size()), c.data) << c.what;
    // Only an error found by the client itself is reported to the server with an abort frame; an
    // abort that came from the server must not be answered with another.
    const bool abortSent = !afterwards.empty() && afterwards.back()[0] == 0x80;
    EXPECT_EQ(abortSent, c.state == kSdocTransferLocalError) << c.what;
  }
}

// The time-out must call back once and send one abort frame, and a transfer started later without
// a time-out must fall back to the default. The clock stops just before and just after each limit:
// 190 and 220 ms for the first transfer, 490 and 520 ms for the second.
TEST_F(SdoClientTest, SilentServerTimesOutOnceAndTheNextTransferUsesTheDefault) {
  uint8_t buffer[4];
  ASSERT_EQ(Start(1, buffer, 4, 0x2000, 2000), 0);  // 200 ms
  Cycle();
  // Discards the initiate request, so that the abort is the only frame found below.
  Requests();
  Run(190);
  EXPECT_TRUE(results.empty());
  Run(30);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].transferState, kSdocTransferLocalError);
  EXPECT_EQ(results[0].abortCode, 0x05040000u);
  std::vector<Bytes> abort = Requests();
  ASSERT_EQ(abort.size(), 1u);
  EXPECT_EQ(abort[0], (Bytes{0x80, 0x00, 0x20, 0x00, 0x00, 0x00, 0x04, 0x05}));
  // A second callback for the same transfer would show up here.
  Run(200);
  EXPECT_EQ(results.size(), 1u);
  // Finishing cleared the channel's time-out: 5000 ticks now.
  ASSERT_EQ(Start(1, buffer, 4), 0);
  Run(490);
  EXPECT_EQ(results.size(), 1u);
  Run(30);
  EXPECT_EQ(results.size(), 2u);
}

// The first entry has bit 31 set in both identifiers and so stays undefined, but the call still
// returns 0 and defines the entry after it. Clients count from 0x1280, so 0x1283 is client 3 and
// 0x1284 is client 4.
TEST_F(SdoClientTest, ChannelsWithInvalidIdsStayNotReadyWithoutStoppingTheOthers) {
  SdoClientParam list[2] = {
      {15, 1000, 0x1283, 0x80000000u, 0x80000000u, 3},
      {15, 1000, 0x1284, 0x58A, 0x60A, 10},
  };
  EXPECT_EQ(CcmDefineSdoClients(list, 2), 0);
  EXPECT_FALSE(SdocIsClientDefined(3));
  EXPECT_TRUE(SdocIsClientDefined(4));
  // Through the dictionary: an illegal identifier is refused, a good one defines the COB.
  EXPECT_EQ(WriteU32(0x1285, 2, 0x20000005), 0x06090030u);
  // The other identifier was just refused, yet the client already counts as defined with this one
  // alone.
  EXPECT_EQ(WriteU32(0x1285, 1, 0x60B), 0u);
  EXPECT_TRUE(SdocIsClientDefined(5));
}

// Every start defines all clients again: a switched-off client is logged when
// the first one appears and when the last one goes, not on every definition.
TEST_F(SdoClientTest, SwitchedOffClientsAreLoggedWhenTheyStartAndWhenTheyEnd) {
  EXPECT_EQ(Count(Log(), "SdocReDefineCob"), 1) << "the start found clients switched off";
  // One direction at a time: the test node's COB table has no room for all 16 clients.
  auto define = [](uint16_t index, bool on, uint8_t direction) {
    // Gives each client a node of its own and thereby distinct identifiers: 0x1283 becomes node
    // 23, with 0x597 to receive and 0x617 to send.
    const uint8_t node = uint8_t(index - 0x1280 + 20);
    SdoClientParam p{direction, 1000, index, on ? 0x580u + node : 0x80000000u, on ? 0x600u + node : 0x80000000u, node};
    SdocDefineClient(&p);
  };
  // Clients 0 and 1 were on until now, but others were already off. The message follows the group
  // as a whole, so switching these two off adds no line.
  for (int start = 0; start < 2; ++start)
    for (uint16_t index = 0x1280; index < 0x1290; ++index) define(index, false, kSdocSetRx | kSdocSetTx);
  EXPECT_EQ(Count(Log(), "SdocReDefineCob"), 0) << "nothing new on the next starts";

  // The line must come once, after the last direction of the last client, and not once for each of
  // the sixteen.
  for (uint16_t index = 0x1280; index < 0x1290; ++index)
    for (uint8_t direction : {kSdocSetRx, kSdocSetTx}) define(index, true, direction);
  std::vector<std::string> log = Log();
  EXPECT_EQ(Count(log, "SdocReDefineCob: every SDO client has a valid COB-ID again ."), 1);
  EXPECT_EQ(Count(log, "kCopCobInvalidCanId"), 0);

  // Three definitions of the same client and then a second client switched off give a single line,
  // which names the first one.
  for (int start = 0; start < 3; ++start) define(0x1283, false, kSdocSetRx);
  define(0x1284, false, kSdocSetTx);
  log = Log();
  EXPECT_EQ(Count(log, "SdocReDefineCob: ignoring 'kCopCobInvalidCanId'. ID=0x80000000 ?!? (client 0x1283;"), 1);
  EXPECT_EQ(Count(log, "SdocReDefineCob"), 1);
  define(0x1283, true, kSdocSetRx);
  EXPECT_EQ(Count(Log(), "SdocReDefineCob"), 0) << "client 0x1284 is still off";
  define(0x1284, true, kSdocSetTx);
  EXPECT_EQ(Count(Log(), "every SDO client has a valid COB-ID again"), 1);
}

}  // namespace
