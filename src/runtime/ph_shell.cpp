#include "runtime/ph_shell.h"

#include "runtime/ph_w02b.h"

int32_t APPL_ResetRequest = 0;
int32_t APPL_RunAfterReset = 0;

// The shell and the display engine share one run mode, APPL_RunMode.
uint8_t APPL_SetRunMode(uint8_t mode) { return uint8_t(APPL_SetRunMode(int32_t(mode))); }
uint8_t APPL_GetRunMode() { return uint8_t(APPL_RunMode); }
void APPL_Reset(uint8_t) { APPL_RunMode = 0; }
void APPL_RestartTerminal(uint8_t runMode) { APPL_RunMode = runMode; }
void APPL_MainLoop() {}
void APPL_HardwareInit() {}
void MainInit() {}
void SYS_PerfStart(int32_t, const char*) {}
void SYS_PerfStop(int32_t) {}
