// The web server under load: wrk (-t1 -c16 -d10s --latency) asks for a page
// (/about.htm) and the 8-bit screenshot of an 800 x 480 x 16 display
// (/screen1.bmp), while the server is polled whenever one of its sockets is
// ready, as the tool's event loop does (BM_PageBackToBack: polled back to
// back, as a busy wait loop of the terminal does). The anchor is a peer measured the same way in the same
// run: nginx from Debian, one process, on another loopback port, handing out
// the same bytes (skipped with a message when nginx or wrk is missing).
// Reported: requests per second, the 99th percentile of the latency in
// milliseconds, socket errors and answers other than 2xx.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "wrk_output.h"
#include "../tests/loopback_port.h"
#include "bench_lcd_screen.h"
#include "display/lcd/lcd_driver.h"
#include "net/XUT_HttpSrv.h"
#include "platform/wsock.h"
#include "base/tool_settings.h"

extern char** environ;

namespace {

std::vector<uint8_t> g_area(0x300000);
uint16_t g_port = 0;

void StartServer() {
  if (g_port) return;
  Screen800x480();
  std::mt19937 rng(1);
  for (int y = 0; y < 480; ++y) {
    uint16_t* row = LCD_GetPixelPtr16(0, y);
    for (int x = 0; x < 800; ++x) row[x] = y < 240 ? uint16_t((x / 100 + y / 60) * 0x0841) : uint16_t(rng());
  }
  const uint8_t loopback[4] = {127, 0, 0, 1};
  WSock_InjectOwnAddress(loopback);
  ToolSet.EmulateHttpServer = 1;
  HttpSrv_Port = 0;
  HttpSrv_Init(HttpSrv_ClearState(), g_area.data(), uint32_t(g_area.size()));
  g_port = HttpSrv_ListeningPort();
}

struct Spawned {
  pid_t pid = 0;
  int out = -1;
};

Spawned Spawn(std::vector<std::string> words) {
  Spawned s;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // the peer logs every request
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  s.out = pipeFds[0];
  return s;
}

// Appends what the child wrote to text; false at its end.
bool ReadSome(int fd, std::string* text) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  text->append(buf, size_t(n));
  return true;
}

// The child's output once it has ended.
std::string Reaped(Spawned s, const std::string& text) {
  close(s.out);
  waitpid(s.pid, nullptr, 0);
  return text;
}

// Reads what the child writes until it ends, calling work() between reads:
// back to back when spin, else waiting for the child's output.
template <typename Work>
std::string Collect(Spawned s, Work work, bool spin = true) {
  std::string text;
  for (;;) {
    work();
    pollfd p{s.out, POLLIN, 0};
    if (poll(&p, 1, spin ? 0 : -1) <= 0) continue;
    if (!ReadSome(s.out, &text)) break;
  }
  return Reaped(s, text);
}

void Report(benchmark::State& state, const std::string& text) {
  state.counters["req_per_s"] = wrk::Figure(text, "Requests/sec:");
  state.counters["p99_ms"] = wrk::P99(text);
  size_t errors = text.find("Socket errors:");
  state.counters["socket_errors"] = errors == std::string::npos ? 0 : 1;
  state.counters["non_2xx"] = wrk::Figure(text, "Non-2xx or 3xx responses:");
  if (errors != std::string::npos) state.SetLabel(text.substr(errors, text.find('\n', errors) - errors));
}

std::string Wrk(uint16_t port, const char* path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

const char* const kWrkLoad[] = {"wrk", "-t1", "-c16", "-d10s", "--latency"};

std::vector<std::string> WrkWords(uint16_t port, const char* path) {
  std::vector<std::string> words(std::begin(kWrkLoad), std::end(kWrkLoad));
  words.push_back(Wrk(port, path));
  return words;
}

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0 ||
         access((std::string("/usr/sbin/") + program).c_str(), X_OK) == 0;
}

// Reads what the child writes until it ends, sleeping until the server's
// sockets or the child's output have something, and polling the server when
// its sockets have.
std::string CollectWoken(Spawned s) {
  std::string text;
  for (;;) {
    WSockPollEntry w[32];
    const int n = HttpSrv_WatchList(w, 31);
    w[n] = {s.out, WSOCK_READABLE, 0};
    if (WSock_PollMany(w, n + 1, 1000) < 0) continue;
    bool server = false;
    for (int i = 0; i < n; ++i) server |= w[i].ready != 0;
    if (server) HttpSrv_Poll();
    if (!w[n].ready) continue;
    if (!ReadSome(s.out, &text)) break;
  }
  return Reaped(s, text);
}

void Server(benchmark::State& state, const char* path, bool backToBack = false) {
  if (!Installed("wrk")) {
    state.SkipWithError("wrk is not installed (apt-get install wrk)");
    return;
  }
  StartServer();
  for (auto _ : state) {
    Spawned wrk = Spawn(WrkWords(g_port, path));
    Report(state, backToBack ? Collect(wrk, [] { HttpSrv_Poll(); }) : CollectWoken(wrk));
  }
}

// The anchor: nginx (one process, no access log) with the bytes our server
// gives for path, under the same wrk load; with keepAlive false it closes every
// connection after its answer, as our server does.
void Peer(benchmark::State& state, const char* path, bool keepAlive) {
  if (!Installed("wrk") || !Installed("nginx")) {
    state.SkipWithError("nginx or wrk is not installed (apt-get install nginx-light wrk)");
    return;
  }
  StartServer();
  std::string body = Collect(Spawn({"curl", "-s", Wrk(g_port, path)}), [] { HttpSrv_Poll(); });
  char dir[] = "/tmp/web_bench_XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string root = dir;
  std::ofstream(root + path, std::ios::binary) << body;
  const uint16_t port = loopback::FreePort();
  std::ofstream(root + "/nginx.conf") << "daemon off; master_process off; worker_processes 1; user root;\n"
                                      << "pid " << root << "/nginx.pid; error_log " << root << "/error.log;\n"
                                      << "events { worker_connections 256; }\n"
                                      << "http { access_log off; types { image/bmp bmp; text/html htm; }\n"
                                      << (keepAlive ? "" : "  keepalive_timeout 0;\n")
                                      << "  server { listen 127.0.0.1:" << port << "; root " << root << "; } }\n";
  const char* nginx = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
  Spawned peer = Spawn({nginx, "-p", root, "-c", root + "/nginx.conf"});
  for (int i = 0; i < 2000 && !loopback::Listening(port); ++i) usleep(5000);
  if (!loopback::Listening(port)) {
    state.SkipWithError("nginx did not start");
  } else {
    for (auto _ : state) Report(state, Collect(Spawn(WrkWords(port, path)), [] {}, false));
  }
  kill(peer.pid, SIGTERM);
  waitpid(peer.pid, nullptr, 0);
  close(peer.out);
  std::filesystem::remove_all(root);
}

void BM_AnchorPeerPage(benchmark::State& s) { Peer(s, "/about.htm", true); }
void BM_AnchorPeerPageClosing(benchmark::State& s) { Peer(s, "/about.htm", false); }
void BM_AnchorPeerScreenshot(benchmark::State& s) { Peer(s, "/screen1.bmp", true); }
void BM_AnchorPeerScreenshotClosing(benchmark::State& s) { Peer(s, "/screen1.bmp", false); }
void BM_Page(benchmark::State& s) { Server(s, "/about.htm"); }
void BM_Screenshot(benchmark::State& s) { Server(s, "/screen1.bmp"); }
void BM_PageBackToBack(benchmark::State& s) { Server(s, "/about.htm", true); }

BENCHMARK(BM_AnchorPeerPage)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AnchorPeerPageClosing)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Page)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AnchorPeerScreenshot)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_AnchorPeerScreenshotClosing)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Screenshot)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PageBackToBack)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
