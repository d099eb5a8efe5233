/*
 * Drives the CAN-via-UDP link over real loopback sockets, with server and client contexts talking
 * to each other or to raw sockets that send hand-made packets. A receive thread handles the link's
 * commands, while CvUDP_Poll and the peek and pop calls let a test take part in the traffic, so
 * most checks wait for a state instead of assuming it. The tests share the contexts, the recorded
 * frames and the trace lines as globals, which the fixture clears or closes around each test.
 * Ring, size limit and address parsing are also tested without any handshake.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "devices/tim_timebase.h"
#include "can_test_util.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "base/trace.h"

using namespace cantest;

namespace {

// Globals rather than locals, so that TearDown can still close the links when an ASSERT leaves a
// test early.
CvUdpContext g_server, g_client, g_other;

// CAN_MSG payloads a packet handler saw (without consuming them).
std::vector<CvUdpCanRecord> g_seenRecords;
// Walks the payload in 20-byte records and ignores an incomplete one at the end: 45 bytes give two
// records. memcpy avoids reading a struct from a byte pointer that may be unaligned.
int32_t RecordingHandler(CvUdpContext*, int32_t, int type, int length, const uint8_t* payload) {
  if (type == CVUDP_CAN_MSG)
    for (int i = 0; i + 20 <= length; i += 20) {
      CvUdpCanRecord r;
      std::memcpy(&r, payload + i, sizeof r);
      g_seenRecords.push_back(r);
    }
  return 0;
}

// Trace lines come from the link's receive thread too.
std::mutex g_traceMutex;
std::vector<std::string> g_traceLines;
void RecordTrace(CvUdpContext*, int, const char* text) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_traceLines.emplace_back(text);
}
// Takes the lock even for the size, because the receive thread may be appending at that moment.
size_t TraceLineCount() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  return g_traceLines.size();
}

class CvUdpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UCAN_ResetModule();
    CvUDP_ResetModule();
    g_seenRecords.clear();
    g_traceLines.clear();
    DrainLog();
  }
  // Closes all three contexts whether or not the test used them, and only then resets the modules
  // they belong to.
  void TearDown() override {
    UCAN_Exit();
    for (CvUdpContext* c : {&g_server, &g_client, &g_other}) CvUDP_Exit(c);
    UCAN_ResetModule();
    CvUDP_ResetModule();
    Clock_SetManual(false);
  }
  // A server on 127.0.0.1 with a port the system picks.
  static uint16_t OpenServer(CvUdpContext* ctx) {
    CvUDP_InitContext(ctx);
    const uint8_t none[4] = {0, 0, 0, 0};
    // EXPECT instead of ASSERT, since gtest's fatal checks can only return from void functions.
    // The second address and port are the server's end in both modes: its own here, the target in
    // OpenClient.
    EXPECT_EQ(CvUDP_Open(ctx, 2, none, 0, kLoopback, 0), 1);
    return CvUDP_BoundPort(ctx);
  }
  static void OpenClient(CvUdpContext* ctx, uint16_t serverPort) {
    CvUDP_InitContext(ctx);
    EXPECT_EQ(CvUDP_Open(ctx, 1, kLoopback, 0, kLoopback, serverPort), 1);
  }
  // Polls before it looks, so repeated calls from WaitFor keep the link's queue moving as well as
  // testing its state.
  static bool Connected(CvUdpContext* ctx) {
    CvUDP_Poll(ctx);
    return ctx->linkState == CVUDP_CONNECTED;
  }
};

// The length grows with each byte copied, so it always equals the number of bytes listed. Pass at
// most eight, the limit of a CAN frame.
CanMessage Frame(uint32_t id, std::initializer_list<uint8_t> data, uint32_t ts = 0) {
  CanMessage m{};
  m.id = id;
  m.timestamp = ts;
  for (uint8_t b : data) m.data[m.length++] = b;
  return m;
}

}  // namespace

TEST_F(CvUdpTest, CanLayerClientExchangesFramesWithServer) {
  uint16_t port = OpenServer(&g_server);
  // Transmit requests do not enter the server's receive ring, so this handler is how the test gets
  // to see them.
  CvUDP_SetPacketHandler(&g_server, RecordingHandler, 0);

  CanInterfaceSettings s;
  CanIntf_DefaultSettings(&s);
  s.interfaceType = UCAN_INTF_CVUDP;
  s.cvudpFlags = 1;
  StrCopyBounded(s.cvudpRemoteIP, "127.0.0.1", sizeof s.cvudpRemoteIP);
  StrCopyBounded(s.cvudpLocalIP, "127.0.0.1", sizeof s.cvudpLocalIP);
  s.cvudpRemotePort = port;
  s.cvudpLocalPort = 0;
  CanIntf_ApplySettings(&s);
  ASSERT_EQ(UCAN_Init(&s), 1);
  EXPECT_EQ(UCAN_Ready, 1);

  // Handshake: CONNECT at the client's first idle moment, Timestamp back.
  ASSERT_TRUE(WaitFor([&] { return Connected(&g_server); }));
  ASSERT_TRUE(WaitFor([&] { return Connected(&UCAN_CvUdpLink); }));
  EXPECT_EQ(UCAN_IsChannelOpen(0), 1);
  EXPECT_EQ(UCAN_CvUdpLink.serverTickRate, 40000);
  // The server was opened without a client address; it learned this port from the client's
  // handshake.
  EXPECT_EQ(g_server.remotePort, CvUDP_BoundPort(&UCAN_CvUdpLink));
  auto log = DrainLog();
  // A loaded machine may make the client repeat its CONNECT before the answer comes.
  EXPECT_GE(CountLines(log, "CvUDP Server: Connected by 127.0.0.1:"), 1);
  EXPECT_GE(CountLines(log, "CvUDP Server reports t="), 1);

  // Client to server: a remote frame on bus 3 with the transmit request.
  CanMessage tx = Frame(0x123 | (3u << 30), {1, 2, 3, 4});
  tx.flags = CAN_FLAG_REMOTE;
  ASSERT_EQ(UCAN_Transmit(0, &tx), 1);
  ASSERT_TRUE(WaitFor([&] { CvUDP_Poll(&g_server); return !g_seenRecords.empty(); }));
  // The low bits of the record's flags hold the length, 4 here; the bits above carry properties
  // such as remote and bus.
  EXPECT_EQ(g_seenRecords[0].flags, 0x10050004u);
  EXPECT_EQ(g_seenRecords[0].id, 0x123u | (3u << 30));
  // Sent at the link's time, which follows the server's clock.
  EXPECT_NEAR(double(g_seenRecords[0].timestamp), double(CvUDP_GetTime(&g_server)), 40000.0);
  CanMessage* none = nullptr;
  EXPECT_EQ(CvUDP_PeekRxFrame(&g_server, &none), 0);  // transmit requests never reach the ring

  // Client to server without the request, then server to client: both arrive.
  CanMessage plain = Frame(CAN_ID_EXTENDED | 0x18FF0001, {0xAA});
  ASSERT_EQ(CvUDP_TransmitCan(&UCAN_CvUdpLink, 0, &plain), 1);
  CanMessage* got = nullptr;
  ASSERT_TRUE(WaitFor([&] { return CvUDP_PeekRxFrame(&g_server, &got) == 1; }));
  // Bus 0 of the sender appears as bus index 2 on this side, and 2 in the top two bits is
  // 0x80000000.
  EXPECT_EQ(got->id, 0x80000000u | CAN_ID_EXTENDED | 0x18FF0001);
  EXPECT_EQ(got->flags, 1);
  EXPECT_EQ(got->length, 1);
  CvUDP_PopRxFrame(&g_server);

  CanMessage down = Frame(0x181, {5, 6}, 80000);  // 2 s in the server's 40 kHz ticks
  ASSERT_EQ(CvUDP_TransmitCan(&g_server, CVUDP_FL_RECEIVED, &down), 1);
  CanMessage rx{};
  ASSERT_TRUE(WaitFor([&] { return UCAN_Receive(0, &rx, 1) == 1; }));
  EXPECT_EQ(rx.id, 0x80000181u);  // the server's bus 0 appears as bus 2
  EXPECT_EQ(rx.timestamp, 2000u);  // milliseconds
  EXPECT_EQ(rx.length, 2);
  EXPECT_EQ(rx.data[1], 6);
}

TEST_F(CvUdpTest, ClientIgnoresDatagramsFromAThirdPort) {
  uint16_t port = OpenServer(&g_server);
  OpenClient(&g_client, port);
  ASSERT_TRUE(WaitFor([&] { return Connected(&g_server) && Connected(&g_client); }));
  RawSocket third;
  // This frame goes out before the server's own ones. Had the client accepted it, 0x42 would turn
  // up in the ring as a wrong identifier or as an extra frame after the pop.
  third.SendTo(CvUDP_BoundPort(&g_client), Packet(CVUDP_CAN_MSG, CanRecord(0x42, 1, 0, {1})));
  // Frames from the server sent afterwards still arrive; the third one never does.
  // (The server may answer a repeated CONNECT meanwhile, so datagrams are not counted.)
  for (uint32_t id : {0x43u, 0x44u}) {
    CanMessage m = Frame(id, {2});
    ASSERT_EQ(CvUDP_TransmitCan(&g_server, CVUDP_FL_RECEIVED, &m), 1);
    CanMessage* got = nullptr;
    ASSERT_TRUE(WaitFor([&] { return CvUDP_PeekRxFrame(&g_client, &got) == 1; }));
    EXPECT_EQ(UCAN_Identifier(*got) & 0x7FF, id);
    CvUDP_PopRxFrame(&g_client);
    EXPECT_EQ(CvUDP_PeekRxFrame(&g_client, &got), 0);
  }
}

TEST_F(CvUdpTest, ForgedConnectCannotRedirectTrafficAndForeignDisconnectIsIgnored) {
  uint16_t port = OpenServer(&g_server);
  RawSocket peer, victim;
  CvUdpCommand c{CVUDP_CMD_CONNECT, 0, 254, 4, {0x0100007Fu, victim.port, 0, 0}};
  std::vector<uint8_t> body(sizeof c);
  std::memcpy(body.data(), &c, sizeof c);
  peer.SendTo(port, Packet(CVUDP_COMMAND, body));
  ASSERT_TRUE(WaitFor([&] { return Connected(&g_server); }));
  EXPECT_EQ(g_server.remotePort, peer.port);
  EXPECT_FALSE(peer.Receive(1000).empty());  // the Timestamp answer goes to the sender
  EXPECT_TRUE(victim.Receive(100).empty());

  // Now the contents name the true peer but the wrong socket sends them, so accepting the command
  // by its contents alone would close the link.
  CvUdpCommand d{CVUDP_CMD_DISCONNECT, 0, 0, 4, {0x0100007Fu, peer.port, 0, 0}};
  std::memcpy(body.data(), &d, sizeof d);
  victim.SendTo(port, Packet(CVUDP_COMMAND, body));
  peer.SendTo(port, Packet(CVUDP_STRING, {'x'}));  // a marker behind it
  // CONNECT, DISCONNECT and the marker make three datagrams. Waiting for the third ensures that
  // the DISCONNECT has come in before the state is checked.
  ASSERT_TRUE(WaitFor([&] { return g_server.datagramsReceived >= 3; }));
  CvUDP_Poll(&g_server);
  EXPECT_EQ(g_server.linkState, CVUDP_CONNECTED);
  // The same bytes from the peer's own socket do close the link.
  peer.SendTo(port, Packet(CVUDP_COMMAND, body));
  ASSERT_TRUE(WaitFor([&] { CvUDP_Poll(&g_server); return g_server.linkState == CVUDP_CLOSED; }));
}

TEST_F(CvUdpTest, ClientRepeatsConnectEvery500TerminalTicks) {
  // The terminal's 10 ms system tick drives the repetition.
  TIM_ResetModule();
  auto ticks = [](int n) {
    for (int i = 0; i < n; ++i) TIM_SystemTick();
  };
  ticks(100);  // terminal tick 0 means "never sent"
  RawSocket silent;
  OpenClient(&g_client, silent.port);
  auto first = silent.Receive(2000);
  // Four header bytes and a 20-byte command.
  ASSERT_EQ(first.size(), 24u);
  EXPECT_EQ(first[0], CVUDP_COMMAND);
  EXPECT_EQ(first[4], CVUDP_CMD_CONNECT);
  EXPECT_EQ(first[6], 254);
  // After 490 ticks nothing may be sent yet; ten more reach 500 and bring the repeat.
  ticks(490);
  EXPECT_TRUE(silent.Receive(150).empty());
  ticks(10);
  EXPECT_EQ(silent.Receive(2000).size(), 24u);
  // Nobody has answered, so the client keeps trying and stays in this state.
  EXPECT_EQ(g_client.linkState, CVUDP_CONNECTING);
}

// The link's commands are handled by its receive thread: the test never polls
// the client (a tool too busy to poll), yet it connects with its first CONNECT
// and, after the server's DISCONNECT, sends the next one 500 terminal ticks later.
TEST_F(CvUdpTest, HandshakeAndReconnectNeedNoPollOfTheLink) {
  TIM_ResetModule();
  auto ticks = [](int n) {
    for (int i = 0; i < n; ++i) TIM_SystemTick();
  };
  ticks(100);
  RawSocket server;
  OpenClient(&g_client, server.port);
  auto connect = server.Receive(5000);
  ASSERT_EQ(connect.size(), 24u);
  ASSERT_EQ(connect[4], CVUDP_CMD_CONNECT);
  // The answer a server would give: the first value is its tick rate, which the client must take
  // over as serverTickRate.
  CvUdpCommand ts{CVUDP_CMD_TIMESTAMP, 16, 0, 4, {40000, 1234, 0, 0}};
  std::vector<uint8_t> body(sizeof ts);
  std::memcpy(body.data(), &ts, sizeof ts);
  server.SendTo(CvUDP_BoundPort(&g_client), Packet(CVUDP_COMMAND, body));
  // Reads the state directly. Connected() would poll the link and hide a handshake that depends on
  // polling.
  ASSERT_TRUE(WaitFor([&] { return g_client.linkState == CVUDP_CONNECTED; }));
  EXPECT_EQ(g_client.serverTickRate, 40000);
  EXPECT_EQ(g_client.connections, 1);
  EXPECT_TRUE(server.Receive(100).empty()) << "one CONNECT was enough";

  CvUdpCommand d{CVUDP_CMD_DISCONNECT, 0, 0, 4, {0x0100007Fu, server.port, 0, 0}};
  std::memcpy(body.data(), &d, sizeof d);
  server.SendTo(CvUDP_BoundPort(&g_client), Packet(CVUDP_COMMAND, body));
  // Unlike a server, which goes to CLOSED, a client returns to CONNECTING and schedules a new
  // CONNECT.
  ASSERT_TRUE(WaitFor([&] { return g_client.linkState == CVUDP_CONNECTING; }));
  EXPECT_EQ(g_client.connectPending, 1);
  // The ticks only move when the test calls them, so the limit can be checked exactly: silence at
  // 499 and a packet at 500.
  ticks(499);
  EXPECT_TRUE(server.Receive(150).empty());
  ticks(1);
  auto again = server.Receive(5000);
  ASSERT_EQ(again.size(), 24u);
  EXPECT_EQ(again[4], CVUDP_CMD_CONNECT);
  EXPECT_EQ(again[6], 254);
}

TEST_F(CvUdpTest, SendBlockSizeLimits) {
  RawSocket sink;
  CvUDP_InitContext(&g_other);
  const uint8_t none[4] = {0, 0, 0, 0};
  ASSERT_EQ(CvUDP_Open(&g_other, 2, none, 0, kLoopback, 0), 1);
  // Sets the destination by hand, so a block can be sent without a handshake.
  CvUDP_SetRemotePeer(&g_other, kLoopback, sink.port);
  std::vector<uint8_t> data(1501, 0x5A);
  EXPECT_EQ(CvUDP_SendBlock(&g_other, CVUDP_XUT_APP, data.data(), 1501), 0);
  EXPECT_EQ(CountLines(DrainLog(), "CvUDP SendBlock: illegal size (1501)"), 1);
  EXPECT_EQ(CvUDP_SendBlock(&g_other, CVUDP_XUT_APP, data.data(), 1500), 1);
  auto got = sink.Receive(2000);
  // 1500 data bytes behind a four-byte header. The size sits in bytes 2 and 3, low byte first:
  // 1500 is 0x05DC, sent as DC 05.
  ASSERT_EQ(got.size(), 1504u);
  EXPECT_EQ(got[2] | (got[3] << 8), 1500);
}

// Four open links use up all instances. The fifth open must return 0 and log the reason.
TEST_F(CvUdpTest, FifthLinkFindsNoInstance) {
  static CvUdpContext links[4];
  for (auto& l : links) OpenServer(&l);
  CvUDP_InitContext(&g_other);
  const uint8_t none[4] = {0, 0, 0, 0};
  EXPECT_EQ(CvUDP_Open(&g_other, 2, none, 0, kLoopback, 0), 0);
  EXPECT_EQ(CountLines(DrainLog(), "CvUDP_Connect: All instances are occupied !"), 1);
  // TearDown knows only the three global contexts, so these four are closed here to free their
  // instances.
  for (auto& l : links) CvUDP_Exit(&l);
  CvUDP_ResetModule();
}

TEST_F(CvUdpTest, TraceLinesNameThePacket) {
  uint16_t port = OpenServer(&g_server);
  OpenClient(&g_client, port);
  CvUDP_SetTraceCallback(&g_server, 1, RecordTrace);
  // The answer is traced on the receive thread after the link counts as connected.
  ASSERT_TRUE(WaitFor([&] { return Connected(&g_server) && TraceLineCount() >= 2; }));
  std::lock_guard<std::mutex> lock(g_traceMutex);
  ASSERT_GE(g_traceLines.size(), 2u);
  EXPECT_EQ(g_traceLines[0].rfind("CvUDP: ", 0), 0u);
  EXPECT_NE(g_traceLines[0].find(" RX "), std::string::npos);
  // The part before the packet's name has a fixed width, so the name starts at column 91. A change
  // in that layout breaks both substr checks.
  EXPECT_EQ(g_traceLines[0].substr(91), "COMMAND:CONNECT");
  EXPECT_NE(g_traceLines[1].find(" TX "), std::string::npos);
  EXPECT_EQ(g_traceLines[1].substr(91), "COMMAND:Timestamp");
}

// Stores 256 records at once with no socket involved. 255 fit and one is counted as dropped; the
// earliest are kept, as the bus checks on the first two show.
TEST_F(CvUdpTest, ReceiveRingMapsBusesAndKeeps255Frames) {
  CvUDP_InitContext(&g_other);
  std::vector<CvUdpCanRecord> recs(256);
  for (int i = 0; i < 256; ++i) {
    // The second field is the flags word with the length in its low bits, so each frame has two
    // data bytes.
    recs[i] = CvUdpCanRecord{uint32_t(i), 2, 0, {}};
    if (i == 1) recs[i].flags |= CVUDP_FL_BUS1 | CVUDP_FL_REMOTE;
  }
  CvUDP_StoreRxFrames(&g_other, recs.data(), 256);
  int n = 0;
  CanMessage* m = nullptr;
  while (CvUDP_PeekRxFrame(&g_other, &m)) {
    if (n == 0) { EXPECT_EQ(UCAN_BusIndex(*m), 2); }
    if (n == 1) {
      // Only record 1 has the BUS1 flag, which moves it from bus index 2 to 3; its remote flag
      // turns the usual flags value 1 into 3.
      EXPECT_EQ(UCAN_BusIndex(*m), 3);
      EXPECT_EQ(m->flags, 3);
    }
    CvUDP_PopRxFrame(&g_other);
    ++n;
  }
  EXPECT_EQ(n, 255);
  EXPECT_EQ(g_other.framesDropped, 1);  // counted, never silent
}

// Frames the ring could not take are counted and shown: in the CAN status (an
// overrun, with the count in the status text and the trace history), in the log
// and in the packet trace.
TEST_F(CvUdpTest, DroppedFramesShowInTheCanStatusTheLogAndTheTrace) {
  CanInterfaceSettings settings;
  CanIntf_DefaultSettings(&settings);
  settings.interfaceType = UCAN_INTF_CVUDP;
  CanIntf_ApplySettings(&settings);
  CvUdpContext& link = UCAN_CvUdpLink;
  // The link is initialised but not opened; the test fills its ring directly.
  CvUDP_InitContext(&link);
  g_traceLines.clear();
  CvUDP_SetTraceCallback(&link, 1, RecordTrace);
  // 258 records against room for 255 leave 3 dropped.
  std::vector<CvUdpCanRecord> recs(258, CvUdpCanRecord{0x100, 1, 0, {}});
  CvUDP_StoreRxFrames(&link, recs.data(), int(recs.size()));
  EXPECT_EQ(link.framesDropped, 3);
  // Reading the status also uses up the overrun: the second call below returns 0 because no
  // further frame was lost.
  EXPECT_EQ(UCAN_Status(0), UCAN_ST_RX_OVERRUN);
  EXPECT_STREQ(UCAN_StatusText, "CAN-via-UDP: 3 received frame(s) dropped (not read in time) !");
  char newest[300];
  // The newest entry lies just before the head. Adding 255 modulo 256 steps back by one without
  // going negative, so head 0 gives 255.
  ASSERT_GT(Trace_EntryToText((Trace_GetHeadIndex() + 255) % 256, newest, sizeof newest), 0);
  EXPECT_NE(std::strstr(newest, UCAN_StatusText), nullptr) << newest;
  EXPECT_EQ(UCAN_Status(0), 0);  // nothing new since
  // The log and trace message comes from the poll, not from the moment the frames were lost.
  CvUDP_Poll(&link);
  const std::string text = "CvUDP: 3 received CAN frame(s) dropped, 3 in all (not read in time) !";
  EXPECT_EQ(CountLines(DrainLog(), text), 1);
  ASSERT_EQ(g_traceLines.size(), 1u);
  EXPECT_EQ(g_traceLines[0], text);
  CvUDP_Poll(&link);
  EXPECT_EQ(g_traceLines.size(), 1u);  // reported once
  CvUDP_Exit(&link);
}

TEST_F(CvUdpTest, FrameLongerThanEightBytesIsRefused) {
  CvUDP_InitContext(&g_other);
  // The flags word holds lengths 9 and 8. Only the first record is refused; the one behind it must
  // still reach the ring.
  CvUdpCanRecord recs[2] = {{0x100, 9, 0, {}}, {0x101, 8, 0, {}}};
  CvUDP_StoreRxFrames(&g_other, recs, 2);
  CanMessage* m = nullptr;
  ASSERT_EQ(CvUDP_PeekRxFrame(&g_other, &m), 1);
  EXPECT_EQ(UCAN_Identifier(*m), 0x101u);
  // Refused frames have their own counter, apart from framesDropped, which counts frames that
  // found the ring full.
  EXPECT_EQ(g_other.framesRefused, 1);
  EXPECT_EQ(CountLines(DrainLog(), "illegal length 9 refused"), 1);
}

// A missing port makes the result 0 when one is asked for, although the address has been read.
// Blanks before the dots are accepted, and "localhost" becomes 127.0.0.1.
TEST_F(CvUdpTest, ParseAddress) {
  struct Case {
    const char* text;
    bool withPort;
    int result;
    uint8_t addr[4];
    uint16_t port;
  } cases[] = {
      {"192.168.0.100:8080", true, 1, {192, 168, 0, 100}, 8080},
      {"192.168.0.100", true, 0, {192, 168, 0, 100}, 0},
      {"10 .1 .2 .3", false, 1, {10, 1, 2, 3}, 0},
      {"localhost:55556", true, 1, {127, 0, 0, 1}, 55556},
      {"", false, 0, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t a[4] = {0, 0, 0, 0};
    uint16_t port = 0;
    EXPECT_EQ(CvUDP_ParseAddress(c.text, a, c.withPort ? &port : nullptr), c.result);
    // The address is not compared when parsing fails without a port, as for the empty text, since
    // its contents are not specified then.
    if (c.result || c.withPort) { EXPECT_EQ(std::memcmp(a, c.addr, 4), 0); }
    EXPECT_EQ(port, c.port);
  }
}

namespace {
// Takes whoever sent "!connect!" as the peer. The length is tested before memcmp so that a short
// packet is not read past its end, and the peer must be accepted before the reply, which goes to
// the current peer.
int32_t AdoptOnConnectLine(CvUdpContext* ctx, int32_t, int type, int length, const uint8_t* payload) {
  if (type == CVUDP_XUT_APP && length >= 9 && std::memcmp(payload, "!connect!", 9) == 0) {
    CvUDP_AcceptPeer(ctx);
    CvUDP_SendBlock(ctx, CVUDP_XUT_APP, "!ok!", 4);
    return 0x10000;
  }
  return 0;
}
}  // namespace

TEST_F(CvUdpTest, PacketHandlerAdoptsTheSenderAsPeer) {
  CvUDP_InitContext(&g_other);
  const uint8_t none[4] = {0, 0, 0, 0};
  ASSERT_EQ(CvUDP_Open(&g_other, 0, none, 0, kLoopback, 0), 1);  // no mode: nothing bound yet
  EXPECT_EQ(CvUDP_BoundPort(&g_other), 0);
  // The same context is opened again, this time as a server, without a new CvUDP_InitContext.
  ASSERT_EQ(CvUDP_Open(&g_other, 2, none, 0, kLoopback, 0), 1);
  CvUDP_SetPacketHandler(&g_other, AdoptOnConnectLine, 0);
  RawSocket tool;
  tool.SendTo(CvUDP_BoundPort(&g_other), Packet(CVUDP_XUT_APP, {'!', 'c', 'o', 'n', 'n', 'e', 'c', 't', '!'}));
  ASSERT_TRUE(WaitFor([&] { return CvUDP_Poll(&g_other) > 0; }));
  // No CONNECT command was sent; accepting the peer in the handler is enough to count as
  // connected.
  EXPECT_EQ(g_other.linkState, CVUDP_CONNECTED);
  EXPECT_EQ(g_other.remotePort, tool.port);
  auto reply = tool.Receive(2000);
  // Four header bytes and the four characters of "!ok!", sent without a terminating zero.
  ASSERT_EQ(reply.size(), 8u);
  EXPECT_EQ(std::string(reply.begin() + 4, reply.end()), "!ok!");
}
