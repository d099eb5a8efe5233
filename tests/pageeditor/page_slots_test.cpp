// Creating display pages in the application's page table.
#include <gtest/gtest.h>

#include <string>

#include "model/appl_data.h"
#include "model/common_text.h"
#include "model/device_types.h"
#include "model/tool_module.h"
#include "pageeditor/page_slots.h"
#include "platform/message_box.h"
#include "shell/msg_log.h"
#include "shell/tool_settings.h"

namespace {
int g_boxCount = 0;
int CountBox(const char*, const char*, uint32_t, int32_t) {
  ++g_boxCount;
  return 1;
}

class PageCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    APPL_Clear(1);
    MsgLog_ResetModule();
    MsgQueue_Enable(true);
    MsgBox_SetHook(CountBox);
    g_boxCount = 0;
    general_settings.nr_display_pages = 4;
    terminal_constants.display_width = 320;
    terminal_constants.display_height = 240;
    for (int i = 0; i < 7; ++i) HarmonizedColours[i] = 0x400000FF;
    ApplicationModified = 0;
  }
  void TearDown() override {
    MsgBox_SetHook(nullptr);
    MsgLog_ResetModule();
  }
  static std::string Name(int slot) { return eep_pages[slot].hdr.pn; }
  static std::string Log() {
    std::string all;
    char text[MSG_TEXT_SIZE];
    while (MsgQueue_Get(nullptr, nullptr, text, sizeof text)) all += std::string(text) + "\n";
    return all;
  }
};
}  // namespace

TEST_F(PageCreateTest, NewPageTakesTheSlotNameSizeAndMovesUsedPagesUp) {
  ASSERT_EQ(PageEd_CreatePage(-1), 0);
  EXPECT_EQ(Name(0), "page0");
  EXPECT_EQ(eep_pages[0].hdr.dw, 320);
  EXPECT_EQ(eep_pages[0].hdr.dh, 240);
  EXPECT_EQ(ApplicationModified, 1);
  StrCopyBounded(eep_pages[0].hdr.pn, "Logo", sizeof eep_pages[0].hdr.pn);
  ASSERT_EQ(PageEd_CreatePage(-1), 1);
  StrCopyBounded(eep_pages[1].hdr.pn, "Menu", sizeof eep_pages[1].hdr.pn);
  // Inserting at slot 0 moves Logo and Menu up by one, with their new numbers.
  ASSERT_EQ(PageEd_CreatePage(0), 0);
  EXPECT_EQ(Name(0), "page0");
  EXPECT_EQ(Name(1), "Logo");
  EXPECT_EQ(Name(2), "Menu");
  EXPECT_EQ(eep_pages[2].hdr.page_nr, 2);
  EXPECT_EQ(eep_pages[0].cmd[0].kind, 0);
}

TEST_F(PageCreateTest, NoFreeSlotOrAnIllegalIndexIsRefusedAndLogged) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(PageEd_CreatePage(-1), i);
  EXPECT_EQ(PageEd_CreatePage(-1), -1);
  EXPECT_EQ(g_boxCount, 1);
  EXPECT_EQ(PageEd_CreatePage(2), -1);
  EXPECT_EQ(g_boxCount, 1);  // only the first free slot search asks
  std::string log = Log();
  EXPECT_NE(log.find("Error: Cannot create a new page, all 4 pages used."), std::string::npos);
  EXPECT_EQ(PageEd_CreatePage(9), -1);
  EXPECT_NE(Log().find("Error: illegal page index (9)."), std::string::npos);
  EXPECT_EQ(Name(3), "page3");  // nothing was moved
}
