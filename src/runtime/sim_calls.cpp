/*
 * Fills the SimCalls table with the neighbours' functions, once during static initialisation
 * through g_simCallsInit and again on each SimCalls_Reset; the page entry yields -2 while
 * SysMenu_GetState is non-zero.
 */
#include "runtime/sim_calls.h"

#include "model/appl_data.h"
#include "canopen/cdrv.h"
#include "devices/sys_menu.h"
#include "devices/tim_timebase.h"
#include "display/disp_page.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_startup.h"

namespace {
int32_t PageShown() { return SysMenu_GetState() ? -2 : DISP_GetCurrentPage(); }
}  // namespace

void SimCalls_Reset() {
  SimCalls = SimulatorCalls{PageShown, APPL_GetPageName, TIM_SystemTick, CdrvPollReceive,
                            APPL_MainLoop, APPL_HardwareInit, MainInit};
}

namespace {
struct SimCallsInit {
  SimCallsInit() { SimCalls_Reset(); }
} g_simCallsInit;
}  // namespace
