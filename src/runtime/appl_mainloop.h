// One pass of the simulated terminal's main loop, the communication poll, the
// display finisher and the waiting helpers that every loop of the runtime uses.
#pragma once
#include <cstdint>

#include "display/lcd/lcd_driver.h"  // LCD_Update

void APPL_MainLoop();
void APPL_PollCommunication(int unused);
// The screen's update with the terminal's overlays (installed as LCD_UpdateHook).
void APPL_UpdateScreen();
void APPL_DelayWithUpdates(int32_t ms);
int APPL_KeepRunning();
int APPL_RunScriptMain(int32_t budgetTicks);

// Pending command texts: the test command (run in the command context) and the
// reaction parked at an event breakpoint (kept whole).
extern char PendingTestCommand[81];
extern char PendingReaction[129];

// State of the pass that other modules read and set.
struct ApplLoopState {
  int32_t busy;                // re-entry flag
  uint8_t pass_count;          // stays at 255
  uint32_t page_time_start_ms;
  int32_t system_menu_request = -1;  // -1 none, else a menu level
  uint8_t last_key;            // the last key taken (the interpreter's key code)
  uint16_t banner_pos;
  uint8_t banner_countdown;    // 10 ms ticks
  uint8_t clock_countdown;     // 100 ms steps
  int32_t close_files_countdown;
  int32_t reboot_countdown;
  int32_t pdo_errors_shown;
  int32_t shell_connected_shown;
  int32_t cvudp_state_shown, cvudp_substate_shown;
  uint32_t debug_ptr_addr;
  uint16_t debug_ptr_type;
  int32_t update_count;
  int32_t page_update_count;
  uint8_t key_byte;            // for the key scanner
  uint16_t last_poll_tick;
  uint8_t poll_count;
  uint8_t setup_keys_last;     // key matrix byte 0 at the last look for the setup keys
  uint8_t setup_keys_release;  // the setup keys opened the menu and are not all up yet
};
extern ApplLoopState ApplLoop;

// System menu state (0 closed) and the step of an open menu.
extern int32_t APPL_SystemMenuState;
extern int32_t APPL_SystemMenuPrevState;
void APPL_EnterSystemMenu(int32_t level);
void APPL_CloseSystemMenu();
void APPL_SystemMenuBack();
// A full-screen system screen of the display interpreter, and its redraw request.
void APPL_BeginSystemScreen();
void APPL_EndSystemScreen();
extern int32_t APPL_SystemScreenRedraw;
// The application's display inversion ("di"), restored after a system screen.
extern int32_t APPL_InverseDisplay;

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
int32_t APPL_TransferMediumFlags(int32_t medium);
void APPL_CountTransferLine();
extern int32_t APPL_TransferLineCount;

struct CvUdpContext;
struct CvUdpCanRecord;
void APPL_CvUdpRxHook(CvUdpContext* link, const CvUdpCanRecord* record);

void APPL_MainLoopResetModule();
