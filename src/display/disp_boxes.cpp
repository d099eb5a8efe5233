/*
 * Draws the terminal's pop-up text boxes, runs the modal message box, and turns key matrix and pen
 * input into state for the display page. The boxes share one record, including a single rectangle
 * and button mask, so each show function sets these up before DISP_DrawTextBox and then raises its
 * own shown flag. Closing erases nothing by itself in most cases: it drops the flag and requests a
 * full redraw. Timed closing depends on regular calls of DISP_ServiceTextBoxes, which acts on
 * countdowns that have reached 0. The info box is fed by a character stream with backslash
 * escapes.
 */
#include "display/disp_boxes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/text_menu.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_table.h"
#include "display/disp_text.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_text.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "model/appl_calls.h"
#include "model/appl_loop_state.h"
#include "model/appl_tick_state.h"
#include "model/display_var_state.h"
#include "runtime/interp/interp_scan.h"
#include "model/sim_poll.h"
#include "base/tool_state.h"
#include "transfer/transfer.h"

DisplayBoxes DISP_Boxes;
InputKeys DISP_InputKeys;
int32_t DISP_ShiftKey1 = 0, DISP_ShiftKey2 = 0;
int32_t DISP_InputActivityMask = 0;

namespace {
DisplayBoxes& B() { return DISP_Boxes; }
int W() { return LCD_GetWidth(); }
int H() { return LCD_GetHeight(); }
bool SystemMenuOpen() { return APPL_SystemMenuState != 0; }

// The hourglass (format 0, 16 x 16, two bytes a row).
constexpr uint8_t kHourglass[3 + 32] = {
    0, 16, 16,
    0x7F, 0xF0, 0xFF, 0xF8, 0xE0, 0x18, 0x60, 0x30, 0x35, 0x60, 0x1A, 0xC0, 0x0D, 0x80, 0x05, 0x00,
    0x0D, 0x80, 0x1A, 0xC0, 0x30, 0x60, 0x62, 0x30, 0xC5, 0x18, 0xEA, 0xB8, 0x7F, 0xF0, 0x00, 0x00,
};

struct ButtonLabel {
  int32_t bit;
  const char* selected;
  const char* other;
};
constexpr ButtonLabel kButtonLabels[] = {
    {BOX_OK, "[OK] ", "[ok] "}, {BOX_YES, "[YES] ", "[yes] "}, {BOX_NO, "[NO] ", "[no] "},
    {BOX_CANCEL, "[CANCEL] ", "[cancel] "},
};

// Column ranges of the buttons in the row built last.
struct ButtonColumns {
  int32_t c1, c2, bit;
};
ButtonColumns g_columns[8];
int g_columnCount = 0;

void SetRect(DisplayRect* r, int x1, int y1, int x2, int y2) {
  r->x1 = int16_t(x1), r->y1 = int16_t(y1), r->x2 = int16_t(x2), r->y2 = int16_t(y2);
}

// Font and zoom for N lines of at most L characters in the box (step 4).
void ChooseBoxFont(int longest, int lines) {
  const DisplayRect& b = B().box;
  const int fonts[3] = {FONT_8x16, FONT_8x8, FONT_6x8};
  int zx = 1, zy = 1;
  bool found = false;
  // Tries the fonts from large to small and takes the first that fits at zoom 1 or more; screens
  // up to 128 pixels wide skip 8x16. Ten characters on two lines in a box 162 by 66 give 160 / 80
  // = 2 and 64 / 32 = 2. Both counts must be at least 1, as they are divisors.
  for (int i = W() > 128 ? 0 : 1; i < 3 && !found; ++i) {
    const LcdFont* f = FONT_BuiltinBitmap[fonts[i]];
    zy = (b.y2 - b.y1 - 2) / (f->cellHeight * lines);
    zx = (b.x2 - b.x1 - 2) / (f->cellWidth * longest);
    if (zx >= 1 && zy >= 1) {
      LCD_SetFont(f);
      found = true;
    }
  }
  // Nothing fits: the smallest font is used, and the clamp below lifts a zoom of 0 to 1.
  if (!found) LCD_SetFont(FONT_BuiltinBitmap[FONT_6x8]);
  zx = std::clamp(zx, 1, 4);
  zy = std::clamp(zy, 1, 4);
  LCD_SetZoom(uint8_t(zx), uint8_t(zy));
}

// Centres a box sized from the text, at least a quarter of the screen wide and a third high. On
// 320 x 240, ten characters on one line without an icon give a width of 88 and a height of 80, so
// the box runs from 116,80 to 203,159. A nonzero low style nibble adds 20 pixels for the icon.
void FitAutomaticBox(int style, int longest, int lines) {
  int ch = 16;
  int bw = 8 * longest + 8 + ((style & 0x0F) ? 20 : 0);
  int bh = std::max(lines * ch, H() / 3);
  if (bh > H()) ch = 8, bh = 8 * lines;
  const int f = std::clamp((bh - 4) / (ch * lines), 1, 8);
  ch *= f;
  bh = lines * ch + 4;
  bw = std::min(std::max(bw, W() / 4), W());
  bh = std::min(std::max(bh, H() / 3), H());
  const int y1 = (H() - bh) / 2, y2 = H() - 1 - y1, x1 = (W() - bw) / 2, x2 = W() - 1 - x1;
  const DisplayRect& b = B().box;
  // Must compare before SetRect replaces the old box: a redraw is requested when the new one
  // reaches beyond it on any side.
  if (x1 < b.x1 || y1 < b.y1 || x2 > b.x2 || y2 > b.y2) {
    DISP_Page.redraw_all = 1;
    if (SystemMenuOpen()) MENU_RedrawRequest = 1;
  }
  SetRect(&B().box, x1, y1, x2, y2);
}

void ClearKeys() {
  while (KEY_KeyHit()) KEY_GetKey();
}

// Steps the selected button bit in one direction until it is one of the mask.
void StepSelection(bool right) {
  int32_t& s = B().selected;
  for (int i = 0; i < 4; ++i) {
    if (right) {
      s <<= 1;
      if (s > 8 || s == 0) s = 1;
    } else {
      s >>= 1;
      if (s == 0) s = 16;
    }
    if (s & B().buttons) return;
  }
}

void AppendInfoChar(char c) {
  DisplayBoxes& b = B();
  // Backspace removes one character; when that leaves a visible box empty, the box is asked to
  // close.
  if (c == 8) {
    if (b.infoLength > 0) b.infoText[--b.infoLength] = 0;
    if (b.infoLength == 0 && b.infoShown) b.infoCloseRequest = 1;
    return;
  }
  if (c == 0) return;
  // Text beyond 1000 characters is dropped.
  if (b.infoLength < 1000) {
    b.infoText[b.infoLength++] = char(Scan_AnsiToTerminalChar(uint8_t(c)));
    b.infoText[b.infoLength] = 0;
  }
  // A box that is hidden or about to close is shown afresh without a timeout. For one already on
  // screen only the text changes here.
  if (b.infoCloseRequest || !b.infoShown) {
    ApplTick.infobox_countdown = -1;
    b.popupKey = 0;
    DISP_ShowInfoBox();
  }
}
}  // namespace

// ---- box geometry and drawing ----

void DISP_SetBoxSize(int w, int h) {
  w = std::max(w, 12);
  h = std::max(h, 4);
  int bw = W() <= 128 ? 7 * w : 8 * w;
  int bh = W() <= 128 ? 8 * h : 16 * h;
  bw = std::min(bw, W());
  bh = std::min(bh, H());
  const int x1 = (W() - bw) / 2, y1 = (H() - bh) / 2;
  SetRect(&B().box, x1, y1, W() - x1, H() - y1);
}

// Counts the lines the text needs when wrapped. With 20 columns, a run of 21 characters yields
// longest 21 and 2 lines, because the maximum is taken before the wrap. Null text counts as one
// empty line.
void DISP_MeasureBoxText(const char* text, int columns, int* longest, int* lines) {
  int n = 0, l = 1, m = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n') {
      n = 0, ++l;
    } else if (*p == '\r') {
      n = 0;
    } else {
      ++n;
      m = std::max(m, n);
      if (n > columns) n = 0, ++l;
    }
  }
  if (longest) *longest = m;
  if (lines) *lines = l;
}

// Writes the labels and records their column ranges for the touch rectangles. OK and CANCEL with
// CANCEL selected give "[ok] [CANCEL]", with columns 0 to 5 and 5 to 14; the result is 13, since
// the last blank is cut. The buffer must hold 64 characters.
int DISP_BuildButtonRow(char* buffer, int limit) {
  g_columnCount = 0;
  std::memset(g_columns, 0, sizeof g_columns);
  if (!buffer) return 0;
  buffer[0] = 0;
  int n = 0;
  for (const ButtonLabel& l : kButtonLabels) {
    if (!(B().buttons & l.bit)) continue;
    // Buttons other than OK are left out when they would start within the last four columns of the
    // box.
    if (l.bit != BOX_OK && n >= limit - 4) continue;
    const char* label = B().selected == l.bit ? l.selected : l.other;
    const int len = int(std::strlen(label));
    if (n + len >= 64) break;
    std::memcpy(buffer + n, label, size_t(len) + 1);
    g_columns[g_columnCount++] = ButtonColumns{n, n + len, l.bit};
    n += len;
  }
  if (n > 0 && buffer[n - 1] == ' ') buffer[--n] = 0;
  return n;
}

// The low style nibble asks for an indent, and the value 1 also for the hourglass; 0x10 fits the
// box to the text and 0x20 takes a fixed middle area. Without either, the rectangle set by the
// caller is used. The LCD context is saved first and restored at the end.
void DISP_DrawTextBox(const char* text, int style) {
  LcdDrawContext saved;
  LCD_SaveDrawContext(&saved);
  DISP_SetColors(B().textColour, B().backColour);
  LCD_SetClipWindow(nullptr, 0);
  LCD_SetDrawMode(0);
  const int columns = std::clamp(W() / 8, 20, 80);
  int longest = 0, lines = 0;
  DISP_MeasureBoxText(text, columns, &longest, &lines);
  // Empty text would otherwise make ChooseBoxFont divide by 0.
  longest = std::max(longest, 1);
  lines = std::max(lines, 1);
  if (style & 0x10) FitAutomaticBox(style, longest, lines);
  else if (style & 0x20) SetRect(&B().box, W() / 8, H() / 3, 7 * W() / 8, 2 * H() / 3);
  const DisplayRect b = B().box;
  ChooseBoxFont(longest, lines);
  const int zy = LCD_Screen.zoomY;
  LCD_FillRectRel(b.x1, b.y1, b.x2, b.y2, 0, 0);
  BAR_DrawFrame(b.x1, b.y1, b.x2, b.y2);
  int x = b.x1 + ((style & 0x0F) ? 8 : 2);
  const int y = std::max<int>(b.y1, ((b.y1 + b.y2) - LCD_Screen.zoomedCellHeight * lines + 2) / 2);
  LCD_SetCursorPos(x, y);
  if ((style & 0x0F) == 1) {
    LCD_DrawIcon(x, y, 0, kHourglass);
    x += 16;
  }
  if (text && text[0]) {
    // Only the vertical zoom is kept for the text; the width goes back to 1 and is measured again
    // below.
    LCD_SetZoom(1, uint8_t(zy));
    LCD_GetGlyph('Q', nullptr, nullptr);
    const int cw = LCD_Screen.zoomedCellWidth;
    const int tw = cw * longest;
    // Centres the text in the space right of x: 85 pixels left and 40 of text move x by 22. Text
    // that does not fit starts 2 pixels in.
    x += b.x2 - x > tw ? (b.x2 - x - tw) / 2 : 2;
    LCD_SetCursorPos(x, y);
    DISP_CurLine.cmd.def.displ.xp = int16_t(x);
    DISP_CurLine.cmd.def.displ.yp = int16_t(y);
    // Wrapping sets in one cell before the box's right edge.
    DISP_RowWrapLimit = b.x2 - cw;
    DISP_UpdateBaseline();
    DISP_DrawFormattedText(text, 1, -1);
  }
  if (B().buttons) {
    LCD_SetZoom(1, 1);
    LCD_GetGlyph('Q', nullptr, nullptr);
    const int cw = std::max<int>(LCD_Screen.zoomedCellWidth, 1), ch = LCD_Screen.zoomedCellHeight;
    const int by = b.y2 - ch - 4;
    char row[64];
    const int n = DISP_BuildButtonRow(row, (b.x2 - b.x1) / cw);
    const int bx = b.x1 + (b.x2 - b.x1 - n * cw) / 2;
    LCD_SetCursorPos(bx, by);
    LCD_Printf("%s", row);
    for (int i = 0; i < 8; ++i) {
      const ButtonColumns& c = g_columns[i];
      // Turns columns into screen pixels for the modal loop's hit test. Unused entries get bit 0,
      // which that loop skips.
      B().buttonRects[i] = i < g_columnCount ? BoxButton{bx + c.c1 * cw, by, bx + c.c2 * cw, by + ch, c.bit}
                                             : BoxButton{0, 0, -1, -1, 0};
    }
  }
  LCD_SetZoom(1, 1);
  LCD_RestoreDrawContext(&saved);
}

// ---- showing and closing ----

void DISP_ShowPageNumberBox() {
  if (!SystemMenuOpen()) {
    const int page = DISP_Page.pending_page > 0 ? DISP_Page.pending_page : DISP_GetCurrentPage();
    std::snprintf(B().pageText, sizeof B().pageText, "Page %d", page);
  }
  B().buttons = 0;
  DISP_SetBoxSize(12, 4);
  DISP_DrawTextBox(B().pageText, 1);
  LCD_Service();
  B().pageShown = 1;
}

void DISP_ShowInfoBox() {
  // The shared rectangle may still belong to another box, so the info box brings its own each
  // time.
  B().box = B().popupRect;
  B().buttons = 0;
  DISP_DrawTextBox(B().infoText, B().infoStyle);
  B().infoShown = 1;
}

void DISP_ShowMessageBox() {
  DISP_SetBoxSize(B().messageWidth, B().messageHeight);
  B().textColour = 7;
  DISP_DrawTextBox(B().messageText, B().messageStyle);
  B().messageShown = 1;
}

void DISP_MessageBoxPrintf(int32_t seconds, const char* format, ...) {
  DisplayBoxes& b = B();
  va_list args;
  va_start(args, format);
  std::vsnprintf(b.messageText, sizeof b.messageText, format ? format : "", args);
  va_end(args);
  b.buttons = b.selected = b.chosen = 0;
  b.messageStyle = 32;
  b.messageShown = 1;
  // The countdown runs in tenths of a second: 3 seconds become 30. With 0 the box closes at the
  // next DISP_ServiceTextBoxes.
  ApplTick.msgbox_countdown = seconds * 10;
  DISP_DrawTextBox(b.messageText, 32);
}

void DISP_ShowCardStatusBox() {
  B().buttons = 0;
  DISP_SetBoxSize(16, 4);
  B().textColour = 7;
  DISP_DrawTextBox(B().cardText, B().cardStyle);
  B().cardShown = 1;
}

// Asks the page, the open system menu and the system screen to repaint, which is how a closed box
// disappears.
void DISP_RequestFullRedraw() {
  DISP_Page.redraw_all = 1;
  if (SystemMenuOpen()) MENU_RedrawRequest = 1;
  APPL_SystemScreenRedraw = 1;
}

void DISP_CloseInfoBox() {
  if (!B().infoShown) return;
  B().infoShown = 0;
  DISP_RequestFullRedraw();
}

void DISP_CloseMessageBox() {
  if (!B().messageShown) return;
  B().messageShown = 0;
  DISP_RequestFullRedraw();
}

void DISP_CloseCardStatusBox() {
  if (!B().cardShown) return;
  B().cardShown = 0;
  DISP_RequestFullRedraw();
}

void DISP_CloseTextBoxes() {
  LCD_ClearScreen();
  // Tested before the flags are cleared below. The card status box is not part of this and keeps
  // its flag.
  if (B().pageShown || B().infoShown || B().messageShown) DISP_RequestFullRedraw();
  ApplTick.infobox_countdown = -1;
  B().infoShown = B().pageShown = B().messageShown = 0;
  B().infoCloseRequest = 0;
}

// A countdown of 0 means expired and -1 means idle; resetting to -1 first makes each expiry act
// once.
void DISP_ServiceTextBoxes() {
  if (ApplTick.cardbox_countdown == 0) {
    ApplTick.cardbox_countdown = -1;
    DISP_CloseCardStatusBox();
  }
  if (ApplTick.infobox_countdown == 0) {
    ApplTick.infobox_countdown = -1;
    DISP_CloseInfoBox();
  }
  // Closing on request waits until here, so a stream that ends one text and opens the next before
  // this call keeps the box up.
  if (B().infoCloseRequest) {
    if (B().infoShown) {
      B().infoShown = 0;
      DISP_RequestFullRedraw();
    }
    B().infoCloseRequest = 0;
  }
  if (ApplTick.msgbox_countdown == 0) {
    ApplTick.msgbox_countdown = -1;
    DISP_CloseMessageBox();
  }
}

// Takes message types 288 to 291 that fall inside the visible message box and returns 1 for them.
// A plain box closes at the touch; a modal one stays, and its loop picks up the stored position.
int DISP_MessageBoxTouch(const SysMessage* m) {
  if (!m || (m->type & ~3) != 288 || !B().messageShown) return 0;
  if (!LCD_PointInRect(m->param1, m->param2, &B().box)) return 0;
  B().touchX = m->param1;
  B().touchY = m->param2;
  if (!B().modal) DISP_CloseMessageBox();
  return 1;
}

// Blocks until a button is chosen and returns its bit, or returns 0 when the application stops, a
// transfer runs or a break is requested. Messages, communication and script timers are served
// inside the loop, so the rest of the terminal keeps working meanwhile.
int32_t DISP_ShowModalMessageBox(const char* text, int32_t buttons) {
  DisplayBoxes& b = B();
  b.modal = 1;
  b.buttons = buttons;
  b.selected = b.chosen = 0;
  b.touchX = b.touchY = -1;
  StrCopyBounded(b.messageText, text, sizeof b.messageText);
  b.messageStyle = 0;
  b.messageWidth = std::max(int(std::strlen(b.messageText)) + 2, 16);
  b.messageHeight = 6;
  DISP_SetBoxSize(b.messageWidth, 6);
  DISP_DrawTextBox(b.messageText, 0);
  b.messageShown = 1;
  // Keys typed before the box appeared must not answer it.
  ClearKeys();
  for (;;) {
    if (!APPL_KeepRunning() || TransferThreadActive()) break;
    PollCommunication();
    if (BreakRequest) break;
    APPL_ProcessMessages(1);
    APPL_PollCommunication(1);
    APPL_PollScriptTimers();
    if (ApplTick.input_key_holdoff == 0) DISP_PollInputKeys();
    if (KEY_KeyHit()) {
      switch (KEY_GetKey()) {
        // Confirming with nothing selected counts as BOX_CANCEL.
        case 13: b.chosen = b.selected ? b.selected : BOX_CANCEL; break;
        case 72: case 75: StepSelection(false); break;
        case 77: case 80: StepSelection(true); break;
        default: break;
      }
    }
    if (b.touchX >= 0 && b.touchY >= 0) {
      for (const BoxButton& r : b.buttonRects) {
        if (!r.bit || b.touchX < r.x1 || b.touchX > r.x2 || b.touchY < r.y1 || b.touchY > r.y2) continue;
        // The first touch on a button selects it, and a second touch on the same one chooses it.
        if (b.selected == r.bit) b.chosen = r.bit;
        else b.selected = r.bit;
      }
      // Marks the touch as used; otherwise the next pass would count it as the second one.
      b.touchX = b.touchY = -1;
    }
    LCD_Update();
    if (b.chosen) {
      DISP_CloseTextBoxes();
      b.modal = 0;
      return b.chosen;
    }
    Clock_SleepMs(1);
  }
  b.modal = 0;
  return 0;
}

// ---- the info box's output stream ----

void DISP_InfoBoxWrite(const char* data, int length) {
  DisplayBoxes& b = B();
  for (int i = 0; data && i < length; ++i) {
    const char c = data[i];
    if (b.streamState == 1) {
      b.streamState = 0;
      switch (c) {
        case 'B':
        case 'F':
          b.streamState = 2;
          b.streamColour = c;
          break;
        case 'O':
        case 'o':
          b.infoText[0] = 0;
          b.infoLength = 0;
          // 'O' opens a box fitted to the text, 'o' one in the stored pop-up rectangle.
          b.infoStyle = c == 'O' ? 16 : 0;
          ApplTick.infobox_countdown = -1;
          if (b.infoCloseRequest || !b.infoShown) {
            b.popupKey = 0;
            DISP_Page.redraw_all = 1;
          }
          b.infoCloseRequest = 0;
          DISP_ShowInfoBox();
          break;
        case 'e':
          b.infoText[0] = 0;
          b.infoLength = 0;
          if (b.infoShown) b.infoCloseRequest = 1;
          break;
        case 'n': AppendInfoChar('\n'); break;
        case 'r': AppendInfoChar('\r'); break;
        case '\\': AppendInfoChar('\\'); break;
        default:
          // An unknown escape is kept as text, backslash included.
          if (b.infoLength < 1000) {
            b.infoText[b.infoLength++] = '\\';
            b.infoText[b.infoLength] = 0;
          }
          AppendInfoChar(c);
          break;
      }
    } else if (b.streamState == 2) {
      (b.streamColour == 'B' ? b.backColour : b.textColour) = uint32_t(c & 0x0F);
      b.streamState = 0;
    } else if (c == '\\') {
      b.streamState = 1;
    } else {
      AppendInfoChar(c);
    }
  }
}

// Stores the key in either case, but reports it as taken only when no earlier key is pending and
// keyRead is set.
int DISP_InfoBoxTakesKey(uint8_t key) {
  DisplayBoxes& b = B();
  if (!b.infoShown) return 0;
  if (b.popupKey == 0) {
    b.popupKey = key;
    return b.keyRead ? 1 : 0;
  }
  b.popupKey = key;
  return 0;
}

// ---- pen trace ----

void DISP_TrackPenTrace(uint32_t gesture) {
  PenTraceState& p = DISP_PenTrace;
  const int count = DISP_Gesture.count;
  if (count > 2 && p.enabled) {
    p.shown = 1;
  } else if ((count < 2 || gesture != 0 || !p.enabled) && p.shown) {
    p.shown = 0;
    DISP_Page.redraw_all = 1;
  }
}

void DISP_DrawPenTrace() {
  const PenTraceState& p = DISP_PenTrace;
  const GestureTrace& g = DISP_Gesture;
  if (!p.enabled || !p.shown || g.count < 2) return;
  // Colours and transparent key are put back by hand at the end, so page drawing goes on with its
  // own.
  const uint32_t key = LCD_Screen.transparentKey;
  const uint16_t fg = LCD_Screen.fg, bg = LCD_Screen.bg;
  LCD_SetDrawMode(0);
  LCD_SetZoom(1, 1);
  LCD_SetClipWindow(nullptr, 0);
  LCD_SetFgColor(0xFFFF);
  LCD_SetBgColor(0x0000);
  for (int i = 0; i + 1 < g.count && i + 1 < GESTURE_MAX_POINTS; ++i)
    LCD_DrawLine(g.x[i], g.y[i], g.x[i + 1], g.y[i + 1], 3, 0xF0F0, 2);
  LCD_SetFgColor(fg);
  LCD_SetBgColor(bg);
  LCD_Screen.transparentKey = key;
}

// ---- input keys ----

namespace {
bool ShiftHeld(int32_t bit) {
  // Key bits count from 1, so 10 means row 1, bit 1. The default of 0 means no shift key is set.
  if (bit < 1 || bit > KEY_ROWS * 8) return false;
  return (KEY_Matrix[(bit - 1) / 8].load() >> ((bit - 1) % 8)) & 1;
}
}  // namespace

// Maps the matrix to 16 key indexes and records changes. Shifted keys land on other indexes, so
// pressing the shift key while a key is down releases the old index and presses the new one.
void DISP_PollInputKeys() {
  ApplTick.input_key_holdoff = 5;
  const uint16_t matrix = KEY_ReadMatrix();
  uint32_t m = matrix & 0xFF, h = 0;
  const bool shift2 = ShiftHeld(DISP_ShiftKey2);
  if (ShiftHeld(DISP_ShiftKey1)) {
    DISP_RestartPageScanTimer();
    // First shift: matrix bits 2 to 5 become indexes 8 to 11, and bits 0 and 1 become 6 and 7.
    h = (m >> 2) & 0x0F;
    m = (m << 6) & 0xFF;
  }
  if (shift2) {
    DISP_RestartPageScanTimer();
    // Second shift: bits 0 to 3 become indexes 12 to 15, and the lower eight go quiet.
    h = (m << 4) & 0xF0;
    m = 0;
  }
  // A matrix wider than 8 has real keys for the upper indexes, which replace the result of the
  // first shift.
  if (!shift2 && KEY_GetMatrixWidth() > 8) h = (matrix >> 8) & 0xFF;
  InputKeys& k = DISP_InputKeys;
  for (int i = 0; i < 16; ++i) {
    const int down = int(((i < 8 ? m >> i : h >> (i - 8)) & 1));
    if (down == k.state[i]) continue;
    if (down) {
      DISP_RestartPageScanTimer();
      k.state[i] = 1;
      // The pressed flag of indexes 0 to 7 is not set here; DISP_LatchFunctionKey sets it.
      if (i >= 8) k.pressed[i] = 1;
    } else {
      k.state[i] = 0;
      k.released[i] = 1;
    }
  }
}

// Codes 59 to 66 map to indexes 0 to 7; others are ignored.
void DISP_LatchFunctionKey(uint8_t code) {
  if (code < 59 || code > 66) return;
  DISP_InputKeys.state[code - 59] = 1;
  DISP_InputKeys.pressed[code - 59] = 1;
}

// Returns 0 for no activity. Mask bits 1 and 2 report a crossed encoder mark as 1, while 4 and 8
// report the distance: a mark of 10 with the encoder at 7 gives 3. The largest value wins.
int DISP_CheckInputActivity() {
  int r = KEY_KeyHit() ? 1 : 0;
  const int p = KEY_GetEncoderPosition();
  const int32_t* marker = EncoderRefPositions;
  if (DISP_InputActivityMask & 1) r = std::max(r, p < marker[0] ? 1 : 0);
  if (DISP_InputActivityMask & 2) r = std::max(r, p > marker[1] ? 1 : 0);
  if (DISP_InputActivityMask & 4) r = std::max(r, int(marker[2] - p));
  if (DISP_InputActivityMask & 8) r = std::max(r, int(p - marker[3]));
  return r;
}

// ---- resets ----

void DISP_ResetBoxes(int full) {
  B().buttons = 0;
  if (!full) return;
  DisplayBoxes& b = B();
  b.infoShown = b.pageShown = b.messageShown = 0;
  b.infoText[0] = 0;
  b.infoLength = 0;
  b.infoStyle = 16;
  ApplTick.infobox_countdown = ApplTick.msgbox_countdown = ApplTick.cardbox_countdown = -1;
  b.popupId = b.popupKey = b.keyRead = 0;
  b.infoCloseRequest = 0;
  b.streamState = 0;
  DISP_SetBoxSize(12, 4);
  // Takes the default size just computed, so it has to follow DISP_SetBoxSize.
  b.popupRect = b.box;
  DISP_PenTrace.enabled = 1;
}

void DISP_ResetBoxModule() {
  // Wipes the record first; the colours and touch position set next, and the defaults from
  // DISP_ResetBoxes, would be lost in any other order.
  DISP_Boxes = DisplayBoxes{};
  DISP_Boxes.textColour = 7;
  DISP_Boxes.backColour = 0;
  DISP_Boxes.touchX = DISP_Boxes.touchY = -1;
  DISP_InputKeys = InputKeys{};
  DISP_ShiftKey1 = DISP_ShiftKey2 = 0;
  DISP_PenTrace = PenTraceState{1, 0, 0};
  DISP_InputActivityMask = 0;
  g_columnCount = 0;
  DISP_ResetBoxes(1);
}
