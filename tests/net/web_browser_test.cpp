// The web pages in a real browser: headless Chromium, driven by Python over
// the DevTools protocol, shows the menu and the screen and logs in.
#include <gtest/gtest.h>

#include "../platform/temp_dir.h"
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
  EXPECT_EQ(browser.Wait(20000), 0);
}
