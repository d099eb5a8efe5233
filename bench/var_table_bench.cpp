// The variables table's "Current Value" column, refreshed every 320 ms while the
// simulated terminal runs: one refresh of 255 used variables whose values all
// changed, in the real table widget (offscreen), beside a memset of an
// 800 x 480 x 16 frame (x_memset).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <cstdio>
#include <cstdlib>

#include "appeditors/var_defs_table.h"
#include "appeditors/var_defs_view.h"
#include "bench_lcd_screen.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "toolbase/string_grid_view.h"
#include "base/tool_settings.h"

namespace {
BENCHMARK(BM_MemsetFrame800x480x16)->Unit(benchmark::kMicrosecond);

void BM_RefreshCurrentValues255(benchmark::State& state) {
  SetDefaultTerminalConstants();
  terminal_constants.max_nr_of_variables = 255;
  ToolSet.ShowVarValuesInDefinitionTable = 1;
  for (int s = 0; s < MAX_NR_OF_VARIABLES; ++s) {
    EEP_VarDef& v = APPL_VarDefs()[s];
    std::snprintf(v.Name, sizeof v.Name, "Var%d", s);
    v.SDO_Data_Type = uint8_t(s % 3 == 0 ? 8 : 4);
    v.CommChannel = 255;
  }
  char message[160];
  VarDefs_FillGrid(VarDefsGridModel, message, sizeof message);
  QTableWidget grid;
  ShowStringGrid(&grid, VarDefsGridModel);
  int32_t tick = 0;
  MemsetRatio ratio(state);
  for (auto _ : state) {
    ++tick;
    for (int s = 0; s < MAX_NR_OF_VARIABLES; ++s) {
      APPL_VarValues()[s].scaled_int = tick * 7 + s;
      APPL_VarValues()[s].scaled_double = tick * 0.25 + s;
    }
    RefreshVarValueColumn(&grid);
  }
}
BENCHMARK(BM_RefreshCurrentValues255)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
