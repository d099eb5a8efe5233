// The Options and Help menus' commands without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "base/common_text.h"
#include "base/tool_settings.h"
#include "box_answers.h"
#include "shell/options_commands.h"

namespace {

// The web address and the message box hook belong to the whole process. Both are saved before each
// test and put back after it, so that other tests find them unchanged.
class OptionsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(site_, ToolDirs.OurWebSite, sizeof site_);
    old_ = MsgBox_SetHook(AnswerBox);
    g_boxes.clear();
    g_answers.clear();
  }
  void TearDown() override {
    MsgBox_SetHook(old_);
    std::memcpy(ToolDirs.OurWebSite, site_, sizeof site_);
  }
  static void Site(const char* s) { StrCopyBounded(ToolDirs.OurWebSite, s, sizeof ToolDirs.OurWebSite); }
  char site_[sizeof ToolDirs.OurWebSite];
  MessageBoxHook old_ = nullptr;
};

TEST_F(OptionsCommandsTest, TheUpdatePageCarriesTheBuildDate) {
  Site("https://panels.example/");
  const std::string a = OptionsCmd_UpdatePageAddress();
  // The build date differs from build to build, so only its shape is checked, as in 2001-02-03.
  // The dots of the address are escaped to match nothing but dots.
  EXPECT_TRUE(std::regex_match(a, std::regex(R"(https://panels\.example/xutwin2\.htm\?CompDate=(19|20)\d\d-[01]\d-[0-3]\d)")))
      << a;
}

TEST_F(OptionsCommandsTest, OnlyAWebAddressGoesToTheDesktop) {
  // Not web addresses: nothing is opened, the box says where to look instead.
  for (const char* site : {"file:///tmp/", "/usr/bin/", "javascript:", ""}) {
    // Emptied in each round, so that the one box counted below belongs to this address.
    g_boxes.clear();
    Site(site);
    OptionsCmd_CheckForUpdates();
    ASSERT_EQ(g_boxes.size(), 1u) << site;
    EXPECT_NE(g_boxes[0].find("Could not open the web browser."), std::string::npos) << site;
  }
}

TEST_F(OptionsCommandsTest, ForgettingClearsTheRememberedPassword) {
  StrCopyBounded(ToolSet.LastFilePwd, "remembered", sizeof ToolSet.LastFilePwd);
  OptionsCmd_ForgetRememberedPasswords();
  // Every byte is checked, because a terminator at the front alone would leave the rest of the
  // password in memory.
  for (char c : ToolSet.LastFilePwd) EXPECT_EQ(c, 0);
}

}  // namespace
