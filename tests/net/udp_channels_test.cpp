// The display interpreter's udp[n] channels against a Python UDP peer on
// 127.0.0.1: command lines and expressions as the display lines use them.
#include "net/udp_channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_fixture.h"
#include "platform/wsock.h"
#include "py_process.h"
#include "runtime/interp_command.h"

namespace {

class UdpChannels : public NetInterpTest {
 protected:
  void SetUp() override {
    NetInterpTest::SetUp();
    UDP_ResetModule();
    UDP_InitChannels();
  }
  void TearDown() override { UDP_ResetModule(); }

  static int Run(const std::string& line) { return Interp_ExecCommandText(1, line.c_str()); }

  // The port the peer reports first (0 when it did not start).
  static uint16_t StartPeer(PyProcess& peer) {
    std::string line = peer.ReadLine();
    return line.rfind("port ", 0) == 0 ? uint16_t(std::stoi(line.substr(5))) : 0;
  }
  // The next datagram the peer reports: "ADDR PORT HEX".
  static std::string PeerGot(PyProcess& peer) {
    std::string line = peer.ReadLine(5000);
    return line.rfind("got ", 0) == 0 ? line.substr(4) : "(" + line + ")";
  }
  // Polls the channels until channel's receive count reaches n.
  static bool PollUntil(int channel, int n) {
    for (int i = 0; i < 5000 && UDP_Channels[channel].rxCount < n; ++i) {
      UDP_Poll();
      WSock_Poll(-1, 0, 1);
    }
    return UDP_Channels[channel].rxCount >= n;
  }
};

}  // namespace

// The Part's edge cases as command lines and expressions on one channel.
TEST_F(UdpChannels, CommandLinesAndExpressions) {
  PyProcess peer("udp_peer.py", {"127.0.0.1"}), other("udp_peer.py", {"127.0.0.1"});
  uint16_t port = StartPeer(peer), port2 = StartPeer(other);
  ASSERT_NE(port, 0);
  ASSERT_NE(port2, 0);
  const std::string p = std::to_string(port), p2 = std::to_string(port2);

  ASSERT_EQ(Run("udp[0].conn(ma=127.0.0.1, mp=0, ra=127.0.0.1, rp=" + p + ")"), 0);
  EXPECT_EQ(UDP_Channels[0].connected, 1);
  const uint16_t mine = UDP_BoundPort(0);
  ASSERT_NE(mine, 0);
  ASSERT_EQ(Run("udp[0].send(1,2,3)"), 0);
  EXPECT_EQ(PeerGot(peer), "127.0.0.1 " + std::to_string(mine) + " 010203");
  EXPECT_EQ(Eval("udp.tcnt").value, 1) << "udp.tcnt addresses channel 0";
  // ra= and rp= set the destination of one datagram; mp= is read and has no effect.
  ASSERT_EQ(Run("udp[0].send(mp=9, ra=127.0.0.1, rp=" + p2 + ", 7, \"ab\")"), 0);
  EXPECT_EQ(PeerGot(other), "127.0.0.1 " + std::to_string(mine) + " 076162");
  EXPECT_EQ(UDP_Channels[0].remotePort, port);
  EXPECT_EQ(Eval("udp[0].tcnt").value, 2);
  // Elements: with td.len = 3 the word at byte 2 lies outside.
  struct Case {
    const char* line;  // command line, or an expression when value is given
    int error;
    int value;  // -1: a command line
  } cases[] = {
      {"udp[0].td.len=3", 0, -1},       {"udp[0].td.b[0]=17", 0, -1},    {"udp[0].td.b[0]", 0, 17},
      {"udp[0].td.w[1]=65535", 0, -1},  {"udp[0].td.b[3]", 0, 0},        {"udp[0].td.w[1]", 0, 0},
      {"udp[0].td.b[2]", 0, 0x62},
      {"udp[0].td.len=1473", 13, -1},   {"udp[0].td.len", 0, 3},         {"udp[0].td.mw[0]=4660", 0, -1},
      {"udp[0].td.b[0]", 0, 0x12},      {"udp[0].td.b[1]", 0, 0x34},     {"udp[0].td.w[0]", 0, 0x3412},
      {"udp[0].td.len=8", 0, -1},       {"udp[0].td.mdw[1]=-2", 0, -1},  {"udp[0].td.dw[1]", 0, -16777217},
      {"udp[0].td.dw[1073741824]", 0, 0}, {"udp[0].td.b[-1]", 0, 0},     {"udp[0].td.x", 19, 0},
      {"udp[4].rcnt", 17, 0},           {"udp[-1].tcnt", 17, 0},         {"udp[1.rcnt", 7, 0},
      {"udp.conn()", 2, 0},             {"udp.foo", 2, 0},               {"udp rcnt", 2, 0},
      {"udp[2].conn(xx=1)", 2, -1},     {"udp[2].conn(ra=1", 5, -1},     {"udp[2].conn", 4, -1},
      {"udp[2].send 1", 2, -1},         {"udp[2].send(1", 5, -1},        {"udp[2].conn(ra=\"a\")", 2, -1},
  };
  for (const Case& c : cases) {
    if (c.value == -1) {
      EXPECT_EQ(Run(c.line), c.error) << c.line;
    } else {
      EvalOutcome o = Eval(c.line);
      EXPECT_EQ(o.error, c.error) << c.line;
      EXPECT_EQ(o.value, c.value) << c.line;
      EXPECT_EQ(o.type, c.error ? 15 : 1) << c.line;
    }
  }
  // send() without data sends the buffer as the elements built it.
  ASSERT_EQ(Run("udp[0].send()"), 0);
  EXPECT_EQ(PeerGot(peer), "127.0.0.1 " + std::to_string(mine) + " 12346200fffffffe");
  std::vector<std::string> log = DrainLog();
  EXPECT_TRUE(Contains(log, "Unknown token in udp.conn command, near xx=1).")) << Joined(log);
  EXPECT_TRUE(Contains(log, "Missing right parenthesis in udp.conn command.")) << Joined(log);
  EXPECT_EQ(UDP_Channels[2].connected, 0);
}

// Reception: a datagram is taken over while rcvd is 0, later ones are only
// counted until rcvd is written back to 0.
TEST_F(UdpChannels, ReceptionAndAcknowledge) {
  PyProcess peer("udp_peer.py", {"127.0.0.1"});
  uint16_t port = StartPeer(peer);
  ASSERT_NE(port, 0);
  ASSERT_EQ(Run("udp[3].conn(ma=127.0.0.1, mp=0, ra=127.0.0.1, rp=" + std::to_string(port) + ")"), 0);
  const std::string mine = std::to_string(UDP_BoundPort(3));
  peer.WriteLine("send " + mine + " a1b2c3");
  ASSERT_TRUE(PollUntil(3, 1));
  EXPECT_EQ(Eval("udp[3].rcvd").value, 1);
  EXPECT_EQ(Eval("udp[3].rd.len").value, 3);
  EXPECT_EQ(Eval("udp[3].rd.mw[0]").value, 0xa1b2);
  EXPECT_EQ(Eval("udp[3].rd.b[2]").value, 0xc3);
  EXPECT_EQ(Eval("udp[3].rd.w[1]").value, 0) << "bytes 2..3 do not lie inside the length";
  peer.WriteLine("send " + mine + " 0102");
  ASSERT_TRUE(PollUntil(3, 2));
  EXPECT_EQ(Eval("udp[3].rcnt").value, 2);
  EXPECT_EQ(Eval("udp[3].rd.b[0]").value, 0xa1) << "held until acknowledged";
  ASSERT_EQ(Run("udp[3].rcvd=0"), 0);
  peer.WriteLine("send " + mine + " " + std::string(1500 * 2, 'e'));
  ASSERT_TRUE(PollUntil(3, 3));
  EXPECT_EQ(Eval("udp[3].rd.len").value, UDP_MAX_PAYLOAD) << "a longer datagram is cut to 1472 bytes";
  EXPECT_EQ(Eval("udp[3].rcvd").value, 1);
  // Nothing arrives on a channel that is not connected.
  UDP_OnReceive(1, UDP_Channels[3].rxBuffer, 4);
  EXPECT_EQ(UDP_Channels[1].rxCount, 0);
}

// The defaults of conn, a failed bind, sending without a socket, and a send to
// the loopback broadcast address that reaches a peer on 0.0.0.0.
TEST_F(UdpChannels, DefaultsFailuresAndBroadcast) {
  // An own address that is not this machine's: conn sets its defaults and the
  // bind fails, so port 4097 is never taken here.
  const uint8_t elsewhere[4] = {203, 0, 113, 7};
  WSock_InjectOwnAddress(elsewhere);
  ASSERT_EQ(Run("udp[1].conn()"), 0);
  const UdpChannel& c = UDP_Channels[1];
  EXPECT_EQ(c.localPort, 4097);
  EXPECT_EQ(std::vector<int>(c.localAddress, c.localAddress + 4), (std::vector<int>{203, 0, 113, 7}));
  EXPECT_EQ(std::vector<int>(c.remoteAddress, c.remoteAddress + 4), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(c.remotePort, 0);
  EXPECT_EQ(c.connected, 0);
  EXPECT_EQ(UDP_GetLastError(1), WSAEADDRNOTAVAIL);
  std::vector<std::string> log = DrainLog();
  EXPECT_TRUE(Contains(log, "UDP_Connect: bind() failed !")) << Joined(log);
  EXPECT_TRUE(Contains(log, "UDP_Connect failed (UDP_Connect: error #10049) .")) << Joined(log);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  WSock_InjectOwnAddress(loopback);

  ASSERT_EQ(Run("udp[2].send(1)"), 0);
  EXPECT_EQ(UDP_Channels[2].txCount, 0);
  EXPECT_TRUE(Contains(DrainLog(), "UDP_Send: socket #2 not 'connected' !"));
  EXPECT_EQ(UDP_Send(7, nullptr, 1, c.remoteAddress, 0), 0);
  EXPECT_TRUE(Contains(DrainLog(), "UDP_Send: illegal channel number (7) !"));

  PyProcess peer("udp_peer.py", {"0.0.0.0"});
  uint16_t port = StartPeer(peer);
  ASSERT_NE(port, 0);
  ASSERT_EQ(Run("udp[0].conn(ma=127.0.0.1, mp=0, ra=127.255.255.255, rp=" + std::to_string(port) + ")"), 0);
  ASSERT_EQ(Run("udp[0].send(\"hello\")"), 0);
  EXPECT_EQ(PeerGot(peer), "127.0.0.1 " + std::to_string(UDP_BoundPort(0)) + " 68656c6c6f");
  EXPECT_EQ(UDP_Channels[0].txCount, 1);
}
