// The messages panel as the screen of a remotely controlled terminal, without
// the widgets: the remote device's VT52/VT100 output from the receive ring into
// the 80 x 25 text screen, the keys typed into the panel out through the key
// FIFO, and the switch into and out of the mode (MsgPanel.remoteTerminal).
#pragma once
#include <cstdint>

class TextScrControl;

constexpr int REMOTE_SCREEN_COLUMNS = 80;
constexpr int REMOTE_SCREEN_LINES = 25;
// Printable bytes collected before they go to the text screen at once.
constexpr int REMOTE_PENDING_SIZE = 1024;
// Bytes taken from the receive ring in one tick at most.
constexpr int REMOTE_BYTES_PER_TICK = 8192;

struct RemoteTerminalState {
  int32_t paused;  // while set, the output stays in the receive ring
  char pending[REMOTE_PENDING_SIZE + 1];
  int32_t pendingLength;
  uint32_t lastClearMs;    // Clock_Millis of the last screen clear
  uint32_t lastRefreshMs;  // and of the last refresh of the panel
  int32_t caretColumn;     // where the panel's caret was set last
  int32_t caretLine;
};
extern RemoteTerminalState RemoteTerm;

// Keys that the panel's key-down handler passes on.
enum class RemoteKey { Left, Up, Right, Down, F1, F2, F3, F4, F5, F6, F7, F12, Other };

// The panel's caption for the terminal type (RemoteCtl.emulation).
const char* RemoteTerm_Caption(int32_t emulation);

// Mode on, pause off, the text screen set up with its banner and rendered
// into the control (null: none). 0 when the mode was already on.
int RemoteTerm_Enter(TextScrControl* control);

// One tick of the remote output: bytes from the receive ring through the
// escape sequences into the text screen, then the refresh when one is due.
// Returns 1 when the panel's caret is to move to *column, *line.
int RemoteTerm_Output(TextScrControl* control, int32_t* column, int32_t* line);

// A character typed into the panel (Enter as '\r'); nothing outside the mode.
void RemoteTerm_KeyPress(char c);
// A key pressed in the panel; true when it is swallowed (the cursor keys).
bool RemoteTerm_KeyDown(RemoteKey key);

// Sends the end of remote control (ESC 254 three times), lets the transfer
// send it, switches the mode off and empties the message ring. 0 when the
// mode was off. The caller restores the panel and stops the transfer.
int RemoteTerm_Leave();

// Shows the whole text screen in the control, changed or not.
void RemoteTerm_LoadScreen(TextScrControl* control);

// Clears the text screen and shows it in the control.
void RemoteTerm_ClearScreen(TextScrControl* control);

void RemoteTerm_Reset();
