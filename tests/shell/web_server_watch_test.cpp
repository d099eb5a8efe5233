// The web server in the running tool: its sockets wake the main window's event
// loop, so a request is answered without waiting for a main-timer tick, while
// the terminal's display goes on with every tick.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "loopback_port.h"
#include "demo_window.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "net/XUT_HttpSrv.h"
#include "platform/clock.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "shell/main_form.h"
#include "shell/web_server_watch.h"
#include "base/tool_settings.h"

namespace {

// A client's request, sent at once; its answer is read while the test lets
// the event loop run.
struct Client {
  int fd = -1;
  std::string answer;
  bool done = false;
  Client(uint16_t port, const std::string& path) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~Client() { close(fd); }
  void Read() {
    char buf[65536];
    ssize_t n;
    while (!done && (n = recv(fd, buf, sizeof buf, 0)) != 0) {
      if (n < 0) return;  // nothing more now
      answer.append(buf, size_t(n));
    }
    done = true;
  }
};

class WebServerWatchTest : public ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    OpenDemo();
    form_->show();
    Ticks(40);
    ASSERT_EQ(APPL_PagesLoaded, 1);
    APPL_SetRunMode(1);
    Ticks(10);
    savedPort_ = HttpSrv_Port;
    HttpSrv_Port = loopback::FreePort();
    form_->MI_WebServer->trigger();  // on, at once
    ASSERT_EQ(HttpSrv_ListeningPort(), HttpSrv_Port);
    ASSERT_NE(ActiveWebServerWatch(), nullptr);
  }
  void TearDown() override {
    if (ToolSet.EmulateHttpServer) form_->MI_WebServer->trigger();
    HttpSrv_Port = savedPort_;
    ToolWindowTest::TearDown();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Clock_AdvanceMs(20);
      form_->Timer1Timer();
      ++ticks_;
    }
  }
  // Lets the event loop run, no tick in between, until every client has its
  // whole answer (the server closes each connection after it).
  bool AnsweredWithoutTicks(std::vector<Client*> clients) {
    const int ticksBefore = ticks_;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      bool all = true;
      for (Client* c : clients) {
        c->Read();
        all &= c->done;
      }
      if (all) return ticks_ == ticksBefore;
      if (std::chrono::steady_clock::now() > limit) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  uint16_t savedPort_ = 0;
  int ticks_ = 0;
};

TEST_F(WebServerWatchTest, RequestsAreAnsweredBetweenTicksWhileTheDisplayRuns) {
  const int64_t wakeupsBefore = ActiveWebServerWatch()->Wakeups();
  Client page(HttpSrv_Port, "/index.htm");
  ASSERT_TRUE(AnsweredWithoutTicks({&page}));
  EXPECT_EQ(page.answer.substr(0, 15), "HTTP/1.0 200 OK") << page.answer.substr(0, 200);
  EXPECT_GT(ActiveWebServerWatch()->Wakeups(), wakeupsBefore);

  // More clients than slots, each round served between two ticks; the main
  // loop's passes go on in the ticks between them.
  for (int round = 0; round < 3; ++round) {
    const int32_t passes = ApplLoop.update_count;
    std::vector<Client> clients;
    clients.reserve(6);
    for (int i = 0; i < 6; ++i) clients.emplace_back(HttpSrv_Port, i % 2 ? "/screen1.bmp" : "/index.htm");
    std::vector<Client*> all;
    for (Client& c : clients) all.push_back(&c);
    ASSERT_TRUE(AnsweredWithoutTicks(all)) << round;
    for (int i = 0; i < 6; ++i) {
      const std::string& a = clients[size_t(i)].answer;
      ASSERT_EQ(a.substr(0, 15), i % 2 ? "HTTP/1.1 200 OK" : "HTTP/1.0 200 OK") << round << " " << i;
      if (i % 2) { EXPECT_EQ(a.substr(a.find("\r\n\r\n") + 4, 2), "BM"); }
    }
    Ticks(5);
    EXPECT_GE(ApplLoop.update_count - passes, 5) << "the display's cycle ran in every tick";
    EXPECT_EQ(DISP_GetCurrentPage(), 0);
  }
}

}  // namespace
