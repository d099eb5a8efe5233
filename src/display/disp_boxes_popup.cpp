// The display interpreter's "popup" (the info box) and "vkey" (the on-screen
// keyboard) objects, read at the scan cursor behind their names.
#include <cstring>

#include "devices/gui.h"
#include "devices/vkbd.h"
#include "display/disp_boxes.h"
#include "model/appl_run_state.h"
#include "model/appl_tick_state.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

namespace {
// Returned by reference, so the scan calls and the increments below move the interpreter's own
// cursor, not a copy.
const char*& Cur() { return Intp->ScanPtr; }
bool Command(uint8_t flags) { return (flags & EF_ASSIGN) != 0; }

int32_t Int(int32_t v) { return Interp_IntResult(v); }
// The returned 0 looks like a normal zero; the error shows in the type stored in ArgRes.
int32_t ErrorResult() {
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

// A member name: its full text, or a short form where one is allowed.
bool Member(const char* name, const char* shortForm = nullptr) {
  if (Scan_PtrAcceptKeyword(&Cur(), name)) return true;
  return shortForm && Scan_PtrAcceptKeyword(&Cur(), shortForm);
}

// A value in parentheses or after "=": 1 and *value when one is given.
bool AssignedValue(uint8_t flags, int32_t* value) {
  Scan_SkipBlanks();
  if (Scan_AcceptChar('(')) {
    *value = CalcSum(uint8_t(flags & ~EF_ASSIGN));
    Scan_AcceptChar(')');
    return true;
  }
  if (Scan_AcceptChar('=')) {
    *value = CalcSum(uint8_t(flags & ~EF_ASSIGN));
    return true;
  }
  // Neither form was there: *value is untouched, so callers test the result before they store it.
  return false;
}

// "(" [#id ","] text ["," timeout] ")": opens the info box.
void OpenPopup(uint8_t flags) {
  DisplayBoxes& b = DISP_Boxes;
  // Read before DISP_ShowInfoBox runs, because the key is cleared below only for a newly opened
  // box. A new text in a popup already shown keeps the key it holds.
  const bool wasShown = b.infoShown != 0;
  b.infoStyle = 0;
  Scan_SkipBlanks();
  if (Scan_AcceptChar('#')) {
    b.popupId = CalcArg(flags);
    Scan_AcceptComma();
  }
  Interp_SelectConditionalText(b.infoText, int(sizeof b.infoText) - 1, 0);
  b.infoLength = uint16_t(std::strlen(b.infoText));
  // The countdown is set to -1 first, so it holds -1 when no timeout argument follows.
  ApplTick.infobox_countdown = -1;
  if (Scan_AcceptComma()) ApplTick.infobox_countdown = CalcSum(flags);
  Scan_AcceptChar(')');
  if (!wasShown) b.popupKey = 0;
  b.infoCloseRequest = 0;
  DISP_ShowInfoBox();
}

// Takes up to four corners in the order x1, y1, x2, y2 and stops at the first missing one.
// "(10,20)" sets x1 and y1 and leaves x2 and y2 as they were; "()" changes no corner.
void SetPopupRect(uint8_t flags) {
  DisplayRect& r = DISP_Boxes.popupRect;
  int16_t* corners[4] = {&r.x1, &r.y1, &r.x2, &r.y2};
  if (!Scan_AcceptChar('(')) return;
  for (int i = 0; i < 4; ++i) {
    Scan_SkipBlanks();
    if (*Cur() == ')') break;
    *corners[i] = int16_t(CalcSum(flags));
    if (!Scan_AcceptComma()) break;
  }
  Scan_AcceptChar(')');
  DISP_Boxes.infoStyle = uint8_t(DISP_Boxes.infoStyle & ~0x10);
}
}  // namespace

int32_t DISP_PopupComponent(uint8_t flags) {
  DisplayBoxes& b = DISP_Boxes;
  // Arguments are evaluated without the assign and component-read bits, so they count as plain
  // values even when the object itself is a command.
  const uint8_t inner = uint8_t(flags & ~(EF_ASSIGN | EF_COMPONENT_READ));
  Scan_SkipBlanks();
  if (!Scan_AcceptChar('.')) {
    if (Scan_AcceptChar('(')) OpenPopup(inner);
    // the open form has no value of its own
    if (!Command(flags)) return ErrorResult();
    return Int(0);
  }
  int32_t v = 0;
  // Without an argument it closes unconditionally. With one, the id must match: while popupId is
  // 5, close(3) leaves the box open.
  if (Member("close")) {
    bool close = true;
    Scan_SkipBlanks();
    if (Scan_AcceptChar('(')) {
      close = CalcSum(inner) == b.popupId;
      Scan_AcceptChar(')');
    }
    if (close) DISP_CloseTextBoxes();
    return Int(0);
  }
  if (Member("canid")) {
    // The value is parsed and dropped; this moves the cursor past the argument.
    if (Command(flags)) AssignedValue(inner, &v);
    return Int(0);
  }
  if (Member("id")) {
    if (Command(flags) && AssignedValue(inner, &v)) b.popupId = v;
    return Int(b.popupId);
  }
  if (Member("key")) {
    if (Command(flags)) {
      if (AssignedValue(inner, &v)) b.popupKey = v;
    } else if (!Interp_IsSilent()) {
      // Notes that a program has read the key. Silent evaluation leaves the mark alone, and so
      // does the assigning form.
      b.keyRead = 1;
    }
    return Int(b.popupKey);
  }
  if (Member("rect")) {
    if (Command(flags)) SetPopupRect(inner);
    return Int(0);
  }
  if (Member("timer", "ti")) {
    if (Command(flags) && AssignedValue(inner, &v)) ApplTick.infobox_countdown = v;
    return Int(ApplTick.infobox_countdown);
  }
  if (Member("visible", "vi")) return Int(b.infoShown ? 1 : 0);
  while (Scan_IsAlnum(uint8_t(*Cur())) || *Cur() == '_') ++Cur();
  // The unknown name has been skipped up to its end, so scanning goes on behind it after the
  // error.
  return ErrorResult();
}

int32_t DISP_VirtualKeyboardComponent(uint8_t flags) {
  const uint8_t inner = uint8_t(flags & ~(EF_ASSIGN | EF_COMPONENT_READ));
  Scan_SkipBlanks();
  if (!Scan_AcceptChar('.')) return Int(0);
  VirtualKeyboard& kb = VKBD_Keyboard;
  // Without the command flag the arguments are still parsed, so the cursor ends in the same place,
  // but the keyboard is not touched.
  const bool act = Command(flags);
  if (Member("enable")) {
    if (act) kb.enabled = 1;
  } else if (Member("disable")) {
    if (act) kb.enabled = 0;
  } else if (Member("show")) {
    Scan_SkipBlanks();
    if (!Scan_AcceptChar('(')) {
      if (act) GUI_ShowWindow(&kb.window, 5);
      return Int(0);
    }
    int32_t n = CalcSum(inner);
    if (!Scan_AcceptChar(')') || !act) return Int(0);
    // In any run mode but 1, show(n) acts as show(0) and passes 0 to the window. In mode 1, n = 2
    // sets layout mode 3 and shows it, n = 4 shows it with the layout unchanged, and a negative n
    // does nothing.
    if (APPL_RunMode != 1) n = 0;
    if (n == 0) {
      GUI_ShowWindow(&kb.window, 0);
    } else if (n > 0) {
      if (n == 1) VKBD_SetLayoutMode(&kb, 2);
      else if (n == 2 || n == 3) VKBD_SetLayoutMode(&kb, 3);
      GUI_ShowWindow(&kb.window, 5);
    }
  } else if (Member("move")) {
    if (!Scan_AcceptChar('(')) return Int(0);
    const int32_t x = CalcSum(inner);
    Scan_AcceptComma();
    const int32_t y = CalcSum(inner);
    Scan_AcceptChar(')');
    if (act) GUI_MoveWindow(&kb.window, x, y, -1, -1, 1);  // the size stays
  } else {
    while (Scan_IsAlnum(uint8_t(*Cur())) || *Cur() == '_') ++Cur();
  }
  return Int(0);
}
