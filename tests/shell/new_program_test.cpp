// New program and the new-program assistant with recording stand-ins for the
// dialogs and an answering box hook.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "box_answers.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "platform/message_box.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "shell/new_program.h"
#include "shell/tool_commands.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "runtime/appl_clear.h"

namespace {

// The fields preset to 1 are the buttons the dialogs return, 1 being OK; a test changes one to
// cancel at that step. Two of the dialogs change data before they return, even when cancelled, so
// that a cancel has something to undo.
struct Dialogs : NewProgramPort {
  int lcd = 1, profile = 1, general = 1, graph = 1, memory = 1;
  int numberButton = 1;
  int32_t numberTyped = 0;
  int32_t proposed = -1;
  std::vector<int32_t> created;
  int galleryPicks = 0, galleryAsked = 0;
  int EditLcdSettings(int32_t) override {
    general_settings.nr_display_pages = 77;  // the dialog edits the settings
    return lcd;
  }
  int SelectTargetProfile(char* hw, char*) override {
    // The buffer's size is not passed in, so the bound of 84 must fit what the caller provides.
    StrCopyBounded(hw, "a changed profile", 84);
    return profile;
  }
  int EditGeneralOptions() override { return general; }
  int EditGraphicFunctionSupport() override { return graph; }
  int EditMemoryDistribution() override { return memory; }
  int32_t EditNumber(const char*, const char*, const char*, int32_t initial, int* modal) override {
    // Kept so that a test can check which number was offered. A button other than 1 gives that
    // number back, so the caller has to look at the button to tell a cancel from an accepted
    // proposal.
    proposed = initial;
    *modal = numberButton;
    return numberButton == 1 ? numberTyped : initial;
  }
  int32_t CreatePage(int32_t page) override {
    // The page is only noted and reported as made; its contents stay as they were.
    created.push_back(page);
    return page;
  }
  int LoadPageFromGallery(const char*, int32_t) override {
    ++galleryAsked;
    // The first galleryPicks calls succeed and later ones return 0. With 1 pick the second call is
    // the cancelled one.
    return galleryAsked <= galleryPicks;
  }
};

class NewProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolState_Reset();
    WindowState_Reset();
    ToolSettings_Reset();
    FileMenu_Reset();
    APPL_Clear(1);
    g_answers.clear();
    g_boxes.clear();
    MsgBox_SetHook(AnswerBox);
    // An unmodified application is replaced without the question about saving, so most tests need
    // no answer for it.
    ApplicationModified = 0;
    // This name, the 12 pages, the 0x55 and the profile mark the old application. They are set
    // after APPL_Clear so that the clearing cannot touch them, and the cancel tests look for them
    // again.
    StrCopyBounded(CurrentFileName, "/old/app.xut", sizeof CurrentFileName);
    general_settings.nr_display_pages = 12;
    terminal_constants.graph_funcs_s = 0x55;
    StrCopyBounded(ToolSet.DefaultHwProfile, "old profile", sizeof ToolSet.DefaultHwProfile);
  }
  void TearDown() override {
    MsgBox_SetHook(nullptr);
    APPL_SetRunMode(0);
    FileMenu_Reset();
    ToolState_Reset();
    WindowState_Reset();
  }
  ToolCommandPort port_;
  Dialogs dialogs_;
};
}  // namespace

TEST_F(NewProgramTest, NewAnsweredNoCreatesPageZeroAndTheVariableX) {
  // The single answer declines the assistant. EditLcdSettings leaves 77 pages behind, so the 50
  // expected below must be set after that dialog.
  g_answers = {mrNo};
  New1Click(port_, dialogs_);
  EXPECT_EQ(general_settings.nr_display_pages, 50);
  EXPECT_EQ(general_settings.nr_text_lines, 256);
  EXPECT_EQ(terminal_constants.max_display_pages_without_specials, 256);
  EXPECT_EQ(dialogs_.created, std::vector<int32_t>{0});
  EXPECT_STREQ(APPL_VarDefs()[0].Name, "X");
  EXPECT_NE(std::string(CurrentFileName).find("unnamed.xut"), std::string::npos);
}

TEST_F(NewProgramTest, NewWithThePlainDialogsCreatesPageZeroAndRemovesTheIcons) {
  ICON_ResetModule();
  ICON_ResetMemory();
  IconHeader icon{};
  StrCopyBounded(icon.name, "old", sizeof icon.name);
  icon.width = 8;
  icon.height = 1;
  ASSERT_EQ(AllocateIcon(&icon), 1);
  StrCopyBounded(eep_pages[3].hdr.pn, "Old page", sizeof eep_pages[3].hdr.pn);
  // The base class is used here instead of the recording port, whose CreatePage would leave page 0
  // without a name.
  NewProgramPort plain;
  g_answers = {mrNo};
  New1Click(port_, plain);
  EXPECT_EQ(ICON_GetCount(), 0);
  EXPECT_STREQ(eep_pages[0].hdr.pn, "page0");
  EXPECT_EQ(eep_pages[3].hdr.pn[0], 0);
  EXPECT_EQ(CurrentPageNr, 0);
}

TEST_F(NewProgramTest, YesToSaveThenACancelledFileDialogKeepsTheOldApplication) {
  ApplicationModified = 1;
  StrCopyBounded(eep_pages[0].hdr.pn, "Old page", sizeof eep_pages[0].hdr.pn);
  g_answers = {mrNo, mrYes};  // no assistant; save the modified application
  New1Click(port_, dialogs_);  // the port's file dialog is cancelled
  EXPECT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(general_settings.nr_display_pages, 12);
  EXPECT_STREQ(CurrentFileName, "/old/app.xut");
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Old page");
  EXPECT_TRUE(dialogs_.created.empty());
  // Called directly, the assistant needs no answer about starting it, so the first answer already
  // goes to the question about saving.
  g_answers = {mrYes};
  NewProgramAssistant(port_, dialogs_, 1);
  EXPECT_STREQ(ToolSet.DefaultHwProfile, "old profile");
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Old page");
  ApplicationModified = 0;
}

TEST_F(NewProgramTest, CancelledDeviceDialogLeavesTheOldSettingsAndName) {
  g_answers = {mrNo};
  // The dialog sets 77 pages before it returns 0, so finding 12 afterwards means the settings were
  // put back.
  dialogs_.lcd = 0;
  New1Click(port_, dialogs_);
  EXPECT_EQ(general_settings.nr_display_pages, 12);
  EXPECT_STREQ(CurrentFileName, "/old/app.xut");
  EXPECT_TRUE(dialogs_.created.empty());
}

TEST_F(NewProgramTest, CancelInTheMiddleOfTheAssistantRestoresSettingsConstantsAndProfile) {
  // Each round cancels at a different dialog, and both 0 and 2 count as a cancel. The old values
  // are not set again between rounds, so each round also depends on the one before having restored
  // them.
  for (int step = 0; step < 3; ++step) {
    Dialogs d;
    if (step == 0) d.general = 0;
    if (step == 1) d.graph = 2;
    if (step == 2) d.memory = 0;
    NewProgramAssistant(port_, d, 0);
    EXPECT_EQ(general_settings.nr_display_pages, 12) << step;
    EXPECT_EQ(terminal_constants.graph_funcs_s, 0x55) << step;
    EXPECT_STREQ(ToolSet.DefaultHwProfile, "old profile") << step;
    EXPECT_STREQ(CurrentFileName, "/old/app.xut") << step;
    EXPECT_TRUE(d.created.empty()) << step;
  }
}

TEST_F(NewProgramTest, SimpleAssistantWithZeroPagesOffersNoGallery) {
  // Button 1 with the number 0 is an accepted count of no pages, unlike the cancelled dialog in
  // the next test.
  dialogs_.numberTyped = 0;
  NewProgramAssistant(port_, dialogs_, 1);
  EXPECT_TRUE(dialogs_.created.empty());
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_NE(std::string(CurrentFileName).find("unnamed.xut"), std::string::npos);
}

TEST_F(NewProgramTest, CancelledPageCountCreatesNoPagesButStillOffersTheGallery) {
  general_settings.nr_display_pages = 50;
  // EditNumber returns the proposed 10 together with button 2. No page may come of it: the button
  // counts, not the number.
  dialogs_.numberButton = 2;
  g_answers = {mrYes};
  dialogs_.galleryPicks = 1;
  NewProgramAssistant(port_, dialogs_, 1);
  EXPECT_EQ(dialogs_.proposed, 10);
  EXPECT_TRUE(dialogs_.created.empty());
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(dialogs_.galleryAsked, 2);  // the second pick was cancelled and ended the loop
  EXPECT_EQ(g_boxes[1], "No faulty pages detected.");  // the check after pages came from the gallery
}

TEST_F(NewProgramTest, AssistantCreatesTheChosenNumberOfPages) {
  // Pages are numbered from 0, so a count of 3 gives 0, 1 and 2. The answer No declines the
  // gallery.
  dialogs_.numberTyped = 3;
  g_answers = {mrNo};
  NewProgramAssistant(port_, dialogs_, 1);
  EXPECT_EQ(dialogs_.created, (std::vector<int32_t>{0, 1, 2}));
}
