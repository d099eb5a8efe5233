// The web server's core against curl and raw Python clients on 127.0.0.1: status
// lines and bodies, heads and forms in pieces, queries, the connection slots,
// sending without waiting, and the response-area allocator.
#include "net/XUT_HttpSrv.h"

#include <gtest/gtest.h>

#include "base/web_passwords.h"
#include "http_fixture.h"
#include "net/XUT_HttpSrv_hash.h"

// Status and body of each kind of answer, through curl.
TEST_F(HttpServerTest, StatusLinesAndBodiesThroughCurl) {
  struct Case {
    const char* path;
    std::vector<std::string> options;
    const char* status;
    const char* body;
  } cases[] = {
      {"/nosuch.htm", {}, "HTTP/1.1 404 Not Found", "<body><h1>404 Page \"/nosuch.htm\" not found (GET)</h1></body>"},
      {"/../x", {}, "HTTP/1.1 400 Bad Request", "<body><h1>400 Bad Request</h1></body>"},
      {"/%2e%2e/x", {}, "HTTP/1.1 400 Bad Request", "<body><h1>400 Bad Request</h1></body>"},
      {"/a/%2E./b", {}, "HTTP/1.1 400 Bad Request", "<body><h1>400 Bad Request</h1></body>"},
      {"/x", {"-X", "PUT"}, "HTTP/1.1 501 Not Implemented", "<body><h1>501 Not Implemented</h1></body>"},
      {"/x", {"-X", "DELETE"}, "HTTP/1.1 501 Not Implemented", "<body><h1>501 Not Implemented</h1></body>"},
      {"/nosuch", {"-X", "FOO"}, "HTTP/1.1 404 Not Found", "<body><h1>404 Page \"/nosuch\" not found (GET)</h1></body>"},
      {"/f", {"-d", "a=1&b=2"}, "HTTP/1.1 404 Not Found", "<body><h1>404 Page \"/f\" not found (POST)</h1></body>"},
      {"/%3Cb%3E&'", {}, "HTTP/1.1 404 Not Found",
       "<body><h1>404 Page \"/&lt;b&gt;&amp;&#x27;\" not found (GET)</h1></body>"},
      {"/up", {"-H", "Content-Type: multipart/form-data", "-H", "X-Xut-Page: 1", "-d", "x"}, "HTTP/1.1 400 Bad Request",
       "<body><h1>400 Bad Request</h1></body>"},
      {"/f", {"-d", "abc", "-H", "Content-Length: 3", "-H", "content-length: 3"}, "HTTP/1.1 400 Bad Request",
       "<body><h1>400 Bad Request</h1></body>"},
  };
  for (const Case& c : cases) {
    ToolResult r = Curl(c.path, c.options);
    EXPECT_EQ(r.exit, 0) << c.path << "\n" << r.err;
    EXPECT_EQ(StatusLine(r), c.status) << c.path;
    EXPECT_EQ(r.out, c.body) << c.path;
    EXPECT_NE(r.err.find("Content-Length: " + std::to_string(std::strlen(c.body))), std::string::npos) << c.path;
  }
  EXPECT_EQ(OpenConnections(), 0);
}

// Heads at their size limit, a head and a form in pieces, the query example,
// header values, and Content-Length checks, through raw sockets.
TEST_F(HttpServerTest, HeadsFormsAndQueriesThroughRawSockets) {
  PyProcess peer("http_peer.py", {std::to_string(port_)});
  auto request = [&](const std::string& id, const std::vector<std::string>& pieces) {
    EXPECT_EQ(Ask(peer, "connect " + id), "ok " + id);
    for (const std::string& piece : pieces) {
      EXPECT_EQ(Ask(peer, "send " + id + " " + Hex(piece)), "ok " + id);
      PollFor(20);
    }
    return Read(peer, id);
  };
  auto status = [](const std::string& reply) { return reply.substr(0, reply.find("\r\n")); };
  auto body = [](const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); };
  auto head = [](size_t size) {
    std::string h = "GET /h HTTP/1.1\r\nX: ";
    h += std::string(size - h.size() - 4, 'y');
    return h + "\r\n\r\n";
  };
  auto last = [] { return &HttpSrv_Server()->connections[0]; };

  auto r = request("a", {head(2048)});
  EXPECT_EQ(r.first, "eof");
  EXPECT_EQ(status(r.second), "HTTP/1.1 404 Not Found");
  r = request("b", {head(2049)});
  EXPECT_EQ(status(r.second), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(body(r.second), "<body><h1>500 Internal Server Error</h1></body>");

  // The first piece ends with CR LF after the request line; the header lines of
  // the second piece are seen, and a form waits for its Content-Length.
  r = request("c", {"POST /f?x=1 HTTP/1.1\r\n", "User-Agent: Android Mobile\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                    "Content-Length: 7\r\n\r\na=1", "&b=2"});
  EXPECT_EQ(body(r.second), "<body><h1>404 Page \"/f\" not found (POST)</h1></body>");
  EXPECT_EQ(last()->pageVariant, 1);
  EXPECT_EQ(last()->contentType, uint32_t(HTTP_CT_FORM));
  EXPECT_EQ(last()->contentLength, 7);
  ASSERT_NE(last()->content, nullptr);
  EXPECT_STREQ(last()->content, "a=1&b=2");

  r = request("d", {"GET /p?a=1&b=x%41y+z#frag HTTP/1.1\r\nHost: t\r\n\r\n"});
  EXPECT_EQ(status(r.second), "HTTP/1.1 404 Not Found");
  EXPECT_STREQ(last()->path, "/p");
  EXPECT_EQ(last()->queryPairs, 2);
  EXPECT_EQ(std::string(last()->queries, 14), std::string("a=1\0b=xAy z\0\0", 14));

  struct Bad {
    const char* text;
    const char* status;
  } bad[] = {
      {"POST /f HTTP/1.1\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST /f HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST /f HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /a?f=../b HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"\r\n\r\nGET /ok HTTP/1.0\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"OPTIONS / HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
  };
  for (const Bad& b : bad) EXPECT_EQ(status(request("e", {b.text}).second), b.status) << b.text;
  peer.WriteLine("quit");
}

// Connections that send nothing or part of a head wait in the head pool and
// take no slot: a complete request behind them is answered at once. Uploads
// stalled behind their heads hold the four slots; a complete request then
// waits, and after 2 s of (test) time the oldest slot is taken for it.
TEST_F(HttpServerTest, OnlyCompleteRequestsTakeSlotsAndTheOldestIsRetakenAfterTwoSeconds) {
  Clock_SetManual(true);
  PyProcess peer("http_peer.py", {std::to_string(port_)});
  for (const char* id : {"s1", "s2", "s3", "s4", "s5", "s6"}) {
    ASSERT_EQ(Ask(peer, std::string("connect ") + id), std::string("ok ") + id);
    if (id[1] > '3') {
      ASSERT_EQ(Ask(peer, std::string("send ") + id + " " + Hex("GET /slow HTTP/1.1\r\nHo")), std::string("ok ") + id);
    }
  }
  PollFor(10);
  EXPECT_EQ(HttpSrv_PendingHeads(1), 6);
  EXPECT_EQ(SlotsInUse(), 0);
  ASSERT_EQ(Ask(peer, "connect n"), "ok n");
  ASSERT_EQ(Ask(peer, "send n " + Hex("GET /now HTTP/1.0\r\n\r\n")), "ok n");
  auto now = Read(peer, "n", 3000);
  EXPECT_EQ(now.first, "eof");
  EXPECT_NE(now.second.find("404 Page \"/now\" not found"), std::string::npos);

  for (const char* id : {"u1", "u2", "u3", "u4"}) {
    ASSERT_EQ(Ask(peer, std::string("connect ") + id), std::string("ok ") + id);
    ASSERT_EQ(Ask(peer, std::string("send ") + id + " " + Hex(StalledUploadHead())), std::string("ok ") + id);
    PollFor(10);
  }
  EXPECT_EQ(SlotsInUse(), 4);
  for (const HttpConnection& c : HttpSrv_Server()->connections) EXPECT_EQ(c.state, HTTP_UPLOADING);
  ASSERT_EQ(Ask(peer, "connect 5"), "ok 5");
  ASSERT_EQ(Ask(peer, "send 5 " + Hex("GET /five HTTP/1.0\r\n\r\n")), "ok 5");
  PollFor(10);
  EXPECT_EQ(Read(peer, "5", 50).first, "open") << "waiting for a slot, not closed";
  EXPECT_EQ(HttpSrv_PendingHeads(0) - HttpSrv_PendingHeads(1), 1) << "complete, in the pool";
  EXPECT_FALSE(Contains(DrainLog(), "HTTP-Server: Cannot accept new connection"));
  EXPECT_EQ(Read(peer, "u1", 50).first, "open");

  Clock_AdvanceMs(2001);
  PollFor(10);
  EXPECT_EQ(Read(peer, "u1", 2000).first, "eof") << "the oldest slot was ended";
  auto five = Read(peer, "5", 3000);
  EXPECT_EQ(five.first, "eof");
  EXPECT_NE(five.second.find("404 Page \"/five\" not found"), std::string::npos);
  peer.WriteLine("quit");
}

// Clients that send their heads a byte at a time (and connect again when the
// server closes them) leave a normal client served: from one address (it may
// keep eight unfinished heads, its oldest closed for a newer one), from 64
// addresses (the pool holds them all), and 128 from 16 addresses (the full
// pool closes its oldest unfinished head for a new client). curl is the
// normal client, from the slow clients' own address.
TEST_F(HttpServerTest, SlowHeadsLeaveANormalClientServed) {
  struct Case {
    int connections, sources, unfinished;
  } cases[] = {{64, 1, HTTP_HEADS_PER_ADDRESS}, {64, 64, 64}, {128, 16, HTTP_HEAD_POOL}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.connections) + " from " + std::to_string(k.sources));
    PyProcess slow("slow_heads.py", {std::to_string(port_)});
    slow.WriteLine("open " + std::to_string(k.connections) + " " + std::to_string(k.sources) + " 100");
    ASSERT_EQ(slow.ReadLine(30000, [] { HttpSrv_Poll(); }), "opened " + std::to_string(k.connections));
    // Ready: the pool holds as many unfinished heads as the rules let it.
    for (int i = 0; i < 20000 && HttpSrv_PendingHeads(1) < k.unfinished; ++i) PollFor(1);
    ASSERT_EQ(HttpSrv_PendingHeads(1), k.unfinished);
    int served = 0;
    for (int i = 0; i < 10; ++i) {
      // A request from the slow clients' own address may meet the close of
      // its oldest head before its bytes are read: a reload then gets it.
      ToolResult r = Curl("/favicon.ico", {"--max-time", "5", "-o", "/dev/null", "--retry", "2",
                                           "--retry-all-errors", "--retry-delay", "1"});
      served += StatusLine(r) == "HTTP/1.0 200 OK";
      EXPECT_LE(HttpSrv_PendingHeads(1), k.unfinished);
    }
    EXPECT_EQ(served, 10);
    slow.WriteLine("stats");
    const std::vector<std::string> stats = Words(slow.ReadLine(10000, [] { HttpSrv_Poll(); }));
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[1], std::to_string(k.connections)) << "the slow clients kept their connections open";
    slow.WriteLine("quit");
    EXPECT_EQ(slow.Wait(10000), 0);
    HttpSrv_ClearState();
    ASSERT_EQ(HttpSrv_Init(HttpSrv_Server(), area_.data(), kArea), 1);
    port_ = HttpSrv_ListeningPort();
  }
}

// Twelve clients that connect and send their request while the server is not
// polled all wait in the kernel's queue; one poll serves as many as there are
// free slots (four), and later polls the rest, none turned away.
TEST_F(HttpServerTest, WaitingConnectionsQueueAndFillEveryFreeSlotInOnePoll) {
  PyProcess peer("http_peer.py", {std::to_string(port_)});
  auto tell = [&peer](const std::string& command, const std::string& id) {
    peer.WriteLine(command);
    return peer.ReadLine(20000) == "ok " + id;  // the server is not polled meanwhile
  };
  for (int id = 1; id <= 12; ++id) {
    const std::string n = std::to_string(id);
    ASSERT_TRUE(tell("connect " + n, n)) << id << ": the kernel's queue holds it";
    ASSERT_TRUE(tell("send " + n + " " + Hex("GET /q" + n + " HTTP/1.0\r\n\r\n"), n)) << id;
  }
  HttpSrv_Poll();
  auto served = [](const std::pair<std::string, std::string>& answer, const std::string& n) {
    return answer.first == "eof" && answer.second.find("404 Page \"/q" + n + "\" not found") != std::string::npos;
  };
  for (int id = 1; id <= 5; ++id) {
    const std::string n = std::to_string(id);
    peer.WriteLine("read " + n + " " + (id <= 4 ? "3000" : "100"));
    const std::vector<std::string> w = Words(peer.ReadLine(20000));
    const std::pair<std::string, std::string> answer = {w.size() > 2 ? w[2] : "", w.size() > 3 ? FromHex(w[3]) : ""};
    if (id <= 4) EXPECT_TRUE(served(answer, n)) << id << " " << answer.first;
    else EXPECT_EQ(answer.first, "open") << "only four slots";
  }
  for (int id = 5; id <= 12; ++id) {
    const std::string n = std::to_string(id);
    EXPECT_TRUE(served(Read(peer, n, 5000), n)) << id;
  }
  EXPECT_FALSE(Contains(DrainLog(), "HTTP-Server: Cannot accept new connection"));
}

// A client that stops reading a large answer never makes a poll wait; what the
// socket does not take goes out later, all of it.
TEST_F(HttpServerTest, ClientThatStopsReadingNeverSlowsThePoll) {
  PyProcess peer("http_peer.py", {std::to_string(port_)});
  ASSERT_EQ(Ask(peer, "connect r small"), "ok r");
  ASSERT_EQ(Ask(peer, "send r " + Hex(StalledUploadHead())), "ok r");
  PollFor(10);
  HttpConnection* c = nullptr;
  for (HttpConnection& k : HttpSrv_Server()->connections)
    if (k.sock >= 0) c = &k;
  ASSERT_NE(c, nullptr);
  const uint32_t size = kArea;
  ASSERT_EQ(HttpSrv_EnsureResponseBuffer(c, size), 1);
  for (uint32_t i = 0; i < size; ++i) c->responseBuffer[i] = uint8_t('a' + i % 26);
  HttpSrv_SetResponse(c, HttpSrv_PlainHead, c->responseBuffer, int32_t(size));
  double slowest = 0;
  for (int i = 0; i < 300; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    HttpSrv_Poll();
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // A poll that waited for the socket would wait for ever (the client never
  // reads): a limit far above a poll's time tells it apart on a loaded machine.
  EXPECT_LT(slowest, 1000.0);
  EXPECT_GT(c->bodyRemaining, 0) << "the client reads nothing, so the socket is full";
  EXPECT_EQ(c->state, HTTP_SENDING);
  auto got = Read(peer, "r", 5000);
  EXPECT_EQ(got.first, "eof");
  const size_t body = got.second.find("\r\n\r\n") + 4;
  EXPECT_EQ(got.second.substr(0, body), "HTTP/1.0 200 OK\r\nContent-Type:text/plain\r\nContent-Length: 3145728\r\n\r\n");
  ASSERT_EQ(got.second.size(), body + size);
  EXPECT_EQ(got.second.substr(body, 3), "abc");
  EXPECT_EQ(got.second.back(), char('a' + (size - 1) % 26));
}

// What a caller that sleeps on the server's sockets waits for: the listening
// socket while the head pool has room, each unfinished head, a slot for its
// request and, while its answer goes out, for room to send, the lingering
// sockets, and while a password is checked the wake-up socket instead of the
// slot; the hook hears of every poll.
namespace {
int g_hookCalls = 0;
}
TEST_F(HttpServerTest, WatchListNamesWhatEachSocketWaitsFor) {
  HttpSrv_SetSocketsHook([] { ++g_hookCalls; });
  auto events = [](int sock) {
    WSockPollEntry w[HTTP_WATCH_MOST];
    const int n = HttpSrv_WatchList(w, HTTP_WATCH_MOST);
    int found = 0;
    for (int i = 0; i < n; ++i)
      if (w[i].sock == sock) found |= w[i].events;
    return found;
  };
  const int listen = HttpSrv_Server()->listenSocket;
  EXPECT_EQ(events(listen), WSOCK_READABLE);
  PyProcess peer("http_peer.py", {std::to_string(port_)});
  ASSERT_EQ(Ask(peer, "connect h"), "ok h");
  for (const char* id : {"1", "2"}) {
    ASSERT_EQ(Ask(peer, std::string("connect ") + id), std::string("ok ") + id);
    ASSERT_EQ(Ask(peer, std::string("send ") + id + " " + Hex(StalledUploadHead())), std::string("ok ") + id);
  }
  PollFor(10);
  ASSERT_EQ(SlotsInUse(), 2);
  ASSERT_EQ(HttpSrv_PendingHeads(1), 1);
  WSockPollEntry all[HTTP_WATCH_MOST];
  const int count = HttpSrv_WatchList(all, HTTP_WATCH_MOST);
  int heads = 0;
  for (int i = 0; i < count; ++i) heads += all[i].sock != listen && events(all[i].sock) == WSOCK_READABLE;
  EXPECT_EQ(heads, 3) << "the head and the two slots";
  HttpConnection* c = HttpSrv_Server()->connections;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(events(c[i].sock), WSOCK_READABLE) << i;

  HttpSrv_SetResponse(&c[0], HttpSrv_PlainHead, nullptr, 0);
  EXPECT_EQ(events(c[0].sock), WSOCK_WRITABLE);
  const int sock = c[0].sock, calls = g_hookCalls;
  HttpSrv_Poll();
  EXPECT_EQ(g_hookCalls, calls + 1);
  EXPECT_EQ(c[0].sock, -1) << "answered and ended";
  EXPECT_EQ(events(sock), WSOCK_READABLE) << "lingering until the client closes";

  // A login waits for its hash off this thread: the slot is not watched, the
  // wake-up socket is, and it becomes readable when the check is done.
  ASSERT_EQ(WebPwd_MakeHash("secret", WebPwd_Hashes[0]), 1);
  const std::string form = "password1=guess\r\n";
  ASSERT_EQ(Ask(peer, "connect p"), "ok p");
  ASSERT_EQ(Ask(peer, "send p " + Hex("POST /x HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      std::to_string(form.size()) + "\r\n\r\n" + form)),
            "ok p");
  for (int i = 0; i < 5000 && c[0].state != HTTP_CHECKING; ++i) PollFor(1);
  ASSERT_EQ(c[0].state, HTTP_CHECKING);
  EXPECT_EQ(events(c[0].sock), 0);
  const int wake = HttpHash_WakeSocket();
  EXPECT_EQ(events(wake), WSOCK_READABLE);
  EXPECT_EQ(WSock_Poll(wake, WSOCK_READABLE, 20000) & WSOCK_READABLE, WSOCK_READABLE);
  HttpSrv_Poll();
  auto answer = Read(peer, "p", 3000);
  EXPECT_EQ(answer.first, "eof");
  EXPECT_NE(answer.second.find("404 Page \"/x\" not found (POST)"), std::string::npos);
  EXPECT_EQ(HttpSrv_GetClientLevel(kLoopback), -1) << "checked: a wrong password";
  WebPwd_Hashes[0][0] = 0;
  HttpSrv_SetSocketsHook(nullptr);
  peer.WriteLine("quit");
}

TEST_F(HttpServerTest, ResponseAreaAllocator) {
  uint8_t* a = area_.data();
  const uint32_t block = 128 * 1024;  // a 3 MB area: 24 blocks of 128 KB
  uint8_t* r[4];
  for (int i = 0; i < 4; ++i) {
    r[i] = HttpSrv_AllocResponseBuffer(64 * 1024);
    EXPECT_EQ(r[i], a + i * block) << i;
    EXPECT_EQ(HttpSrv_ResponseBufferSize(r[i]), block);
  }
  EXPECT_EQ(HttpSrv_AllocResponseBuffer(1), nullptr) << "four reservations at most";
  HttpSrv_FreeResponseBuffer(r[1]);
  EXPECT_EQ(HttpSrv_ResponseBufferSize(r[1]), 0u);
  uint8_t* big = HttpSrv_AllocResponseBuffer(1 << 20);
  EXPECT_EQ(big, a + 4 * block) << "eight free blocks in a row";
  EXPECT_EQ(HttpSrv_ResponseBufferSize(big), 8 * block);
  HttpSrv_FreeResponseBuffer(big);
  EXPECT_EQ(HttpSrv_AllocResponseBuffer(32 * block), nullptr);
  EXPECT_EQ(HttpSrv_AllocResponseBuffer(21 * block), nullptr) << "no 21 free blocks in a row";
  EXPECT_EQ(HttpSrv_AllocResponseBuffer(20 * block), a + 4 * block);
  EXPECT_EQ(HttpSrv_ResponseBufferSize(a + 1), 0u);
  uint8_t outside = 0;
  HttpSrv_FreeResponseBuffer(&outside);

  // A connection's buffer grows with its contents kept.
  for (uint8_t* p : {r[0], r[2], r[3]}) HttpSrv_FreeResponseBuffer(p);
  HttpSrv_FreeResponseBuffer(a + 4 * block);
  HttpConnection& c = HttpSrv_Server()->connections[0];
  ASSERT_EQ(HttpSrv_EnsureResponseBuffer(&c, 4096), 1);
  std::memcpy(c.responseBuffer, "kept", 4);
  uint8_t* first = c.responseBuffer;
  EXPECT_EQ(HttpSrv_EnsureResponseBuffer(&c, 100), 1);
  EXPECT_EQ(c.responseBuffer, first);
  ASSERT_EQ(HttpSrv_EnsureResponseBuffer(&c, 400 * 1024), 1);
  EXPECT_NE(c.responseBuffer, first);
  EXPECT_EQ(std::memcmp(c.responseBuffer, "kept", 4), 0);
  EXPECT_EQ(c.responseBufferSize, int32_t(4 * block));
  EXPECT_EQ(HttpSrv_EnsureResponseBuffer(&c, 5u << 20), 0);
  EXPECT_EQ(c.responseBufferSize, int32_t(4 * block));
}

// Start-up: the switch, a bind that fails once, error texts, heads and names.
TEST_F(HttpServerTest, SwitchBindFailureTextsAndHeads) {
  ToolSet.EmulateHttpServer = 0;
  EXPECT_EQ(HttpSrv_ClearState(), nullptr);
  EXPECT_EQ(HttpSrv_ListeningPort(), 0) << "no server while the switch is off";
  ToolSet.EmulateHttpServer = 1;

  int taken = WSock_Socket(WSOCK_TCP);
  const uint8_t any[4] = {0, 0, 0, 0};
  ASSERT_EQ(WSock_Bind(taken, any, 0), 0);
  ASSERT_EQ(WSock_Listen(taken, 1), 0);
  HttpSrv_Port = WSock_LocalPort(taken);
  HttpServer* server = HttpSrv_ClearState();
  EXPECT_EQ(HttpSrv_Init(server, area_.data(), kArea), 0);
  EXPECT_EQ(HttpSrv_Init(server, area_.data(), kArea), 0);
  std::vector<std::string> log = DrainLog();
  ASSERT_EQ(log.size(), 1u) << Joined(log);
  EXPECT_EQ(log[0], "HTTP-Server, bind: 'Only one usage of each socket address (protocol/network address/port) is "
                    "normally permitted'");
  WSock_Close(taken);

  struct Text {
    int code;
    const char* text;
  } texts[] = {
      {10035, "A non-blocking socket operation could not be completed immediately"},
      {10054, "An existing connection was forcibly closed by the remote host"},
      {10061, "No connection could be made for various possible reasons"},
      {11001, "No such host is known"},
      {11998, "Winsock-select() screwed up ? Please report to the developer !"},
      {12345, "unknown WSA-error-code (12345)"},
  };
  for (const Text& t : texts) EXPECT_STREQ(HttpSrv_WinsockErrorText(t.code), t.text);

  EXPECT_STREQ(HttpSrv_BuildStatusLine(0, "Access-Control-Allow-Origin: *\r\n", HTTP_CT_BMP, 768066),
               "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type:image/bmp\r\nContent-Length: 768066\r\n\r\n");
  EXPECT_STREQ(HttpSrv_BuildStatusLine(0, "", 0, 0), "HTTP/1.1 200 OK\r\n\r\n");
  HttpConnection& c = HttpSrv_Server()->connections[1];
  for (int index : {17, 18, -1}) {
    HttpSrv_SendStatusAndClose(&c, index);
    EXPECT_STREQ(c.scratch, "<body><h1>500 Internal Server Error</h1></body>");
    EXPECT_EQ(std::string(c.responseHead).substr(0, 35), "HTTP/1.1 500 Internal Server Error\r");
  }
  struct Name {
    const char* name;
    uint32_t type;
  } names[] = {{"screen1.bmp", 0x20}, {"A.HTM", 0x4},       {"x.html", 0x4},  {"favicon.ico", 0x40},
               {"p.json", 0x2000},     {"r.txt", 0x2},       {"s.WAV", 0x200}, {"d.xml", 0x200000},
               {"f.bi2", 0x4000},      {"a.tar.xut", 0x4000}, {"noext", 0},    {"x.doc", 0}};
  for (const Name& n : names) EXPECT_EQ(HttpSrv_MimeTypeOfFileName(n.name), n.type) << n.name;
}
