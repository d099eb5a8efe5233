// CAN-via-UDP file transfer against an independent Python peer written from the
// record layouts (filetr_peer.py): files both ways with their SHA-256, listings,
// deletes, refused names, a lost last ACK and a request nobody answers. Our end
// is a server on loopback with the PC's file callback in a temporary folder, or
// the terminal's file callback on its RAM disk. The link's clock is driven by
// hand; the peer runs on real time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// The child-process helper of the network tests; its scripts are named in full here.
#define NET_TEST_DIR CAN_TEST_DIR
#include "py_process.h"
#include "can/cvudp.h"
#include "can_test_util.h"
#include "devices/file_system.h"
#include "devices/flash_drive.h"
#include "platform/clock.h"
#include "transfer/ftu_client.h"

using namespace cantest;

namespace {

namespace fs = std::filesystem;

CvUdpContext g_link;
FtuPcFile g_pc;

std::string Bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

class FileTr : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(true);
    CvUDP_ResetModule();
    DrainLog();
    char pattern[] = "/tmp/xut_filetr_XXXXXX";
    top = mkdtemp(pattern);
    root = top / "root";
    fs::create_directories(root);
    std::ofstream(top / "sentinel") << "keep";
    FTU_PcFileInit(&g_pc, root.c_str());
    CvUDP_InitContext(&g_link);
    // The configured peer is 127.0.0.1: requests from elsewhere are refused.
    ASSERT_EQ(CvUDP_Open(&g_link, 2, kLoopback, 0, kLoopback, 0), 1);
    ASSERT_EQ(CvUDP_SetFileCallback(&g_link, FTU_PcFileCallback, &g_pc), 1);
    peer = std::make_unique<PyProcess>(std::vector<std::string>{
        "python3", "-u", std::string(CAN_TEST_DIR) + "/filetr_peer.py", std::to_string(CvUDP_BoundPort(&g_link))});
    const std::string first = peer->ReadLine(5000);
    ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
    peerPort = uint16_t(std::stoi(first.substr(5)));
  }
  void TearDown() override {
    peer.reset();
    CvUDP_Exit(&g_link);
    CvUDP_ResetModule();
    FTU_PcFileInit(&g_pc, "");
    Clock_SetManual(false);
    std::error_code ec;
    fs::remove_all(top, ec);
  }
  // One step of the peer, our end polled while it runs.
  std::string Step(const std::string& step, int ms = 20000) {
    peer->WriteLine(step);
    return peer->ReadLine(ms, [] { CvUDP_Poll(&g_link); });
  }
  std::string Hash(const fs::path& path) { return Step("hash," + path.string()).substr(5); }
  // Transfers our end starts go to the peer.
  void PeerIsRemote() {
    CvUDP_SetRemotePeer(&g_link, kLoopback, peerPort);
    g_link.linkState = CVUDP_CONNECTED;
  }
  // The finishing second passes on the link's clock.
  void Finish() {
    Clock_AdvanceMs(1100);
    CvUDP_Poll(&g_link);
  }

  fs::path top, root;
  std::unique_ptr<PyProcess> peer;
  uint16_t peerPort = 0;
};

TEST_F(FileTr, FilesBothWaysKeepTheirBytes) {
  PeerIsRemote();
  for (int size : {0, 511, 512, 1024, 100000}) {
    SCOPED_TRACE(size);
    const std::string name = "in" + std::to_string(size) + ".bin";
    // The peer writes a file to us.
    const std::string put = Step("put," + name + "," + std::to_string(size) + ",7");
    ASSERT_EQ(put.rfind("put " + name + " ", 0), 0u) << put;
    EXPECT_EQ(put.substr(put.rfind(' ') + 1), Hash(root / name));
    EXPECT_EQ(fs::file_size(root / name), uintmax_t(size));
    EXPECT_EQ(g_link.fileState, CVUDP_FS_FINISHING);
    Finish();
    EXPECT_EQ(g_link.fileFinished, 1);
    EXPECT_EQ(g_link.fileError, 0);

    // We send a file to the peer.
    const std::string out = "out" + std::to_string(size) + ".bin";
    std::ofstream(root / out, std::ios::binary) << Bytes(size_t(size), unsigned(size));
    ASSERT_EQ(CvUDP_SendFile(&g_link, FTU_PcFileCallback, &g_pc, out.c_str(), (root / out).c_str()), 1);
    const std::string got = Step("receive");
    EXPECT_EQ(got, "receive " + out + " " + std::to_string(size) + " " + std::to_string(size) + " " + Hash(root / out));
    Finish();
    EXPECT_EQ(g_link.fileFinished, 1);
    EXPECT_EQ(g_link.fileBytes, size);
  }
  // The peer reads a file (RRQ), asks for one (WRQRQ), and serves one we ask for.
  const std::string hash = Hash(root / "out1024.bin");
  EXPECT_EQ(Step("get,out1024.bin"), "get out1024.bin 1024 " + hash);
  EXPECT_EQ(Step("wrqrq,out1024.bin"), "wrqrq out1024.bin 1024 " + hash);
  ASSERT_EQ(CvUDP_RequestFile(&g_link, FTU_PcFileCallback, &g_pc, "far.bin", (root / "near.bin").c_str()), 1);
  const std::string served = Step("serve,far.bin,100000,3");
  ASSERT_EQ(served.rfind("serve far.bin ", 0), 0u) << served;
  EXPECT_EQ(served.substr(14), Hash(root / "near.bin"));
  // The PC's file callback answers a failed open with -1: "other error".
  EXPECT_EQ(Step("get,missing.bin"), "get missing.bin error 11");
}

TEST_F(FileTr, ListingsAndNamesThatLeaveTheFolder) {
  std::ofstream(root / "a.txt") << "abc";
  std::ofstream(root / "b.txt") << "defgh";
  const std::string list = Step("list,*.txt");
  EXPECT_TRUE(list.find("a.txt:3") != std::string::npos && list.find("b.txt:5") != std::string::npos) << list;
  EXPECT_EQ(list.substr(list.size() - 7), " fin -1") << list;
  EXPECT_EQ(Step("list,*.none"), "list  fin -1");

  // Names that would leave the folder are refused with "access violation".
  for (const char* name : {"../sentinel", "/tmp/xut_filetr_absolute", "a/../../sentinel", "C:\\x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Step(std::string("put,") + name + ",10,1"), std::string("put ") + name + " error 2");
    EXPECT_EQ(Step(std::string("get,") + name), std::string("get ") + name + " error 2");
    EXPECT_EQ(Step(std::string("delete,") + name), std::string("delete ") + name + " error 2 ");
  }
  EXPECT_EQ(Step("list,../*"), "list error 2");
  std::ifstream sentinel(top / "sentinel");
  std::string kept;
  sentinel >> kept;
  EXPECT_EQ(kept, "keep");
  EXPECT_FALSE(fs::exists("/tmp/xut_filetr_absolute"));
}

TEST_F(FileTr, ARepeatedLastBlockIsAcknowledgedAgain) {
  EXPECT_EQ(Step("dropack,last.bin,1000,5"), "dropack last.bin reacked");
  EXPECT_EQ(fs::file_size(root / "last.bin"), 1000u);
  Finish();
  EXPECT_EQ(g_link.fileFinished, 1);
  EXPECT_EQ(g_link.fileAborted, 0);
  // Still after the finishing second, and only the last block.
  EXPECT_EQ(Step("data,2,488"), "data 2 acked");
  EXPECT_EQ(Step("data,1,512"), "data 1 silent");
  EXPECT_EQ(fs::file_size(root / "last.bin"), 1000u);
}

TEST_F(FileTr, AFileRequestNobodyAnswersEndsAfterTenResends) {
  PeerIsRemote();
  peer->WriteLine("count,1");
  ASSERT_EQ(CvUDP_RequestFile(&g_link, FTU_PcFileCallback, &g_pc, "far.bin", (root / "near.bin").c_str()), 1);
  EXPECT_EQ(g_link.fileState, CVUDP_FS_REQUESTED);
  for (int i = 0; i < 11; ++i) {
    Clock_AdvanceMs(1001);  // one time-out of 1 s
    CvUDP_Poll(&g_link);
  }
  EXPECT_EQ(g_link.fileState, CVUDP_FS_IDLE);
  EXPECT_EQ(g_link.fileAborted, 1);
  EXPECT_EQ(g_link.fileError, 10);
  EXPECT_STREQ(CvUDP_FileErrorText(g_link.fileError), "timeout");
  EXPECT_EQ(peer->ReadLine(10000), "count 11 far.bin 10");
  EXPECT_FALSE(fs::exists(root / "near.bin"));
}

// A listing the peer stops answering ends with its resends, and its search
// with it.
TEST_F(FileTr, AnAbandonedListingEndsItsSearch) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(root / name) << name;
  EXPECT_EQ(Step("probe,*.txt"), "probe answered");
  EXPECT_EQ(g_link.fileState, CVUDP_FS_LISTING);
  EXPECT_EQ(g_pc.searching, 1);
  for (int i = 0; i < 12 && g_link.fileState == CVUDP_FS_LISTING; ++i) {
    Clock_AdvanceMs(1001);  // one time-out of 1 s
    CvUDP_Poll(&g_link);
  }
  EXPECT_EQ(g_link.fileState, CVUDP_FS_IDLE);
  EXPECT_EQ(g_link.fileError, 10);
  EXPECT_EQ(g_pc.searching, 0);
}

TEST_F(FileTr, RequestsFromAnotherAddressAndBlocksFromAnyoneButThePeerAreRefused) {
  PyProcess stranger({"python3", "-u", std::string(CAN_TEST_DIR) + "/filetr_peer.py",
                      std::to_string(CvUDP_BoundPort(&g_link)), "127.0.0.2"});
  ASSERT_EQ(stranger.ReadLine(5000).rfind("port ", 0), 0u);
  stranger.WriteLine("probe,*.*");
  EXPECT_EQ(stranger.ReadLine(5000, [] { CvUDP_Poll(&g_link); }), "probe silent");
  EXPECT_EQ(CountLines(DrainLog(), "from 127.0.0.2:"), 1);
  // Nor are blocks of a transfer from anyone but its peer.
  EXPECT_EQ(Step("put,a.bin,1000,1").substr(0, 10), "put a.bin ");
  stranger.WriteLine("data,2,488");
  EXPECT_EQ(stranger.ReadLine(5000, [] { CvUDP_Poll(&g_link); }), "data 2 silent");
  DrainLog();
  EXPECT_EQ(Step("probe,*.*"), "probe answered");
  EXPECT_EQ(CountLines(DrainLog(), "from 127.0.0.1:" + std::to_string(peerPort) + ", peer taken"), 1);
}

TEST_F(FileTr, TheTerminalsRamDiskAsOneEnd) {
  FLASH_ResetModule();
  FLASH_Init(1);
  static FileHandle handle;
  FILE_InitHandle(&handle);
  ASSERT_EQ(CvUDP_SetFileCallback(&g_link, FILE_TransferOperation, &handle), 1);
  const std::string put = Step("put,ramdisk/a.bin,100000,9");
  ASSERT_EQ(put.rfind("put ramdisk/a.bin ", 0), 0u) << put;
  const std::string hash = put.substr(put.rfind(' ') + 1);
  Finish();
  const std::string list = Step("list,ramdisk/*.*");
  EXPECT_NE(list.find("a.bin:100000"), std::string::npos) << list;
  EXPECT_EQ(Step("get,ramdisk/a.bin"), "get ramdisk/a.bin 100000 " + hash);
  EXPECT_EQ(Step("delete,ramdisk/missing.bin"), "delete ramdisk/missing.bin error 4 DELETE failed");
  EXPECT_EQ(Step("delete,ramdisk/a.bin"), "delete ramdisk/a.bin fin 0");
  EXPECT_EQ(Step("get,ramdisk/a.bin"), "get ramdisk/a.bin error 11");
  EXPECT_EQ(Step("put,../ramdisk/b.bin,10,1"), "put ../ramdisk/b.bin error 2");
  CvUDP_SetFileCallback(&g_link, nullptr, nullptr);
}

TEST(FileTrCodes, ErrorTextsMappingAndTimeoutScale) {
  const struct {
    int code;
    const char* text;
  } texts[] = {{0, "no error code"},      {1, "file not found"},        {2, "access violation"},
               {3, "disk full"},          {4, "illegal operation"},     {5, "unknown TID"},
               {6, "file already exists"}, {7, "no such user"},         {8, "terminated by remote"},
               {9, "unknown error"},      {10, "timeout"},              {11, "other error"},
               {12, "unknown error"}};
  for (const auto& t : texts) EXPECT_STREQ(CvUDP_FileErrorText(t.code), t.text) << t.code;
  const int32_t results[][2] = {{0, 0},   {-16, 2}, {-13, 1}, {-11, 1}, {-10, 1}, {-9, 1},
                                {-12, 6}, {-8, 3},  {-4, 10}, {-3, 11}, {-1, 11}};
  for (const auto& r : results) EXPECT_EQ(CvUDP_MapFileError(r[0]), r[1]) << r[0];
  static CvUdpContext ctx;
  CvUDP_InitContext(&ctx);
  EXPECT_EQ(ctx.fileTimeout, 40000u);
  CvUDP_SetTimeoutScale(&ctx, 60);
  EXPECT_EQ(ctx.fileTimeout, 2400000u);
  CvUDP_SetTimeoutScale(&ctx, 0);
  EXPECT_EQ(ctx.fileTimeout, 40000u);
  CvUDP_Exit(&ctx);
}

}  // namespace
