/*
 * Gives the shell its run-mode and reset calls on top of APPL_RunMode, and reloads the application
 * file on a reset. The main loop, hardware start and performance slots do nothing.
 */
#include "runtime/ph_shell.h"

#include "model/appl_file.h"
#include "model/file_password.h"
#include "model/tool_module.h"
#include "shell/msg_log.h"
#include "shell/tool_settings.h"
#include "runtime/ph_w02b.h"

int32_t APPL_ResetRequest = 0;
int32_t APPL_RunAfterReset = 0;

// The shell and the display engine share one run mode, APPL_RunMode.
uint8_t APPL_SetRunMode(uint8_t mode) { return uint8_t(APPL_SetRunMode(int32_t(mode))); }
uint8_t APPL_GetRunMode() { return uint8_t(APPL_RunMode); }
void APPL_Reset(uint8_t flags) {
  // Stops first, so the mode stays 0 whether the load succeeds, fails or is not asked for.
  APPL_RunMode = 0;
  if (!(flags & 0x01) || !ToolAppFileName[0]) return;
  LogPrintf(0, "APPL_Reset: (re)loading pages ..");
  int pwd = CheckProgramFilePassword(ToolAppFileName, ToolSet.LastFilePwd);
  bool accepted = pwd == PWD_NONE || pwd == PWD_REMEMBERED || pwd == PWD_ENTERED;
  // LoadPages is reached only with an accepted password result; a refusal ends in the same
  // "failed" message as a load error.
  if (accepted && LoadPages(LOAD_SRC_PC_FILE, ToolAppFileName, nullptr, LOAD_PASSWORD_CHECKED) == 1)
    LogPrintf(0, "ResetAppl: loading pages done.");
  else
    LogPrintf(0, "ResetAppl: loading pages failed.");
}
void APPL_RestartTerminal(uint8_t runMode) { APPL_RunMode = runMode; }
void APPL_MainLoop() {}
void APPL_HardwareInit() {}
void MainInit() { APPL_Reset(0x01 | 0x02 | 0x10); }
void SYS_PerfStart(int32_t, const char*) {}
void SYS_PerfStop(int32_t) {}
