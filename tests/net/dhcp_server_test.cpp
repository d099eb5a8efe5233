// The DHCP server and device discovery logic: datagram checks and dumps, and in
// a namespace pair a real DHCP client (udhcpc), a Python device and another
// server's offer.
#include "net/dhcp_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/common_text.h"
#include "net_fixture.h"
#include "netns_pair.h"
#include "py_process.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"

namespace {

// Builds BOOTP/DHCP datagrams byte by byte and checks how they are classified and dumped, then
// follows a discovery window through its states on a network. The network tests share one order:
// enter the tool's side, Start the window, let a client or device send a request, advance the
// window with timer steps, then compare its state, memo and offer count with what the other side
// received. The window only advances when a test calls TimerStep, so a wait for the device's
// answer does not move it on. Configuration and device data are globals, which the fixture resets
// between tests.
const uint8_t kMac[6] = {0x02, 0x4B, 0x56, 0x4F, 0x5A, 0x01};
constexpr char kMacText[] = "02:4b:56:4f:5a:01";

// The fixed BOOTP part is 236 bytes: hardware type 1 and address length 6 (Ethernet), the
// transaction number at bytes 4 to 7 and the client's MAC from byte 28. The options follow from
// byte 236 as given, so a caller that wants DHCP options must put the magic cookie in front
// itself.
std::vector<uint8_t> Request(uint8_t op, const uint8_t mac[6], const std::vector<uint8_t>& options) {
  std::vector<uint8_t> d(236, 0);
  d[0] = op, d[1] = 1, d[2] = 6;
  d[4] = 0x12, d[5] = 0x34, d[6] = 0x56, d[7] = 0x78;
  std::memcpy(d.data() + 28, mac, 6);
  d.insert(d.end(), options.begin(), options.end());
  return d;
}

class DhcpPair : public ::testing::Test {
 protected:
  void SetUp() override {
    // NoOfferOutsideTheSubnetOrTheConfiguredInterface writes this global and does not restore it,
    // so without the reset its address would reach the next test.
    ToolSet.LocalIP[0] = 0;
    // The memo and labInfo comparisons expect the English texts.
    Language = LANGUAGE_ENGLISH;
    std::memset(&DHCP_Device, 0, sizeof DHCP_Device);
  }
  void TearDown() override { std::memset(&DHCP_Device, 0, sizeof DHCP_Device); }
  // The window started (OK in its first state), on the tool's side.
  static std::unique_ptr<DhcpDiscovery> Start() {
    auto d = std::make_unique<DhcpDiscovery>();
    d->FormShow();
    d->OkClick();
    return d;
  }
  // One command to the Python device and its answer.
  static std::string Ask(PyProcess& device, const std::string& command, int ms = 3000) {
    // No timer step runs during this wait, so an answer that depends on the window needs its Steps
    // before the Ask.
    device.WriteLine(command);
    return device.ReadLine(ms);
  }
  // Timer steps until the state leaves "running" or n steps have passed.
  static void Steps(DhcpDiscovery& d, int n) {
    // n is only an upper limit. A test that expects the state to stay at running uses up its n
    // steps, while an offer or another server's answer ends the loop early.
    for (int i = 0; i < n && d.state == DHCP_ST_RUNNING; ++i) d.TimerStep();
  }
};

}  // namespace

TEST(DhcpDatagrams, WhatCountsAsAnAddressRequest) {
  const std::vector<uint8_t> cookie = {0x63, 0x82, 0x53, 0x63};
  // The options are taken by value, so the cookie goes in front of a private copy.
  auto with = [&](std::vector<uint8_t> options) {
    options.insert(options.begin(), cookie.begin(), cookie.end());
    return Request(1, kMac, options);
  };
  // Options are code, length, value; 0 is a pad without a length and 255 the end. {53, 1, 1} is a
  // discover and {53, 1, 3} a request. A missing type still counts as a discover, but a list that
  // breaks off does not: {12, 40, 'h'} promises 40 bytes and holds one.
  struct Case {
    const char* what;
    std::vector<uint8_t> d;
    int discover;
  } cases[] = {
      {"discover", with({53, 1, 1, 0, 61, 2, 1, 2, 255}), 1},
      {"bootp, no options", Request(1, kMac, std::vector<uint8_t>(64, 0)), 1},
      {"cookie, no type", with({12, 1, 'h', 255}), 1},
      {"request", with({53, 1, 3, 255}), 0},
      {"option past the end", with({53, 1, 1, 12, 40, 'h'}), 0},
      {"no end option", with({53, 1, 1}), 0},
      {"type of two bytes", with({53, 2, 1, 1, 255}), 0},
      {"short", std::vector<uint8_t>(200, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DHCP_IsDiscover(c.d.data(), int(c.d.size())), c.discover) << c.what;

  EXPECT_TRUE(DHCP_IsMakerAddress(kMac));
  // Only the fifth byte differs from kMac, 6A instead of 5A, so a comparison of just the first
  // four bytes would fail here.
  const uint8_t other[6] = {0x02, 0x4B, 0x56, 0x4F, 0x6A, 0x01};
  EXPECT_FALSE(DHCP_IsMakerAddress(other));
}

TEST(DhcpDatagrams, Dumps) {
  std::vector<uint8_t> thirty(30);
  for (int i = 0; i < 30; ++i) thirty[size_t(i)] = uint8_t(i);
  const std::string nonDhcp = DHCP_DumpPacket(thirty.data(), 30);
  EXPECT_EQ(nonDhcp.rfind(" Non-DHCP: 00 01 02 ", 0), 0u) << nonDhcp;
  // The prefix has 11 characters and each byte takes two hex digits and a blank: 11 + 30 * 3 =
  // 101.
  EXPECT_EQ(nonDhcp.size(), 11u + 30 * 3);

  std::vector<uint8_t> reply = Request(2, kMac, {});
  // Multi-byte fields are read high byte first: bytes 8 and 9 are 01 00, giving secs=256, and
  // bytes 10 and 11 are 80 00, giving flags=32768.
  reply[2] = 7, reply[3] = 2, reply[8] = 1, reply[10] = 0x80;
  const uint8_t yiaddr[4] = {10, 0, 0, 160};
  std::memcpy(reply.data() + 16, yiaddr, 4);
  EXPECT_EQ(DHCP_DumpPacket(reply.data(), int(reply.size())),
            "DHCP-Reply: hlen=7 hops=2 secs=256 flags=32768 yip=10.0.0.160 mac=02:4B:56:4F:5A:01 ");
  std::vector<uint8_t> blank = Request(1, kMac, {});
  // With the MAC cleared too, just the type is left: zero fields and the usual hlen of 6 are not
  // printed.
  std::memset(blank.data() + 28, 0, 6);
  EXPECT_EQ(DHCP_DumpPacket(blank.data(), int(blank.size())), "DHCP-Request: ");
  std::vector<uint8_t> huge(3000, 0xEE);
  // Written out in full, 3000 bytes at three characters each would take 9000, so the dump has to
  // cut its text.
  EXPECT_LT(DHCP_DumpPacket(huge.data(), 3000).size(), 260u);

  const uint8_t from[4] = {10, 0, 0, 7};
  const std::string text = "{\"Key\":1}\r\n\x01z";
  EXPECT_EQ(DHCP_DumpText(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), from, 51234),
            "from 10.0.0.7:51234 : \"{\"Key\":1}\" 0D 0A 01 \"z\"");
  // The literal is split because "\x02ab" would be read as one long hex escape.
  const std::string start = "\x02" "ab";
  EXPECT_EQ(DHCP_DumpText(reinterpret_cast<const uint8_t*>(start.data()), 3, from, 1), "from 10.0.0.7:1 :  02 \"ab\"");
}

// A real DHCP client takes the offer and asks for the address; nobody answers it.
TEST_F(DhcpPair, UdhcpcSelectsTheOffer) {
  if (access("/usr/sbin/udhcpc", X_OK) != 0 && access("/sbin/udhcpc", X_OK) != 0)
    GTEST_SKIP() << "SKIPPED LOUDLY: udhcpc is missing (deps/debian-packages.txt)";
  NetnsPair pair("10.77.1.10/24", {}, kMacText);
  SKIP_WITHOUT_NETNS(pair);
  ASSERT_TRUE(pair.EnterTool());
  auto d = Start();
  ASSERT_EQ(d->state, DHCP_ST_RUNNING) << d->memo;
  std::vector<std::string> client = pair.OnDevice();
  // udhcpc stays in the foreground, and /bin/true as its script means that no address gets
  // configured on the interface.
  client.insert(client.end(), {"udhcpc", "-f", "-i", NetnsPair::DeviceInterface(), "-s", "/bin/true", "-t", "5", "-T", "3"});
  PyProcess udhcpc(client, true);
  for (int i = 0; i < 60 && d->state == DHCP_ST_RUNNING; ++i) d->TimerStep();
  EXPECT_EQ(d->state, DHCP_ST_OFFERED) << d->memo;
  EXPECT_EQ(d->offersSent, 1);
  EXPECT_NE(d->memo.find("02:4B:56:4F:5A:01"), std::string::npos) << d->memo;
  EXPECT_NE(d->memo.find("successfully(?) been sent"), std::string::npos) << d->memo;
  ASSERT_FALSE(d->devices.empty());
  // The offered address keeps the tool's first three bytes. The last byte pairs in these tests, 10
  // to 160, 85 to 255 and 170 to 0, all fit an XOR with 170.
  EXPECT_EQ(d->devices.back().line, "10.77.1.160");
  std::vector<std::string> seen;
  bool selected = false;
  for (std::string l; !selected && !(l = udhcpc.ReadLine(4000)).empty();) {
    seen.push_back(l);
    selected = l.find("select for 10.77.1.160") != std::string::npos;
  }
  EXPECT_TRUE(selected) << Joined(seen);
  // Its request stays unanswered: no lease.
  for (std::string l; !(l = udhcpc.ReadLine(1200)).empty();) EXPECT_EQ(l.find("lease"), std::string::npos) << l;
  pair.Leave();
}

TEST_F(DhcpPair, PythonDeviceGetsOneCheckedOfferOrNone) {
  NetnsPair pair("10.77.1.10/24", {"10.77.1.20/24"});
  SKIP_WITHOUT_NETNS(pair);
  ASSERT_TRUE(pair.EnterTool());
  PyProcess device("dhcp_device.py", {"10.77.1.10"}, "python3", pair.OnDevice());
  ASSERT_EQ(device.ReadLine(5000), "ready");
  struct Case {
    const char* request;
    bool offered;
  } cases[] = {
      {"discover 02:4b:56:4f:5a:01", true},
      {"discover 02:4b:56:4f:5f:ff bootp", true},
      {"discover 02:4b:56:4f:6a:01", false},  // outside the maker's block
      {"discover 00:11:22:33:44:55", false},
      {"discover 02:4b:56:4f:5a:01 request", false},
      {"discover 02:4b:56:4f:5a:01 truncated", false},
      {"discover 02:4b:56:4f:5a:01 noend", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    auto d = Start();
    ASSERT_EQ(d->state, DHCP_ST_RUNNING) << d->memo;
    ASSERT_EQ(Ask(device, c.request).rfind("sent", 0), 0u);
    // The same limit serves both outcomes: accepted requests must reach the offer within 14 steps,
    // so 14 steps without one mean a refusal rather than a wait cut short.
    Steps(*d, 14);
    EXPECT_EQ(Ask(device, c.offered ? "expect 2000" : "expect 200"), c.offered ? "offer ok" : "none");
    EXPECT_EQ(d->offersSent, c.offered ? 1 : 0);
    EXPECT_EQ(d->state, c.offered ? DHCP_ST_OFFERED : DHCP_ST_RUNNING);
    // The request's dump (an offer's texts replace the memo).
    if (!c.offered) {
      EXPECT_NE(d->memo.find("Rx DHCP-Request: "), std::string::npos) << d->memo;
    }
  }
  pair.Leave();
}

TEST_F(DhcpPair, AnotherServersOfferWithinASecondWins) {
  NetnsPair pair("10.77.1.10/24", {"10.77.1.20/24"});
  SKIP_WITHOUT_NETNS(pair);
  ASSERT_TRUE(pair.EnterTool());
  PyProcess device("dhcp_device.py", {"10.77.1.10"}, "python3", pair.OnDevice());
  ASSERT_EQ(device.ReadLine(5000), "ready");
  auto d = Start();
  ASSERT_EQ(Ask(device, std::string("discover ") + kMacText).rfind("sent", 0), 0u);
  // Few enough steps that the window has not offered yet; the other server's offer must arrive
  // during this wait, or offersSent would not stay 0.
  Steps(*d, 3);
  ASSERT_EQ(Ask(device, std::string("offer ") + kMacText + " 10.77.1.50"), "sent");
  Steps(*d, 20);
  EXPECT_EQ(d->state, DHCP_ST_OTHER_SERVER) << d->memo;
  EXPECT_EQ(d->offersSent, 0);
  ASSERT_EQ(d->devices.size(), 1u);
  EXPECT_EQ(d->devices[0].line, "10.77.1.50");
  EXPECT_NE(d->memo.find("assigned IP-address\r\n\r\n     10.77.1.50"), std::string::npos) << d->memo;
  EXPECT_EQ(d->labInfo, "Korvo device detected - connect it via browser ?");
  EXPECT_EQ(Ask(device, "expect 300"), "none");
  pair.Leave();
}

// No offer of a subnet's network or broadcast address, and none on an
// interface other than the one of the configured own address.
TEST_F(DhcpPair, NoOfferOutsideTheSubnetOrTheConfiguredInterface) {
  // A null memo marks the case where the request is ignored and the window keeps running.
  struct Case {
    const char* tool;
    const char* localIp;
    const char* memo;
  } cases[] = {
      {"10.77.1.85/24", "", "10.77.1.255 would be the broadcast address"},
      {"10.77.1.170/24", "", "10.77.1.0 would be the network address"},
      {"10.77.1.10/24", "10.88.0.1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    NetnsPair pair(c.tool, {"10.77.1.20/24"});
    SKIP_WITHOUT_NETNS(pair);
    ASSERT_TRUE(pair.IpOnTool({"link", "add", "other0", "type", "veth", "peer", "name", "other1"}));
    ASSERT_TRUE(pair.IpOnTool({"addr", "add", "10.88.0.1/24", "dev", "other0"}));
    ASSERT_TRUE(pair.IpOnTool({"link", "set", "other0", "up"}));
    ASSERT_TRUE(pair.EnterTool());
    StrCopyBounded(ToolSet.LocalIP, c.localIp, sizeof ToolSet.LocalIP);
    std::string tool(c.tool);
    tool.resize(tool.find('/'));
    PyProcess device("dhcp_device.py", {tool}, "python3", pair.OnDevice());
    ASSERT_EQ(device.ReadLine(5000), "ready");
    auto d = Start();
    ASSERT_EQ(Ask(device, std::string("discover ") + kMacText).rfind("sent", 0), 0u);
    Steps(*d, 14);
    EXPECT_EQ(d->offersSent, 0);
    if (c.memo) {
      // The offered state does not prove that a datagram went out: a refused address ends here
      // too, with offersSent at 0 and no device listed.
      EXPECT_EQ(d->state, DHCP_ST_OFFERED);
      EXPECT_NE(d->memo.find(c.memo), std::string::npos) << d->memo;
      EXPECT_TRUE(d->devices.empty());
    } else {
      EXPECT_EQ(d->state, DHCP_ST_RUNNING);
    }
    EXPECT_EQ(Ask(device, "expect 300"), "none");
    // Ends the window while the test is still on the tool's side, before Leave.
    d.reset();
    pair.Leave();
  }
}

TEST_F(DhcpPair, RequestsOnLoopbackAreNotAnswered) {
  NetnsPair pair("10.77.1.10/24", {});
  SKIP_WITHOUT_NETNS(pair);
  ASSERT_TRUE(pair.EnterTool());
  auto d = Start();
  // A complete discover from an accepted MAC, so that the way it arrives is the only reason left
  // for not answering.
  const std::vector<uint8_t> discover = Request(1, kMac, {0x63, 0x82, 0x53, 0x63, 53, 1, 1, 255});
  const int sock = WSock_Socket(WSOCK_UDP);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  ASSERT_EQ(WSock_SendTo(sock, discover.data(), int(discover.size()), loopback, DHCP_SERVER_PORT),
            int(discover.size()));
  Steps(*d, 14);
  WSock_Close(sock);
  // The dump proves that the datagram was received, so the missing offer is not just a lost
  // packet.
  EXPECT_NE(d->memo.find("Rx DHCP-Request: mac=02:4B:56:4F:5A:01"), std::string::npos) << d->memo;
  EXPECT_EQ(d->offersSent, 0);
  EXPECT_EQ(d->state, DHCP_ST_RUNNING);
  d.reset();
  pair.Leave();
}
