// The web server with its pages on a free port of 127.0.0.1: an 800 x 480 x 16
// display, the RAM disk and PC-folder volumes, an empty message queue and
// trace, no web password; Python's http.client as the browser.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "test_volumes.h"
#include "devices/msg_queue.h"
#include "devices/text_menu.h"
#include "display/lcd/lcd_driver.h"
#include "http_fixture.h"
#include "model/appl_data.h"
#include "net/XUT_HttpSrv_forms.h"
#include "net/XUT_HttpSrv_hash.h"
#include "net/XUT_HttpSrv_pages.h"
#include "net/XUT_HttpSrv_remote.h"
#include "net/bmp_encoder.h"
#include "base/web_passwords.h"
#include "base/trace.h"
#include "runtime/appl_clear.h"

struct WebReply {
  int status = 0;
  std::string headers, body;
  bool Has(const std::string& part) const { return body.find(part) != std::string::npos; }
  bool HasHeader(const std::string& line) const { return headers.find(line + "\r\n") != std::string::npos; }
};

// An address as the server keeps it, first byte lowest (kLoopback: http_fixture.h).
inline constexpr uint32_t kLanClient = 0x0907A8C0;   // 192.168.7.9

class WebTest : public HttpServerTest {
 protected:
  void SetUp() override {
    HttpServerTest::SetUp();
    volumes_ = std::make_unique<TestVolumes>();
    LCD_ResetModule();
    LCD_Screen.width = 800;
    LCD_Screen.height = 480;
    LCD_Screen.bitsPerPixel = 16;
    LCD_Screen.secondBuffer = 0;
    LCD_Init();
    MSG_ResetModule();
    Trace_ResetModule();
    ErrList_Clear();
    APPL_Clear(1);
    WebPwd_Hashes[0][0] = WebPwd_Hashes[1][0] = 0;
  }
  void TearDown() override {
    if (client_) client_->WriteLine("quit");
    client_.reset();
    WebPwd_Hashes[0][0] = WebPwd_Hashes[1][0] = 0;
    HttpSrv_InjectClientAddress(0);
    volumes_.reset();
    HttpServerTest::TearDown();
  }

  // The Python client, started with the first request.
  PyProcess& Client() {
    if (!client_) client_ = std::make_unique<PyProcess>("web_client.py", std::vector<std::string>{std::to_string(port_)});
    return *client_;
  }
  // One request of a Python client (its cookies kept per name); the server is
  // served (serve_) while it waits.
  WebReply Web(const std::string& method, const std::string& path, const std::string& headers = "",
               const char* body = nullptr, const std::string& client = "a") {
    Client().WriteLine("req " + client + " " + method + " " + Hex(path) + " " + (headers.empty() ? "-" : Hex(headers)) +
                       " " + (body ? (body[0] ? Hex(body) : std::string("=")) : std::string("-")));
    return ParseReply(Client().ReadLine(20000, serve_));
  }
  WebReply Get(const std::string& path, const std::string& client = "a") { return Web("GET", path, "", nullptr, client); }
  // A text/plain form, as the pages' forms post.
  WebReply Post(const std::string& path, const std::string& body, const std::string& client = "a",
                const std::string& headers = "") {
    return Web("POST", path, "Content-Type: text/plain\r\n" + headers, body.c_str(), client);
  }
  WebReply Login(const std::string& password, const std::string& client = "a") {
    return Post("/setup.htm", "password1=" + password + "\r\nlogin=Login\r\n", client);
  }
  // A GET whose answer Python's json.loads reads: its members as str() gives
  // them, and "status".
  std::map<std::string, std::string> Json(const std::string& path) {
    Client().WriteLine("json a " + Hex(path));
    const std::vector<std::string> w = Words(Client().ReadLine(20000, serve_));
    std::map<std::string, std::string> members;
    members["status"] = w[0];
    for (size_t i = 1; i + 1 < w.size(); i += 2) members[Unhex(w[i])] = Unhex(w[i + 1]);
    return members;
  }
  // Raw "split" of the client: the replies, one per split position.
  std::vector<std::string> Split(const std::string& head, const std::string& body, const std::vector<int>& at) {
    std::string list;
    for (int k : at) list += (list.empty() ? "" : ",") + std::to_string(k);
    Client().WriteLine("split " + Hex(head) + " " + Hex(body) + " " + list);
    const std::string line = Client().ReadLine(60000, serve_);
    std::vector<std::string> replies;
    if (!line.empty())
      for (const std::string& w : Words(line)) replies.push_back(Unhex(w));
    return replies;
  }

  static void SetPassword(const char* password, int which = 0) {
    ASSERT_EQ(WebPwd_MakeHash(password, WebPwd_Hashes[which], 1000), 1);
  }
  // A password entered on a connection outside the server, its check waited
  // for (the wake-up socket is the ready signal): the error text it leaves.
  static std::string EnterPassword(HttpConnection* k, const char* password) {
    k->errorText[0] = 0;
    const char* p = password;
    HttpSrv_SetConfigValueFromString(k, CFG_PASSWORD1, &p);
    for (int i = 0; i < 1000 && !HttpSrv_FinishPasswordCheck(k); ++i) {
      WSock_Poll(HttpHash_WakeSocket(), WSOCK_READABLE, 100);
      HttpHash_Drain();
    }
    EXPECT_EQ(k->passwordCheck, 0u) << "the check ended";
    return k->errorText;
  }
  // A file on the RAM disk (or another volume) with these bytes.
  static void PutFile(const std::string& path, const std::string& bytes) {
    FileHandle f;
    FILE_InitHandle(&f);
    ASSERT_EQ(FILE_Create(&f, path.c_str(), int32_t(bytes.size())), 0) << path;
    if (!bytes.empty()) {
      ASSERT_EQ(FILE_Write(&f, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    }
    FILE_Close(&f);
  }
  // The bytes of a terminal file, or "<missing>".
  static std::string FileBytes(const std::string& path) {
    FileHandle f;
    FILE_InitHandle(&f);
    if (FILE_Open(&f, path.c_str(), 0) != 0) return "<missing>";
    std::string bytes(size_t(FILE_GetLength(&f)), '\0');
    int32_t n = bytes.empty() ? 0 : FILE_Read(&f, bytes.data(), int32_t(bytes.size()));
    FILE_Close(&f);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
  }
  // The messages posted since the last call, as "type:p1,p2" words.
  static std::string Posted() {
    std::string all;
    while (SysMessage* m = MSG_Get(nullptr, 0, 0))
      all += (all.empty() ? "" : " ") + std::to_string(m->type) + ":" + std::to_string(m->param1) + "," +
             std::to_string(m->param2);
    return all;
  }

  std::unique_ptr<TestVolumes> volumes_;
  std::unique_ptr<PyProcess> client_;
  // What runs while a client waits for its answer: a poll of the server, or
  // a test's own model of the terminal's thread.
  std::function<void()> serve_ = [] { HttpSrv_Poll(); };

 private:
  static std::string Unhex(const std::string& hex) { return hex == "-" ? "" : FromHex(hex); }
  static WebReply ParseReply(const std::string& line) {
    WebReply r;
    size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) {
      r.body = "(" + line + ")";
      return r;
    }
    r.status = std::atoi(line.substr(0, a).c_str());
    r.headers = Unhex(line.substr(a + 1, b - a - 1));
    r.body = Unhex(line.substr(b + 1));
    return r;
  }
};
