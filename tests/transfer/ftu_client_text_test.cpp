// Texts of the file-transfer client and window: paths, byte log, items, summaries.
#include <gtest/gtest.h>

#include <cstring>

#include "transfer/ftu_client.h"

namespace {

// Compares the client's text builders with exact expected strings. They write into a buffer the
// caller supplies with its size, so no port, peer or open client is needed and the tests share no
// state. Each test feeds small hand-made inputs, then one that strains a limit: a path too long
// for the buffer, a log line that must be cut, a name wider than its column.
TEST(FtuClientText, CombinedPaths) {
  struct {
    const char* dir;
    const char* name;
    const char* result;
  } cases[] = {
      {"/home/u/files/*.*", "a.txt", "/home/u/files/a.txt"},
      {"/home/u/files/*.*", "..", "/home/u"},
      {"/home/u/files/*.*", "sub", "/home/u/files/sub"},
      {"/home/u/files", "files", "/home/u/files"},
      {"/home/u/files/", "x", "/home/u/files/x"},
      {"ramdisk\\*.*", "a.bin", "ramdisk/a.bin"},
      {"*.*", "a", "a"},
  };
  for (const auto& c : cases) {
    char out[256];
    ASSERT_EQ(FTU_CombinePath(c.dir, c.name, out, sizeof out), 1) << c.dir;
    EXPECT_STREQ(out, c.result) << c.dir << " + " << c.name;
  }
  char out[256];
  // 250 letters, a slash and the 8 letters of the name make 259 characters, more than 256 can
  // hold, so the result is 0 rather than a shortened path.
  EXPECT_EQ(FTU_CombinePath(std::string(250, 'd').c_str(), "name.txt", out, sizeof out), 0);
}

TEST(FtuClientText, ByteLog) {
  char out[160];
  const uint8_t ack[] = {0x06, 0x7F, 'o', 'k', 0x0D};
  FTU_FormatBytes("FTU: rx ", ack, 5, out, sizeof out);
  EXPECT_STREQ(out, "FTU: rx  ACK 7F \"ok\" 0D [5 byte]");
  uint8_t block[1029];
  std::memset(block, 'x', sizeof block);
  block[0] = 0x02;
  FTU_FormatBytes("FTU: tx ", block, 1029, out, sizeof out);
  // The text is cut at 79 characters and the byte count still follows, so the log shows the full
  // length: 79 + 12 = 91 characters.
  EXPECT_EQ(std::strlen(out), std::strlen("x") * 79 + std::strlen(" [1029 byte]"));
  EXPECT_EQ(std::strncmp(out, "FTU: tx  STX \"xxx", 17), 0);
}

TEST(FtuClientText, ItemsAndSummaries) {
  FileListEntry list[3] = {};
  std::strcpy(list[0].name, "a.txt");
  list[0].size = 1025;
  list[0].selected = 1;
  const int32_t date[6] = {2020, 1, 2, 3, 4, 5};
  std::memcpy(list[0].date, date, sizeof date);
  char out[200];
  FTU_ListItemText(&list[0], out, sizeof out);
  EXPECT_STREQ(out, "a.txt             1025 2020-01-02 03:04:05");
  std::strcpy(list[1].name, "serial1");
  list[1].flags = 0x40;
  FTU_ListItemText(&list[1], out, sizeof out);
  EXPECT_EQ(std::string(out).substr(0, 22), "serial1  <dev>       0");
  // With 15 characters the name overruns its 14-wide column, so the size ends at column 23 instead
  // of 22; the name is not cut.
  std::strcpy(list[2].name, "a long name.txt");
  FTU_ListItemText(&list[2], out, sizeof out);
  EXPECT_EQ(std::string(out).substr(0, 23), "a long name.txt       0");

  FTU_SelectionSummary(list, 3, 0, 0, 0, out, sizeof out);
  EXPECT_STREQ(out, "1 file  / 2 kByte selected.");
  list[2].selected = 1;
  list[2].size = 3000;
  // Sizes are added before rounding up: 1025 + 3000 = 4025 bytes give 4 kByte, where rounding per
  // file would give 2 + 3 = 5.
  FTU_SelectionSummary(list, 3, 1, 10, 990, out, sizeof out);
  EXPECT_STREQ(out, "2 files / 4 kByte selected, 10 kByte used, 990 kByte free.");
}

}  // namespace
