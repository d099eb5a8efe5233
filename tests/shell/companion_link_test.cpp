// The companion-tool link against a Python companion of the documented
// datagram layout (tests/shell/companion_peer.py), started by the tool.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "can/ucan.h"
#include "devices/storage.h"
#include "log_lines.h"
#include "platform/process.h"
#include "toolbase/companion_link.h"
#include "shell/heartbeat.h"
#include "shell/message_panel.h"
#include "shell_env.h"

namespace {

const std::string kPeer = XUT_SOURCE_DIR "/tests/shell/companion_peer.py";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the main timer's step shows.
struct FontPort : MainWindowPort {
  std::vector<int32_t> grids;
  std::vector<std::string> status;
  void RebuildDisplayLinesGrid(int32_t flags) override { grids.push_back(flags); }
  void ShowStatusLine(const char* text) override { status.push_back(text); }
};

class CompanionLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    STOR_FreeAllFontSlots();
    UCAN_ResetModule();
    MsgQueue_Enable(true);
    ASSERT_EQ(IPC_InitLink(&link_, getpid(), 0, 1), 1);
    ASSERT_GE(link_.fd, 0);
  }
  void TearDown() override {
    IPC_CloseLink(&link_);
    STOR_FreeAllFontSlots();
    MsgQueue_Enable(false);
  }
  // Polls the link like the main timer until the report exists (at most 60 s).
  std::string ServeUntilReport(const std::string& report, FontPort* port, const char* lastText) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool quitSent = false;
    while (std::chrono::steady_clock::now() < end) {
      if (IPC_Poll(&link_)) HandleCompanionCommand(*port);
      if (std::filesystem::exists(report)) return ReadAll(report);
      // The last text the peer sends is a plain one.
      if (!quitSent && link_.announceState == 2 && std::strcmp(link_.text, lastText) == 0)
        quitSent = IPC_Send(&link_, 0, "/quit", -1) == 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return "";
  }

  TempDir dir_;
  CompanionLink& link_ = ToolCompanionLink;  // the main window's link, which the timer's step reads
};

TEST_F(CompanionLinkTest, ParsingFollowsTheKeywordTable) {
  struct Case {
    const char* text;
    int32_t number;
    int32_t code;        // expected command code afterwards (link starts with 77)
    const char* param;   // expected parameter
    int64_t partner;     // expected partner (starts with 5)
    int32_t textFlag;
  } cases[] = {
      {"/loaded /tmp/a b.fnt", 0, 11, "/tmp/a b.fnt", 5, 0},
      {"/load", 0, 10, "", 5, 0},
      {"/loadx", 0, 10, "", 5, 0},
      {"/saved x.fnt", 0, 13, "x.fnt", 5, 0},
      {"/save", 0, 12, "", 5, 0},
      {"/closed", 0, 9, "", 5, 0},
      {"/close now", 0, 1, "now", 5, 0},
      {"/mywnd=0", 0, 77, "", 5, 0},
      {"/mywnd=4711", 0, 77, "", 4711, 0},
      {"/nothing", 0, 77, "", 5, 0},
      {"/saved x", 3, 77, "", 5, 1},  // a block number: plain text
      {"hello", 0, 77, "", 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    link_.commandCode = 77;
    link_.parameter[0] = 0;
    link_.partnerWindow = 5;
    link_.textFlag = 0;
    EXPECT_EQ(IPC_ParseCopyData(&link_, 0, c.number, int32_t(std::strlen(c.text)), c.text), 1);
    EXPECT_EQ(link_.commandCode, c.code);
    EXPECT_STREQ(link_.parameter, c.param);
    EXPECT_EQ(link_.partnerWindow, c.partner);
    EXPECT_EQ(link_.textFlag, c.textFlag);
  }
  EXPECT_EQ(IPC_ParseCopyData(nullptr, 0, 0, 1, "/"), 0);
  // Only the block's length counts: the digits behind it are not read.
  IPC_ParseCopyData(&link_, 0, 0, 9, "/mywnd=12345");
  EXPECT_EQ(link_.partnerWindow, 12);
  std::string longText = "/saved " + std::string(300, 'p');
  IPC_ParseCopyData(&link_, 0, 0, int32_t(longText.size()), longText.c_str());
  EXPECT_EQ(std::strlen(link_.parameter), 254u);
  std::string plain(300, 't');
  IPC_ParseCopyData(&link_, 0, 0, int32_t(plain.size()), plain.c_str());
  EXPECT_EQ(std::strlen(link_.text), 254u);
}

TEST_F(CompanionLinkTest, NoPartnerNoSocketNoSend) {
  EXPECT_EQ(IPC_Send(&link_, 0, "/x", -1), 0);  // no partner yet
  link_.partnerWindow = 999999999;                // nobody there
  EXPECT_EQ(IPC_Send(&link_, 0, "/x", -1), 0);
  EXPECT_EQ(IPC_Poll(&link_), 0);
  EXPECT_EQ(link_.announceState, 1);  // tried again at the next tick
  struct stat st{};
  ASSERT_EQ(stat((dir_ / ("panelwright-link-" + std::to_string(getpid()))).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(CompanionLinkTest, LaunchedPeerTalksBothWaysAndReloadsTheFont) {
  // A companion in a folder with a blank, with a file argument with a blank.
  std::filesystem::create_directories(dir_ / "tool folder");
  const std::string exe = dir_ / "tool folder/companion peer.py";
  std::filesystem::copy_file(kPeer, exe);
  chmod(exe.c_str(), 0755);
  const std::string font = dir_ / "my font.fnt";
  std::ofstream(font, std::ios::binary) << std::string("\x00\x00\x00\x00\x41\x42\x08\x02", 8) << std::string(4, '\x5A');
  const std::string report = dir_ / "report.json";
  // A descriptor without close-on-exec that the companion must not get.
  int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  FontEditSlot = 3;
  FontEditPath[0] = 0;
  const std::vector<std::string> texts = {"/loaded " + font, "/saved \"" + font + "\"", "/can_msg 123 11 22 33",
                                          "/closed", "plain words"};
  std::vector<std::string> args = {report};
  args.insert(args.end(), texts.begin(), texts.end());
  int pid = 0;
  ASSERT_NE(LaunchCompanionTool(exe.c_str(), args, getpid(), &pid), 0);
  FontEditPid = pid;  // the reports of the started editor count
  ::close(leaked);
  FontPort port;
  MsgPanel.statusReserved = 1;
  const std::string json = ServeUntilReport(report, &port, "plain words");
  Process_Wait(pid);
  FontEditPid = 0;
  ASSERT_FALSE(json.empty()) << "the companion did not finish";
  // argv: the program, "cw=<our id>", the report, every text one argument.
  std::string argv = "\"argv\": [\"" + exe + "\", \"cw=" + std::to_string(getpid()) + "\", \"" + report + "\", \"/loaded " +
                     font + "\"";
  EXPECT_NE(json.find(argv), std::string::npos) << json;
  EXPECT_NE(json.find("\"fds\": [0, 1, 2]"), std::string::npos) << json;
  // Our announcement went out once; every text was accepted.
  EXPECT_NE(json.find("\"received\": [\"/mywnd=" + std::to_string(getpid()) + "\", \"/quit\"]"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"answers\": [1, 1, 1, 1, 1, 1]"), std::string::npos) << json;
  EXPECT_EQ(link_.announceState, 2);
  EXPECT_STREQ(link_.text, "plain words");
  // "saved" kept the path without quotes, "closed" loaded it into the slot.
  EXPECT_EQ(std::string(FontEditPath), font);
  EXPECT_EQ(FontEditSlot, -1);
  ASSERT_NE(STOR_GetFontSlot(3)->data, nullptr);
  EXPECT_EQ(STOR_GetFontSlot(3)->size, 12);
  EXPECT_EQ(port.grids, std::vector<int32_t>{119});
  EXPECT_EQ(port.status, std::vector<std::string>{"Finished waiting for the FONT EDITOR"});
  EXPECT_EQ(MsgPanel.statusReserved, 0);
  // The frame went into the CAN receive queue at once.
  CanMessage m{};
  ASSERT_EQ(UCAN_ReadBuffered(0, &m), 1);
  EXPECT_EQ(m.id, 0x123u);
  ASSERT_EQ(m.length, 3);
  EXPECT_EQ(m.data[0], 0x11);
  EXPECT_EQ(m.data[2], 0x33);
  bool logged = false;
  for (const std::string& l : DrainLog()) logged |= l == "Cannot handle Message, Cmd=20, params=123 11 22 33";
  EXPECT_TRUE(logged);
}

TEST_F(CompanionLinkTest, AnotherUsersDatagramsAreRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  const std::string sock = dir_ / ("panelwright-link-" + std::to_string(getpid()));
  const std::string script =
      "import socket,struct,sys\n"
      "s=socket.socket(socket.AF_UNIX,socket.SOCK_DGRAM)\n"
      "try:\n"
      "  s.sendto(b'M\\0\\0\\0'+struct.pack('<Ii',1,0)+b'/mywnd=4242',sys.argv[1]); print('sent')\n"
      "except OSError as e: print('refused', e.errno)\n";
  auto runAsNobody = [&] {
    int pid = 0;
    std::string out = dir_ / "out.txt";
    std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups python3 -c \"$0\" \"$1\" > \"$2\"";
    EXPECT_EQ(Process_Spawn({"sh", "-c", cmd, script, sock, out}, &pid, false), 0);
    EXPECT_EQ(Process_Wait(pid), 0);
    return ReadAll(out);
  };
  // The socket's mode keeps the other user out.
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(runAsNobody().rfind("refused", 0), 0u);
  // Opened up, the datagram arrives but carries the other user's credentials.
  chmod(sock.c_str(), 0666);
  EXPECT_EQ(runAsNobody(), "sent\n");
  EXPECT_EQ(IPC_Poll(&link_), 0);
  EXPECT_EQ(link_.partnerWindow, 0);
}

}  // namespace
