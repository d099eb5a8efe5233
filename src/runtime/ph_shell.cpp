#include "runtime/ph_shell.h"

namespace {
uint8_t g_runMode = 0;
}

int32_t APPL_ResetRequest = 0;
int32_t APPL_RunAfterReset = 0;

uint8_t APPL_SetRunMode(uint8_t mode) {
  uint8_t old = g_runMode;
  g_runMode = mode;
  return old;
}
uint8_t APPL_GetRunMode() { return g_runMode; }
void APPL_Reset(uint8_t) { g_runMode = 0; }
void APPL_RestartTerminal(uint8_t runMode) { g_runMode = runMode; }
void APPL_MainLoop() {}
void APPL_HardwareInit() {}
void MainInit() {}
void SYS_PerfStart(int32_t, const char*) {}
void SYS_PerfStop(int32_t) {}
