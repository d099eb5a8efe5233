// The RAM disk: the drive layout, files with their reservations, and an
// independent walk of the dumped image.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "python_lines.h"
#include "devices/file_system.h"
#include "devices/flash_drive.h"
#include "devices/sys_services.h"

namespace {

PcDateTime g_now{2024, 3, 5, 14, 27, 36, 0};
void FixedClock(PcDateTime* now) { *now = g_now; }

class RamdiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = RTC_ReadPcClock;
    RTC_ReadPcClock = FixedClock;
    FLASH_ResetModule();
    FLASH_Init(1);
  }
  void TearDown() override {
    RTC_ReadPcClock = saved_;
    FLASH_ResetModule();
  }
  // Creates and writes a file; the file record stays open unless closed.
  static bool Write(FlashFile* f, const char* name, const std::string& bytes, int32_t reserve, bool close = true) {
    if (!FLASH_OpenFile(FLASH_RAMDISK, name, nullptr, FLASH_CREATE | 1, f, reserve)) return false;
    if (!bytes.empty() && FLASH_WriteFile(f, bytes.data(), int32_t(bytes.size())) != int32_t(bytes.size())) return false;
    return !close || FLASH_CloseFile(f);
  }
  static std::string Read(const char* name) {
    FlashFile f;
    if (!FLASH_OpenFile(FLASH_RAMDISK, name, nullptr, 0, &f, 0)) return "<none>";
    std::string s(size_t(FLASH_GetSize(&f)), 0);
    FLASH_ReadFile(&f, s.data(), int32_t(s.size()));
    FLASH_CloseFile(&f);
    return s;
  }
  static int32_t Free(int32_t* used = nullptr) { return FLASH_GetFreeSpace(FLASH_RAMDISK, used); }
  void (*saved_)(PcDateTime*) = nullptr;
};

TEST_F(RamdiskTest, ReservationsAndTheirTrim) {
  int32_t used = -1;
  EXPECT_EQ(Free(&used), 960);
  EXPECT_EQ(used, 0);
  FlashFile a;
  ASSERT_TRUE(Write(&a, "a.txt", "", 0, false));
  EXPECT_EQ(a.entry.step, 917508u + 32);  // 983,040 - 65,535 rounded up to 4
  EXPECT_EQ(a.entry.size, -1);
  // a second default reservation does not fit: refused without an error
  FlashFile b;
  EXPECT_EQ(FLASH_OpenFile(FLASH_RAMDISK, "b.txt", nullptr, FLASH_CREATE | 1, &b, 0), 0);
  EXPECT_EQ(FLASH_GetError(), 0);
  // the file being written cannot be opened
  FlashFile c;
  EXPECT_EQ(FLASH_OpenFile(FLASH_RAMDISK, "A.TXT", nullptr, 0, &c, 0), 0);
  EXPECT_EQ(FLASH_GetError(), -16);
  ASSERT_EQ(FLASH_WriteFile(&a, "0123456789", 10), 10);
  ASSERT_EQ(FLASH_CloseFile(&a), 1);
  EXPECT_EQ(FLASH_ReadEntry(FLASH_FindEntry(FLASH_RAMDISK, "a.txt", nullptr, nullptr)).step, 44u);
  EXPECT_EQ(Read("a.txt"), "0123456789");
}

TEST_F(RamdiskTest, NamesLookupsAndDeleting) {
  FlashFile f;
  ASSERT_TRUE(Write(&f, "longername.dat", "x", 16));
  ASSERT_TRUE(Write(&f, "second.txt", "yy", 16));
  const FlashDirEntry e = FLASH_ReadEntry(FLASH_FindEntry(FLASH_RAMDISK, "LONGERNA.DAT", nullptr, nullptr));
  EXPECT_EQ(std::string(e.name, 8), "longerna");
  EXPECT_EQ(Read("longernameX.dat"), "x");  // the first 8 characters only
  EXPECT_EQ(Read("Second.TXT"), "yy");
  int n = 0;
  for (FlashEntry p = nullptr; (p = FLASH_FindEntry(FLASH_RAMDISK, "*", "*", p));) ++n;
  EXPECT_EQ(n, 2);
  int32_t usedBefore = 0, usedAfter = 0;
  Free(&usedBefore);
  ASSERT_EQ(FLASH_DeleteEntry(FLASH_RAMDISK, FLASH_FindEntry(FLASH_RAMDISK, "second.txt", nullptr, nullptr)), 1);
  Free(&usedAfter);
  EXPECT_EQ(usedAfter, usedBefore);  // deleted entries keep their space
  EXPECT_EQ(Read("second.txt"), "<none>");
  EXPECT_EQ(FLASH_DeleteEntry(FLASH_RAMDISK, FLASH_FindEntry(FLASH_RAMDISK, nullptr, nullptr, nullptr)), 0);
  EXPECT_EQ(FLASH_GetError(), -11);  // the free entry
  // the disk outlives a new start of the terminal, not a format
  FLASH_Init(1);
  EXPECT_EQ(Read("longerna.dat"), "x");
  FLASH_FormatRamdiskImage(nullptr);
  EXPECT_EQ(Read("longerna.dat"), "<none>");
  EXPECT_EQ(Free(), 960);
}

TEST_F(RamdiskTest, AnOverlongWriteSparesTheNextEntry) {
  FlashFile f;
  ASSERT_TRUE(Write(&f, "first.bin", "", 100));
  ASSERT_TRUE(Write(&f, "next.txt", "untouched", 16));
  FileHandle h;
  FILE_InitHandle(&h);
  ASSERT_EQ(FILE_OpenOnVolume(&h, "ramdisk/first.bin", 0, VOL_RAMDISK), 0);
  std::string big(300, 'Z');
  EXPECT_EQ(FILE_Write(&h, big.data(), int32_t(big.size())), -8);  // disk full at the end of the reservation
  EXPECT_EQ(h.open, 0);
  EXPECT_EQ(Read("first.bin"), std::string(100, 'Z'));
  EXPECT_EQ(Read("next.txt"), "untouched");
  // a broken chain is reported, never walked on
  uint8_t* entry = FLASH_FindEntry(FLASH_RAMDISK, "first.bin", nullptr, nullptr);
  const uint32_t zero = 0;
  ASSERT_EQ(FLASH_WriteBytes(&zero, entry + 28, 4), 1);
  EXPECT_EQ(FLASH_FindEntry(FLASH_RAMDISK, "next.txt", nullptr, nullptr), nullptr);
  EXPECT_EQ(FLASH_GetError(), -13);
  int32_t used = -1;
  EXPECT_EQ(Free(&used), 960);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(FLASH_WriteBytes(&zero, const_cast<uint8_t*>(FLASH_RamdiskImage()) + FLASH_IMAGE_SIZE - 2, 4), 0);
}

// A file written to replace another of its name: the old one is what readers
// find until the new one is closed; given up, it leaves the old one and its room.
TEST_F(RamdiskTest, AReplacementKeepsTheOldFileUntilItIsClosed) {
  FlashFile f;
  ASSERT_TRUE(Write(&f, "keep.txt", "old", 16));
  int32_t usedBefore = 0;
  Free(&usedBefore);
  auto count = [] {
    int n = 0;
    for (FlashEntry p = nullptr; (p = FLASH_FindEntry(FLASH_RAMDISK, "keep", "txt", p));) ++n;
    return n;
  };

  FlashFile r;
  ASSERT_EQ(FLASH_OpenFile(FLASH_RAMDISK, "KEEP.TXT", nullptr, FLASH_CREATE | FLASH_KEEP_OLD | 1, &r, 65536), 1);
  ASSERT_EQ(FLASH_WriteFile(&r, "half", 4), 4);
  EXPECT_EQ(Read("keep.txt"), "old");
  ASSERT_EQ(FLASH_DiscardFile(&r), 1);
  EXPECT_EQ(Read("keep.txt"), "old");
  EXPECT_EQ(count(), 1);
  int32_t usedAfter = 0;
  Free(&usedAfter);
  EXPECT_EQ(usedAfter, usedBefore);

  ASSERT_EQ(FLASH_OpenFile(FLASH_RAMDISK, "keep.txt", nullptr, FLASH_CREATE | FLASH_KEEP_OLD | 1, &r, 64), 1);
  ASSERT_EQ(FLASH_WriteFile(&r, "newer", 5), 5);
  EXPECT_EQ(count(), 2);
  ASSERT_EQ(FLASH_CloseReplacing(&r), 1);
  EXPECT_EQ(Read("keep.txt"), "newer");
  EXPECT_EQ(count(), 1);
}

TEST_F(RamdiskTest, PythonWalksTheDumpedImage) {
  FlashFile f;
  ASSERT_TRUE(Write(&f, "hello.txt", "Hello, RAM disk", 0));
  g_now = PcDateTime{2031, 12, 31, 23, 59, 58, 0};
  ASSERT_TRUE(Write(&f, "gone.bin", std::string(5, '\x01'), 8));
  ASSERT_TRUE(Write(&f, "noext", std::string(70000, 'q'), 70000));
  ASSERT_EQ(FLASH_DeleteEntry(FLASH_RAMDISK, FLASH_FindEntry(FLASH_RAMDISK, "gone.bin", nullptr, nullptr)), 1);
  // a file whose time is set before closing keeps it
  ASSERT_TRUE(Write(&f, "stamped.c", "int x;", 0, false));
  ASSERT_EQ(FLASH_SetTime(&f, FLASH_FatDate(1999, 7, 4), FLASH_FatTime(8, 30, 10)), 1);
  ASSERT_EQ(FLASH_CloseFile(&f), 1);
  TempDir dir;
  const std::string image = dir / "ramdisk.img";
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(FLASH_RamdiskImage()), FLASH_IMAGE_SIZE);
  std::vector<std::string> lines = PythonScriptLines("tests/devices/ramdisk_walk.py", ("'" + image + "'").c_str());
  const std::vector<std::string> expected = {
      "drive ramdisk 983040",
      "1 hello txt 0 15 48 2024-03-05T14:27:36 1259",
      "0 gone bin 0 5 40 2031-12-31T23:59:58 5",
      "1 noext  0 70000 70032 2031-12-31T23:59:58 " + std::to_string((70000 * int('q')) & 0xFFFF),
      "1 stamped c 0 6 40 1999-07-04T08:30:10 542",
      "free " + std::to_string(116 + 48 + 40 + 70032 + 40),
  };
  EXPECT_EQ(lines, expected);
  g_now = PcDateTime{2024, 3, 5, 14, 27, 36, 0};
}

}  // namespace
