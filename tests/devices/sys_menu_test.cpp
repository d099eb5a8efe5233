// The system menu walked with keys on the demo application, headless: the
// tool's heartbeat runs the simulated terminal, keys go into its key buffer.
#include <string>

#include "demo_fixture.h"
#include "devices/audio_recorder.h"
#include "devices/key_matrix.h"
#include "devices/sys_menu.h"
#include "devices/text_menu.h"
#include "model/appl_data.h"
#include "runtime/appl_mainloop.h"
#include "screen_rows.h"

namespace {

// Walks the system menu as a user would: a key code goes into the key buffer, the heartbeat runs
// the simulated terminal for two ticks, and the test reads the menu state, the title or the rows
// on the screen. The fixture has to load the demo application and switch it to run mode before
// keys are sent. Rows are chosen by counting down from the first one, so a walk depends on the
// table the previous step left open.
enum : uint8_t { kEnter = 13, kEscape = 27, kDown = 80 };

class SysMenuWalkTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    SysMenu_ResetModule();
    heartbeat_.SetCommandLineArgument(XUT_SOURCE_DIR "/data/programs/default.xut");
    // Loading is spread over heartbeat ticks. If the pages are not there after 40, the assertion
    // ends SetUp and the test body is skipped.
    Run(40);
    ASSERT_EQ(APPL_PagesLoaded, 1);
    APPL_SetRunMode(1);
    Run(5);
  }
  void TearDown() override {
    // A test may end with the menu still open, so it is closed before the base fixture clears up.
    APPL_CloseSystemMenu();
    DemoTest::TearDown();
  }
  void Run(int ticks) { DemoTest::Run(heartbeat_, ticks); }
  // Selects the row that many steps below the first one and activates it.
  void Choose(int steps) {
    // The count holds only while the first row is selected, as it is when a table has just opened.
    // Choose(0) is a plain Enter on that row.
    for (int i = 0; i < steps; ++i) Key(kDown);
    Key(kEnter);
  }
  void Key(uint8_t key) {
    KEY_PutKey(key);
    // The ticks let the menu take this key before the next one is put into the buffer.
    Run(2);
  }
  // Holds keys 60 and 61 down together for two ticks before releasing both, so the terminal sees
  // them as a pair.
  void SetupKeys() {
    KEY_HotspotKey(1, 60);
    KEY_HotspotKey(1, 61);
    Run(2);
    KEY_HotspotKey(0, 60);
    KEY_HotspotKey(0, 61);
    Run(2);
  }

  MainWindowPort port_;
  // Built from port_, which must stay declared above it because members are initialised in the
  // order of their declaration.
  Heartbeat heartbeat_{port_};
};

TEST_F(SysMenuWalkTest, SetupKeysOpenTheMainMenu) {
  ASSERT_EQ(SysMenu_GetState(), 0);
  SetupKeys();
  ASSERT_EQ(SysMenu_GetState(), 1);
  EXPECT_STREQ(MENU_State.titleText, "Main system menu");
  EXPECT_TRUE(RowShows(0, "Main system menu (1)"));
  EXPECT_TRUE(RowShows(1, "EXIT !", 6)) << "the selected row is inverse";
  SetupKeys();
  EXPECT_EQ(SysMenu_GetState(), 1) << "the keys again change nothing while it is open";
  Key(kEnter);
  EXPECT_EQ(SysMenu_GetState(), 0) << "EXIT in the main table closes the menu";
  EXPECT_EQ(APPL_RunMode, 1);
  EXPECT_EQ(MENU_State.active, 0) << "the engine leaves the pen to the application again";
}

TEST_F(SysMenuWalkTest, KeysMoveBetweenTablesAndScreens) {
  // Each step starts where the one before ended, so the rows cannot be reordered: state 1 leads to
  // 4, then 30, back to 4, and Escape ends in 0.
  struct Step {
    int down;        // rows down from the first, then Enter; -1: Escape
    int state;       // the state afterwards
    const char* title;
  } walk[] = {
      {9, 4, "Diagnostic menu"},        // Diagnostics
      {8, 30, "CANopen diagnostic menu"},  // CANopen Stack..
      {0, 4, "Diagnostic menu"},        // EXIT goes back one level
      {-1, 0, nullptr},                 // Escape where the previous state is the current one closes
  };
  SetupKeys();
  for (const Step& s : walk) {
    if (s.down < 0) Key(kEscape);
    else Choose(s.down);
    EXPECT_EQ(SysMenu_GetState(), s.state) << (s.title ? s.title : "closed");
    if (s.title) {
      EXPECT_STREQ(MENU_State.titleText, s.title);
    }
  }
}

TEST_F(SysMenuWalkTest, ScreensAndSubMenus) {
  SetupKeys();
  Choose(7);  // System Test
  EXPECT_EQ(SysMenu_GetState(), 3);
  EXPECT_STREQ(MENU_State.titleText, "Test Menu");
  Choose(0);
  EXPECT_EQ(SysMenu_GetState(), 1) << "EXIT of the test menu goes back";
  // Going back selects the first row again, so the six steps count from EXIT and not from the
  // System Test row used before.
  Choose(6);  // System Setup
  EXPECT_EQ(SysMenu_GetState(), 2);
  EXPECT_STREQ(MENU_State.titleText, "Setup Menu");
  Choose(0);
  EXPECT_EQ(SysMenu_GetState(), 1);
  Choose(8);  // Network Setup: closes on the next pass
  EXPECT_EQ(SysMenu_GetState(), 0);
}

TEST_F(SysMenuWalkTest, TransfersCloseTheMenuInTransferMode) {
  for (int row : {2, 3, 4}) {  // 194, 195, 196 of "Program Transfer"
    // The previous row left the terminal in run mode 3, so each round starts by returning to mode
    // 1.
    APPL_SetRunMode(1);
    SetupKeys();
    ASSERT_EQ(SysMenu_GetState(), 1);
    Choose(2);  // Other transfers ...
    ASSERT_EQ(SysMenu_GetState(), 37);
    EXPECT_STREQ(MENU_State.titleText, "Program Transfer");
    Choose(row);
    EXPECT_EQ(SysMenu_GetState(), 0) << row;
    EXPECT_EQ(APPL_RunMode, 3) << row << ": transfer mode";
  }
}

TEST_F(SysMenuWalkTest, DebugPointerAndCommandsThatOnlyLeave) {
  SetupKeys();
  Choose(9);  // Diagnostics
  ASSERT_EQ(SysMenu_GetState(), 4);
  for (int i = 0; i < 7; ++i) Key(kDown);  // "ErrorDisplayLevel= %d", a byte
  Key(59);
  EXPECT_STREQ(MENU_State.statusText, "") << "F1 does nothing while debugging is off";
  // Switches debugging on directly in the menu's data. The same key on the same item then names
  // the type of the variable behind it.
  SysMenu.row[0] = 1;
  Key(59);
  EXPECT_STREQ(MENU_State.statusText, "DEBUG-pointer:BYTE");
  for (uint8_t command : {197, 238, 247, 250}) {
    // Called directly and without ticks in between, so the state checked next is the one the
    // command itself leaves.
    EXPECT_EQ(SysMenu_ExecuteCommand(command), 0) << int(command);
    EXPECT_EQ(SysMenu_GetState(), 4) << int(command) << ": the main loop takes it back";
  }
}

TEST_F(SysMenuWalkTest, AudioRecorderItemTogglesTheRecorder) {
  SetupKeys();
  // The item toggles, so the walk makes sense only when the window starts out hidden.
  ASSERT_FALSE(GUI_IsWindowVisible(&AudioRecorder.window));
  Choose(4);  // Audio Recorder
  EXPECT_TRUE(GUI_IsWindowVisible(&AudioRecorder.window));
  EXPECT_STREQ(AudioRecorder.playName, "ramdisk/test.wav") << "loaded for PLAY";
  EXPECT_STREQ(AudioRecorder.recordName, "ramdisk/test.wav");
  EXPECT_EQ(AudioRecorder.playing, 0) << "it waits for PLAY";
  EXPECT_EQ(SysMenu_GetState(), 0) << "the menu closes behind it";
  SetupKeys();
  Choose(4);
  EXPECT_FALSE(GUI_IsWindowVisible(&AudioRecorder.window)) << "the item again hides it";
}

TEST_F(SysMenuWalkTest, CanSettingsAreLimitedAfterTheTable) {
  user_settings.can0_sam = 120;
  user_settings.can1_sjw = 9;
  // Enters state 7 directly instead of walking there. The two ticks are enough for 120 to be cut
  // to 99 and 9 to 4.
  APPL_EnterSystemMenu(7);
  Run(2);
  EXPECT_EQ(user_settings.can0_sam, 99);
  EXPECT_EQ(user_settings.can1_sjw, 4);
}

}  // namespace
