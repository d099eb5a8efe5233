// The user-font slots as the font commands list them, and replacing a font.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "fifo_watchdog.h"
#include "page_fixture.h"
#include "temp_dir.h"
#include "devices/storage.h"
#include "pageeditor/user_fonts.h"
#include "base/tool_state.h"

namespace {
// Font slots are shared state outside the fixture, so they are emptied on both sides of a test:
// after the base fixture has set up, and before it tears down. A test can therefore count on slot
// 0 being free, and leaves no font behind.
class UserFontsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    STOR_FreeAllFontSlots();
  }
  void TearDown() override {
    STOR_FreeAllFontSlots();
    PageEditorTest::TearDown();
  }
  // A font of the codes A and B in cells of 10 x 12 pixels, as the driver reads
  // it, with extra bytes after it.
  static void WriteFont(const std::string& path, const std::string& extra) {
    // Bytes 4 and 5 hold the first and last character code, bytes 6 and 7 the cell's width and
    // height.
    std::string bytes = {0, 1, 10, 2, 'A', 'B', 10, 12};
    // A row of 10 pixels takes 2 bytes, so two characters of 12 rows need 2 * 2 * 12 = 48 bytes.
    // With the header the file has 56, and any extra makes it longer than the header says.
    bytes += std::string(2 * 2 * 12, '\x81') + extra;
    std::ofstream(path, std::ios::binary) << bytes;
  }
  TempDir dir_;
};

TEST_F(UserFontsTest, SlotTextsAndMemoryLine) {
  ASSERT_EQ(STOR_AllocFontSlot(0, 64, "BIGFONT1"), 1);
  // Only the cell size is filled in, which is enough for the slot text to show 16 * 24.
  const uint8_t header[8] = {0, 0, 0, 0, 0, 0, 16, 24};
  ASSERT_EQ(STOR_WriteFontSlot(0, 0, 8, header), 1);
  StrCopyBounded(STOR_GetFontSlot(2)->name, "LOST", sizeof STOR_GetFontSlot(2)->name);  // no data: failed
  EXPECT_EQ(UserFontSlotText(0), "User Font #1 : \"BIGFONT1\" , 16 * 24 pixel");
  EXPECT_EQ(UserFontSlotText(1), "User Font #2 (unused)");
  EXPECT_EQ(UserFontSlotText(2), "User Font #3 : \"LOST\" - FAILED LOADING");
  const std::string line = UserFontMemoryLine();
  // A match at position 0 makes this a prefix test, leaving the total after "of" open. The 64 is
  // the size allocated for slot 0; the named slot without data adds nothing.
  EXPECT_EQ(line.rfind(" Font Memory: 64 of ", 0), 0u) << line;
  EXPECT_NE(line.find(" bytes used"), std::string::npos);
  // Language is global, so it is put back for the tests that follow.
  const int32_t language = Language;
  Language = LANGUAGE_GERMAN;
  EXPECT_EQ(UserFontMemoryLine().rfind(" Font-Speicher: 64 von ", 0), 0u);
  Language = language;
  STOR_GetFontSlot(2)->name[0] = 0;
}

TEST_F(UserFontsTest, ReplaceChecksTheShortNameAndMarksModified) {
  ASSERT_EQ(STOR_AllocFontSlot(0, 64, "KEEP"), 1);
  std::string error;
  ApplicationModified = 0;
  // No such file exists, yet the result is 0 and not the -1 that a missing file gives in the next
  // test: the name is judged ahead of the file.
  EXPECT_EQ(UserFont_Replace(0, (dir_ / "my-font.fnt").c_str(), &error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_STREQ(STOR_GetFontSlot(0)->name, "KEEP");
  EXPECT_EQ(ApplicationModified, 0);
  // a font file: the slot takes its bytes and its name, and is modified
  WriteFont(dir_ / "newname.fnt", "");
  EXPECT_EQ(UserFont_Replace(0, (dir_ / "newname.fnt").c_str(), &error), 1);
  EXPECT_EQ(UserFontSlotText(0), "User Font #1 : \"newname\" , 10 * 12 pixel");
  EXPECT_EQ(STOR_GetFontSlot(0)->size, 8 + 2 * 2 * 12);
  EXPECT_EQ(ApplicationModified, 1);
}

// Files that are no font the display can draw from, as its driver reads them,
// are refused with why; the slot keeps its font and nothing is modified.
TEST_F(UserFontsTest, GarbageFontsAreRefusedAndTheSlotKeepsItsFont) {
  WriteFont(dir_ / "keep.fnt", "");
  std::string error;
  ASSERT_EQ(UserFont_Replace(0, (dir_ / "keep.fnt").c_str(), &error), 1);
  const uint8_t stroke[] = {2, 1, 25, 7, 'A', 'A', 16, 33, 1, 2, 3, 4};
  const uint8_t reversed[] = {0, 1, 6, 2, 'B', 'A', 8, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t noCell[] = {0, 1, 6, 2, 'A', 'A', 0, 8, 0};
  std::ofstream(dir_ / "text.fnt") << "Hello, this is no font at all.\n";
  // Read as a header, this gives the codes '4' to '5' in cells of 54 x 55 pixels, so 2 * 7 * 55 =
  // 770 bytes would have to follow, but the file has 16 in all.
  std::ofstream(dir_ / "digits.fnt") << "0123456789abcdef";
  std::ofstream(dir_ / "stroke.fnt", std::ios::binary).write(reinterpret_cast<const char*>(stroke), sizeof stroke);
  std::ofstream(dir_ / "order.fnt", std::ios::binary).write(reinterpret_cast<const char*>(reversed), sizeof reversed);
  std::ofstream(dir_ / "cell.fnt", std::ios::binary).write(reinterpret_cast<const char*>(noCell), sizeof noCell);
  WriteFont(dir_ / "longer.fnt", "x");
  std::ofstream(dir_ / "empty.fnt");
  // Opening a pipe that has no writer can block, which is why the calls below run under the
  // watchdog.
  ASSERT_EQ(mkfifo((dir_ / "pipe.fnt").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir_ / "folder.fnt").c_str(), 0700), 0);
  struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"text.fnt", "not a bitmap font (its type byte is not 0)"},
      {"stroke.fnt", "not a bitmap font (its type byte is not 0)"},
      {"digits.fnt", "shorter than its header says"},
      {"order.fnt", "its first character code lies above its last"},
      {"cell.fnt", "its character cell is empty"},
      {"longer.fnt", "longer than its header says"},
      {"empty.fnt", "shorter than a font header"},
      {"pipe.fnt", "not a regular file"},
      {"folder.fnt", "Is a directory"},
      {"missing.fnt", "No such file or directory"},
  };
  for (const auto& c : cases) {
    ApplicationModified = 0;
    // Starts at a value other than the expected -1, so a call that never set it fails the check.
    int result = 0;
    EXPECT_TRUE(ReturnsWithoutWaitingOn(dir_ / "pipe.fnt", [&] {
      result = UserFont_Replace(0, (dir_ / c.file).c_str(), &error);
    })) << c.file;
    EXPECT_EQ(result, -1) << c.file;
    EXPECT_EQ(error, c.why) << c.file;
    EXPECT_EQ(UserFontSlotText(0), "User Font #1 : \"keep\" , 10 * 12 pixel") << c.file;
    EXPECT_EQ(ApplicationModified, 0) << c.file;
  }
}
}  // namespace
