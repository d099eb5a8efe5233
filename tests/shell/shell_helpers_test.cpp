/*
 * Checks the shell helpers that join paths, show message boxes, keep a window on the desktop and
 * yield to window events. Much of what they use is global, so the tests set the globals they
 * depend on before the call. Hooks stand in for the real message box and for the window events,
 * and each is removed at the end because it would otherwise stay active for later tests.
 */
#include "shell/message_panel.h"
#include "base/common_path.h"
#include "shell/shell_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/message_box.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "transfer/transfer.h"

TEST(ShellHelpers, AppendPathComponentJoinsWithOneSlash) {
  // cut counts characters of the joined path: 3 shortens "/opt/pw/programs" to "/op", while -1 and
  // 600 leave it whole. A slash or backslash already at the joint is kept and no second separator
  // is added.
  struct { const char* folder; const char* name; int cut; const char* want; } cases[] = {
      {"/opt/pw", "programs", -1, "/opt/pw/programs"},
      {"/opt/pw/", "programs", -1, "/opt/pw/programs"},
      {"C:\\pw\\", "programs", -1, "C:\\pw\\programs"},
      {"", "programs", -1, "programs"},
      {"/opt/pw", "/abs", -1, "/opt/pw/abs"},
      {"/opt/pw", "\\abs", -1, "/opt/pw\\abs"},
      {"/opt/pw", "programs", 3, "/op"},
      {"/opt/pw", "programs", 600, "/opt/pw/programs"},
  };
  for (auto& c : cases) EXPECT_STREQ(AppendPathComponent(c.folder, c.name, c.cut), c.want) << c.folder << c.name;
}

TEST(ShellHelpers, AppendPathComponentNeverCutsSilently) {
  MsgLog_ResetModule();
  MsgQueue_Enable(true);
  std::string longFolder(3000, 'f'), longName(2000, 'n');
  // 3000 + 1 + 2000 characters do not fit. The result is then empty, because a shortened path
  // could name another file.
  EXPECT_STREQ(AppendPathComponent(longFolder.c_str(), longName.c_str(), -1), "");
  char buf[300];
  ASSERT_EQ(MsgQueue_Get(nullptr, nullptr, buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf).rfind("Warning: path too long", 0), 0u);
  std::string fits(600, 'a');
  EXPECT_EQ(std::string(AppendPathComponent("/x", fits.c_str(), -1)).size(), 603u);  // longer than 511 is fine
  MsgLog_ResetModule();
}

namespace {
std::string g_caption;
uint32_t g_type;
int Record(const char*, const char* caption, uint32_t type, int32_t) {
  g_caption = caption;
  g_type = type;
  return mrYes;
}
}  // namespace

TEST(ShellHelpers, ShowMessageBoxUsesTheProductTitleAndHelpButton) {
  Translation_Reset();
  MsgBox_SetHook(Record);
  EXPECT_EQ(ShowMessageBox("text", nullptr, MB_YESNO, 0), mrYes);
  EXPECT_EQ(g_caption, "CANopen Panelwright");
  EXPECT_EQ(g_type, uint32_t(MB_YESNO));
  // A non-zero last argument adds MB_HELP to the type; the 0 in the call above left the type as
  // given.
  ShowMessageBox("text", "Own", MB_OK, 42);
  EXPECT_EQ(g_caption, "Own");
  EXPECT_EQ(g_type, uint32_t(MB_OK | MB_HELP));
  MsgBox_SetHook(nullptr);
}

TEST(ShellHelpers, ClampWindowPositionKeepsTheCornerOnTheDesktop) {
  DesktopRect = {-1280, 1279, 0, 1023};
  struct { int32_t x, y, wx, wy; } cases[] = {
      {-2000, -5, -1280, 0}, {5000, 5000, 1255, 1011}, {-100, 300, -100, 300}};
  // The right and lower limits lie 24 and 12 inside the edges: 1279 - 24 = 1255 and 1023 - 12 =
  // 1011.
  for (auto& c : cases) {
    int32_t x = c.x, y = c.y;
    ClampWindowPosition(x, y);
    EXPECT_EQ(x, c.wx);
    EXPECT_EQ(y, c.wy);
  }
  DesktopRect = {0, 10, 0, 5};  // narrower than 24: the upper limit wins
  int32_t x = 3, y = 3;
  ClampWindowPosition(x, y);
  // 10 - 24 = -14 and 5 - 12 = -7, although both lie below the lower limit of 0.
  EXPECT_EQ(x, -14);
  EXPECT_EQ(y, -7);
}

namespace {
int g_repaints = 0;
int32_t g_busyInRepaint = 0;
int g_closing = 0;
// Runs inside the yield. If the nested call reached this hook again, g_repaints would rise above
// 1. The return value feeds the result of the outer yield.
int CountRepaint() {
  ++g_repaints;
  g_busyInRepaint = MainLoopBusyCount;
  MainWindowYield();  // a nested yield does nothing
  return g_closing;
}
}  // namespace

TEST(ShellHelpers, MainWindowYieldLetsTheWindowsWorkOnceWithTheMainLoopMarkedBusy) {
  ToolState_Reset();
  WindowState_Reset();
  TransferThreadCtl.running = 0;
  MsgPanel.remoteTerminal = 0;
  g_repaints = 0;
  SetWindowEventsHook(CountRepaint);
  EXPECT_EQ(MainWindowYield(), 0);
  EXPECT_EQ(g_repaints, 1);
  EXPECT_EQ(g_busyInRepaint, 1);
  EXPECT_EQ(MainLoopBusyCount, 0);
  EXPECT_EQ(MainWindowInYield, 0);
  TransferThreadCtl.running = 1;  // the window is left alone while the transfer thread runs
  EXPECT_EQ(MainWindowYield(), 0);
  EXPECT_EQ(g_repaints, 1);
  TransferThreadCtl.running = 0;
  MsgPanel.remoteTerminal = 1;  // its result: the remote-terminal mode of the messages panel
  EXPECT_EQ(MainWindowYield(), 1);
  MsgPanel.remoteTerminal = 0;
  g_closing = 1;  // or the tool shuts down
  EXPECT_EQ(MainWindowYield(), 1);
  g_closing = 0;
  SetWindowEventsHook(nullptr);
}
