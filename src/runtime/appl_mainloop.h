// One pass of the simulated terminal's main loop, the communication poll, the
// display finisher and the waiting helpers that every loop of the runtime uses.
#pragma once
#include <cstdint>

#include "display/lcd/lcd_driver.h"  // LCD_Update
#include "model/appl_loop_state.h"

void APPL_MainLoop();
void APPL_PollCommunication(int unused);
// The screen's update with the terminal's overlays (installed as LCD_UpdateHook).
void APPL_UpdateScreen();
void APPL_DelayWithUpdates(int32_t ms);
int APPL_RunScriptMain(int32_t budgetTicks);

// The pass's state, the pending command texts and the system menu's state
// are in model/appl_loop_state.h.

void APPL_EnterSystemMenu(int32_t level);
void APPL_CloseSystemMenu();
void APPL_SystemMenuBack();
// A full-screen system screen of the display interpreter.
void APPL_BeginSystemScreen();
void APPL_EndSystemScreen();

// The serial file shell: its lines come from the serial port (SER_ShellLine).
struct FtuContext;
int32_t APPL_ShellWrite(FtuContext* context, const uint8_t* bytes, int32_t length);
int32_t APPL_ShellPrint(const char* text);
// Sets up the file shell's transfer context (medium 16).
void APPL_ShellInit();
// The shell's file-transfer context, null until APPL_ShellInit set it up.
struct FtuContext;
FtuContext* APPL_ShellTransfer();

void APPL_RequestTransferStop();
// Transfer mode for the system menu's serial transfer: receive the program file.
void APPL_StartTransferMode(int32_t medium, const char* fileName);

struct CvUdpContext;
struct CvUdpCanRecord;
void APPL_CvUdpRxHook(CvUdpContext* link, const CvUdpCanRecord* record);

void APPL_MainLoopResetModule();

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_MainLoopInstallCalls(ApplCalls* calls);
