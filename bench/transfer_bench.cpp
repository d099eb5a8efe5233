// Program transfers of a 256-page application, timed over their data phase.
//
// BM_ProgramOverCanViaUdpSdo: the tool's CAN step writes the lines to object
// 0x5111 by SDO on a CAN-via-UDP link (one frame per 7 bytes and an answer
// for each), passes back to back on the real clock. The terminal end is the
// independent SDO server of the tests (tests/transfer/sdo_server.py).
// Anchor BM_AnchorSdoRoundTrips: 500 one-frame writes to the same server, the
// bus's round trip alone.
//
// BM_ProgramOverCanViaUdpSdoToTerminal: the same transfer to our own
// simulated terminal (node 3, object 0x5111) in a child process; both are
// clients of the CAN-via-UDP bus server of the tests
// (tests/transfer/cvudp_relay.py), both ends polled back to back.
//
// BM_ProgramOver3964R: the same lines in 3964R frames on a socat pty pair at
// 115200 bit/s (a pty does not pace its bytes) to the Python peer terminal of
// the tests (tests/transfer/peer_3964r.py). Anchor BM_Anchor3964RFrames: 500
// one-byte frames to the same peer.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../tests/python_lines.h"
#include "can_test_util.h"
#include "can/ucan.h"
#include "can_terminal.h"
#include "cop_setup.h"
#include "canopen/cop_slave.h"
#include "node_script.h"
#include "devices/tim_timebase.h"
#include "display/lcd/lcd_driver.h"
#include "appl_builder.h"
#include "project/tool_module.h"
#include "platform/clock.h"
#include "runtime/appl_reset.h"
#include "shell/heartbeat.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"
#include "devices/device_setup.h"
#include "runtime/sim_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Script(const char* name) { return std::string(XUT_SOURCE_DIR) + "/tests/transfer/" + name; }

void Prepare() {
  Clock_SetManual(false);
  MsgLog_ResetModule();
  MsgQueue_Enable(true);
  TIM_ResetModule();
  LCD_ResetModule();
  LCD_Init();
  ToolModule_Init();
  SimCalls_Reset();
  PollCommunication_Reset();
  Transfer_ResetModule();
  APPL_RunMode = 0;
}

// Pages (256 by default) of five text lines each.
int64_t BuildApplication(int pages = 256) {
  fixture::ClearApplication();
  for (int p = 0; p < pages; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "Page%03d", p);
    fixture::Page(p, name);
    for (int l = 0; l < 5; ++l) {
      char text[64];
      std::snprintf(text, sizeof text, "Line %d of page %d: ##0.0 units", l, p);
      fixture::Text(p, l, 8, 8 + 40 * l, "", text);
    }
  }
  BeginProgramExport(SAVE_MASK_ALL);
  int64_t bytes = 0;
  while (NextProgramLine(2)) bytes += int64_t(std::strlen(ProgramLine)) + 2;
  return bytes;
}

bool AwaitLine(PeerProcess& peer, const char* prefix, std::string* line) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end && !peer.Exited()) {
    for (const std::string& l : peer.Lines())
      if (l.rfind(prefix, 0) == 0) {
        if (line) *line = l;
        return true;
      }
    usleep(2000);
  }
  return false;
}

// Runs the transfer's passes until ended() holds; reports the data phase:
// from the first data state (4) to the first state from endState on.
void TimeDataPhase(benchmark::State& state, int64_t bytes, int32_t endState, bool (*ended)()) {
  Clock::time_point first{}, last{};
  int32_t lines = 0;
  const auto end = Clock::now() + std::chrono::seconds(120);
  while (!ended() && Clock::now() < end) {
    TransferThread_Pass();
    const int32_t s = XutTransfer.state;
    if (s >= 4 && s < endState && first == Clock::time_point{}) first = Clock::now();
    if (s >= endState && last == Clock::time_point{}) {
      last = Clock::now();
      lines = XutTransfer.currentLine;
    }
    cantest::DrainLog();
  }
  if (last == Clock::time_point{}) {
    std::fprintf(stderr, "stopped in state %d after line %d\n", int(XutTransfer.state), int(XutTransfer.currentLine));
    state.SkipWithError("the transfer did not reach its end");
    return;
  }
  const double seconds = std::chrono::duration<double>(last - first).count();
  state.counters["KB_per_s"] = double(bytes) / 1024.0 / seconds;
  state.counters["lines_per_s"] = double(lines) / seconds;
  state.counters["lines"] = lines;
}

// ---- CAN-via-UDP ----

bool StartSdoServer(PeerProcess& server, benchmark::State& state) {
  std::string why, port;
  if (!server.StartProgram({PythonInterpreter(), Script("sdo_server.py"), "9", "store", "/dev/null"}, &why) ||
      !AwaitLine(server, "PORT ", &port)) {
    state.SkipWithError("the SDO server did not start");
    return false;
  }
  CopTest_ResetNode(5);
  ToolSet.TerminalNodeID = 9;
  cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(std::stoi(port.substr(5))));
  ReopenCanInterface();
  APPL_RestartProtocols(0);
  if (!UCAN_Ready || !COP_IsRunning()) {
    state.SkipWithError("the node did not start on the link");
    return false;
  }
  return true;
}

void BM_ProgramOverCanViaUdpSdo(benchmark::State& state) {
  for (auto _ : state) {
    Prepare();
    const int64_t bytes = BuildApplication();
    PeerProcess server;
    if (!StartSdoServer(server, state)) return;
    Transfer_Start(1, 0x70);  // NoFlash, this end initiates, passes run here
    TimeDataPhase(state, bytes, 7, [] { return XutTransfer.state == 13; });
    CopTest_StopNode();
  }
}

// The terminal child on the bus: 1 through the pipe once its node runs, then
// passes back to back until "!run!" ends the transfer.
[[noreturn]] void RunTerminalChild(int fd, int port) {
  Prepare();
  const int ok = CanTerminal_Start(3, port);
  if (write(fd, &ok, sizeof ok) != sizeof ok || !ok) _exit(1);
  close(fd);
  const auto end = Clock::now() + std::chrono::seconds(120);
  while (!CanTerminal_Pass() && Clock::now() < end) cantest::DrainLog();
  CopTest_StopNode();
  _exit(0);
}

void BM_ProgramOverCanViaUdpSdoToTerminal(benchmark::State& state) {
  for (auto _ : state) {
    PeerProcess bus;
    std::string why, line;
    if (!bus.StartProgram({PythonInterpreter(), Script("cvudp_relay.py")}, &why) || !AwaitLine(bus, "PORT ", &line)) {
      state.SkipWithError("the bus server did not start");
      return;
    }
    const int port = std::stoi(line.substr(5));
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      RunTerminalChild(fds[1], port);
    }
    close(fds[1]);
    int ok = 0;
    const bool started = read(fds[0], &ok, sizeof ok) == sizeof ok && ok;
    close(fds[0]);
    if (!started) {
      waitpid(child, nullptr, 0);
      state.SkipWithError("the terminal did not start on the bus");
      return;
    }
    Prepare();
    const int64_t bytes = BuildApplication();
    if (!CanTerminal_Start(5, port)) {
      kill(child, SIGTERM);
      waitpid(child, nullptr, 0);
      state.SkipWithError("the node did not start on the bus");
      return;
    }
    ToolSet.TerminalNodeID = 3;
    Transfer_Start(1, 0x70);  // NoFlash, this end initiates, passes run here
    TimeDataPhase(state, bytes, 7, [] { return XutTransfer.state == 13; });
    CopTest_StopNode();
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the terminal did not end cleanly");
  }
}

void BM_AnchorSdoRoundTrips(benchmark::State& state) {
  for (auto _ : state) {
    Prepare();
    PeerProcess server;
    if (!StartSdoServer(server, state)) return;
    XUT_Prot_DefineSdoClient(0, 9, 50000);
    const auto start = Clock::now();
    int done = 0;
    while (done < 500 && Clock::now() - start < std::chrono::seconds(60)) {
      if (Transfer_SdoIdle() && Transfer_SdoWriteLine("!ok!")) ++done;
      PollCommunication();
      XUT_Prot_HandleCanRx(200);
    }
    while (!Transfer_SdoIdle() && Clock::now() - start < std::chrono::seconds(60)) {
      PollCommunication();
      XUT_Prot_HandleCanRx(200);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    CopTest_StopNode();
    state.counters["writes_per_s"] = double(done) / seconds;
  }
}

// ---- 3964R ----

struct PtyPair {
  std::string dir;
  PeerProcess socat;
  bool Open() {
    char pattern[] = "/tmp/xut-transfer-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    dir = pattern;
    std::string why;
    if (!socat.StartProgram({"socat", "pty,raw,echo=0,link=" + dir + "/a", "pty,raw,echo=0,link=" + dir + "/b"}, &why))
      return false;
    struct stat st{};
    for (int i = 0; i < 2000 && stat((dir + "/b").c_str(), &st) != 0; ++i) usleep(5000);
    StrCopyBounded(SerialDeviceName, (dir + "/a").c_str(), sizeof SerialDeviceName);
    return SER_Open(1, 115200, 32) == 1;
  }
  ~PtyPair() {
    SerWin_ResetModule();
    SerialDeviceName[0] = 0;
    std::remove((dir + "/lines.txt").c_str());
    rmdir(dir.c_str());
  }
};

bool StartTerminalPeer(PeerProcess& peer, const PtyPair& pty, benchmark::State& state) {
  std::string why;
  if (!peer.StartProgram({PythonInterpreter(), Script("peer_3964r.py"), pty.dir + "/b", "terminal", pty.dir + "/lines.txt"},
                         &why) ||
      !AwaitLine(peer, "READY", nullptr)) {
    state.SkipWithError("the 3964R peer did not start (python3-serial?)");
    return false;
  }
  return true;
}

void BM_ProgramOver3964R(benchmark::State& state) {
  for (auto _ : state) {
    Prepare();
    const int64_t bytes = BuildApplication();
    PtyPair pty;
    PeerProcess peer;
    if (!pty.Open()) {
      state.SkipWithError("no pty pair (socat?)");
      return;
    }
    if (!StartTerminalPeer(peer, pty, state)) return;
    T3964R_Init(0);
    Transfer_Start(2, 0x30);
    TimeDataPhase(state, bytes, 9, [] { return XutTransfer.state == 13 && XutTransfer.finishRequest >= 0; });
    peer.WaitExit(10000);
  }
}

void BM_Anchor3964RFrames(benchmark::State& state) {
  for (auto _ : state) {
    Prepare();
    PtyPair pty;
    PeerProcess peer;
    if (!pty.Open()) {
      state.SkipWithError("no pty pair (socat?)");
      return;
    }
    if (!StartTerminalPeer(peer, pty, state)) return;
    T3964R_Init(1);
    const auto start = Clock::now();
    int sent = 0;
    while (T3964R.framesSent < 500 && Clock::now() - start < std::chrono::seconds(60)) {
      if (!T3964R_ReplyLine[0] && T3964R.txReady == 0 && sent < 500) {
        StrCopyBounded(T3964R_ReplyLine, "!", sizeof T3964R_ReplyLine);
        ++sent;
      }
      PollCommunication();
      T3964R_Poll();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["frames_per_s"] = double(T3964R.framesSent) / seconds;
  }
}

BENCHMARK(BM_ProgramOverCanViaUdpSdo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramOverCanViaUdpSdoToTerminal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnchorSdoRoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramOver3964R)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Anchor3964RFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
