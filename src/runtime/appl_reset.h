// The run modes of the simulated terminal, the application reset, the restart
// from the tool, the protocol restart, and power, shutdown and reboot.
#pragma once
#include <cstdint>

// 0 stopped, 1 normal, 2 no_goto, 3 transfer or remote control; 4 and 5 transfer states.
// Changed only through APPL_SetRunMode (the reset clears it directly).
extern int32_t APPL_RunMode;
int32_t APPL_SetRunMode(int32_t mode);
int32_t APPL_GetRunMode();
void APPL_ShowRunModeStatus();
// The mode whose status screen was drawn last; 254 while the system menu is open.
extern uint8_t APPL_ShownRunMode;

// Millisecond base of "ti_ms" (the interpreter's and the script's), set when
// the terminal starts or restarts; the milliseconds since then.
extern uint32_t APPL_TimeBaseMs;
uint32_t APPL_MillisSinceStart();

// Requests answered by the main window's tick (reset and restart) and by the
// main loop (protocol restart).
extern int32_t APPL_ResetRequest;
extern int32_t APPL_ProtocolRestartRequest;
// System.exec: 0 idle, 1 loading, 2 initialising, 3 compiling, 4 after compiling,
// 5 and 6 finishing, 7 restart the application; its stopwatch in milliseconds.
extern int32_t APPL_SystemExecState;
extern uint32_t APPL_SystemExecStopwatch;
void APPL_SetSystemExecState(int32_t state);

// Flags: 0x01 full reset and reload of the pages, 0x02 restart the CAN protocols,
// 0x10 full clear including the non-volatile values.
void APPL_Reset(uint8_t flags);
void APPL_RestartTerminal(int32_t runMode);
void ResetComm();
void APPL_RestartProtocols(int32_t unused);
// Compiler progress (the compiler's context carries pass and line).
struct ScriptContext;
void APPL_CompileProgress(ScriptContext* ctx);

// Power: register 18 of the real-time clock holds 101 after power-up, 111 after
// power-down or before a reboot.
extern uint8_t APPL_Powered;
extern uint8_t APPL_PoweredMirror;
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
