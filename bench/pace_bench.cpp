// The tool in real time with the demo application, under a real X server
// (xvfb-run -a build-bench/bench/bench_pace; apt-get install xvfb):
//  - pace, stopped and running, 10 s each: main-timer passes per second (its
//    20 ms interval: 50), the simulated terminal's millisecond counter against
//    the wall clock (1000 per second), the longest gap between two main-loop
//    passes (< 40 ms) and paints of the main window (none while nothing changes);
//  - idle cost: the tool's CPU time in both runs beside that of a ten-line Qt
//    program showing an idle window of the same size (the anchor, this program
//    with --anchor, run in between);
//  - timer accuracy under load: the demo node's heartbeat as it arrives on a
//    CAN-via-UDP server of this program, while a second process keeps every
//    core busy.
// Each line prints the figure, its anchor or target and their ratio.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "windows/lcd_emu_form.h"
#include "devices/tim_timebase.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "platform/message_box.h"
#include "platform/user_store.h"
#include "runtime/appl_reset.h"
#include "shell/main_form.h"
#include "base/tool_state.h"
#include "devices/device_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void RunEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The anchor: an idle window of the main window's size, its own CPU time printed.
int Anchor(int argc, char** argv, int seconds) {
  QApplication app(argc, argv);
  QWidget w;
  w.resize(1000, 700);
  w.show();
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  app.exec();
  std::printf("%.4f\n", CpuSeconds());
  return 0;
}

// Every core busy until killed.
[[noreturn]] void Burn() {
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < n; ++i)
    threads.emplace_back([] {
      volatile uint64_t x = 0;
      for (;;) x = x + 1;
    });
  volatile uint64_t x = 0;
  for (;;) x = x + 1;
}

struct Pass {
  int passes = 0;
  double longestGap = 0;
  Clock::time_point last{};
};

struct Figures {
  double seconds, passesPerSecond, msPerSecond, longestGapMs, paintsPerSecond, cpuPercent;
};

// The main window's paints (its own and its children's).
struct PaintCounter : QObject {
  QWidget* window = nullptr;
  int paints = 0;
  std::map<std::string, int> byWidget;
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(o);
    if (e->type() == QEvent::Paint && w && w->window() == window) {
      ++paints;
      ++byWidget[std::string(w->metaObject()->className()) + " " + w->objectName().toStdString()];
    }
    return false;
  }
  void PrintMost() const {
    std::vector<std::pair<int, std::string>> most;
    for (const auto& [name, n] : byWidget) most.emplace_back(n, name);
    std::sort(most.rbegin(), most.rend());
    for (size_t i = 0; i < most.size() && i < 5; ++i) std::printf("   painted %5d x %s\n", most[i].first, most[i].second.c_str());
  }
};

Figures Measure(Pass& pass, PaintCounter& paints, int seconds) {
  pass = Pass{};
  paints.paints = 0;
  paints.byWidget.clear();
  const uint32_t ticks = TIM_GetTickCount();
  const double cpu = CpuSeconds();
  const auto start = Clock::now();
  RunEvents(seconds * 1000);
  const double wall = Since(start);
  return {wall,
          pass.passes / wall,
          (TIM_GetTickCount() - ticks) * 10.0 / wall,
          pass.longestGap * 1000,
          paints.paints / wall,
          (CpuSeconds() - cpu) / wall * 100};
}

// A CAN-via-UDP server on 127.0.0.1: answers CONNECT with its clock and keeps
// the arrival times of the heartbeat frames (0x701..0x77F, one byte).
struct WireServer {
  int fd = -1;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<double> beats;  // seconds since start
  std::atomic<int> frames{0}, connects{0};
  std::atomic<uint32_t> lastId{0};
  std::map<uint32_t, int> ids;
  bool recording = false;
  bool configured = false;
  Clock::time_point t0 = Clock::now();
  std::thread thread;

  bool Start() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    timeval tv{0, 20000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    thread = std::thread([this] { Serve(); });
    return true;
  }
  void Serve() {
    uint8_t b[2048];
    while (!stop) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n < 4) continue;
      const double t = std::chrono::duration<double>(Clock::now() - t0).count();
      for (ssize_t at = 0; at + 4 <= n;) {
        const int type = b[at], length = b[at + 2] | b[at + 3] << 8;
        const uint8_t* p = b + at + 4;
        if (at + 4 + length > n) break;
        if (type == CVUDP_COMMAND && length >= 4 && p[0] == CVUDP_CMD_CONNECT) {
          ++connects;
          uint8_t answer[24] = {CVUDP_COMMAND, 0, 20, 0, CVUDP_CMD_TIMESTAMP, 16, 0, 4};
          const uint32_t rate = 40000;
          std::memcpy(answer + 8, &rate, 4);
          sendto(fd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), fl);
        } else if (type == CVUDP_CAN_MSG) {
          for (int r = 0; r + 20 <= length; r += 20) {
            uint32_t id, flags;
            std::memcpy(&id, p + r, 4);
            std::memcpy(&flags, p + r + 4, 4);
            id &= 0x1FFFFFFF;
            ++frames;
            lastId = id;
            {
              std::lock_guard<std::mutex> g(lock);
              ++ids[id];
            }
            if (id > 0x700 && id < 0x780 && (flags & 0xFF) == 1) {
              std::lock_guard<std::mutex> g(lock);
              if (recording) beats.push_back(t);
              if (!configured) {
                // as a master would: the node's heartbeat time 0x1017 = 200 ms by SDO
                configured = true;
                uint8_t frame[24] = {CVUDP_CAN_MSG, 0, 20, 0};
                const uint32_t sdo = 0x600 + (id - 0x700), recordFlags = 8 | CVUDP_FL_RECEIVED;
                const uint8_t data[8] = {0x2B, 0x17, 0x10, 0x00, 200, 0, 0, 0};
                std::memcpy(frame + 4, &sdo, 4);
                std::memcpy(frame + 8, &recordFlags, 4);
                std::memcpy(frame + 16, data, 8);
                sendto(fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), fl);
              }
            }
          }
        }
        at += 4 + length;
      }
    }
  }
  void Stop() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
};

void Line(const char* what, double figure, const char* unit, double anchor, const char* anchorWhat) {
  if (anchor != 0)
    std::printf("%-46s %9.2f %-6s | %-26s %9.2f | ratio %6.2f\n", what, figure, unit, anchorWhat, anchor, figure / anchor);
  else
    std::printf("%-46s %9.2f %-6s | %-26s %9.2f |\n", what, figure, unit, anchorWhat, anchor);
}

void PrintPace(const char* mode, const Figures& f) {
  std::printf("-- %s, %.1f s\n", mode, f.seconds);
  Line("main-timer passes per second", f.passesPerSecond, "/s", 50, "target (20 ms timer)");
  Line("terminal milliseconds per wall second", f.msPerSecond, "ms/s", 1000, "target (1000 +- 20)");
  Line("longest gap between main-loop passes", f.longestGapMs, "ms", 40, "target (below)");
  Line("main-window paints per second", f.paintsPerSecond, "/s", 0, "target (while unchanged)");
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = 10;
  if (argc > 1 && std::strcmp(argv[1], "--anchor") == 0) return Anchor(argc, argv, seconds);
  if (argc > 1 && std::strcmp(argv[1], "--burn") == 0) Burn();

  char folder[] = "/tmp/pace_bench_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("XDG_RUNTIME_DIR", folder, 1);
  UserStore_SetPath((std::string(folder) + "/store.ini").c_str());
  StrCopyBounded(SettingsFilePath, (std::string(folder) + "/settings.ini").c_str(), sizeof SettingsFilePath);
  HasAdminRights = 1;
  DoNotSaveConfiguration = 1;
  MsgBox_SetHook([](const char*, const char*, uint32_t, int32_t) { return int(mrOk); });

  QApplication app(argc, argv);
  std::printf("platform: %s, %u cores (the machine may be loaded by other work: compare with the anchors)\n",
              qPrintable(QGuiApplication::platformName()), std::thread::hardware_concurrency());
  auto form = std::make_unique<TMainForm>(std::vector<std::string>{XUT_SOURCE_DIR "/data/programs/default.xut"});
  auto lcd = std::make_unique<TLcdEmuForm>();
  form->show();
  form->FormShow();

  Pass pass;
  QObject::connect(form->Timer1, &QTimer::timeout, [&pass] {
    const auto now = Clock::now();
    if (pass.passes > 0) pass.longestGap = std::max(pass.longestGap, std::chrono::duration<double>(now - pass.last).count());
    pass.last = now;
    ++pass.passes;
  });
  PaintCounter paints;
  paints.window = form.get();
  app.installEventFilter(&paints);

  RunEvents(3000);  // start-up steps, the demo loaded, the first paints
  const Figures stopped = Measure(pass, paints, seconds);
  std::printf("stopped:\n");
  paints.PrintMost();
  form->RunClick();
  RunEvents(2000);
  const Figures running = Measure(pass, paints, seconds);
  std::printf("running:\n");
  paints.PrintMost();

  // the anchor, alone
  double anchorCpu = 0;
  if (FILE* p = popen((std::string("'") + argv[0] + "' --anchor").c_str(), "r")) {
    char text[64] = "";
    if (std::fgets(text, sizeof text, p)) anchorCpu = std::atof(text);
    pclose(p);
  }
  const double anchorPercent = anchorCpu / seconds * 100;

  // the heartbeat on the wire, every core busy meanwhile
  WireServer wire;
  double mean = 0, worst = 0;
  size_t gaps = 0;
  if (wire.Start()) {
    CanInterfaceSettings& s = CanIntf_Settings;
    CanIntf_DefaultSettings(&s);
    s.interfaceType = 1;
    s.cvudpFlags = 1;
    StrCopyBounded(s.cvudpRemoteIP, "127.0.0.1", sizeof s.cvudpRemoteIP);
    StrCopyBounded(s.cvudpLocalIP, "127.0.0.1", sizeof s.cvudpLocalIP);
    s.cvudpRemotePort = wire.port;
    s.cvudpLocalPort = 0;
    ReopenCanInterface();
    form->RunClick();  // the node starts again on the new bus
    RunEvents(2000);
    const pid_t burner = fork();
    if (burner == 0) {
      execl(argv[0], argv[0], "--burn", static_cast<char*>(nullptr));
      _exit(1);
    }
    RunEvents(1000);
    {
      std::lock_guard<std::mutex> g(wire.lock);
      wire.recording = true;
    }
    RunEvents(seconds * 1000);
    {
      std::lock_guard<std::mutex> g(wire.lock);
      wire.recording = false;
    }
    if (burner > 0) {
      kill(burner, SIGKILL);
      waitpid(burner, nullptr, 0);
    }
    for (size_t i = 1; i < wire.beats.size(); ++i) {
      const double gap = (wire.beats[i] - wire.beats[i - 1]) * 1000;
      mean += gap;
      worst = std::max(worst, std::fabs(gap - 200));
      ++gaps;
    }
    if (gaps) mean /= double(gaps);
    wire.Stop();
  }

  PrintPace("stopped", stopped);
  PrintPace("running the demo", running);
  std::printf("-- idle cost (CPU time over %d s)\n", seconds);
  Line("CPU stopped (% of a core)", stopped.cpuPercent, "%", anchorPercent, "anchor: idle Qt window");
  Line("CPU running (% of a core)", running.cpuPercent, "%", anchorPercent, "anchor: idle Qt window");
  std::printf("   targets: under 2 %% stopped, under 10 %% running, at most 3x the anchor\n");
  std::printf("-- heartbeat on the CAN-via-UDP wire, every core busy (%zu gaps; %d CONNECTs, %d frames, last id 0x%X)\n", gaps,
              wire.connects.load(), wire.frames.load(), unsigned(wire.lastId.load()));
  for (const auto& [id, n] : wire.ids) std::printf("   frames 0x%03X: %d\n", unsigned(id), n);
  Line("mean heartbeat gap", mean, "ms", 200, "target (within 2 %)");
  Line("worst deviation of a gap", worst, "ms", 10, "target (one 10 ms tick)");

  std::fflush(stdout);
  app.removeEventFilter(&paints);
  UCAN_Exit();  // the link's receive thread ends before the program
  lcd.reset();
  form.reset();
  return 0;
}
