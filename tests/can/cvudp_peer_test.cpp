// A CAN-via-UDP peer written independently in Python from the packet layout
// talks to our server: frames, commands and malformed datagrams.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "can/cvudp.h"
#include "can/ucan.h"
#include "can_test_util.h"

using namespace cantest;

extern char** environ;

namespace {

CvUdpContext g_link;

struct Peer {
  pid_t pid = 0;
  int status = -1;
  bool Start(uint16_t port, const char* mode = nullptr) {
    std::string script = std::string(CAN_TEST_DIR) + "/cvudp_peer.py";
    std::string portText = std::to_string(port);
    std::string modeText = mode ? mode : "";
    char* argv[] = {const_cast<char*>("python3"), script.data(), portText.data(), mode ? modeText.data() : nullptr,
                    nullptr};
    return posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) == 0;
  }
  bool Exited() {
    if (status >= 0) return true;
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 255;
    return status >= 0;
  }
  ~Peer() {
    if (pid > 0 && !Exited()) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Our server on a port the system picks.
class CvUdpPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    UCAN_ResetModule();
    CvUDP_ResetModule();
    DrainLog();
    CvUDP_InitContext(&g_link);
    const uint8_t none[4] = {0, 0, 0, 0};
    ASSERT_EQ(CvUDP_Open(&g_link, 2, none, 0, kLoopback, 0), 1);
  }
  void TearDown() override {
    CvUDP_Exit(&g_link);
    CvUDP_ResetModule();
  }
  // The frame the peer waits for before it ends.
  static void SendAnswer() {
    CanMessage answer{};
    answer.id = 0x555;
    answer.length = 3;
    answer.data[0] = 1, answer.data[1] = 2, answer.data[2] = 3;
    ASSERT_EQ(CvUDP_TransmitCan(&g_link, CVUDP_FL_RECEIVED, &answer), 1);
  }
};

}  // namespace

TEST_F(CvUdpPeer, IndependentPeerFramesCommandsAndMalformedDatagrams) {
  Peer peer;
  ASSERT_TRUE(peer.Start(CvUDP_BoundPort(&g_link)));

  struct Got {
    uint32_t id;
    std::vector<uint8_t> data;
  };
  std::vector<Got> frames;
  const std::vector<uint32_t> expected = {0x101, 0x102, 0x103, 0x104, 0x105, 0x111, 0x106,
                                          0x112, 0x107, 0x108, 0x109, 0x3234010A, 0x10A};
  bool done = WaitFor(
      [&] {
        CanMessage* m = nullptr;
        while (CvUDP_PeekRxFrame(&g_link, &m)) {
          frames.push_back({m->id & 0x3FFFFFFFu, std::vector<uint8_t>(m->data, m->data + m->length)});
          CvUDP_PopRxFrame(&g_link);
        }
        return frames.size() >= expected.size() || peer.Exited();
      },
      15000);
  ASSERT_TRUE(done);
  ASSERT_FALSE(peer.Exited()) << "peer gave up early, exit code " << peer.status;
  std::vector<uint32_t> ids;
  for (const auto& f : frames) ids.push_back(f.id);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(frames[2].data, (std::vector<uint8_t>{3, 3}));
  EXPECT_EQ(frames[5].data, (std::vector<uint8_t>{0x11}));  // behind an illegal header in its datagram
  EXPECT_EQ(frames[4].data, (std::vector<uint8_t>{5, 5, 5, 5, 5}));
  EXPECT_TRUE(frames[3].data.empty());
  EXPECT_EQ(g_link.linkState, CVUDP_CONNECTED);
  EXPECT_GE(g_link.headersDropped, 5);
  EXPECT_EQ(g_link.framesDropped, 0);
  EXPECT_EQ(g_link.framesRefused, 2);

  SendAnswer();
  ASSERT_TRUE(WaitFor([&] { return peer.Exited(); }, 10000));
  EXPECT_EQ(peer.status, 0);
}

// The peer sends 1,000 frames packed 51 to a packet while we read them as they
// come: the link leaves packets queued until the receive ring has room, so all
// arrive in order. A DISCONNECT naming another address leaves the link up; the
// peer's own one closes it.
TEST_F(CvUdpPeer, BurstOfPackedFramesArrivesWholeAndOnlyTheRealDisconnectCloses) {
  Peer peer;
  ASSERT_TRUE(peer.Start(CvUDP_BoundPort(&g_link), "burst"));

  std::vector<uint32_t> ids;
  std::vector<int> numbers;
  bool marker = false;
  bool done = WaitFor(
      [&] {
        CanMessage* m = nullptr;
        while (!marker && CvUDP_PeekRxFrame(&g_link, &m)) {
          uint32_t id = m->id & 0x1FFFFFFFu;
          if (id == 0x7FF) marker = true;
          else ids.push_back(id), numbers.push_back(m->data[0] | m->data[1] << 8);
          CvUDP_PopRxFrame(&g_link);
        }
        return marker || peer.Exited();
      },
      15000);
  ASSERT_TRUE(done);
  ASSERT_TRUE(marker) << "peer exit code " << peer.status;
  ASSERT_EQ(ids.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(ids[size_t(i)], uint32_t(0x200 + i)) << i;
    EXPECT_EQ(numbers[size_t(i)], i) << i;
  }
  EXPECT_EQ(g_link.framesDropped, 0);
  EXPECT_EQ(g_link.packetsLost, 0);
  EXPECT_EQ(g_link.linkState, CVUDP_CONNECTED);  // the DISCONNECT before the marker named someone else

  SendAnswer();
  EXPECT_TRUE(WaitFor([&] { CvUDP_Poll(&g_link); return g_link.linkState == CVUDP_CLOSED; }, 10000));
  ASSERT_TRUE(WaitFor([&] { return peer.Exited(); }, 10000));
  EXPECT_EQ(peer.status, 0);
}
