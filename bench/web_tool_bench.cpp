// The web server in the running tool: a fresh process runs the tool's entry
// with "/firstrun" (the demo, its display running) on the offscreen platform,
// switches the simulated terminal's web server on and serves wrk
// (-t2 -c16 -d10s --latency, keep-alive as wrk asks) a page (/about.htm) and the
// 8-bit screenshot (/screen1.bmp). The anchor, in the same run and under the
// same load: lighttpd from Debian on another loopback port, serving the same
// bytes (skipped with a message when lighttpd or wrk is missing). Rounds
// alternate the two; the figures are medians (argument: rounds, 3). Reported:
// requests per second, the 99th percentile of the latency, socket errors and
// the tool's main-loop passes per second during the tool's runs.
//
// With --no-watch the tool's web server is served by the main timer's passes
// alone (its sockets do not wake the event loop), for comparison.
//
// The child is this program started again with a role argument; the tool's
// settings and per-user store go to a private folder (XUT_WEB_TOOL_TRACE=1
// lets its messages through).
#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "wrk_output.h"
#include "../tests/loopback_port.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "model/appl_data.h"
#include "net/XUT_HttpSrv.h"
#include "platform/user_store.h"
#include "project/tool_module.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "shell/main_form.h"
#include "shell/tool_entry.h"
#include "shell/web_server_watch.h"

extern char** environ;

namespace {

// Child role "tool": once the demo is loaded it runs, and the web server goes on at the port
// the parent chose; the main loop's passes are written to the status file
// every 200 ms.
void SwitchWebServerOnWhenRunning() {
  const char* port = std::getenv("XUT_WEB_TOOL_PORT");
  if (!port) return;
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [port] {
    static bool on = false;
    // after the start-up steps, which stop the terminal
    if (!on && APPL_PagesLoaded && MainForm && MainForm->HeartbeatState().StartupStep() > 5) {
      std::lock_guard<std::recursive_mutex> held(*GetSimulatorLock());
      if (APPL_RunMode != 1) APPL_SetRunMode(1);  // the demo runs
      HttpSrv_Port = uint16_t(std::atoi(port));
      ToolSet.EmulateHttpServer = 1;
      APPL_RestartWebServer();
      // For comparison: served by the main timer's passes alone.
      if (std::getenv("XUT_WEB_TOOL_NO_WATCH")) delete ActiveWebServerWatch();
      on = true;
    }
    if (const char* status = std::getenv("XUT_WEB_TOOL_STATUS")) {
      const std::string part = std::string(status) + ".part";
      std::ofstream(part) << ApplLoop.update_count << "\n";
      std::rename(part.c_str(), status);
    }
  });
  timer->start(200);
}
Q_COREAPP_STARTUP_FUNCTION(SwitchWebServerOnWhenRunning)

std::filesystem::path g_home;

pid_t Spawn(std::vector<std::string> words, int outFd, const std::vector<std::string>& extraEnv = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!std::getenv("XUT_WEB_TOOL_TRACE")) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a program to its end; its standard output.
std::string Run(std::vector<std::string> words) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  pid_t pid = Spawn(std::move(words), out[1]);
  close(out[1]);
  std::string text;
  char buf[65536];
  ssize_t n;
  while (pid && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(out[0]);
  if (pid) waitpid(pid, nullptr, 0);
  return text;
}

bool WaitListening(uint16_t port, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (loopback::Listening(port)) return true;
    usleep(50000);
  }
  return false;
}

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0 ||
         access((std::string("/usr/sbin/") + program).c_str(), X_OK) == 0;
}

std::string Url(uint16_t port, const char* path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

struct Result {
  double rps = 0, p99 = 0, errors = 0, passes = -1;
};

int64_t ReadPasses(const std::string& status) {
  std::ifstream in(status);
  int64_t n = -1;
  in >> n;
  return n;
}

Result Wrk(uint16_t port, const char* path, const std::string& status = "") {
  const int64_t before = status.empty() ? -1 : ReadPasses(status);
  const std::string text = Run({"wrk", "-t2", "-c16", "-d10s", "--latency", Url(port, path)});
  const int64_t after = status.empty() ? -1 : ReadPasses(status);
  Result r;
  r.rps = wrk::Figure(text, "Requests/sec:");
  r.p99 = wrk::P99(text);
  const size_t e = text.find("Socket errors:");
  if (e != std::string::npos) {
    const std::string line = text.substr(e, text.find('\n', e) - e);
    for (const char* k : {"connect ", "read ", "write ", "timeout "}) r.errors += wrk::Figure(line, k);
  }
  if (before >= 0 && after >= before) r.passes = double(after - before) / 10.0;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

void PrepareHome() {
  char tmpl[] = "/tmp/bench_web_tool_XXXXXX";
  g_home = mkdtemp(tmpl);
  std::filesystem::create_directories(g_home / "config");
  std::filesystem::create_directories(g_home / "run");
  std::filesystem::create_directories(g_home / "www");
  std::filesystem::permissions(g_home / "run", std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
  const std::string key = std::string(ToolRegistryKey) + "\\ShowDisclaimer";
  UserStore_WriteText(key.c_str(), "", BuildDateText);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--role=tool") == 0) {
    argv[1] = argv[0];
    return ToolMain(argc - 1, argv + 1);
  }
  if (!Installed("wrk") || !Installed("curl")) {
    std::printf("skipped: wrk or curl is not installed (apt-get install wrk curl)\n");
    return 0;
  }
  const bool anchor = Installed("lighttpd");
  if (!anchor) std::printf("lighttpd is not installed (apt-get install lighttpd): no anchor\n");
  bool noWatch = false;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-watch") == 0) noWatch = true;
    else rounds = std::max(1, std::atoi(argv[i]));
  }
  PrepareHome();
  const uint16_t toolPort = loopback::FreePort();
  const std::string status = (g_home / "passes").string();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t tool =
      Spawn({self, "--role=tool", "/firstrun"}, -1,
            {"QT_QPA_PLATFORM=offscreen", "HOME=" + g_home.string(), "XDG_CONFIG_HOME=" + (g_home / "config").string(),
             "XDG_RUNTIME_DIR=" + (g_home / "run").string(), "XUT_WEB_TOOL_PORT=" + std::to_string(toolPort),
             "XUT_WEB_TOOL_STATUS=" + status, noWatch ? "XUT_WEB_TOOL_NO_WATCH=1" : "XUT_WEB_TOOL_WATCH=1"});
  if (!tool || !WaitListening(toolPort, 120)) {
    std::printf("the tool's web server did not start\n");
    if (tool) kill(tool, SIGKILL), waitpid(tool, nullptr, 0);
    return 1;
  }
  const char* paths[] = {"/about.htm", "/screen1.bmp"};
  for (const char* path : paths)
    std::ofstream(g_home / "www" / (path + 1), std::ios::binary) << Run({"curl", "-s", Url(toolPort, path)});
  pid_t peer = 0;
  uint16_t peerPort = 0;
  if (anchor) {
    peerPort = loopback::FreePort();
    std::ofstream(g_home / "lighttpd.conf") << "server.document-root = \"" << (g_home / "www").string() << "\"\n"
                                            << "server.bind = \"127.0.0.1\"\nserver.port = " << peerPort << "\n"
                                            << "mimetype.assign = (\".htm\" => \"text/html\", \".bmp\" => \"image/bmp\")\n";
    const char* lighttpd = access("/usr/sbin/lighttpd", X_OK) == 0 ? "/usr/sbin/lighttpd" : "lighttpd";
    peer = Spawn({lighttpd, "-D", "-f", (g_home / "lighttpd.conf").string()}, -1);
    if (!peer || !WaitListening(peerPort, 30)) {
      std::printf("lighttpd did not start: no anchor\n");
      peerPort = 0;
    }
  }
  std::printf("wrk -t2 -c16 -d10s --latency, %d rounds%s\n", rounds,
              noWatch ? ", the tool served by its main timer alone" : "");
  for (const char* path : paths) {
    std::vector<double> rps, p99, errors, passes, peerRps, peerP99;
    for (int round = 0; round < rounds; ++round) {
      Result t = Wrk(toolPort, path, status);
      rps.push_back(t.rps), p99.push_back(t.p99), errors.push_back(t.errors), passes.push_back(t.passes);
      std::printf("  %-13s round %d: tool %8.0f req/s p99 %7.2f ms errors %4.0f main-loop passes %5.1f/s", path,
                  round + 1, t.rps, t.p99, t.errors, t.passes);
      if (peerPort) {
        Result p = Wrk(peerPort, path);
        peerRps.push_back(p.rps), peerP99.push_back(p.p99);
        std::printf(" | lighttpd %8.0f req/s p99 %7.2f ms", p.rps, p.p99);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
    std::printf("%-13s tool: median %.0f req/s, p99 %.2f ms, socket errors %.0f, main-loop passes %.1f/s\n", path,
                Median(rps), Median(p99), Median(errors), Median(passes));
    if (peerPort)
      std::printf("%-13s anchor lighttpd, same bytes: median %.0f req/s, p99 %.2f ms; ratio %.3f\n", path,
                  Median(peerRps), Median(peerP99), Median(rps) / Median(peerRps));
    std::fflush(stdout);
  }
  kill(tool, SIGKILL);
  waitpid(tool, nullptr, 0);
  if (peer) kill(peer, SIGTERM), waitpid(peer, nullptr, 0);
  std::filesystem::remove_all(g_home);
  return 0;
}
