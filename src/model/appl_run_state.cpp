/*
 * Holds the run mode, its requests, power and lock count as plain globals, with setters where a
 * change has a side effect.
 */
#include "model/appl_run_state.h"

#include "platform/clock.h"

int32_t APPL_RunMode = 0;
void (*APPL_RunModeHook)(int32_t oldMode, int32_t mode) = nullptr;
uint8_t APPL_ShownRunMode = 255;
int32_t APPL_ResetRequest = 0;
int32_t APPL_ProtocolRestartRequest = 0;
int32_t APPL_SystemExecState = 0;
uint32_t APPL_SystemExecStopwatch = 0;
uint8_t APPL_Powered = 0;
uint8_t APPL_PoweredMirror = 0;
int32_t APPL_HardwareReady = 0;
uint32_t DigitalInputs = 0;
uint32_t DigitalOutputs = 0;
int32_t APPL_LockNesting = 0;

int32_t APPL_SetRunMode(int32_t mode) {
  const int32_t old = APPL_RunMode;
  // The hook runs before the store: APPL_GetRunMode still answers the old mode inside it, and a
  // mode set by the hook is overwritten below.
  if (APPL_RunModeHook) APPL_RunModeHook(old, mode);
  APPL_RunMode = mode;
  return old;
}

int32_t APPL_GetRunMode() { return APPL_RunMode; }

void APPL_SetSystemExecState(int32_t state) {
  APPL_SystemExecState = state;
  APPL_SystemExecStopwatch = Clock_Millis();
}

// Bypasses the hook and leaves the lock count, hardware readiness and digital images as they are.
void APPL_ResetRunState() {
  APPL_RunMode = 0;
  APPL_ShownRunMode = 255;
  APPL_ResetRequest = APPL_ProtocolRestartRequest = 0;
  APPL_SystemExecState = 0;
  APPL_SystemExecStopwatch = 0;
  APPL_Powered = APPL_PoweredMirror = 0;
}

int32_t HW_StatusStub() { return 0; }

// One count serves all lock ids.
void SYS_EnterLock(int32_t) { ++APPL_LockNesting; }
void SYS_LeaveLock(int32_t) {
  // An unmatched leave stays at 0.
  if (APPL_LockNesting > 0) --APPL_LockNesting;
}

const char* APPL_FirmwareDateText() { return __DATE__; }
