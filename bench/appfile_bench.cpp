// Save and load times of a full application: 256 pages of 100 lines each and all
// 255 variables. Anchor: the same file's bytes read and cut into lines and
// items (a scan for line ends and commas), and the time a parse at 1 GB/s
// would take for them (ms_at_1GBps).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/record_codec.h"
#include "runtime/appl_clear.h"

namespace {

// Fills the global application model to its limits, then times writing it to a file, loading it
// back and a bare read of the same bytes. The model is shared state, so each benchmark rebuilds it
// first; the load and anchor runs also save it once, outside the timed loop, to have a file to
// read. The file name carries the process id, so two runs at once do not share a file, and each
// benchmark unlinks it at its end.
std::string BenchPath() { return "/tmp/bench_appfile_" + std::to_string(getpid()) + ".xut"; }

void BuildFullApplication() {
  SetDefaultTerminalConstants();
  APPL_Clear(1);
  BeginProgramImport();
  terminal_constants.display_type = 16;
  general_settings.nr_display_pages = MAX_DISPLAY_PAGES_WOS;
  for (int v = 0; v < MAX_NR_OF_VARIABLES; v++) {
    EEP_VarDef& d = APPL_VarDefs()[v];
    std::snprintf(d.Name, sizeof d.Name, "Variable_%03d", v);
    StrCopyBounded(d.Unit, "unit", sizeof d.Unit);
    d.CommChannel = uint8_t(v % 12);
    d.SDO_Data_Type = 4;
    d.AccessRights = 3;
    d.UpdateTime_ms = 250;
    d.DefaultValue = float(v) / 4;
    d.ScaleFactor = 1;
    d.SdoIndex = uint16_t(0x2000 + v);
    d.DAQ_Channel = -1;
  }
  nr_of_variables = MAX_NR_OF_VARIABLES;
  for (int p = 0; p < MAX_DISPLAY_PAGES_WOS; p++) {
    EEP_PageDef& page = eep_pages[p];
    std::snprintf(page.hdr.pn, sizeof page.hdr.pn, "Page%03d", p);
    page.hdr.dw = 320;
    page.hdr.dh = 240;
    page.hdr.bc = 7;
    page.hdr.fn = 7;
    for (int l = 0; l < 90; l++) {
      EEP_Command& c = page.cmd[l];
      REC_InitDisplayLine(&c);
      c.def.displ.xp = int16_t(l * 3);
      c.def.displ.yp = int16_t(l * 2);
      c.def.displ.fn = 2;
      c.def.displ.zx = c.def.displ.zy = 16;
      std::snprintf(c.def.displ.vn, sizeof c.def.displ.vn, "Variable_%03d", (p + l) % MAX_NR_OF_VARIABLES);
      std::snprintf(c.def.displ.fs, sizeof c.def.displ.fs, "Line %d of page %d: ****.## \\\"units\\\"", l, p);
    }
    for (int l = 90; l < MAX_COMMANDS_PER_PAGE; l++) {
      EEP_Command& c = page.cmd[l];
      REC_InitEventDef(&c);
      std::snprintf(c.def.event.ev, sizeof c.def.event.ev, "Variable_%03d>%d", l, p);
      // Each event names the following page and the last one wraps round: p = 255 gives 256 % 256
      // = 0, so Page000.
      std::snprintf(c.def.event.re, sizeof c.def.event.re, "g\"Page%03d\"", (p + 1) % 256);
    }
  }
}

void BM_SaveFullApplication(benchmark::State& state) {
  BuildFullApplication();
  std::string path = BenchPath();
  for (auto _ : state) {
    if (!SaveProgramFile(path.c_str(), SAVE_MASK_ALL)) state.SkipWithError("save failed");
  }
  unlink(path.c_str());
}
BENCHMARK(BM_SaveFullApplication)->Unit(benchmark::kMillisecond);

void BM_LoadFullApplication(benchmark::State& state) {
  BuildFullApplication();
  std::string path = BenchPath();
  SaveProgramFile(path.c_str(), SAVE_MASK_ALL);
  for (auto _ : state) {
    if (!LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0)) state.SkipWithError("load failed");
  }
  // A load that reports success but ends with another number of pages is marked as an error, so
  // its time is not taken for that of a full load.
  if (nr_used_pages != MAX_DISPLAY_PAGES_WOS) state.SkipWithError("pages missing after load");
  unlink(path.c_str());
}
BENCHMARK(BM_LoadFullApplication)->Unit(benchmark::kMillisecond);

void BM_AnchorReadAndCutTheSameBytes(benchmark::State& state) {
  BuildFullApplication();
  std::string path = BenchPath();
  SaveProgramFile(path.c_str(), SAVE_MASK_ALL);
  std::vector<char> bytes(8u << 20);
  size_t size = 0;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = fd >= 0 ? read(fd, bytes.data(), bytes.size()) : -1;
    if (fd >= 0) close(fd);
    // Covers a failed open (n is then -1), a failed read and an empty file; the break still
    // reaches the unlink below.
    if (n <= 0) {
      state.SkipWithError("read failed");
      break;
    }
    size = size_t(n);
    long lines = 0, items = 0;
    for (const char* p = bytes.data(); p < bytes.data() + n;) {
      const char* end = static_cast<const char*>(std::memchr(p, '\n', size_t(bytes.data() + n - p)));
      // A last line without a line end is cut at the end of the data and still counted.
      if (!end) end = bytes.data() + n;
      for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, ',', size_t(end - q)))); ++q) ++items;
      ++lines;
      p = end + 1;
    }
    benchmark::DoNotOptimize(lines + items);
  }
  state.counters["bytes"] = double(size);
  // 1 GB/s is 1e6 bytes per millisecond, so a file of 2,000,000 bytes gives 2 ms.
  state.counters["ms_at_1GBps"] = double(size) / 1e6;
  unlink(path.c_str());
}
BENCHMARK(BM_AnchorReadAndCutTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
