// What a page redraw asks of the terminal's storage: the last of 1,000 icons
// selected by name, and a text-line reference number that no line of a full
// 4,096-line text array carries (a scan, and the same number again from the
// lookup cache). Beside them, the anchor: a memset of the whole text array.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/common_text.h"

namespace {

void ThousandIcons() {
  ICON_ResetModule();
  ICON_ResetMemory();
  for (int i = 0; i < 1000; ++i) {
    IconHeader h{};
    std::snprintf(h.name, sizeof h.name, "ic%03d", i);
    h.type = 0;
    h.width = 16;
    h.height = 16;
    AllocateIcon(&h);
  }
}

void FullTextArray() {
  general_settings.nr_text_lines = MAX_TEXT_ARRAY_LINES;
  for (int i = 0; i < MAX_TEXT_ARRAY_LINES; ++i) {
    text_array[i].line.ur = 10000 + i;
    StrCopyBounded(text_array[i].line.text, "a text line of the application", sizeof text_array[i].line.text);
  }
}

void BM_LastOfThousandIconsByName(benchmark::State& state) {
  ThousandIcons();
  for (auto _ : state) benchmark::DoNotOptimize(ICON_SelectByName("ic999"));
  state.SetLabel("1,000 icons; target: 100 in under 1 ms, so 10 us each");
}
BENCHMARK(BM_LastOfThousandIconsByName)->Unit(benchmark::kMicrosecond);

void BM_MissedTextNumberScan(benchmark::State& state) {
  FullTextArray();
  for (auto _ : state) {
    STOR_ResetTextLineCache();
    benchmark::DoNotOptimize(STOR_FindTextLine(7));
  }
  state.SetLabel("4,096 lines, cache reset before each lookup; target: 100 in under 1 ms, so 10 us each");
}
BENCHMARK(BM_MissedTextNumberScan)->Unit(benchmark::kMicrosecond);

void BM_MissedTextNumberCached(benchmark::State& state) {
  FullTextArray();
  STOR_ResetTextLineCache();
  STOR_FindTextLine(7);
  for (auto _ : state) benchmark::DoNotOptimize(STOR_FindTextLine(7));
  state.SetLabel("the same number again: from the cache");
}
BENCHMARK(BM_MissedTextNumberCached)->Unit(benchmark::kMicrosecond);

void BM_AnchorMemsetTextArray(benchmark::State& state) {
  int value = 0;
  for (auto _ : state) {
    std::memset(text_array, ++value & 0xFF, sizeof text_array);
    benchmark::ClobberMemory();
  }
  state.SetLabel("anchor: memset of the 4,096-line text array");
}
BENCHMARK(BM_AnchorMemsetTextArray)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
