// The terminal's volumes: paths, PC folders, the RAM disk, listings, byte-order
// marks and names that try to leave their folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "disk_full.h"
#include "python_lines.h"
#include "test_volumes.h"
#include "devices/file_system.h"
#include "devices/flash_drive.h"
#include "base/common_text.h"
#include "base/tool_settings.h"

namespace {

// Runs the terminal's file calls against PC folders and the RAM disk. The tests share the handle
// h_, which SetUp initialises and TearDown closes along with its search, so a test that stops
// halfway leaves neither open. Put writes straight into the folders under dir_ that stand behind
// the PC volumes, while ReadAll and List go through the terminal's own calls, so each side checks
// the other.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { FILE_InitHandle(&h_); }
  void TearDown() override {
    FILE_Close(&h_);
    FILE_FindClose(&h_);
  }
  void Put(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  // A failed open comes back as its code in angle brackets, such as "<-11>", so a test compares
  // errors and contents in the same way. The code is taken from a second open of the same path.
  std::string ReadAll(const char* path, int32_t mode = 0) {
    if (FILE_Open(&h_, path, mode) != 0) return "<" + std::to_string(FILE_Open(&h_, path, mode)) + ">";
    std::string s;
    char buf[64];
    // Zero and negative results both end the loop, so a read error shows up as text that is too
    // short.
    for (int32_t n; (n = FILE_Read(&h_, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
    FILE_Close(&h_);
    return s;
  }
  // Gives each entry as name/attributes: 16 for ".." and the volumes, 32 for files on a PC folder,
  // 64 for the serial ports. The optional result receives the code of FILE_FindFirst, which tells
  // a refused search from an empty one.
  std::vector<std::string> List(const char* pattern, int32_t* result = nullptr) {
    std::vector<std::string> names;
    int32_t r = FILE_FindFirst(&h_, pattern);
    if (result) *result = r;
    DirEntry e;
    while (r == 0 && FILE_FindNext(&h_, &e) == 0) names.push_back(std::string(e.name) + "/" + std::to_string(e.attributes));
    FILE_FindClose(&h_);
    return names;
  }
  TestVolumes dir_;
  FileHandle h_;
};

TEST_F(FileSystemTest, PathsNameTheirVolume) {
  // A leading volume name decides the type, whatever its case or slashes. Without one the
  // extension decides, so "x/app.xut" gives 2 although x is no volume, and "notes.txt" gives -1.
  // Empty names and wildcards without a volume set the flag 1.
  const struct {
    const char* path;
    int32_t type, flags;
  } cases[] = {
      {"FONT_FLASH\\big.fnt", 3, VOL_STORAGE}, {"/font_flash/big.fnt", 3, VOL_STORAGE}, {"/\\Ramdisk", 5, VOL_STORAGE},
      {"ramdisk/*.*", 5, VOL_STORAGE},         {"serial1", 8, VOL_DEVICE},              {"memory_card\\a.txt", 6, VOL_STORAGE},
      {"big.fnt", 3, 0},                        {"song.WAV", 4, 0},                      {"x/app.xut", 2, 0},
      {"demo.qvr", 2, 0},                       {"notes.txt", -1, 0},                    {"", -1, 1},
      {"*.*", -1, 1},                           {"*.wav", 4, 1},
  };
  for (const auto& c : cases) {
    // No case expects -5, so a call that leaves the flags unwritten fails.
    int32_t flags = -5;
    EXPECT_EQ(FILE_ClassifyPath(c.path, &flags), c.type) << c.path;
    EXPECT_EQ(flags, c.flags) << c.path;
  }
  char pc[255];
  EXPECT_EQ(FILE_VolumeToPcPath("ramdisk/a.txt", 5, pc, sizeof pc), 0);
  EXPECT_EQ(FILE_VolumeToPcPath("a.txt", 6, pc, 79), 0);
  // Volume -1 leaves the choice to the path itself, here the card.
  ASSERT_EQ(FILE_VolumeToPcPath("memory_card/x\\y/z.txt", -1, pc, sizeof pc), 1);
  EXPECT_EQ(std::string(pc), dir_ / "card/z.txt");  // the name behind the last separator of either kind
}

TEST_F(FileSystemTest, PcFoldersOpenByVolumeOrExtension) {
  // The mixed case matters: all three spellings below must find this file even where the PC's file
  // system tells upper from lower case.
  Put("fonts/Big.FNT", "font bytes");
  for (const char* path : {"FONT_FLASH\\big.fnt", "/font_flash\\BIG.fnt", "big.fnt"})
    EXPECT_EQ(ReadAll(path), "font bytes") << path;
  Put("card/notes.txt", "from the card");
  EXPECT_EQ(ReadAll("notes.txt"), "from the card");  // fonts, audio, then the card
  EXPECT_EQ(ReadAll("missing.txt"), "<-11>");
  // Without a card the code is -18, not the -11 of a missing file, for opening as well as for
  // searching.
  APPL_CardState = 0;
  EXPECT_EQ(ReadAll("memory_card/notes.txt"), "<-18>");
  int32_t result = 0;
  List("memory_card/*.*", &result);
  EXPECT_EQ(result, -18);
  FileHandle h;
  FILE_InitHandle(&h);
  // The pattern names no volume, so the one preset in the handle has to lead the search to the
  // card.
  h.volume = VOL_MEMORY_CARD;
  EXPECT_EQ(FILE_FindFirst(&h, "n*.txt"), -18);
  // The state is global, and the create on the card below needs it back at 1.
  APPL_CardState = 1;
  // not open: no length, no reading
  EXPECT_EQ(FILE_GetLength(&h_), -11);
  char b;
  EXPECT_EQ(FILE_Read(&h_, &b, 1), -2);
  // creating on a PC folder, then finding it among the short names
  ASSERT_EQ(FILE_Create(&h_, "memory_card/new.txt", 0), 0);
  EXPECT_EQ(FILE_Write(&h_, "abc", 3), 3);
  FILE_Close(&h_);
  EXPECT_EQ(Slurp(dir_ / "card/new.txt"), "abc");
  // Of these three only the 14-character name may be listed: the dot file stays hidden and the
  // name of 15 characters is too long.
  Put("card/.hidden", "x");
  Put("card/a_name_of_15chr", "x");
  Put("card/fourteen_chr.x", "x");
  std::vector<std::string> names = List("memory_card\\*");
  // A PC folder has no fixed order, so the files are sorted, but ".." must already come first.
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"../16", "fourteen_chr.x/32", "new.txt/32", "notes.txt/32"}));
}

TEST_F(FileSystemTest, RamdiskFilesListingsAndFormat) {
  ASSERT_EQ(FILE_Create(&h_, "RAMDISK/data.bin", 64), 0);
  EXPECT_EQ(FILE_Write(&h_, "0123456789", 10), 10);
  // The seconds are even because the RAM disk keeps FAT times, which count in steps of two
  // seconds.
  FileDateTime t{2020, 2, 29, 12, 0, 4};
  EXPECT_EQ(FILE_SetTime(&h_, &t), 0);
  FILE_Close(&h_);
  ASSERT_EQ(FILE_Open(&h_, "ramdisk/DATA.BIN", 0), 0);
  EXPECT_EQ(FILE_GetLength(&h_), 10);
  // Origin 2 counts from the end: 10 - 3 = 7.
  EXPECT_EQ(FILE_Seek(&h_, -3, 2), 7);
  char tail[4] = "";
  EXPECT_EQ(FILE_Read(&h_, tail, 3), 3);
  EXPECT_EQ(std::string(tail, 3), "789");
  EXPECT_EQ(FILE_Seek(&h_, 50, 0), 10);  // not beyond the end
  FILE_Close(&h_);
  // The figures are whole kilobytes. A 32-byte entry and the 64 bytes reserved make 96; 983,040 -
  // 96 = 982,944, which divided by 1024 is 959.9 and is cut to 959, while the 96 used bytes round
  // down to 0.
  int32_t space[3] = {-1, -1, -1};
  EXPECT_EQ(FILE_GetFreeSpace(&h_, space), 0);
  EXPECT_EQ(space[1], 0);
  EXPECT_EQ(space[2], 959);  // 96 bytes taken
  for (const char* p : {"ramdisk", "ramdisk/*.*"}) {
    EXPECT_EQ(FILE_FindFirst(&h_, p), 0) << p;
    DirEntry e;
    ASSERT_EQ(FILE_FindNext(&h_, &e), 0);
    EXPECT_STREQ(e.name, "..");
    ASSERT_EQ(FILE_FindNext(&h_, &e), 0);
    EXPECT_STREQ(e.name, "data.bin");
    EXPECT_EQ(e.size, 10);
    EXPECT_EQ(e.volume, VOL_RAMDISK);
    EXPECT_EQ((std::vector<int>{e.year, e.month, e.day, e.hour, e.minute, e.second}),
              (std::vector<int>{2020, 2, 29, 12, 0, 4}));
    EXPECT_EQ(FILE_FindNext(&h_, &e), -1);
  }
  // An empty pattern lists the volumes themselves.
  EXPECT_EQ(List(""), (std::vector<std::string>{"data_flash/16", "font_flash/16", "audio_flash/16", "memory_card/16",
                                                "ramdisk/16", "serial1/64", "serial2/64"}));
  EXPECT_EQ(FILE_FormatVolume("ramdisk/missing.bin", -1), -11);
  // With a file name this deletes that one file; with *.* it empties the whole RAM disk, as the
  // listing further down shows.
  EXPECT_EQ(FILE_FormatVolume("ramdisk/data.bin", -1), 0);
  EXPECT_EQ(ReadAll("ramdisk/data.bin"), "<-1>");
  ASSERT_EQ(FILE_Create(&h_, "ramdisk/again.txt", 0), 0);
  FILE_Close(&h_);
  EXPECT_EQ(FILE_FormatVolume("ramdisk/*.*", -1), 0);
  EXPECT_EQ(List("ramdisk/*.*"), (std::vector<std::string>{"../16"}));
  EXPECT_EQ(FILE_FormatVolume("font_flash/*.*", -1), -14);
  EXPECT_EQ(FILE_FormatVolume("plain.txt", -1), -6);
}

TEST_F(FileSystemTest, SerialVolumes) {
  EXPECT_EQ(FILE_Create(&h_, "serial1/x", 0), -3);
  // The open fails, yet the handle counts as a serial device afterwards.
  EXPECT_EQ(FILE_Open(&h_, "serial2/9600", 0), -1);
  EXPECT_EQ(FILE_IsSerialDevice(&h_), 1);
  EXPECT_EQ(FILE_FindFirst(&h_, "serial1/*.*"), -6);
  DirEntry e;
  EXPECT_EQ(FILE_FindNext(&h_, &e), -6);
}

// A file created again on a PC folder replaces the old one only when it is
// closed with all its bytes: a disk that fills up keeps the old file whole.
TEST_F(FileSystemTest, RewriteOnAFullDiskKeepsTheOldFile) {
  APPL_CardState = 1;
  const std::string old(3000, 'o');
  Put("card/log.txt", old);
  const std::string fresh(5000, 'n');
  ASSERT_EQ(FILE_Create(&h_, "memory_card/log.txt", 0), 0);
  // The write reports all 5000 bytes although the old file is still in place; the replacement
  // happens in FILE_Close.
  EXPECT_EQ(FILE_Write(&h_, fresh.data(), int32_t(fresh.size())), int32_t(fresh.size()));
  EXPECT_EQ(Slurp(dir_ / "card/log.txt"), old) << "not replaced before it is closed";
  {
    // The limit of 1000 lasts only for this block, around the close, so the write before it and
    // the second rewrite run without it.
    DiskFullAt full(1000);
    FILE_Close(&h_);
  }
  EXPECT_EQ(Slurp(dir_ / "card/log.txt"), old);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "card")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1) << "no temporary file is left";
  ASSERT_EQ(FILE_Create(&h_, "memory_card/log.txt", 0), 0);
  EXPECT_EQ(FILE_Write(&h_, fresh.data(), int32_t(fresh.size())), int32_t(fresh.size()));
  FILE_Close(&h_);
  EXPECT_EQ(Slurp(dir_ / "card/log.txt"), fresh);
}

// Names from scripts, transfers and peers: whatever they say, nothing outside
// the volume folders is read, written or deleted.
TEST_F(FileSystemTest, TraversalNamesLeaveASentinelOutsideUntouched) {
  Put("sentinel.txt", "keep me");
  Put("card/inside.txt", "inside");
  // One link leads to a file that exists outside the card, the other to one that doesn't, so that
  // reading, overwriting and creating through a link are each tried.
  ASSERT_EQ(::symlink((dir_ / "sentinel.txt").c_str(), (dir_ / "card/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("../nowhere.txt", (dir_ / "card/dangling.txt").c_str()), 0);
  const std::string absolute = dir_ / "sentinel.txt";
  const char* names[] = {"memory_card/../sentinel.txt", "memory_card\\..\\..\\sentinel.txt", "../sentinel.txt",
                         absolute.c_str(), "memory_card/link.txt", "memory_card/dangling.txt", "memory_card/C:sentinel.txt",
                         "memory_card/sentinel.txt\x01"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    FileHandle h;
    FILE_InitHandle(&h);
    // Whether a name is refused or lands on some file inside the card is left open; only the
    // sentinel's bytes must not come back.
    if (FILE_OpenOnVolume(&h, name, 0, VOL_MEMORY_CARD) == 0) {
      char buf[16];
      int32_t n = FILE_Read(&h, buf, sizeof buf);
      // A negative n is an error code and would turn into a huge length without the check.
      EXPECT_NE(std::string(buf, size_t(n > 0 ? n : 0)), "keep me");
      FILE_Close(&h);
    }
    if (FILE_CreateOnVolume(&h, name, 0, VOL_MEMORY_CARD) == 0) {
      FILE_Write(&h, "overwritten", 11);
      FILE_Close(&h);
    }
    FILE_FormatVolume(name, VOL_MEMORY_CARD);
    h.volume = VOL_MEMORY_CARD;
    FILE_TransferCallback(&h, 10, 0, const_cast<char*>(name), 0);
    // Checked after each name, so the trace tells which one reached the sentinel.
    EXPECT_EQ(Slurp(dir_ / "sentinel.txt"), "keep me");
  }
  EXPECT_FALSE(std::ifstream(dir_ / "nowhere.txt").good());  // nothing created through the dangling link
  EXPECT_EQ(Slurp(dir_ / "card/inside.txt"), "inside");
}

TEST_F(FileSystemTest, ByteOrderMarksOfFilesMadeByPython) {
  std::vector<std::string> lines = PythonScriptLines("tests/devices/bom_files.py", ("'" + (dir_ / "card") + "'").c_str());
  // Without this count a script that printed nothing would let the loop pass with no file checked.
  ASSERT_EQ(lines.size(), 8u);
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string name, hex;
    int encoding = -1, markBytes = -1;
    in >> name >> encoding >> markBytes >> hex;
    SCOPED_TRACE(line);
    ASSERT_EQ(FILE_Open(&h_, ("memory_card/" + name).c_str(), FILE_MODE_TEXT), 0);
    EXPECT_EQ(h_.encoding, encoding);
    uint8_t first[4] = {0, 0, 0, 0};
    int32_t n = FILE_Read(&h_, first, 4);
    char text[9] = "";
    // Each byte takes two digits, and the size 3 leaves room for the closing zero, which the next
    // byte overwrites. Four bytes fill 8 of the 9 characters.
    for (int i = 0; i < n && i < 4; ++i) std::snprintf(text + 2 * i, 3, "%02x", first[i]);
    EXPECT_EQ(std::string(text), hex);
    FILE_Close(&h_);
  }
}

}  // namespace
