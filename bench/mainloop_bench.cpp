// One pass of the simulated terminal's main loop in run mode 1 without script
// work: a page of display lines and page events plus global events, driven by
// the 10 ms tick. Reports the time of one pass.
#include <benchmark/benchmark.h>

#include "devices/ph_w05.h"
#include "display/lcd_driver.h"
#include "model/appl_data.h"
#include "model/common_text.h"
#include "model/device_types.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "shell/msg_log.h"

namespace {

void SetEvent(EEP_Command& c, const char* condition, const char* reaction) {
  c.kind = CMD_EVENT_DEF;
  StrCopyBounded(c.def.event.ev, condition, sizeof c.def.event.ev);
  StrCopyBounded(c.def.event.re, reaction, sizeof c.def.event.re);
}

void Setup() {
  MsgQueue_Enable(true);
  SetDefaultTerminalConstants();
  LCD_ResetModule();
  APPL_HardwareInit();
  MainInit();
  EEP_PageDef& page = eep_pages[0];
  StrCopyBounded(page.hdr.pn, "Main", sizeof page.hdr.pn);
  for (int n = 0; n < 20; ++n) {
    page.cmd[n].kind = CMD_DISPLAY_LINE;
    StrCopyBounded(page.cmd[n].def.displ.fs, "Value: ****", sizeof page.cmd[n].def.displ.fs);
  }
  for (int n = 90; n < 100; ++n) SetEvent(page.cmd[n], "(t1=1)&&(kc=13)", "x=1");
  for (int i = 0; i < 10; ++i) SetEvent(GlbEvts[i], "t0", "y=1");
  APPL_UserTimers[0] = APPL_UserTimers[1] = -1;
  APPL_Reset(0);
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
