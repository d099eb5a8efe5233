// One tick of the remote terminal's output with a full receive ring (8,191
// bytes, the most it holds) of text and VT52/VT100 sequences: the parse into
// the 80 x 25 text screen and its rendering, once as the document alone and
// once into the main window's messages panel (offscreen). Two streams that
// differ in every line take turns, so each tick renders. The anchor is a
// memcpy of the same 8,191 bytes, measured in the same run. Times in µs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/common_text.h"
#include "base/tool_state.h"
#include "devices/text_scr.h"
#include "platform/clock.h"
#include "shell/main_form.h"
#include "shell/message_panel.h"
#include "shell/remote_terminal.h"
#include "transfer/remote_control.h"
#include "transfer/transfer.h"

namespace {

constexpr size_t kRingBytes = REMOTE_RING_SIZE - 1;

// Lines placed with ESC Y in changing colours, cleared to their ends, with
// ESC b / ESC c and SGR sequences; Ctrl-R at the end asks for the refresh.
std::string Stream(int variant) {
  std::string s = "\x1bH";
  char segment[160];
  for (int n = 0;; ++n) {
    const int row = n % 25, colour = (n + variant) % 8;
    const int length =
        std::snprintf(segment, sizeof segment, "\x1bY%c%c\x1b[%d;%dm%s line %04d, variant %d\x1b[0m\x1b" "b%x\x1b" "c%x*\x1bK",
                      32 + row, 32 + (n % 7), 30 + colour, 40 + (7 - colour), n % 3 ? "text" : "TEXT", n, variant,
                      (n + variant) % 16, n % 16);
    if (s.size() + size_t(length) > kRingBytes - 1) break;
    s += segment;
  }
  while (s.size() < kRingBytes - 1) s += char('a' + variant);
  return s + "\x12";
}

void Fill(const std::string& bytes) {
  for (char c : bytes) RemoteKbd_RxChar(0, uint8_t(c), nullptr);
}

void Setup() {
  RemoteControl_ResetModule();
  RemoteTerm_Reset();
  XutTransfer.kind = 16;
  XutTransfer.state = 6;
  RemoteCtl.emulation = 2;
}

void Tick(benchmark::State& state, TMainForm* form) {
  const std::string streams[2] = {Stream(0), Stream(1)};
  int turn = 0, rendered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(streams[turn ^= 1]);
    state.ResumeTiming();
    if (form) {
      form->RemoteTerminalOutput();
    } else {
      int32_t x, y;
      rendered += RemoteTerm_Output(nullptr, &x, &y);
    }
    if (RemoteOutput_Count() != 0) state.SkipWithError("bytes left in the ring");
  }
  benchmark::DoNotOptimize(rendered);
}

void BM_AnchorMemcpy8191(benchmark::State& state) {
  const std::string src = Stream(0);
  std::string dst(src.size(), 0);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
}

void BM_TickTextScreen(benchmark::State& state) {
  Setup();
  RemoteTerm_Enter(nullptr);
  Tick(state, nullptr);
}

void BM_TickMessagesPanel(benchmark::State& state) {
  // One main window for the whole run: the tool allows one instance a process.
  static TMainForm* form = new TMainForm;
  Setup();
  form->EnterRemoteTerminalMode();
  Tick(state, form);
  RemoteTerm_Reset();
}

BENCHMARK(BM_AnchorMemcpy8191)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickTextScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickMessagesPanel)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char folder[] = "/tmp/xut-remote-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("XDG_RUNTIME_DIR", folder, 1);
  std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "%s/settings.ini", folder);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
