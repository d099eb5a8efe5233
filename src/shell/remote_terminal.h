// The messages panel as the screen of a remotely controlled terminal, without
// the widgets: the remote device's VT52/VT100 output from the receive ring into
// the 80 x 25 text screen, the keys typed into the panel out through the key
// FIFO, and the switch into and out of the mode (MsgPanel.remoteTerminal).
#pragma once
#include <cstdint>
#include <string>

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

// ---- the panel's mode, keys and menu ----

// The panel's title, usage line and the texts of its two buttons (left: Delete or
// Menu, right: Stop/RUN or Disconnect), translated.
struct RemotePanelTexts {
  std::string title, usage, leftButton, rightButton;
};
RemotePanelTexts RemoteTerm_PanelTexts(bool terminal);

// The messages panel as the window shows it; the main window implements it,
// tests record.
class RemoteTerminalView {
 public:
  virtual ~RemoteTerminalView() = default;
  virtual void ShowPanelTexts(const RemotePanelTexts& texts) = 0;
  // The panel emptied and set up as the terminal's screen (on the Errors tab,
  // the message switches hidden) or as the messages list again.
  virtual void ShowTerminalPanel(bool terminal) = 0;
  // Draws the text screen into the panel.
  virtual TextScrControl* Screen() = 0;
  virtual void SetCaret(int32_t column, int32_t line) = 0;
  virtual void ClearPanel() = 0;
  virtual void ShowPaused(bool paused) = 0;
  virtual void CopyPanel() = 0;
};

// The commands of the panel's pop-up menu.
enum class RemoteMenu { ClearScreen, Pause, CopyToClipboard };

// Into the mode once the remote device answered: the panel's texts, the screen
// with its banner, the caret. Nothing when the mode is on already.
void RemoteTerm_EnterMode(RemoteTerminalView& view);
// One tick of the remote output into the panel, the caret following the cursor.
void RemoteTerm_Tick(RemoteTerminalView& view);
// Disconnect: the end of remote control sent, the panel back to the messages
// and the transfer stopped. Nothing when the mode is off.
void RemoteTerm_LeaveMode(RemoteTerminalView& view);
// A key pressed in the panel with the text it types (Latin-1, may be empty);
// true when the panel takes it (only in the mode).
bool RemoteTerm_PanelKey(RemoteKey key, const char* text);
void RemoteTerm_MenuCommand(RemoteTerminalView& view, RemoteMenu command);
