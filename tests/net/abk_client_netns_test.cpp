// The simulated terminal's openABK client in a namespace pair: it broadcasts
// its search, a Python responder answers and a Python openABK server serves
// the lists the client reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

#include "log_lines.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "net/abk_client.h"
#include "net_fixture.h"
#include "netns_pair.h"
#include "platform/clock.h"
#include "py_process.h"
#include "base/trace.h"
#include "runtime/appl_clear.h"

namespace {

class AbkClientPair : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pair_.Ok()) return;
    ASSERT_TRUE(pair_.EnterTool());
    Clock_SetManual(true);
    TIM_ResetModule();
    WSock_ResetModule();
    ABKcli_ResetPool();
    APPL_Clear(1);
    EEP_VarDef& d = APPL_VarDefs()[0];
    StrCopyBounded(d.Name, "Remote", sizeof d.Name);
    d.CommChannel = 32;
    Trace_ResetModule();
    Trace_EnableMask = Trace_EnableMask.load() | TRACE_ABK;
    DrainLog();
    Restart();
  }
  void TearDown() override {
    ABK_ServerInit();
    ABK_CloseDiscoverySocket();
    ABKcli_ResetPool();
    APPL_Clear(1);
    Clock_SetManual(false);
    pair_.Leave();
  }
  static void Restart() {
    ABK_ServerInit();
    ABK_ClientReinit();
  }
  // Client steps, 100 ms of its clock apart, until done() or n steps; the
  // states seen. While the client searches, its clock waits until `servers`
  // servers answered, and once it reads one, its steps are not counted while
  // it waits for the server's replies (for at most 60 s of real time): the
  // peers answer within milliseconds on a quiet machine, but a loaded one may
  // hold them back for longer than the whole run takes at 100 ms a step.
  template <typename Done>
  static std::vector<int> Run(int n, Done done, int servers = 0) {
    std::vector<int> states{ABK_Client.state};
    const auto holdEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < n && !done();) {
      ABKcli_Poll(&ABK_Client);
      if (states.back() != ABK_Client.state) states.push_back(ABK_Client.state);
      const int32_t st = ABK_Client.state;
      const bool searching = st == ABK_ST_DISCOVERING && ABK_Client.serverCount < servers;
      const bool reading = servers > 0 && st >= ABK_ST_CONNECTING && st <= ABK_ST_READ_MBOX_META;
      if ((searching || reading) && std::chrono::steady_clock::now() < holdEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      Clock_AdvanceMs(100);
      ++i;
    }
    return states;
  }
  static bool TraceHas(const std::string& text) {
    char line[TRACE_TEXT_SIZE + 8];
    for (int i = Trace_GetOldestIndex(), end = Trace_GetHeadIndex(); i != end; i = (i + 1) % TRACE_RING_SIZE) {
      Trace_EntryToText(i, line, sizeof line);
      if (std::strstr(line, text.c_str())) return true;
    }
    return false;
  }
  PyProcess Responder(const std::vector<std::string>& args) {
    return PyProcess("abk_responder.py", args, "python3", pair_.OnDevice());
  }

  NetnsPair pair_{"10.77.1.10/24", {"10.77.1.20/24", "10.77.1.21/24", "10.77.1.22/24", "10.77.1.23/24", "10.77.1.24/24"}};
};

}  // namespace

TEST_F(AbkClientPair, ReadsTheOneServersDefinitions) {
  SKIP_WITHOUT_NETNS(pair_);
  // The reply names another address and no port: the sender at port 8080 is used.
  PyProcess responder = Responder({"moved", "10.77.1"});
  PyProcess server("abk_server.py", {"normal", "8080", "0.0.0.0"}, "python3", pair_.OnDevice());
  ASSERT_EQ(responder.ReadLine(5000), "ready");
  ASSERT_EQ(server.ReadLine(5000), "port 8080");
  std::vector<std::string> peer;
  // Each step reads the server's lines for 2 ms, so this waits seconds at most.
  const std::vector<int> states = Run(3000, [&] {
    for (std::string l; !(l = server.ReadLine(2)).empty();) peer.push_back(l);
    return ABK_Client.state == ABK_ST_READ_MBOX_META && Contains(peer, "post /abk/variables/mailbox_meta");
  }, 1);
  std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int> seen = states;
  seen.erase(std::remove(seen.begin(), seen.end(), 4), seen.end());  // connecting may be skipped
  expected.erase(std::remove(expected.begin(), expected.end(), 4), expected.end());
  EXPECT_EQ(seen, expected) << Joined(peer);
  ASSERT_EQ(ABK_Client.serverCount, 1);
  const uint8_t sender[4] = {10, 77, 1, 20};
  EXPECT_EQ(std::memcmp(ABK_Client.servers[0].address, sender, 4), 0);
  EXPECT_EQ(ABK_Client.servers[0].port, 8080);
  EXPECT_EQ(ABK_Client.servers[0].serverClass, 1);
  EXPECT_STREQ(ABK_Client.servers[0].name, "srv20");
  EXPECT_TRUE(Contains(DrainLog(), "ABKcli: server at 10.77.1.20 reported the address 10.77.1.99"));

  ASSERT_NE(ABK_FindRemoteMailbox("Temp"), nullptr);
  EXPECT_EQ(ABK_FindRemoteMailbox("Temp")->Kind, ABK_KIND_VARIABLE);
  EXPECT_EQ(ABK_FindRemoteMailbox("Mbox2")->Kind, ABK_KIND_MAILBOX);
  EXPECT_TRUE(Contains(peer, "host 010.077.001.020:8080")) << Joined(peer);
  EXPECT_TRUE(Contains(peer, "post /abk/variables/var_meta ok 3 application/json")) << Joined(peer);
  EXPECT_TRUE(Contains(peer, "post /abk/variables/mailbox_meta ok 2 application/json")) << Joined(peer);
  EXPECT_EQ(responder.ReadLine(1000), "search ok");
}

TEST_F(AbkClientPair, CountsEachServerOnce) {
  SKIP_WITHOUT_NETNS(pair_);
  struct Case {
    std::vector<std::string> mode;
    int servers;
    int port;
  } cases[] = {
      {{"one", "10.77.1", "9000"}, 1, 9000},
      {{"twice", "10.77.1", "9001"}, 1, 9001},  // one server answering twice
      {{"two", "10.77.1"}, 2, 8080},            // two servers: no connect
      {{"five", "10.77.1"}, 4, 8080},           // the fifth is ignored; port 70000 counts as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode[0]);
    Restart();
    PyProcess responder = Responder(c.mode);
    ASSERT_EQ(responder.ReadLine(5000), "ready");
    Run(80, [] { return ABK_Client.state >= ABK_ST_DISCOVERY_END; }, c.servers);
    EXPECT_EQ(ABK_Client.serverCount, c.servers);
    EXPECT_EQ(ABK_Client.servers[0].port, c.port);
    EXPECT_TRUE(Contains(DrainLog(), "ABKcli: discovered " + std::to_string(c.servers) + " server(s)."));
    if (c.servers > 1) {
      Run(30, [] { return false; });
      EXPECT_EQ(ABK_Client.state, ABK_ST_DISCOVERY_END);
    }
  }
  EXPECT_TRUE(TraceHas("Discovered ABK server at 10.77.1.20:9000, pref=1"));
}

TEST_F(AbkClientPair, NoOpenAbkVariablesStopTheClient) {
  SKIP_WITHOUT_NETNS(pair_);
  EXPECT_EQ(ABK_Client.state, ABK_ST_START_DISCOVERY);
  ASSERT_NE(ABK_Client.connection, nullptr);
  ASSERT_NE(ABK_Client.dataList, nullptr);
  AbkDaqList* list = ABK_Client.dataList;
  APPL_VarDefs()[0].CommChannel = 0;
  ABK_ClientReinit();
  EXPECT_EQ(ABK_Client.state, ABK_ST_PASSIVE);
  EXPECT_EQ(ABK_Client.connection, nullptr);
  EXPECT_EQ(ABK_Client.dataList, nullptr);
  EXPECT_EQ(list->sessionId, -1);
  // Restarts never use up the two connections.
  APPL_VarDefs()[0].CommChannel = 32;
  for (int i = 0; i < 5; ++i) Restart();
  EXPECT_NE(ABK_Client.connection, nullptr);
  EXPECT_STREQ(ABKcli_StateName(ABK_ST_START_DISCOVERY), "start_iscovery");
  EXPECT_STREQ(ABKcli_StateName(17), "??");
}
