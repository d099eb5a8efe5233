// The user-font slots as the font commands list them, and replacing a font.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "page_fixture.h"
#include "temp_dir.h"
#include "devices/storage.h"
#include "pageeditor/user_fonts.h"

namespace {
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
  TempDir dir_;
};

TEST_F(UserFontsTest, SlotTextsAndMemoryLine) {
  ASSERT_EQ(STOR_AllocFontSlot(0, 64, "BIGFONT1"), 1);
  const uint8_t header[8] = {0, 0, 0, 0, 0, 0, 16, 24};
  ASSERT_EQ(STOR_WriteFontSlot(0, 0, 8, header), 1);
  StrCopyBounded(STOR_GetFontSlot(2)->name, "LOST", sizeof STOR_GetFontSlot(2)->name);  // no data: failed
  EXPECT_EQ(UserFontSlotText(0), "User Font #1 : \"BIGFONT1\" , 16 * 24 pixel");
  EXPECT_EQ(UserFontSlotText(1), "User Font #2 (unused)");
  EXPECT_EQ(UserFontSlotText(2), "User Font #3 : \"LOST\" - FAILED LOADING");
  const std::string line = UserFontMemoryLine();
  EXPECT_EQ(line.rfind(" Font Memory: 64 of ", 0), 0u) << line;
  EXPECT_NE(line.find(" bytes used"), std::string::npos);
  const int32_t language = Language;
  Language = 49;
  EXPECT_EQ(UserFontMemoryLine().rfind(" Font-Speicher: 64 von ", 0), 0u);
  Language = language;
  STOR_GetFontSlot(2)->name[0] = 0;
}

TEST_F(UserFontsTest, ReplaceChecksTheShortNameAndMarksModified) {
  ASSERT_EQ(STOR_AllocFontSlot(0, 64, "KEEP"), 1);
  std::string error;
  ApplicationModified = 0;
  EXPECT_EQ(UserFont_Replace(0, (dir_ / "my-font.fnt").c_str(), &error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_STREQ(STOR_GetFontSlot(0)->name, "KEEP");
  EXPECT_EQ(ApplicationModified, 0);
  // a valid name whose file is missing: the slot is named, without data, and modified
  EXPECT_EQ(UserFont_Replace(0, (dir_ / "missing.fnt").c_str(), &error), 0);
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(UserFontSlotText(0), "User Font #1 : \"missing\" - FAILED LOADING");
  EXPECT_EQ(ApplicationModified, 1);
}
}  // namespace
