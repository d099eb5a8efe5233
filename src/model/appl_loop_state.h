// State of the terminal's main loop that the ranks below the runtime read and
// set: the pass's fields, the pending command texts, the system menu's state,
// the transfer's line count, and the small helpers around them. The loop
// itself is the runtime's (runtime/appl_mainloop.h).
#pragma once
#include <cstdint>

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
// Redraw request of a full-screen system screen of the display interpreter.
extern int32_t APPL_SystemScreenRedraw;
// The application's display inversion ("di"), restored after a system screen.
extern int32_t APPL_InverseDisplay;

// Pending work of the event cycle on the current page.
struct ApplPendingPageWork {
  int32_t page;          // the page the work below belongs to
  int32_t line;          // a line to execute
  int32_t select_mode;   // 0 off, 1 selecting, 2 editing
  int32_t select_line;
  int32_t menu_key;      // used when above 0
  int32_t pressed_line;  // pointer 0
  int32_t down_line;
  int32_t touch_x, touch_y;
};
extern ApplPendingPageWork ApplPageWork;

// 1 while a waiting loop may go on.
int APPL_KeepRunning();

// Lines of the program file received in transfer mode.
extern int32_t APPL_TransferLineCount;
void APPL_CountTransferLine();
// The transfer flags of a medium number.
int32_t APPL_TransferMediumFlags(int32_t medium);
