// One pass of the simulated terminal's main loop in run mode 1 with the demo
// application loaded, driven by the 10 ms tick. Reports the time of one pass.
#include <benchmark/benchmark.h>

#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "base/msg_log.h"

namespace {

void Setup() {
  MsgQueue_Enable(true);
  SetDefaultTerminalConstants();
  LCD_ResetModule();
  StrCopyBounded(ToolAppFileName, XUT_SOURCE_DIR "/data/programs/default.xut", sizeof ToolAppFileName);
  APPL_HardwareInit();
  MainInit();
  APPL_SetRunMode(1);
}

void MainLoopPass(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    TIM_Ticks16.fetch_add(1);
    APPL_TimerTick();
    APPL_MainLoop();
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(MainLoopPass)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
