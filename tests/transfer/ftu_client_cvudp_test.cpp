// The file-transfer client in its CAN-via-UDP mode against a second instance's
// terminal: a child process whose transfer link serves its RAM disk on
// 127.0.0.2, the client on 127.0.0.1 with the same port. The client lists,
// sends two files, deletes one, fails to delete a missing one and receives one.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>

#include "can/cvudp.h"
#include "model/appl_data.h"
#include "pty_pair.h"
#include "base/tool_settings.h"
#include "terminal_child.h"
#include "ftu_client_util.h"
#include "transfer/ftu_client.h"
#include "transfer/transfer.h"

namespace {

namespace fs = std::filesystem;

// A UDP port that is free on both loopback addresses.
uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000002);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// The terminal: a CAN-via-UDP server on 127.0.0.2 that takes requests from
// 127.0.0.1 only; ready once its link is open.
[[noreturn]] void RunTerminal(ChildReady& ready, uint16_t port, const std::string& stopFile,
                              const std::string& dumpDir) {
  BootChildTerminal();
  FtuCl.open = 0;  // the parent's client is no part of this instance
  UserSettings& u = user_settings;
  u.cvudp_mode = 2;
  const uint8_t client[4] = {127, 0, 0, 1}, own[4] = {127, 0, 0, 2};
  std::memcpy(u.ip_addr1, client, 4);
  std::memcpy(u.ip_addr2, own, 4);
  u.udp_port1 = u.udp_port2 = port;
  APPL_ReopenCvUdpLink();
  if (CvUDP_BoundPort(&XUT_TransferLink) != port) _exit(3);
  ready.Signal();
  RunChildTerminalLoop(stopFile, dumpDir);
}

class FtuClientCvUdp : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(false);
    fs::create_directories(local.path / "files");
    port = FreePort();
    StrCopyBounded(ToolSet.RemoteIP, ("127.0.0.2:" + std::to_string(port)).c_str(), sizeof ToolSet.RemoteIP);
    StrCopyBounded(ToolSet.LocalIP, "127.0.0.1", sizeof ToolSet.LocalIP);
  }
  void TearDown() override {
    FTU_ClientClose();
    ToolSet.RemoteIP[0] = ToolSet.LocalIP[0] = 0;
  }
  void Select(FileListEntry* list, const char* name) {
    for (int i = 0; i < FTU_LIST_ENTRIES; ++i)
      if (std::strcmp(list[i].name, name) == 0) list[i].selected = 1;
  }
  TempFolder local, terminal;
  uint16_t port = 0;
};

TEST_F(FtuClientCvUdp, ListsSendsDeletesAndReceivesOnASecondInstancesRamDisk) {
  const std::string stop = terminal / "stop";
  ChildReady ready;
  const pid_t child = fork();
  if (child == 0) RunTerminal(ready, port, stop, terminal.path.string());
  ChildGuard guard{child};
  ASSERT_TRUE(ready.Wait(60000)) << "the terminal's link did not open";
  const std::string a = RandomBytes(3000, 21), b = RandomBytes(1024, 22);
  std::ofstream(local / "files/a.bin", std::ios::binary) << a;
  std::ofstream(local / "files/b.bin", std::ios::binary) << b;

  FtuCl.open = 0;
  ASSERT_EQ(FTU_ClientOpen(7), 1) << FtuCl.errorText;
  EXPECT_EQ(FtuCl.mode, FTU_MODE_CVUDP | FTU_MODE_ENGINE);
  FTU_OpenTransferWindow("test", (local / "files").c_str(), "ramdisk/*.*", 0, FTU_MODE_CVUDP, nullptr);

  ftu_request_list("ramdisk/*.*");
  EXPECT_EQ(FtuCl.state, FTU_CL_READING_DIR);
  ASSERT_TRUE(PollClientUntilReady(60000)) << FtuCl.state << " " << FtuCl.errorText;
  EXPECT_EQ(RemoteListNames(), (std::vector<std::string>{"..:0"}));

  SelectLocalFiles({"a.bin", "b.bin"});
  ASSERT_EQ(FTU_SendNextFile(), 1) << FtuCl.errorText;
  EXPECT_EQ(FtuCl.state, FTU_CL_SENDING);
  ASSERT_TRUE(PollClientUntilReady(60000)) << FtuCl.state << " " << FtuCl.errorText;
  EXPECT_STREQ(FtuCl.errorText, "");

  ftu_request_list("ramdisk/*.*");
  ASSERT_TRUE(PollClientUntilReady(60000));
  EXPECT_EQ(RemoteListNames(), (std::vector<std::string>{"..:0", "a.bin:3000", "b.bin:1024"}));

  ftu_request_delete("ramdisk/a.bin");
  EXPECT_EQ(FtuCl.state, FTU_CL_WAITING);
  ASSERT_TRUE(PollClientUntilReady(60000));
  EXPECT_STREQ(FtuCl.errorText, "");
  ftu_request_delete("ramdisk/none.bin");
  ASSERT_TRUE(PollClientUntilReady(60000));
  EXPECT_STREQ(FtuCl.errorText, "Command aborted (illegal operation) .");
  FtuCl.errorText[0] = 0;

  ftu_request_list("ramdisk/*.*");
  ASSERT_TRUE(PollClientUntilReady(60000));
  EXPECT_EQ(RemoteListNames(), (std::vector<std::string>{"..:0", "b.bin:1024"}));

  // Receiving: an existing local file is refused, a new one arrives.
  Select(FtuCl.remote, "b.bin");
  EXPECT_EQ(FTU_ReceiveSelectedFiles(), -12);
  fs::remove(local / "files/b.bin");
  ASSERT_EQ(FTU_ReceiveSelectedFiles(), 0);
  EXPECT_EQ(FtuCl.state, FTU_CL_RECEIVING);
  ASSERT_TRUE(PollClientUntilReady(60000)) << FtuCl.state << " " << FtuCl.errorText;
  EXPECT_STREQ(FtuCl.errorText, "");
  EXPECT_TRUE(ReadFile(local / "files/b.bin") == b);
  // A file the terminal cannot open: the receive ends with its reason.
  FileListEntry& missing = FtuCl.remote[FTU_LIST_ENTRIES - 1];
  StrCopyBounded(missing.name, "zzz.bin", sizeof missing.name);
  missing.selected = 1;
  ASSERT_EQ(FTU_ReceiveSelectedFiles(), 0);
  ASSERT_TRUE(PollClientUntilReady(60000));
  EXPECT_STREQ(FtuCl.errorText, "Receive aborted (other error) .");
  EXPECT_FALSE(fs::exists(local / "files/zzz.bin"));

  std::ofstream(stop) << "";
  EXPECT_EQ(WaitChild(child, 60000), 0);
  guard.pid = 0;
  EXPECT_FALSE(fs::exists(terminal / "a.bin"));
  EXPECT_TRUE(ReadFile(terminal / "b.bin") == b);
}

TEST_F(FtuClientCvUdp, AnAddressWithoutPortDoesNotOpenAndRequestsOfThePeerStartNothing) {
  StrCopyBounded(ToolSet.RemoteIP, "127.0.0.2", sizeof ToolSet.RemoteIP);
  FtuCl.open = 0;
  EXPECT_EQ(FTU_ClientOpen(7), 0);
  EXPECT_STREQ(FtuCl.errorText, "Invalid IP (127.0.0.2) ?");

  // A request of the peer reaching the client's link is not served.
  StrCopyBounded(ToolSet.RemoteIP, ("127.0.0.2:" + std::to_string(port)).c_str(), sizeof ToolSet.RemoteIP);
  ASSERT_EQ(FTU_ClientOpen(7), 1);
  FtuCl.mode = FTU_MODE_CVUDP;
  uint8_t list[CVUDP_FT_REQUEST_SIZE] = {CVUDP_FT_LIST};
  std::memcpy(list + 16, "*.*", 3);
  EXPECT_EQ(XUT_Prot_UdpPacketHandler(&XUT_TransferLink, 0, CVUDP_FILE_TR, sizeof list, list), 0x10000);
  uint8_t fin[4] = {CVUDP_FT_FIN, 0, 0, 0};
  FtuCl.state = FTU_CL_READING_DIR;
  EXPECT_EQ(XUT_Prot_UdpPacketHandler(&XUT_TransferLink, 0, CVUDP_FILE_TR, sizeof fin, fin), 0);
  EXPECT_EQ(FtuCl.state, FTU_CL_READY);
}

}  // namespace
