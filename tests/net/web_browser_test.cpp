// The web pages in a real browser: headless Chromium, driven by Python over
// the DevTools protocol, shows the menu and the screen, logs in, drives the
// remote control with the mouse and a key, uploads a file through the upload
// page and pauses the script from the inspector page.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "script/cli_script_context.h"
#include "web_fixture.h"

namespace {
class WebBrowserTest : public WebTest {};
}  // namespace

TEST_F(WebBrowserTest, ChromiumShowsTheMenuAndTheScreenAndLogsIn) {
  SetPassword("secret");
  TempDir profile;
  PyProcess browser("browser_peer.py", {std::to_string(port_), profile / "chromium", "secret"});
  auto next = [&] { return browser.ReadLine(60000, [] { HttpSrv_Poll(); }); };
  EXPECT_EQ(next(), "menu Main|Remote Ctl|Setup|Upload|About|Links|rgb(0, 0, 153)");
  EXPECT_EQ(next(), "screen 800 480 800 480 1");
  EXPECT_EQ(next(), "login (logged in)");
  EXPECT_EQ(next(), "cookie 0");  // HttpOnly: no script reads the session
  EXPECT_EQ(next(), "delete 1");
  Posted();
  const std::string remote = next();
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(remote.c_str(), "remote %d,%d", &x, &y), 2) << remote;
  EXPECT_NEAR(x, 30, 1);
  EXPECT_NEAR(y, 40, 1);
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  EXPECT_EQ(Posted(), "272:" + at + " 288:" + at + " 261:97,0 262:97,0");
  // The page's form and the inspector's script send what the gates ask for.
  EXPECT_EQ(next(), "upload browser.txt      : 11 Bytes");
  EXPECT_EQ(FileBytes("ramdisk/browser.txt"), "from a page");
  ScriptContext* ctx = Script_HostContext();
  ctx->debugCommand = 0;
  EXPECT_EQ(next(), "inspector 200");
  EXPECT_EQ(ctx->debugCommand, 3);
  EXPECT_EQ(browser.Wait(20000), 0);
}
