#include "shell/remote_terminal.h"

#include <cstring>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/translation.h"
#include "devices/text_scr.h"
#include "platform/clock.h"
#include "shell/message_panel.h"
#include "transfer/remote_control.h"
#include "transfer/transfer.h"

RemoteTerminalState RemoteTerm;

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kCtrlR = 18;
// Bytes after ESC '[' looked at for the end of the parameters.
constexpr int kCsiScan = 19;
constexpr int kSgrParameters = 5;

// ANSI colour 0..7 -> the text screen's colour index.
int AnsiColour(int n) {
  static const int kTable[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return n >= 0 && n < 8 ? kTable[n] : 8;
}

int HexColour(uint8_t b) {
  const int v = HexDigitValue(b);
  return v >= 0 ? v : b & 15;
}

// The cursor stands behind the last column: as on a VT100 the next character
// starts a new line. The text screen would put such a cursor back on the last
// column at its next print, so text that filled a line up to a colour change
// would overwrite that line's last character.
bool g_wrapPending = false;

void PrintPending() {
  if (RemoteTerm.pendingLength <= 0) return;
  RemoteTerm.pending[RemoteTerm.pendingLength] = 0;
  RemoteTerm.pendingLength = 0;
  int x, y;
  TextScr_Cursor(&x, &y);
  if (x >= TextScr_Columns()) g_wrapPending = true;
  const char* p = RemoteTerm.pending;
  for (; g_wrapPending && *p; ++p) {
    if (*p == '\r') {
      g_wrapPending = false;
      break;
    }
    if (*p == '\n') {
      TextScr_Print("\n");
    } else if (*p != '\t') {
      TextScr_Print("\r\n");
      g_wrapPending = false;
      break;
    }
  }
  if (!*p) return;
  TextScr_Print(p);
  TextScr_Cursor(&x, &y);
  g_wrapPending = x >= TextScr_Columns();
}

void Append(uint8_t c) {
  // A full buffer goes to the screen first: a long run of text is never cut.
  if (RemoteTerm.pendingLength >= REMOTE_PENDING_SIZE) PrintPending();
  RemoteTerm.pending[RemoteTerm.pendingLength++] = char(c);
}

void ApplySgr(int p) {
  if (p >= 30 && p <= 37) {
    TextScr_SetTextColour(AnsiColour(p - 30));
  } else if (p >= 40 && p <= 47) {
    TextScr_SetBackColour(AnsiColour(p - 40));
  } else if (p == 0) {
    TextScr_SetReverse(0);
    TextScr_SetBackColour(0);
    TextScr_SetTextColour(7);
  } else if (p == 7) {
    TextScr_SetReverse(1);
  }
}

// Takes n bytes of the ring (they are known to wait).
void Skip(int n) {
  uint8_t dummy;
  while (n-- > 0) RemoteOutput_Get(&dummy);
}

enum class Esc { Done, Wait, Unknown };

// ESC '[': parameter bytes ('0'..'?'), intermediate bytes (' '..'/') and the
// final byte. Only 'm' with digits and ';' (colours and reverse) is
// interpreted; other sequences, private ones ("ESC [ ? 25 l") among them, are
// dropped whole. A byte outside those ranges ends the sequence and is dropped
// with it.
Esc Csi(int waiting) {
  int end = 0;
  bool sgr = true;
  for (int k = 1; k <= kCsiScan; ++k) {
    if (k >= waiting) return Esc::Wait;
    const uint8_t b = RemoteOutput_Peek(k);
    if (b >= 0x20 && b <= 0x3F) {
      if ((b < '0' || b > '9') && b != ';') sgr = false;
      continue;
    }
    end = k;
    break;
  }
  if (!end) return Esc::Unknown;
  char params[kCsiScan + 1];
  for (int k = 1; k < end; ++k) params[k - 1] = char(RemoteOutput_Peek(k));
  params[end - 1] = 0;
  const uint8_t final = RemoteOutput_Peek(end);
  Skip(end + 1);
  if (final != 'm' || !sgr) return Esc::Done;
  PrintPending();
  const char* p = params;
  for (int i = 0; i < kSgrParameters; ++i) {
    int value = 0, digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) value = value * 10 + (*p - '0');
    // One or two digits make a parameter; none or more are ignored.
    ApplySgr(digits >= 1 && digits <= 2 ? value : -1);
    if (*p != ';') break;
    ++p;
  }
  return Esc::Done;
}

// The sequence after an ESC that was taken; waiting bytes follow it.
Esc Escape(int waiting, uint32_t now) {
  const uint8_t b = RemoteOutput_Peek(0);
  switch (b) {
    case 'E':
      Skip(1);
      TextScr_Clear();
      g_wrapPending = false;
      RemoteTerm.lastClearMs = now;
      RemoteTerm.pendingLength = 0;
      return Esc::Done;
    case 'H':
      Skip(1);
      PrintPending();
      TextScr_GotoXY(0, 0);
      g_wrapPending = false;
      return Esc::Done;
    case 'J': {
      Skip(1);
      PrintPending();
      int x, y;
      TextScr_Cursor(&x, &y);
      if (x == 0 && y == 0) RemoteTerm.lastClearMs = now;
      TextScr_ClearToEnd();
      return Esc::Done;
    }
    case 'K':
      Skip(1);
      PrintPending();
      TextScr_ClearToEndOfLine();
      return Esc::Done;
    case 'Y': {
      PrintPending();
      if (waiting < 3) return Esc::Wait;
      const int row = RemoteOutput_Peek(1) - 32, column = RemoteOutput_Peek(2);
      Skip(3);
      // TextScr_GotoXY keeps the cursor on the screen (a row byte may reach 255).
      TextScr_GotoXY(column < 32 ? 0 : column - 32, row < 0 ? 0 : row);
      g_wrapPending = false;
      return Esc::Done;
    }
    case '[':
      return Csi(waiting);
    case 'b':
    case 'c': {
      if (waiting < 2) return Esc::Wait;
      const int colour = HexColour(RemoteOutput_Peek(1));
      Skip(2);
      PrintPending();
      if (b == 'b') TextScr_SetTextColour(colour);
      else TextScr_SetBackColour(colour);
      return Esc::Done;
    }
    default:
      return Esc::Unknown;
  }
}

}  // namespace

const char* RemoteTerm_Caption(int32_t emulation) {
  switch (emulation) {
    case 1: return "VT52 Terminal";
    case 2: return "VT100 Terminal";
    case 3: return "ASCII Terminal";
    case 4: return "ANSI Terminal";
    default: return "Text Terminal";
  }
}

void RemoteTerm_LoadScreen(TextScrControl* control) {
  if (control) control->LoadDocument(TextScr_Document(), 0, TextScr_Cell(0, 0), TextScr_Columns(), TextScr_Lines());
}

int RemoteTerm_Enter(TextScrControl* control) {
  if (MsgPanel.remoteTerminal) return 0;
  MsgPanel.remoteTerminal = 1;
  RemoteTerm.paused = 0;
  RemoteTerm.pendingLength = 0;
  TextScr_SetSize(REMOTE_SCREEN_COLUMNS, REMOTE_SCREEN_LINES);
  TextScr_SetReverse(0);
  TextScr_SetBackColour(0);
  TextScr_SetTextColour(7);
  TextScr_Clear();
  g_wrapPending = false;
  TextScr_SetBackColour(1);
  TextScr_SetTextColour(6);
  TextScr_Print("Press F12 or CTRL-S to enter remote system menu.");
  TextScr_SetBackColour(0);
  TextScr_SetTextColour(7);
  // The panel was emptied: it shows the screen even when the grid equals the
  // one shown by an earlier session.
  if (!TextScr_RenderRtf(control)) RemoteTerm_LoadScreen(control);
  TextScr_Cursor(&RemoteTerm.caretColumn, &RemoteTerm.caretLine);
  RemoteTerm.lastRefreshMs = Clock_Millis();
  return 1;
}

int RemoteTerm_Output(TextScrControl* control, int32_t* column, int32_t* line) {
  if (!MsgPanel.remoteTerminal || RemoteTerm.paused) return 0;
  RemoteTerm.pendingLength = 0;
  const uint32_t now = Clock_Millis();
  const bool escapes = RemoteCtl.emulation == 1 || RemoteCtl.emulation == 2;
  bool refresh = false;
  for (int i = 0; i < REMOTE_BYTES_PER_TICK; ++i) {
    uint8_t c;
    if (!RemoteOutput_Get(&c)) break;
    const int waiting = RemoteOutput_Count();
    if (escapes && c == kEsc) {
      // The sequence waits in the ring until all of its bytes have arrived.
      const Esc e = waiting > 0 ? Escape(waiting, now) : Esc::Wait;
      if (e == Esc::Wait) {
        RemoteOutput_PutBack();
        break;
      }
      // Shown as text, so it wraps as text does; the byte after it comes as output next.
      if (e == Esc::Unknown)
        for (const char* t = "<ESC>"; *t; ++t) Append(uint8_t(*t));
      continue;
    }
    if (c == kCtrlR) refresh = true;
    else if (c) Append(c);
  }
  PrintPending();
  const bool due = refresh || now - RemoteTerm.lastClearMs > 100 || now - RemoteTerm.lastRefreshMs > 500;
  if (!due) return 0;
  RemoteTerm.lastRefreshMs = now;
  const int changed = TextScr_RenderRtf(control);
  int32_t x, y;
  TextScr_Cursor(&x, &y);
  if (!changed && x == RemoteTerm.caretColumn && y == RemoteTerm.caretLine) return 0;
  RemoteTerm.caretColumn = x;
  RemoteTerm.caretLine = y;
  if (column) *column = x;
  if (line) *line = y;
  return 1;
}

void RemoteTerm_KeyPress(char c) {
  if (!MsgPanel.remoteTerminal) return;
  if (c == '\r' || c == '\n') {
    CharFifo_PutString(RemoteCtl.keyboard < 5 ? "\r\n" : "\r");
    return;
  }
  CharFifo_Put(c);
}

bool RemoteTerm_KeyDown(RemoteKey key) {
  if (!MsgPanel.remoteTerminal) return false;
  static const uint8_t kCodes[] = {75, 72, 77, 80, 59, 60, 61, 62, 63, 64, 65, 73};
  const int n = int(key);
  if (key == RemoteKey::Other || n < 0 || n >= int(sizeof kCodes)) return false;
  if (RemoteCtl.keyboard == 5) CharFifo_Put(char(kCodes[n]));
  return key <= RemoteKey::Down;
}

int RemoteTerm_Leave() {
  if (!MsgPanel.remoteTerminal) return 0;
  for (int i = 0; i < 3; ++i) {
    CharFifo_Put(char(kEsc));
    CharFifo_Put(char(254));
  }
  for (int i = 0; i < 5; ++i) {
    if (!TransferThreadActive()) Transfer_CanSdoStep();
    Clock_SleepMs(50);
  }
  // A busy transfer thread gets a little longer: stopping it would drop the
  // bytes that end the remote control.
  for (int i = 0; i < 100 && TransferThreadActive() && CharFifo_Count() > 0; ++i) Clock_SleepMs(10);
  MsgPanel.remoteTerminal = 0;
  MsgQueue_Clear();
  return 1;
}

void RemoteTerm_ClearScreen(TextScrControl* control) {
  TextScr_Clear();
  g_wrapPending = false;
  RemoteTerm.lastClearMs = Clock_Millis();
  if (!TextScr_RenderRtf(control)) RemoteTerm_LoadScreen(control);
  TextScr_Cursor(&RemoteTerm.caretColumn, &RemoteTerm.caretLine);
}

void RemoteTerm_Reset() {
  std::memset(&RemoteTerm, 0, sizeof RemoteTerm);
  g_wrapPending = false;
  MsgPanel.remoteTerminal = 0;
}

RemotePanelTexts RemoteTerm_PanelTexts(bool terminal) {
  if (terminal)
    return {RemoteTerm_Caption(RemoteCtl.emulation), Tr("( remote control )"), Tr("Menu"), Tr("Disconnect")};
  return {Tr("Errors && Messages"), Tr("Right-click on message to find error-location"), Tr("Delete"),
          Tr(MsgLog_IsStopped() ? "RUN" : "Stop")};
}

void RemoteTerm_EnterMode(RemoteTerminalView& view) {
  if (MsgPanel.remoteTerminal) return;
  view.ShowPanelTexts(RemoteTerm_PanelTexts(true));
  view.ShowTerminalPanel(true);
  RemoteTerm_Enter(view.Screen());
  view.SetCaret(RemoteTerm.caretColumn, RemoteTerm.caretLine);
}

void RemoteTerm_Tick(RemoteTerminalView& view) {
  int32_t column = 0, line = 0;
  if (RemoteTerm_Output(view.Screen(), &column, &line)) view.SetCaret(column, line);
}

void RemoteTerm_LeaveMode(RemoteTerminalView& view) {
  if (!RemoteTerm_Leave()) return;
  view.ShowPanelTexts(RemoteTerm_PanelTexts(false));
  view.ShowTerminalPanel(false);
  Transfer_Stop();
}

bool RemoteTerm_PanelKey(RemoteKey key, const char* text) {
  if (!MsgPanel.remoteTerminal) return false;
  if (RemoteTerm_KeyDown(key)) return true;
  if (!text || !*text) return false;
  for (; *text; ++text) RemoteTerm_KeyPress(*text);
  return true;
}

void RemoteTerm_MenuCommand(RemoteTerminalView& view, RemoteMenu command) {
  switch (command) {
    case RemoteMenu::ClearScreen:
      // The text screen is cleared with the panel: the next output would bring the old text back.
      view.ClearPanel();
      RemoteTerm_ClearScreen(view.Screen());
      view.SetCaret(0, 0);
      break;
    case RemoteMenu::Pause:
      RemoteTerm.paused = !RemoteTerm.paused;
      view.ShowPaused(RemoteTerm.paused != 0);
      break;
    case RemoteMenu::CopyToClipboard:
      view.CopyPanel();
      break;
  }
}
