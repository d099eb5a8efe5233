// Tool start to the demo's first frame: a fresh process runs the tool's entry
// with "/firstrun" (the demo application) on the offscreen platform, and the
// time runs from just before the process starts to the first paint of the
// simulator's display image that shows the demo's page as it then stays (still
// or blinking). The anchor, measured the same way in the same run: a fresh process that
// shows a minimal Qt window, to its first paint. Each round starts both once;
// the figures are medians of the rounds (argument: the number of rounds, 7).
// Beside the total the tool child reports how long its graphical thread had
// slept until that frame: the firmware's waits (the CANopen start, the reset's
// one-second wait and its pause after the first page), which the start keeps.
//
// The child processes are this program started again with a role argument; the
// tool's settings and per-user store go to a private folder (the disclaimer
// switched off, as after a user's first start).
#include <QApplication>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "base/tool_state.h"
#include "model/appl_data.h"
#include "platform/clock.h"
#include "platform/user_store.h"
#include "runtime/appl_reset.h"
#include "shell/tool_entry.h"
#include "windows/lcd_emu_form.h"

extern char** environ;

namespace {

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The parent's time just before it started this process.
int64_t T0() {
  const char* t0 = std::getenv("XUT_FIRST_FRAME_T0");
  return t0 ? std::strtoll(t0, nullptr, 10) : 0;
}

// The child's report: milliseconds from the parent's start time to the time
// given (negative: none) and the milliseconds slept until then, on stdout.
[[noreturn]] void ReportAndExit(int64_t at, uint64_t sleptMicros = 0) {
  std::printf("%.3f %.3f\n", at < 0 ? -1.0 : double(at - T0()) / 1e6, double(sleptMicros) / 1e3);
  std::fflush(stdout);
  _exit(0);
}

// Child role "tool": watches the paints of the simulator's display image. The
// demo's first frame is the first paint of a picture the display then keeps
// showing (the page still or blinking); after 30 s without one it reports none.
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch() {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Check(); });
    timer->start(100);
    if (std::getenv("XUT_FIRST_FRAME_TRACE")) {
      auto* steps = new QTimer(this);
      connect(steps, &QTimer::timeout, this, [] {
        static int loaded = 0;
        if (APPL_PagesLoaded != loaded)
          std::fprintf(stderr, "%8.1f ms pages loaded %d\n", double(NowNs() - T0()) / 1e6, loaded = APPL_PagesLoaded);
      });
      steps->start(5);
    }
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    auto* image = event->type() == QEvent::Paint ? dynamic_cast<TImageControl*>(target) : nullptr;
    if (!image || image->picture.isNull()) return false;
    const QImage& p = image->picture;
    const uint64_t hash = Fnv(p.constBits(), size_t(p.sizeInBytes())) ^ uint64_t(p.width()) << 48;
    const int64_t now = NowNs();
    if (std::getenv("XUT_FIRST_FRAME_TRACE"))
      std::fprintf(stderr, "%8.1f ms paint %016llx page %d mode %d loaded %d\n", double(now - T0()) / 1e6,
                   static_cast<unsigned long long>(hash), int(display_page.hdr.page_nr), int(APPL_RunMode),
                   int(APPL_PagesLoaded));
    paints_.push_back({now, hash, Clock_SleptMicros()});
    return false;
  }

 private:
  static uint64_t Fnv(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
  }
  // Done when the pictures of the last 1.5 s all showed before (a still page, or
  // one that blinks): the first paint of any of them is the first frame.
  void Check() {
    const int64_t now = NowNs(), window = 1500000000;
    if (now - T0() > 30000000000) ReportAndExit(-1);
    if (paints_.empty() || !APPL_PagesLoaded || now - paints_.front().time < 2 * window) return;
    std::set<uint64_t> before, recent;
    for (const Paint& p : paints_) (p.time > now - window ? recent : before).insert(p.hash);
    if (recent.empty()) recent.insert(paints_.back().hash);  // nothing painted lately: the last picture stays
    else
      for (uint64_t h : recent)
        if (!before.count(h)) return;
    for (const Paint& p : paints_)
      if (recent.count(p.hash)) ReportAndExit(p.time, p.slept);
  }
  struct Paint {
    int64_t time;
    uint64_t hash;
    uint64_t slept;  // microseconds the graphical thread had slept
  };
  std::vector<Paint> paints_;
};

void InstallFirstFrameWatch() {
  if (!std::getenv("XUT_FIRST_FRAME_TOOL")) return;
  qApp->installEventFilter(new FirstFrameWatch);
}
Q_COREAPP_STARTUP_FUNCTION(InstallFirstFrameWatch)

class MinimalWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    ReportAndExit(NowNs());
  }
};

int RunMinimalWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  MinimalWindow w;
  w.resize(320, 240);
  w.show();
  return app.exec();
}

std::filesystem::path g_home;

struct ChildReport {
  double ms = -1;     // to the first frame (the minimal window's first paint)
  double slept = 0;   // of which the graphical thread slept
};

// Starts this program in a role and returns what it reported (ms -1: nothing).
ChildReport StartChild(const char* role) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XUT_FIRST_FRAME_T0=", 19) != 0 && std::strncmp(*e, "XUT_FIRST_FRAME_TOOL=", 21) != 0) env.emplace_back(*e);
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("HOME=" + g_home.string());
  env.push_back("XDG_CONFIG_HOME=" + (g_home / "config").string());
  env.push_back("XDG_RUNTIME_DIR=" + (g_home / "run").string());
  if (std::strcmp(role, "tool") == 0) env.push_back("XUT_FIRST_FRAME_TOOL=1");
  const bool tool = std::strcmp(role, "tool") == 0;
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string roleArg = std::string("--role=") + role;
  std::string firstRun = "/firstrun";
  std::vector<char*> argv = {self.data(), roleArg.data()};
  if (tool) argv.push_back(firstRun.data());
  argv.push_back(nullptr);
  env.push_back("XUT_FIRST_FRAME_T0=" + std::to_string(NowNs()));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[64];
  ssize_t n;
  while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  ChildReport report;
  if (text.empty()) return report;
  char* end = nullptr;
  report.ms = std::strtod(text.c_str(), &end);
  report.slept = std::strtod(end, nullptr);
  return report;
}

void PrepareHome() {
  char tmpl[] = "/tmp/bench_first_frame_XXXXXX";
  g_home = mkdtemp(tmpl);
  std::filesystem::create_directories(g_home / "config");
  std::filesystem::create_directories(g_home / "run");
  std::filesystem::permissions(g_home / "run", std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
  const std::string key = std::string(ToolRegistryKey) + "\\ShowDisclaimer";
  UserStore_WriteText(key.c_str(), "", BuildDateText);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--role=tool") == 0) {
    // The tool sees the rest of the command line as its own.
    argv[1] = argv[0];
    return ToolMain(argc - 1, argv + 1);
  }
  if (argc > 1 && std::strcmp(argv[1], "--role=window") == 0) return RunMinimalWindow(argc, argv);
  PrepareHome();
  // Rounds alternate the two, so that both see the same load.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::vector<double> tool, slept, rest, window;
  for (int round = 0; round < rounds; ++round) {
    const ChildReport t = StartChild("tool");
    tool.push_back(t.ms);
    slept.push_back(t.slept);
    rest.push_back(t.ms - t.slept);
    window.push_back(StartChild("window").ms);
    std::printf("round %d: tool %.0f ms (slept %.0f ms), minimal window %.0f ms\n", round + 1, tool.back(),
                slept.back(), window.back());
    if (tool.back() < 0 || window.back() < 0) {
      std::printf("a child reported no first frame\n");
      return 1;
    }
  }
  const double t = Median(tool), w = Median(window);
  std::printf("tool start to the demo's first frame: median %.0f ms of %d rounds\n", t, rounds);
  std::printf("  of which the firmware's waits (the graphical thread asleep): median %.0f ms\n", Median(slept));
  std::printf("  the rest (work and waiting for the processor): median %.0f ms\n", Median(rest));
  std::printf("anchor, a minimal Qt window to its first paint: median %.0f ms\n", w);
  std::printf("ratio %.1f\n", t / w);
  std::filesystem::remove_all(g_home);
  return 0;
}
