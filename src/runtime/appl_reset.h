// The run modes of the simulated terminal, the application reset, the restart
// from the tool, the protocol restart, and power, shutdown and reboot.
#pragma once
#include <cstdint>

#include "model/appl_run_state.h"

void APPL_ShowRunModeStatus();
// What a change of the run mode sets off (installed as APPL_RunModeHook).
void APPL_OnRunModeChange(int32_t oldMode, int32_t mode);

// Millisecond base of "ti_ms" (the interpreter's and the script's), set when
// the terminal starts or restarts; the milliseconds since then.
extern uint32_t APPL_TimeBaseMs;
uint32_t APPL_MillisSinceStart();

// Flags: 0x01 full reset and reload of the pages, 0x02 restart the CAN protocols,
// 0x10 full clear including the non-volatile values.
void APPL_Reset(uint8_t flags);
void APPL_RestartTerminal(int32_t runMode);
void ResetComm();
void APPL_RestartProtocols(int32_t unused);
// Compiler progress (the compiler's context carries pass and line).
struct ScriptContext;
void APPL_CompileProgress(ScriptContext* ctx);

void APPL_SetPowerState(uint8_t on);
int32_t APPL_CallOnSystemShutdown(int32_t reason);
void APPL_Shutdown(int32_t reason);
void APPL_PrepareReboot();

// The loaded application's file name (empty when the last load failed).
extern char APPL_LoadedFileName[512];
// Set when a reset has finished its load step (the page or the no-page banner
// can be shown); the simulator window waits for it before its first layout.
extern int32_t APPL_PagesLoaded;

void APPL_ResetModuleState();

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_ResetInstallCalls(ApplCalls* calls);
