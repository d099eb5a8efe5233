// The web server's forms: settings posted by a logged-in browser, who may do
// what with and without a password, the login itself, and uploads into the RAM
// disk through curl and Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <regex>

#include "temp_dir.h"
#include "runtime/appl_mainloop.h"
#include "script/cli_script_context.h"
#include "web_fixture.h"

namespace {

class WebFormsTest : public WebTest {
 protected:
  static std::string Part(const std::string& boundary, const std::string& fileName, const std::string& bytes) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"File[]\"; filename=\"" + fileName +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
  }
  static std::string Body(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string body;
    for (const auto& f : files) body += Part(boundary, f.first, f.second);
    return body + "--" + boundary + "--\r\n";
  }
  static std::string Head(const std::string& path, const std::string& boundary, size_t length,
                          const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\n"
           "Content-Type: multipart/form-data; boundary=" + boundary +
           "\r\n" + extra + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  }
  WebReply Upload(const std::string& name, const std::string& bytes, const std::string& client,
                  const std::string& headers) {
    const std::string body = Body("xutB0undary", {{name, bytes}});
    return Web("POST", "/filetrn.htm", "Content-Type: multipart/form-data; boundary=xutB0undary\r\n" + headers,
               body.c_str(), client);
  }
  static bool NoUploadFileOpen() {
    for (const HttpConnection& c : HttpSrv_Server()->connections)
      if (c.uploadFileOpen) return false;
    return true;
  }
};

}  // namespace

// Settings a logged-in browser posts: their effect, their error texts, and the
// values the pages show back.
TEST_F(WebFormsTest, SettingsPostsAsATable) {
  SetPassword("secret");
  ASSERT_TRUE(Login("secret").Has("(logged in)"));
  struct Case {
    const char* body;
    std::function<bool()> effect;
    const char* error;
  } cases[] = {
      {"can1_baud=5", [] { return user_settings.can_bd0 == 125; }, "Illegal baudrate for CAN1."},
      {"can1_baud=0", [] { return user_settings.can_bd0 == 0; }, ""},
      {"can1_baud=1000", [] { return user_settings.can_bd0 == 1000; }, ""},
      {"can2_baud=1001", [] { return user_settings.can_bd1 == 125; }, "Illegal baudrate for CAN2."},
      {"rtc_date=2011-05-05", [] { return true; }, "Illegal DATE format - use ISO8601 !"},
      {"rtc_date=2012-12-31", [] { return true; }, ""},
      {"rtc_date=2012-13", [] { return true; }, "Illegal DATE format - use ISO8601 !"},
      {"rtc_time=23:59:59", [] { return true; }, ""},
      {"rtc_time=12:60", [] { return true; }, "Illegal TIME format - use ISO8601 !"},
      {"local_http_port=70000", [] { return HttpSrv_Port == 0; }, "Illegal HTTP port number."},
      {"local_http_port=8080", [] { return HttpSrv_Port == 8080; }, ""},
      {"local_http_port=", [] { return HttpSrv_Port == 0; }, ""},
      {"local_telnet_port=\r\nlocal_ftp_port=21", [] { return true; }, ""},
      {"rtc_date=0000-00-00\r\nrtc_time=00:00:00", [] { return true; }, ""},
      {"can2_baud=", [] { return user_settings.can_bd1 == 0; }, ""},
      {"local_telnet_port=-1", [] { return true; }, "Illegal TELNET port number."},
      {"local_ftp_port=x", [] { return true; }, "Illegal FTP port number."},
      {"can_via_udp_opt=1", [] { return user_settings.cvudp_mode == 2; }, ""},
      {"can_via_udp_opt=2", [] { return user_settings.cvudp_mode == 1; }, ""},
      {"can_via_udp_opt=7", [] { return user_settings.cvudp_mode == 0; }, ""},
      {"cvudp_remote_ip=10.1.2.3", [] { return user_settings.ip_addr1[0] == 10 && user_settings.ip_addr1[3] == 3; }, ""},
      {"cvudp_local_port=70000", [] { return user_settings.udp_port2 == (70000 & 0xFFFF); }, ""},
      {"cvudp_remote_port=4000", [] { return user_settings.udp_port1 == 4000; }, ""},
      {"trcCAN1=0\r\ntrcCAN2=1\r\ntrcStopF=1", [] { return Trace_EnableMask == 0x42u && Trace_StopWhenFull == 1; }, ""},
      {"periodic_update=1", [] { return HttpSrv_PeriodicUpdate == 1; }, ""},
      {"hostname=other\r\nlcd_brightness=5", [] { return true; }, ""},
      {"lcdbright=5\r\ncan1_baud=250", [] { return user_settings.can_bd0 == 125; }, "Unknown token: lcdbright=5"},
      {"can1_baud=5\r\ncan2_baud=5", [] { return true; }, "Illegal baudrate for CAN1."},
  };
  for (const Case& k : cases) {
    user_settings.can_bd0 = user_settings.can_bd1 = 125;
    user_settings.cvudp_mode = 0;
    HttpSrv_Port = 0;
    HttpSrv_PeriodicUpdate = 0;
    Trace_Init();
    WebReply r = Post("/nwsetup.htm", k.body);
    EXPECT_EQ(r.status, 200) << k.body;
    EXPECT_TRUE(k.effect()) << k.body;
    EXPECT_TRUE(r.Has(std::string("<b>") + k.error + "</b>")) << k.body;
  }
  // The setup pages posted back as they come, unchanged: no error.
  for (const char* page : {"/setup.htm", "/nwsetup.htm"}) {
    const std::string form = Get(page).body;
    std::string posted;
    const std::regex field("<input type=\"(?:text|hidden)\"[^>]* name=\"([a-z0-9_]+)\"[^>]* value=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(form.begin(), form.end(), field); it != std::sregex_iterator(); ++it)
      posted += (*it)[1].str() + "=" + (*it)[2].str() + "\r\n";
    ASSERT_NE(posted.find("hostname=KorvoViewDummy\r\n"), std::string::npos) << posted;
    EXPECT_TRUE(Post(page, posted + "setup=Submit\r\n").Has("<b></b>")) << page << "\n" << posted;
  }
  user_settings.ip_addr1[0] = 10, user_settings.ip_addr1[1] = 1, user_settings.ip_addr1[2] = 2, user_settings.ip_addr1[3] = 3;
  user_settings.udp_port1 = 4000;
  user_settings.cvudp_mode = 1;
  WebReply page = Get("/nwsetup.htm");
  EXPECT_TRUE(page.Has("name=\"cvudp_remote_ip\" size=\"20\" value=\"010.001.002.003\"")) << page.body;
  EXPECT_TRUE(page.Has("name=\"cvudp_remote_port\" size=\"6\" value=\"04000\""));
  EXPECT_TRUE(page.Has("<option value=\"2\" selected=\"selected\">Client</option>"));
  EXPECT_TRUE(page.Has("<option value=\"0\" >Disabled</option>"));
  EXPECT_TRUE(page.Has("value=\"Not Supported\""));
  // url-encoded: a value ends at "&" and is decoded.
  SetPassword("a&b c", 1);
  WebReply coded = Web("POST", "/setup.htm", "Content-Type: application/x-www-form-urlencoded\r\n",
                       "password1=a%26b+c&login=Login", "b");
  EXPECT_TRUE(coded.Has("(logged in)")) << coded.body;
  EXPECT_TRUE(Web("POST", "/setup.htm", "Content-Type: application/x-www-form-urlencoded\r\n", "can2_baud=500", "b")
                  .Has("value=\"500\""));
  EXPECT_EQ(user_settings.can_bd1, 500);
}

// Who may do what: each gated request's status and effect without and with a
// password, logged in or not, from this machine or the LAN, across sites and
// under a rebound host name. "Page" is the header the pages' scripts send.
TEST_F(WebFormsTest, AccessTable) {
  constexpr const char* kPage = "X-Xut-Page: 1\r\n";
  constexpr const char* kRebound = "Host: evil.example:PORT\r\nOrigin: http://evil.example:PORT\r\n";
  struct Row {
    const char* name;
    bool password;
    uint32_t address;
    bool login;          // "a" logs in first
    const char* client;  // the browser that asks
    const char* headers;
    int read, act;       // status of an inspector page, of remote control, upload and a debugger command
    const char* why;     // part of the 403 text of the acting requests
  } rows[] = {
      {"no password, this machine", false, kLoopback, false, "a", kPage, 200, 200, ""},
      {"no password, this machine, own Referer", false, kLoopback, false, "a",
       "Referer: http://127.0.0.1:PORT/remctrl.htm\r\n", 200, 200, ""},
      {"no password, this machine, no Origin, Referer or page header", false, kLoopback, false, "a", "", 200, 403,
       "did not come from a page of this web server"},
      {"no password, the LAN", false, kLanClient, false, "a", kPage, 403, 403, "No password is set"},
      {"no password, this machine, rebound host name", false, kLoopback, false, "a", kRebound, 403, 403,
       "not this computer's"},
      {"password, not logged in", true, kLoopback, false, "a", kPage, 403, 403, "Please log in with a password first."},
      {"password, logged in", true, kLoopback, true, "a", kPage, 200, 200, ""},
      {"password, logged in from the LAN", true, kLanClient, true, "a", kPage, 200, 200, ""},
      {"logged-in address, browser without the cookie", true, kLoopback, true, "b", kPage, 403, 403,
       "Please log in with a password first."},
      {"logged in, foreign Origin", true, kLoopback, true, "a", "Origin: http://evil.example\r\n", 200, 403,
       "another site"},
      {"logged in, foreign Referer", true, kLoopback, true, "a", "Referer: http://evil.example/x.htm\r\n", 200, 403,
       "another site"},
      {"logged in, own Origin", true, kLoopback, true, "a", "Origin: http://127.0.0.1:PORT\r\n", 200, 200, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string headers = row.headers;
    for (size_t at; (at = headers.find("PORT")) != std::string::npos;) headers.replace(at, 4, std::to_string(port_));
    const bool crossSite = std::string(row.why) == "another site";
    const bool loggedIn = row.login && std::string(row.client) == "a";
    const bool change = loggedIn && !crossSite;
    if (client_) client_->WriteLine("quit");
    client_.reset();  // fresh cookie jars
    HttpSrv_ClearLoginTable();
    WebPwd_Hashes[0][0] = 0;
    if (row.password) SetPassword("secret");
    HttpSrv_InjectClientAddress(row.address);
    if (row.login) {
      ASSERT_TRUE(Login("secret").Has("(logged in)"));
    }
    user_settings.can_bd0 = 125;
    ApplLoop.reboot_countdown = 0;
    ScriptContext* ctx = Script_HostContext();
    ctx->debugCommand = 0;
    FILE_FormatRamdisk();
    PutFile("ramdisk/keep.txt", "keep");
    Trace_Clear();
    Trace_AddText(TRACE_KIND_TEXT, "entry");
    Posted();

    auto get = [&](const std::string& path) { return Web("GET", path, headers, nullptr, row.client); };
    auto post = [&](const std::string& path, const std::string& body) { return Post(path, body, row.client, headers); };
    WebReply remote = get("/_remctrl.htm?kd=65&trace=Clear");
    EXPECT_EQ(remote.status, row.act);
    EXPECT_EQ(Posted(), row.act == 200 ? "261:97,0" : "");
    EXPECT_EQ(Trace_GetCount(), row.act == 200 ? 0 : 1);
    if (row.act == 403) {
      EXPECT_TRUE(remote.Has(row.why)) << remote.body;
    }
    WebReply upload = Upload("up.txt", "uploaded", row.client, headers);
    EXPECT_EQ(upload.status, row.act);
    EXPECT_EQ(FileBytes("ramdisk/up.txt"), row.act == 200 ? "uploaded" : "<missing>");
    EXPECT_EQ(get("/script").status, row.read);
    EXPECT_EQ(get("/script/c?k=119").status, row.act);
    EXPECT_EQ(ctx->debugCommand, row.act == 200 && loggedIn ? 3 : 0);
    WebReply source = get("/script/source.htm");
    EXPECT_EQ(source.status, row.read);
    if (row.read == 200) {
      EXPECT_EQ(source.Has("Please log in with a password to load the sourcecode."), !loggedIn);
    }

    WebReply settings = post("/setup.htm", "can1_baud=333");
    EXPECT_EQ(settings.status, crossSite ? 403 : 200);
    EXPECT_EQ(user_settings.can_bd0, change ? 333 : 125);
    EXPECT_FALSE(settings.Has("Illegal"));
    post("/setup.htm", "setup=Reboot");
    EXPECT_EQ(ApplLoop.reboot_countdown, change ? 99 : 0);
    post("/files/ramdisk", "setup=Delete");
    EXPECT_EQ(FileBytes("ramdisk/keep.txt"), change ? "<missing>" : "keep");
    Posted();
  }
}

// The host names that count as this machine's, with and without a port.
TEST_F(WebFormsTest, LocalHostNames) {
  const std::string own = WSock_GetHostName();
  const struct {
    std::string host;
    int local;
  } cases[] = {
      {"127.0.0.1", 1}, {"127.0.0.1:8080", 1}, {"192.168.7.9:80", 1}, {"localhost", 1}, {"LocalHost:80", 1},
      {"[::1]:80", 1}, {"[::1]", 1}, {own, 1}, {own + ".local:80", 1},
      {"", 0}, {"evil.example", 0}, {"127.0.0.1.evil.example", 0}, {"localhost.evil.example", 0},
      {"127.0.0.1:80x", 0}, {"127.0.0.1:", 0}, {"256.1.1.1", 0}, {"1.2.3", 0}, {"1.2.3.4.5", 0}, {"0127.0.0.1", 0},
      {"[::1", 0}, {"[]", 0}, {"[::1]x", 0}, {own + ".evil.example", 0}, {"x" + own, 0},
  };
  ASSERT_FALSE(own.empty());
  for (const auto& k : cases) EXPECT_EQ(HttpSrv_HostIsLocal(k.host.c_str()), k.local) << k.host;
}

// The login itself: a wrong password turns the box red until a good one; the
// session cookie is HttpOnly and SameSite=Strict; after Logout the old cookie
// logs nobody in.
TEST_F(WebFormsTest, LoginLogoutAndTheBoxColours) {
  Clock_SetManual(true);
  EXPECT_TRUE(Login("secret").Has("Wrong password. Read The Friendly Manual."));  // no password set: nobody
  Clock_AdvanceMs(1000);  // the waits after wrong passwords: 1 s, then 2 s
  SetPassword("secret");
  EXPECT_TRUE(Get("/setup.htm").Has("bgcolor=\"#ffcccc\""));
  WebReply wrong = Login("Secret");
  EXPECT_TRUE(wrong.Has("<b>Wrong password. Read The Friendly Manual.</b>"));
  EXPECT_TRUE(wrong.Has("bgcolor=\"#ffcccc\""));
  EXPECT_TRUE(Get("/upload.htm").Has("bgcolor=\"#ffcccc\""));
  Clock_AdvanceMs(2000);
  EXPECT_TRUE(Login("secretsecretsecretX").Has("Wrong password."));  // longer than 15: not cut to a match
  HttpSrv_ClearLoginTable();
  EXPECT_TRUE(Get("/setup.htm").Has("bgcolor=\"#99ccff\""));
  EXPECT_TRUE(Get("/setup.htm").Has("name=\"password1\""));

  WebReply good = Login("secret");
  EXPECT_TRUE(good.Has("bgcolor=\"#99ffcc\"><tr><td>(logged in)</td>"));
  EXPECT_TRUE(good.Has("name=\"login\" value=\"Logout\""));
  const size_t at = good.headers.find("Set-Cookie: xutsid=");
  ASSERT_NE(at, std::string::npos) << good.headers;
  const std::string cookie = good.headers.substr(at + 12, good.headers.find(';', at) - at - 12);
  EXPECT_EQ(cookie.size(), 7u + 32u);
  EXPECT_NE(good.headers.find("HttpOnly; SameSite=Strict"), std::string::npos);
  EXPECT_EQ(HttpSrv_GetClientLevel(kLoopback), 1);
  EXPECT_TRUE(Get("/files/ramdisk").Has("value=\"Delete\""));
  // The posted password does not stay in the connection.
  for (const HttpConnection& c : HttpSrv_Server()->connections) {
    EXPECT_EQ(std::string(c.head, size_t(c.headLength)).find("password1=secret"), std::string::npos);
    EXPECT_EQ(c.enteredPassword[0], 0);
  }

  WebReply out = Post("/setup.htm", "login=Logout\r\n");
  EXPECT_NE(out.headers.find("Set-Cookie: xutsid=; Path=/; Max-Age=0"), std::string::npos);
  EXPECT_TRUE(out.Has("Enter Password"));
  EXPECT_EQ(HttpSrv_GetClientLevel(kLoopback), 0);
  EXPECT_EQ(Web("GET", "/_remctrl.htm?kd=65", "Cookie: " + cookie + "\r\n", nullptr, "c").status, 403);
  EXPECT_EQ(Posted(), "");
  // Logout is only for a logged-in browser.
  ASSERT_TRUE(Login("secret").Has("(logged in)"));
  Post("/setup.htm", "login=Logout\r\n", "d");
  EXPECT_EQ(HttpSrv_GetClientLevel(kLoopback), 1);
}

// Wrong passwords from five addresses lock nobody out: entries not logged in
// give way, the oldest first. Logged-in entries stay: with four of them a
// fifth address cannot log in.
TEST_F(WebFormsTest, WrongPasswordsFromFiveAddressesLockNobodyOut) {
  Clock_SetManual(true);
  SetPassword("secret");
  auto address = [](int i) { return kLanClient + (uint32_t(i) << 24); };  // 192.168.7.9+i
  auto login = [&](int i, const char* password) {
    Clock_AdvanceMs(1000);  // the server checks at most four passwords a second
    HttpSrv_InjectClientAddress(address(i));
    return Login(password, "c" + std::to_string(i));
  };
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(login(i, "wrong").Has("Wrong password. Read The Friendly Manual.")) << i;
  EXPECT_TRUE(login(5, "secret").Has("(logged in)"));
  const int levels[] = {0, 0, -1, -1, -1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(HttpSrv_GetClientLevel(address(i)), levels[i]) << i;
  for (int i = 6; i < 9; ++i) EXPECT_TRUE(login(i, "secret").Has("(logged in)")) << i;
  EXPECT_TRUE(login(9, "secret").Has("Wrong password. Read The Friendly Manual."));
  for (int i = 5; i < 9; ++i) EXPECT_EQ(HttpSrv_GetClientLevel(address(i)), 1) << i;
}

// After each wrong password the address waits 1, 2, 4, 8, 16, then 30 s before
// a try is checked; even the right password in the wait logs nobody in. Other
// addresses do not wait, and a login ends the count.
TEST_F(WebFormsTest, WrongPasswordsMakeTheAddressWait) {
  Clock_SetManual(true);
  SetPassword("secret");
  auto c = std::make_unique<HttpConnection>();
  auto other = std::make_unique<HttpConnection>();
  c->clientAddress = kLanClient;
  other->clientAddress = kLoopback;
  auto enter = [](HttpConnection* k, const char* password) { return EnterPassword(k, password); };
  const std::string wrong = "Wrong password. Read The Friendly Manual.";
  auto wait = [](int s) { return "Too many wrong passwords. Try again in " + std::to_string(s) + " s."; };
  for (int s : {1, 2, 4, 8, 16, 30, 30}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(enter(c.get(), "wrong"), wrong);
    EXPECT_EQ(enter(c.get(), "secret"), wait(s));
    Clock_AdvanceMs(uint32_t(s) * 1000 - 1);
    EXPECT_EQ(enter(c.get(), "secret"), wait(1));
    EXPECT_EQ(c->loggedIn, 0);
    EXPECT_EQ(HttpSrv_GetClientLevel(kLanClient), -1);
    Clock_AdvanceMs(1);
  }
  EXPECT_EQ(enter(c.get(), "wrong"), wrong);
  EXPECT_EQ(enter(other.get(), "wrong"), wrong);
  EXPECT_EQ(enter(c.get(), "secret"), wait(30));
  Clock_AdvanceMs(30000);
  EXPECT_EQ(enter(c.get(), "secret"), "");
  EXPECT_EQ(c->loggedIn, 1);
  EXPECT_EQ(enter(c.get(), "wrong"), wrong);
  EXPECT_EQ(enter(c.get(), "wrong"), wait(1));
}

// However many addresses try, the server starts at most two password hashes
// in any second; a third try gets the wait answer and no hash. A full table of
// waiting addresses gives up the one with the oldest wrong password, even when
// its wait is the longest.
TEST_F(WebFormsTest, ServerChecksTwoPasswordsASecondAndForgetsTheOldestFailure) {
  Clock_SetManual(true);
  SetPassword("secret");
  auto address = [](int i) { return kLanClient + (uint32_t(i) << 24); };
  std::vector<std::unique_ptr<HttpConnection>> k;
  for (int i = 0; i < 20; ++i) {
    k.push_back(std::make_unique<HttpConnection>());
    k.back()->clientAddress = address(i);
  }
  const std::string wrong = "Wrong password. Read The Friendly Manual.";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(EnterPassword(k[size_t(i)].get(), "wrong"), wrong) << i;
  Clock_AdvanceMs(999);
  const char* p = "secret";
  HttpSrv_SetConfigValueFromString(k[2].get(), CFG_PASSWORD1, &p);
  EXPECT_EQ(k[2]->passwordCheck, 0u) << "no hash started";
  EXPECT_EQ(HttpHash_Busy(), 0);
  EXPECT_STREQ(k[2]->errorText, "Too many wrong passwords. Try again in 1 s.");
  Clock_AdvanceMs(1);
  EXPECT_EQ(EnterPassword(k[2].get(), "secret"), "");
  EXPECT_EQ(k[2]->loggedIn, 1);

  // Address 0 fails four more times (waits 2, 4, 8 and 16 s); then sixteen
  // others fail, and the last of them takes address 0's entry.
  for (int wait : {2000, 4000, 8000, 16000}) {
    Clock_AdvanceMs(uint32_t(wait));
    EXPECT_EQ(EnterPassword(k[0].get(), "wrong"), wrong);
  }
  Clock_AdvanceMs(1000);
  EXPECT_EQ(EnterPassword(k[0].get(), "secret"), "Too many wrong passwords. Try again in 15 s.");
  for (int i = 1; i <= 16; ++i) {
    Clock_AdvanceMs(500);
    EXPECT_EQ(EnterPassword(k[size_t(i)].get(), "wrong"), wrong) << i;
  }
  Clock_AdvanceMs(500);
  EXPECT_EQ(EnterPassword(k[0].get(), "secret"), "") << "its wait was forgotten";
  EXPECT_EQ(EnterPassword(k[16].get(), "secret"), "Too many wrong passwords. Try again in 1 s.");
}

namespace {

// The terminal's thread as the attack tests model it, on the platform clock:
// a page every 20 ms and, between pages, a turn that waits on the server's
// sockets until the next page is due and serves them. A late page is not
// caught up, and however long a page takes, a serving turn comes before the
// next page, as the main loop polls the server on each of its passes.
class DisplayThread {
 public:
  explicit DisplayThread(std::function<void()> page) : page_(std::move(page)), due_(Clock_Micros()) {}
  void Turn() {
    const uint64_t now = Clock_Micros();
    if (now >= due_ && served_) {
      page_();
      ++pages_;
      served_ = false;
      due_ = std::max(due_ + kPeriod, now);
      return;
    }
    WSockPollEntry w[HTTP_WATCH_MOST];
    const int n = HttpSrv_WatchList(w, HTTP_WATCH_MOST);
    WSock_PollMany(w, n, now >= due_ ? 0 : int((due_ - now) / 1000) + 1);
    const double before = ThreadMs();
    HttpSrv_Poll();
    longestServe_ = std::max(longestServe_, ThreadMs() - before);
    served_ = true;
  }
  int64_t Pages() const { return pages_; }
  // The most processor time of this thread one serving turn took, in ms.
  double LongestServe() const { return longestServe_; }
  void ForgetLongestServe() { longestServe_ = 0; }
  static double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

 private:
  static constexpr uint64_t kPeriod = 20000;  // µs
  std::function<void()> page_;
  uint64_t due_;
  bool served_ = true;
  int64_t pages_ = 0;
  double longestServe_ = 0;
};

}  // namespace

// Pages that take longer than their period (30 ms of the manual clock each)
// still leave the server its turns: a page, a login try with its hash and the
// wrong-password answer all come through while the pages go on.
TEST_F(WebFormsTest, PagesSlowerThanTheirPeriodLeaveTheServerItsTurns) {
  Clock_SetManual(true);
  SetPassword("secret");
  DisplayThread display([] { Clock_AdvanceMs(30); });
  serve_ = [&display] { display.Turn(); };
  EXPECT_EQ(Get("/setup.htm").status, 200);
  EXPECT_TRUE(Login("guess").Has("Wrong password.")) << "its hash checked and answered";
  EXPECT_GT(display.Pages(), 1);
}

// 24 addresses guess passwords as fast as the server answers (each check a
// 100,000-round hash) while this thread, as the terminal's in the tool, draws
// a page every 20 ms and in between sleeps on the server's sockets and serves
// them: no serving turn holds this thread for as long as half a hash (its own
// processor time, which a loaded machine does not stretch), at most two
// hashes start in a second, and no try but the one being hashed waits so
// long that its client gives up.
TEST_F(WebFormsTest, GuessersFrom24AddressesLeaveTheDisplayRunning) {
  const double hashStart = DisplayThread::ThreadMs();
  ASSERT_EQ(WebPwd_MakeHash("secret", WebPwd_Hashes[0]), 1);
  const double hashMs = DisplayThread::ThreadMs() - hashStart;
  std::vector<uint32_t> pixels(800 * 480);
  DisplayThread display([&] {
    LCD_SetBgColor(uint16_t(Clock_Micros() * 7919));
    LCD_ClearScreen();
    LCD_FrameBufferToRGB32(LCD_ShownBuffer(), pixels.data());
  });
  auto turn = [&display] { display.Turn(); };
  // Pages a second since start, from before.
  auto rate = [&](uint64_t start, int64_t before) {
    return double(display.Pages() - before) * 1e6 / double(Clock_Micros() - start);
  };
  uint64_t start = Clock_Micros();
  while (Clock_Micros() < start + 1000000) turn();
  const double rest = rate(start, 0);

  // The guessers go on for 2 s and until 48 answers have come (a loaded
  // machine answers fewer in 2 s).
  PyProcess guessers("login_guessers.py", {std::to_string(port_), "24"});
  guessers.WriteLine("go 2000 48");
  ASSERT_EQ(guessers.ReadLine(10000, turn), "started");
  display.ForgetLongestServe();
  start = Clock_Micros();
  const int64_t before = display.Pages();
  const std::string done = guessers.ReadLine(40000, turn);
  const double attacked = rate(start, before);
  const std::vector<std::string> w = Words(done);
  ASSERT_EQ(w.size(), 7u) << done;
  const int tries = std::stoi(w[1]), checked = std::stoi(w[2]), waited = std::stoi(w[3]);
  const int seconds = (std::stoi(w[6]) + 999) / 1000;
  EXPECT_LT(display.LongestServe(), hashMs / 2) << "a hash takes " << hashMs << " ms; pages a second: " << rest
                                                << " at rest, " << attacked << " under " << tries << " tries";
  EXPECT_LE(checked, 2 * (seconds + 1)) << "at most two hashes a second, for " << seconds << " s";
  EXPECT_GT(waited, 24) << done;
  EXPECT_EQ(w[4], "0") << "every answer is the page";
  // The one try whose hash runs at the worker's low priority may outlast its
  // client's 10 s on a loaded machine; no other.
  EXPECT_LE(std::stoi(w[5]), 1) << done;
  guessers.WriteLine("quit");
}

// curl uploads 0, 1 and 5,000 bytes and a long Windows name; the files come
// back byte for byte (cmp).
TEST_F(WebFormsTest, UploadsComeBackUnchanged) {
  TempDir dir;
  std::string five(5000, '\0');
  std::mt19937 rng(5);
  for (char& ch : five) ch = char(rng());
  struct File {
    std::string local, sent, stored, bytes;
  } files[] = {
      {"empty.bin", "empty.bin", "empty.bin", ""},
      {"one.bin", "one.bin", "one.bin", "x"},
      {"five.bin", "five.bin", "five.bin", five},
      {"long.txt", "C:\\docs\\My Long File.text", "My_Long_.tex", "a text with a long name\r\n"},
  };
  std::vector<std::string> options = {"-X", "POST", "-H", "Origin: http://127.0.0.1:" + std::to_string(port_)};
  for (const File& f : files) {
    std::ofstream(dir / f.local, std::ios::binary) << f.bytes;
    options.push_back("-F");
    options.push_back("File[]=@" + (dir / f.local) + ";filename=" + f.sent);
  }
  ToolResult r = Curl("/filetrn.htm", options);
  EXPECT_EQ(StatusLine(r), "HTTP/1.0 200 OK") << r.err;
  EXPECT_NE(r.out.find("My_Long_.tex     : 25 Bytes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("five.bin         : 5000 Bytes"), std::string::npos);
  EXPECT_NE(r.out.find("empty.bin        : 0 Bytes"), std::string::npos);
  for (const File& f : files) {
    const std::string back = dir / ("back_" + f.local);
    ToolResult get = Curl("/files/ramdisk/" + f.stored, {"-o", back});
    EXPECT_EQ(get.exit, 0) << f.stored;
    EXPECT_EQ(RunWhilePolling({"cmp", dir / f.local, back}).exit, 0) << f.stored;
  }
  EXPECT_TRUE(NoUploadFileOpen());
}

// Three files that together nearly fill the RAM disk are all stored (each is
// given no more room than the content still to come). On the full disk an
// upload answers 507 with the results page: the file that did not fit is
// named as not stored and is not left behind, and its room takes the next one.
TEST_F(WebFormsTest, FullRamDiskAnswers507AndNamesTheFilesNotStored) {
  TempDir dir;
  auto upload = [&](const std::vector<std::pair<std::string, size_t>>& files) {
    std::vector<std::string> options = {"-X", "POST", "-H", "Origin: http://127.0.0.1:" + std::to_string(port_)};
    for (const auto& f : files) {
      std::ofstream(dir / f.first, std::ios::binary) << std::string(f.second, char('a' + f.second % 26));
      options.push_back("-F");
      options.push_back("File[]=@" + (dir / f.first));
    }
    return Curl("/filetrn.htm", options);
  };
  ToolResult three = upload({{"one.bin", 300000}, {"two.bin", 300000}, {"three.bin", 300000}});
  EXPECT_EQ(StatusLine(three), "HTTP/1.0 200 OK") << three.out;
  for (const char* name : {"one.bin", "two.bin", "three.bin"})
    EXPECT_EQ(FileBytes(std::string("ramdisk/") + name), Slurp(dir / name)) << name;

  ToolResult full = upload({{"small.txt", 1000}, {"big.bin", 200000}, {"after.txt", 1200}});
  EXPECT_EQ(StatusLine(full), "HTTP/1.1 507 Insufficient Storage") << full.err;
  EXPECT_NE(full.out.find("small.txt        : 1000 Bytes"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find("big.bin          : not stored, not enough room"), std::string::npos);
  EXPECT_NE(full.out.find("after.txt        : 1200 Bytes"), std::string::npos);
  EXPECT_NE(full.out.find("<b>Not enough room on the RAM disk: not every file was stored.</b>"), std::string::npos);
  EXPECT_NE(full.out.find("<form name=\"Process\""), std::string::npos) << "the page keeps its form";
  EXPECT_EQ(FileBytes("ramdisk/big.bin"), "<missing>");
  EXPECT_EQ(FileBytes("ramdisk/after.txt"), Slurp(dir / "after.txt"));
  EXPECT_TRUE(NoUploadFileOpen());
}

// An upload whose name is taken replaces the file only once it is stored
// whole: when it does not fit, or its body breaks off, curl still reads the
// old file back; one that fits takes its place, listed once.
TEST_F(WebFormsTest, AnUploadThatIsNotStoredKeepsTheFileOfItsName) {
  TempDir dir;
  const std::string origin = "Origin: http://127.0.0.1:" + std::to_string(port_);
  auto upload = [&](const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> options = {"-X", "POST", "-H", origin};
    for (const auto& f : files) {
      const std::string local = dir / ("up_" + f.first);
      std::ofstream(local, std::ios::binary) << f.second;
      options.push_back("-F");
      options.push_back("File[]=@" + local + ";filename=" + f.first);
    }
    return Curl("/filetrn.htm", options);
  };
  auto readBack = [&](const std::string& name) {
    const std::string back = dir / ("back_" + name);
    std::remove(back.c_str());
    EXPECT_EQ(Curl("/files/ramdisk/" + name, {"-o", back}).exit, 0) << name;
    return Slurp(back);
  };
  const std::string old(1000, 'o');
  ToolResult first = upload({{"keep.txt", old}, {"fill.bin", std::string(950000, 'f')}});
  ASSERT_EQ(StatusLine(first), "HTTP/1.0 200 OK") << first.out;

  ToolResult big = upload({{"keep.txt", std::string(200000, 'n')}});
  EXPECT_EQ(StatusLine(big), "HTTP/1.1 507 Insufficient Storage") << big.err;
  EXPECT_NE(big.out.find("keep.txt         : not stored, not enough room"), std::string::npos) << big.out;
  EXPECT_EQ(readBack("keep.txt"), old);

  const std::string cut = "--xutK\r\nContent-Disposition: form-data; name=\"File[]\"; filename=\"keep.txt\"\r\n\r\n" +
                          std::string(40, 'c');
  std::vector<std::string> replies = Split(Head("/filetrn.htm", "xutK", cut.size()), cut, {int(cut.size())});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].substr(0, 24), "HTTP/1.1 400 Bad Request") << replies[0];
  EXPECT_EQ(readBack("keep.txt"), old);
  EXPECT_TRUE(NoUploadFileOpen());

  const std::string fresh(500, 'w');
  ToolResult fits = upload({{"keep.txt", fresh}});
  EXPECT_EQ(StatusLine(fits), "HTTP/1.0 200 OK") << fits.out;
  EXPECT_NE(fits.out.find("keep.txt         : 500 Bytes"), std::string::npos) << fits.out;
  EXPECT_EQ(readBack("keep.txt"), fresh);
  std::string names;
  FileHandle h;
  FILE_InitHandle(&h);
  DirEntry e;
  ASSERT_EQ(FILE_FindFirst(&h, "/ramdisk/*.*"), 0);
  while (FILE_FindNext(&h, &e) == 0) names += std::string(e.name) + " ";
  FILE_FindClose(&h);
  EXPECT_EQ(names, ".. fill.bin keep.txt ") << "the old file is gone";
}

// A body split at every byte of its boundaries still arrives whole; a file
// larger than the parser's window passes through in pieces.
TEST_F(WebFormsTest, BoundarySplitAtEveryByte) {
  std::string bytes(3000, '\0');
  std::mt19937 rng(9);
  for (char& ch : bytes) ch = char('a' + rng() % 26);
  const std::string boundary = "----xutSplit7";
  const std::string body = Body(boundary, {{"split.bin", bytes}});
  const std::string head = Head("/filetrn.htm", boundary, body.size());
  std::vector<int> at;
  for (size_t from = 0; (from = body.find("--" + boundary, from)) != std::string::npos; from += 2) {
    const int start = int(from) - 2, end = int(from + boundary.size()) + 4;
    for (int k = start < 0 ? 0 : start; k <= end && k <= int(body.size()); ++k) at.push_back(k);
  }
  ASSERT_GT(at.size(), 30u);
  std::vector<std::string> replies = Split(head, body, at);
  ASSERT_EQ(replies.size(), at.size());
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].substr(0, 15), "HTTP/1.0 200 OK") << "split at " << at[i] << "\n" << replies[i];
    EXPECT_NE(replies[i].find("split.bin        : 3000 Bytes"), std::string::npos) << "split at " << at[i];
  }
  EXPECT_EQ(FileBytes("ramdisk/split.bin"), bytes);
}

// Names that try to leave the RAM disk, or that are no names, change nothing
// outside it; file pages refuse such paths.
TEST_F(WebFormsTest, TraversalNamesLeaveTheSentinelUntouched) {
  std::ofstream(*volumes_ / "card/sentinel.txt") << "sentinel";
  std::ofstream(*volumes_ / "root.txt") << "root";
  const std::string boundary = "xutTrav";
  const std::string body = Body(boundary, {{"../card/sentinel.txt", "A"},
                                           {"..\\..\\root.txt", "B"},
                                           {"/memory_card/sentinel.txt", "C"},
                                           {"..", "D"},
                                           {".", "E"},
                                           {"a\x01" "b.txt", "F"},
                                           {"c:x.txt", "G"},
                                           {"*.txt", "H"}});
  std::vector<std::string> replies = Split(Head("/filetrn.htm", boundary, body.size()), body, {int(body.size())});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].substr(0, 15), "HTTP/1.0 200 OK") << replies[0];
  EXPECT_EQ(Slurp(*volumes_ / "card/sentinel.txt"), "sentinel");
  EXPECT_EQ(Slurp(*volumes_ / "root.txt"), "root");
  EXPECT_EQ(FileBytes("ramdisk/sentinel.txt"), "C");  // the short name, on the RAM disk
  EXPECT_EQ(FileBytes("ramdisk/root.txt"), "B");
  for (const char* skipped : {"ramdisk/..", "ramdisk/x.txt", "ramdisk/a\x01" "b.txt"})
    EXPECT_EQ(FileBytes(skipped), "<missing>") << skipped;
  EXPECT_EQ(replies[0].find("D Bytes"), std::string::npos);

  EXPECT_EQ(StatusLine(Curl("/files/..%2Fcard")), "HTTP/1.1 400 Bad Request");
  EXPECT_NE(Curl("/files///etc/passwd").out.find("ERROR: illegal file or path name"), std::string::npos);
  EXPECT_EQ(Curl("/files/memory_card/sentinel.txt").out, "sentinel");
}

// Malformed bodies are answered 400 and leave no file open.
TEST_F(WebFormsTest, MalformedBodiesAre400) {
  const std::string ok = Body("xutM", {{"m.bin", "data"}});
  const std::string longLine = "--xutM\r\nX-Long: " + std::string(1100, 'a') + "\r\n\r\ndata\r\n--xutM--\r\n";
  const std::string unclosed = "--xutM\r\nContent-Disposition: form-data; filename=\"m.bin\"\r\n\r\n" + std::string(40, 'z');
  std::string negative = Head("/filetrn.htm", "xutM", 0);
  negative.replace(negative.find("Length: 0"), 9, "Length: -5");
  struct Case {
    const char* name;
    std::string head, body;
  } cases[] = {
      {"boundary over 79 characters", Head("/filetrn.htm", std::string(80, 'b'), ok.size()), ok},
      {"no boundary",
       "POST /filetrn.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Xut-Page: 1\r\nContent-Type: multipart/form-data\r\n"
       "Content-Length: 10\r\n\r\n",
       "0123456789"},
      {"negative length", negative, ok},
      {"longer than the RAM disk", Head("/filetrn.htm", "xutM", 2000000), ok},
      {"part head line over the window", Head("/filetrn.htm", "xutM", longLine.size()), longLine},
      {"no closing boundary", Head("/filetrn.htm", "xutM", unclosed.size()), unclosed},
  };
  for (const Case& k : cases) {
    std::vector<std::string> replies = Split(k.head, k.body, {int(k.body.size())});
    ASSERT_EQ(replies.size(), 1u) << k.name;
    EXPECT_EQ(replies[0].substr(0, 24), "HTTP/1.1 400 Bad Request") << k.name << "\n" << replies[0];
    EXPECT_TRUE(NoUploadFileOpen()) << k.name;
  }
}
