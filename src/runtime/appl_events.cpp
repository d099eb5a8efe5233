/*
 * Runs the application's reactions to events, touch and keys. One cycle handles messages, then the
 * work that touch and keys left in ApplPageWork, then the global events, then the page's lines,
 * and finally passes on the collected change flags. A finished click on a line is only recorded
 * and runs in the next cycle, while menu keys can run a line's command at once. Conditions and
 * commands are read through the interpreter's shared scan cursor, which is set and restored around
 * each text. APPL_LastPageKey carries a button's hot key to the scan of the page's lines.
 */
#include "runtime/appl_events.h"
#include "model/appl_calls.h"

#include "devices/msg_queue.h"
#include "devices/sys_services.h"
#include "display/disp_boxes.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_table.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/script_control.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_startup.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_state.h"

int32_t APPL_LastConditionFalse = 0;
uint8_t APPL_LastPageKey = 0;
int32_t (*APPL_ExecCommandLine)(uint8_t flags) = nullptr;

namespace {

int32_t g_buttonStateNesting = 0;

XutCommand& Line(int n) { return display_page.line[n]; }
EEP_DisplDef& Displ(int n) { return Line(n).cmd.def.displ; }
LineRunState* Run(int n) { return DISP_RunState(&Line(n)); }
int ShownPageNr() { return display_page.hdr.page_nr; }
bool IsDisplayLine(int n) { return Line(n).cmd.kind == CMD_DISPLAY_LINE; }
bool IsMenuItem(int n) { return Displ(n).fl & 0x02; }
bool TouchSelectable(int n) { return Displ(n).fl & 0x08; }
bool HasTouchableBar(int n) { return Run(n)->is_bargraph && DISP_BarTouchable(n); }
// A touch on a line's bargraph; event 2 when the pen was released.
void BarTouch(int n, int event, int dx, int dy) { BAR_SetValueFromTouch(&DISP_LineBargraphs[n], event, dx, dy); }
// The byte after fl: 0 excludes the line from touch.
bool TouchEnabled(int n) { return Displ(n).active != 0; }

// Runs a command text with the scan cursor on it.
void RunCommandText(const char* text) {
  // The old cursor comes back at the end of the scope, so a command started in the middle of
  // another scan does not lose that scan's place.
  ScopedValue<const char*> cursor(Intp->ScanPtr, text);
  APPL_RunCommandLine();
}

bool ConditionTrue(const char* condition) {
  ScopedValue<const char*> cursor(Intp->ScanPtr, condition);
  int32_t v = CalcSum(0);
  const EvalResult& r = Intp->SumRes;
  // Result types 2 and 10 are tested as floating point, because the int32_t returned by CalcSum
  // cannot hold a value such as 0.5.
  if (r.Type == 2 || r.Type == 10) return r.Value != 0.0;
  return v != 0;
}

// Evaluates one event and runs its reaction, or parks it at an armed breakpoint.
void RunEvent(const EEP_EventDef& event, int32_t page, int32_t index) {
  if (!ConditionTrue(event.ev)) {
    APPL_LastConditionFalse = 1;
    return;
  }
  APPL_LastConditionFalse = 0;
  // State 1 is armed and 2 is hit. The reaction is then parked in PendingReaction instead of being
  // run, and with state 2 this test no longer matches.
  if (EventBreakpoint.state == 1 && EventBreakpoint.page == page && EventBreakpoint.index == index) {
    EventBreakpoint.state = 2;
    StrCopyBounded(PendingReaction, event.re, sizeof PendingReaction);  // the whole reaction
    return;
  }
  // Cleared first, so that only this reaction's changes are added to DISP_PageChangeWord. A
  // nonzero word makes the cycle ask for a second redraw.
  Interp_ChangeFlags = 0;
  RunCommandText(event.re);
  DISP_PageChangeWord |= Interp_ChangeFlags;
}

void PollBetweenEvents(uint32_t startMs) {
  // Polling stops 500 ms after the cycle began; the remaining events then run without it. The
  // unsigned difference stays right when the counter wraps: start 0xFFFFFF00 and now 0x10 give 272
  // ms.
  if (Clock_Millis() - startMs < 500u) {
    APPL_PollCommunication(0);
    APPL_PollScriptTimers();
  }
}

// Work that touch and keys left for this page: a clicked line, a selection change, a menu key.
void RunPendingPageWork() {
  ApplPendingPageWork& w = ApplPageWork;
  if (w.page == ShownPageNr()) {
    if (w.line >= 0 && w.line < 100) {
      int n = w.line;
      // Taken out before any command runs, so that a nested pass cannot run the same click again.
      w.line = -1;
      DISP_SetErrorLocation(ShownPageNr(), n);
      DISP_CurLine = Line(n);
      DISP_MarkLineDirty(n);
      if (IsDisplayLine(n)) {
        bool consumed = false;
        int32_t id = DISP_LineControlId(n);
        // The line's control hears of the click first. A nonzero result holds back a button's
        // command, but not the command of a menu item below.
        if (id) consumed = APPL_HandleEventMessage(515, id, 0, 0) != 0;
        if (!Run(n)->is_button) {
          if (IsMenuItem(n)) {
            RunCommandText(Displ(n).vn);
            DISP_MarkLineDirty(n);
          }
        } else {
          const char* command = DISP_ButtonCommand(n);
          if (!consumed && command && command[0]) RunCommandText(command);
          // The click may also have set this button's hot key. Without the reset, the line scan
          // later in the same cycle would run the command a second time, or run it although the
          // message was consumed.
          APPL_LastPageKey = 0;
        }
      }
    }
    // The mode goes before the line, because one click can ask for both and the line is to be
    // selected in the new mode.
    if (w.select_mode >= 0) {
      DISP_SetSelectMode(w.select_mode);
      w.select_mode = -1;
    }
    if (w.select_line >= 0) {
      DISP_SelectLine(w.select_line);
      w.select_line = -1;
    }
    if (w.menu_key > 0) {
      int key = w.menu_key;
      w.menu_key = -1;
      APPL_HandleMenuKey(key);
    }
  }
  // Dropped even when the page did not match, so a click made on one page does not run on the page
  // that replaced it.
  w.page = -1;
  w.line = -1;
}

}  // namespace

int32_t APPL_RunCommandLine() {
  return APPL_ExecCommandLine ? APPL_ExecCommandLine(0) : int32_t(Interp_ExecCommandLine(0));
}

void APPL_RunEventCycle() {
  ScopedValue<uint8_t> context(CurrentMessageSource, IC_EVENTS);
  const uint32_t start = Clock_Millis();
  APPL_ProcessMessages(1);
  RunPendingPageWork();

  APPL_LastConditionFalse = 0;
  int limit = terminal_constants.max_global_events;
  if (limit > MAX_GLOBAL_EVENT_DEFS) limit = MAX_GLOBAL_EVENT_DEFS;
  // PageWalkActive is read again before each event, so a reaction that sets it stops the remaining
  // global events.
  for (int i = 0; i < limit && !PageWalkActive; ++i) {
    if (GlbEvts[i].kind == CMD_EVENT_DEF) {
      Intp->ErrEvent = i;
      Intp->ErrPage = Intp->ErrLine = -1;
      Intp->ErrorCode = 0;
      RunEvent(GlbEvts[i].def.event, -1, i);
    }
    PollBetweenEvents(start);
  }
  Intp->ErrEvent = -1;

  APPL_LastConditionFalse = 0;
  // Read once, so that error locations and breakpoint checks keep the page on which this scan
  // began.
  const int page = ShownPageNr();
  if (page >= 0 && page < MAX_DISPLAY_PAGES_WOS) {
    for (int n = MAX_COMMANDS_PER_PAGE - 1; n >= 0; --n) {
      DISP_SetErrorLocation(page, n);
      XutCommand& line = Line(n);
      if (line.cmd.kind == CMD_EVENT_DEF) {
        RunEvent(line.cmd.def.event, page, n);
      } else if (line.cmd.kind == CMD_DISPLAY_LINE && APPL_LastPageKey && Run(n)->is_button &&
                 DISP_ButtonHotKey(n) == APPL_LastPageKey) {
        const char* command = DISP_ButtonCommand(n);
        if (command && command[0]) {
          APPL_LastPageKey = 0;
          RunCommandText(command);
        }
      }
      PollBetweenEvents(start);
    }
    DISP_SetErrorLocation(-1, -1);
  }
  if (DISP_PageChangeWord) DISP_RequestSecondRedraw();
  DISP_PageChangeWord = 0;
  DISP_InputActivityMask = Interp_InputWatchFlags;
  APPL_DispatchQueuedEventCall();
}

void APPL_ClearPendingPageWork() {
  // The values are positional and must follow the field order of the struct; -1 stands for nothing
  // pending.
  ApplPageWork = ApplPendingPageWork{-1, -1, -1, -1, -1, -1, -1, 0, 0};
  APPL_PenMorseMode = 0;
}

// Returns the line under a point, or -1. The search runs from the last line down, so where
// elements overlap the higher line number wins. The offsets count from the corner of the area that
// was hit, and either pointer may be null.
int APPL_FindLineAtPoint(int x, int y, int* offsetX, int* offsetY) {
  auto hit = [&](int n, int ox, int oy) {
    if (offsetX) *offsetX = x - ox;
    if (offsetY) *offsetY = y - oy;
    return n;
  };
  for (int n = MAX_COMMANDS_PER_PAGE - 1; n >= 0; --n) {
    if (!IsDisplayLine(n) || !TouchEnabled(n)) continue;
    const EEP_DisplDef& d = Displ(n);
    DispButtonRect b;
    if (Run(n)->is_button && DISP_ButtonRect(n, &b)) {
      // Both edges count here: with x 10 and w 20 the points 10 to 30 hit, while the bar test
      // below would take 10 to 29.
      if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) return hit(n, b.x, b.y);
    } else if (HasTouchableBar(n) && d.ar) {
      if (x - d.xp >= 0 && x - d.xp < d.wp && y - d.yp >= 0 && y - d.yp < d.hp) {
        ApplPageWork.touch_x = x;
        ApplPageWork.touch_y = y;
        return hit(n, d.xp, d.yp);
      }
    }
    // A button or bar that was missed above still gets this test against the area it was drawn in.
    // An area with reversed corners cannot be hit.
    const DispDrawnArea& a = DISP_DrawnArea[n];
    if (a.x2 < a.x1 || a.y2 < a.y1) continue;
    if (x < a.x1 || x > a.x2 || y < a.y1 || y > a.y2) continue;
    // A diagram without a touch option does not end the search, so a line with a lower number
    // under it can still be found.
    if (Run(n)->kind == 4) {
      if (DISP_DiagramTouchOption(n)) return hit(n, a.x1, a.y1);
    } else if (IsMenuItem(n) || TouchSelectable(n) || DISP_LineControlId(n)) {
      ApplPageWork.touch_x = x;
      ApplPageWork.touch_y = y;
      return hit(n, a.x1, a.y1);
    }
  }
  return -1;
}

// Applies one touch step to a line: state 1 releases it, 2 and 3 press it with bit 0x02 or 0x04,
// and 4 is the finished click. A nested call, a line out of range or a pointer other than 0 does
// nothing.
static void SetLineButtonStateImpl(int line, int state, int offsetX, int pointer, int offsetY) {
  ReentryGuard<int32_t> guard(g_buttonStateNesting);
  if (!guard.Entered() || line < 0 || line >= MAX_COMMANDS_PER_PAGE || pointer != 0) return;
  LineRunState* rs = Run(line);
  DISP_MarkLineDirty(line);
  ApplPendingPageWork& w = ApplPageWork;
  switch (state) {
    case 1:
      rs->button_state &= uint8_t(~0x06);
      if (IsDisplayLine(line) && HasTouchableBar(line)) BarTouch(line, 2, offsetX, offsetY);
      w.pressed_line = w.down_line = -1;
      break;
    case 2:
    case 3:
      rs->button_state |= state == 2 ? 0x02 : 0x04;
      if (IsDisplayLine(line) && HasTouchableBar(line)) {
        w.pressed_line = line;
        BarTouch(line, 1, offsetX, offsetY);
      } else {
        w.pressed_line = -1;
      }
      break;
    case 4: {
      if (!IsDisplayLine(line)) break;
      const int mode = DISP_Page.edit_mode;
      const int selected = DISP_Page.edit_line;
      if (rs->is_button) {
        uint8_t hot = DISP_ButtonHotKey(line);
        if (hot) {
          APPL_LastPageKey = hot;
          DISP_SetButtonHotKeyTriggered(line);
        }
      } else if (HasTouchableBar(line)) {
        BarTouch(line, 1, offsetX, offsetY);
      } else if (IsMenuItem(line) || TouchSelectable(line)) {
        // In mode 1 a click on the line already selected asks for edit mode 2, but only if it is
        // no menu item and has digit places and a nonzero ar. A click on another line just moves
        // the selection. In mode 2 a click on the line being edited begins its edit again.
        if (mode == 1 && selected == line) {
          if (!IsMenuItem(line) && Run(line)->digit_places && Displ(line).ar) w.select_mode = 2;
        } else if (mode == 1) {
          w.select_line = line;
        } else if (mode == 2 && selected == line) {
          DISP_BeginLineEdit(line);
        } else {
          w.select_mode = 1;
          w.select_line = line;
        }
      }
      // the clicked line runs in the pending-work step of the next cycle
      w.page = ShownPageNr();
      w.line = line;
      // The click ends a press made with state 3 on whichever line holds it; bit 0x02 stays until
      // a release with state 1.
      for (XutCommand& l : display_page.line) DISP_RunState(&l)->button_state &= uint8_t(~0x04);
      break;
    }
    default: break;
  }
  if (state == 2 && IsDisplayLine(line) && TouchEnabled(line)) {
    // The pressed look is drawn at once, without waiting for the next redraw. The wait gives up
    // after 1000 sleeps of 1 ms, so a display that stays busy cannot hang the caller.
    for (int i = 0; i < 1000 && LCD_IsBusy(); ++i) Clock_SleepMs(1);
    DISP_CurLine = Line(line);
    DISP_FetchLineValue(line);
    DISP_DrawDisplayLine(line);
    LCD_Service();
  }
}

// Runs the first menu-item line whose ar equals the key and returns 1, or returns 0 if there is
// none. Buttons are skipped, since their hot keys go through APPL_LastPageKey and the event cycle.
int APPL_ExecLineByHotkey(int key) {
  if (key == 0) return 0;
  for (int n = 0; n < MAX_COMMANDS_PER_PAGE; ++n) {
    if (!IsDisplayLine(n) || !IsMenuItem(n) || Run(n)->is_button || Displ(n).ar != key) continue;
    const int32_t previousPage = Intp->ErrPage;
    DISP_SetErrorLocation(ShownPageNr(), n);
    RunCommandText(Displ(n).vn);
    // A pending page switch makes a redraw of this line pointless.
    if (DISP_Page.pending_page < 0) DISP_MarkLineDirty(n);
    Intp->ErrPage = previousPage;
    return 1;
  }
  return 0;
}

namespace {

// ENTER while selecting.
int MenuEnter(int selected) {
  // The range test must come first, because an index of 100 or more means that no line is selected
  // and IsMenuItem would read past the page's lines.
  if (selected >= 100 || !IsMenuItem(selected)) {
    DISP_SetSelectMode(2);
    return 0;
  }
  if (!Run(selected)->is_button) {
    DISP_SetErrorLocation(ShownPageNr(), selected);
    RunCommandText(Displ(selected).vn);
    if (DISP_Page.pending_page < 0) DISP_MarkLineDirty(selected);
    return 1;
  }
  uint8_t hot = DISP_ButtonHotKey(selected);
  // A button with a hot key is left to the line scan of the event cycle. One without is pressed
  // and clicked through states 3 and 4, so its command runs as pending work.
  if (hot) {
    APPL_LastPageKey = hot;
    DISP_SetActiveButtonGroup(hot);
  } else if (const char* command = DISP_ButtonCommand(selected); command && command[0]) {
    APPL_LockDisplay(1);
    APPL_SetLineButtonState(selected, 3, 0, 0, 0);
    APPL_SetLineButtonState(selected, 4, 0, 0, 0);
    APPL_UnlockDisplay(1);
  }
  DISP_EditCommitValue();
  DISP_SetSelectMode(1);
  return 0;
}

bool IsEntryKey(int key, bool textField) {
  if ((key >= '0' && key <= '9') || key == '-' || key == '.') return true;
  return textField && key >= 32 && key <= 127;
}

}  // namespace

// Offers the key to the selected table or control first, then acts by edit mode: 1 moves between
// lines, 2 edits a value. A result of 1 means the key was used up, but 0 also comes back for keys
// that had an effect, such as cursor moves.
int APPL_HandleMenuKey(int key) {
  const int selected = DISP_Page.edit_line;
  if (selected < 100) {
    bool consumed = false;
    if (Run(selected)->kind == 6) {
      SysMessage m{};
      m.type = 261;
      m.param1 = key;
      consumed = TABLE_TouchEvent(selected, &m) != 0;
    } else if (int32_t id = DISP_LineControlId(selected)) {
      consumed = APPL_HandleEventMessage(514, id, key, 0) != 0;
    }
    if (consumed) return 1;
  }
  const int mode = DISP_Page.edit_mode;
  const bool text = DISP_Page.edit_type == 9;
  if (key == 0) return 0;
  if (key == 27) {
    DISP_SetSelectMode(0);
    // Escape counts as used only when it ended an edit.
    return mode == 2;
  }
  if (key == 13) {
    if (mode == 0) DISP_SetSelectMode(1);
    else if (mode == 1) return MenuEnter(selected);
    else if (mode == 2) {
      DISP_EditCommitValue();
      DISP_SetSelectMode(1);
    } else {
      DISP_SetSelectMode(0);
    }
    return 0;
  }
  if (mode == 0) {
    if (key == 72 || key == 80 || key == 75 || key == 77) DISP_SetSelectMode(1);
    return 0;
  }
  if (mode == 1) {
    switch (key) {
      case 22:
      case 23:
      case 75:
      case 77: DISP_SetSelectMode(2); return 0;
      case 72: DISP_FindSelectableLine(-1); return 0;
      case 80: DISP_FindSelectableLine(+1); return 0;
      default: return 0;
    }
  }
  if (mode != 2) return 0;
  switch (key) {
    case 8:
      // If the cursor cannot move left, nothing is deleted.
      if (DISP_EditCursorLeft()) DISP_EditDeleteChar();
      return 0;
    case 21: DISP_EditDeleteChar(); return 0;
    case 22:
      // The leftmost place: position 0 of a text, the edit length - 1 of a number
      // (reselecting brings a number's position into its field).
      DISP_Page.edit_pos = uint8_t(text ? 0 : DISP_GetEditLength() - 1);
      DISP_SelectLine(selected);
      return 0;
    case 23:
      // The rightmost place: a text counts its positions from the left and a number from the
      // right. In a number of length 5, key 22 sets position 4 and this key sets 0.
      DISP_Page.edit_pos = uint8_t(text ? DISP_GetEditLength() : 0);
      DISP_SelectLine(selected);
      return 0;
    case 72: DISP_EditKey(+1, 0); return 0;
    case 80: DISP_EditKey(-1, 0); return 0;
    case 75: DISP_EditCursorLeft(); return 0;
    case 77: DISP_EditCursorRight(); return 0;
    default: break;
  }
  if (IsEntryKey(key, text) && DISP_EditKey(0, key)) {
    DISP_SelectLine(selected);
    return 1;
  }
  return 0;
}

int APPL_HandlePageKey(int key) {
  // Hot keys go first, so a key that belongs to a menu item of the page does not reach a value
  // being edited.
  if (APPL_ExecLineByHotkey(key)) return 1;
  return APPL_HandleMenuKey(key);
}

static void MarkVarLinesChangedImpl(int variable) {
  const int page = ShownPageNr();
  // The range check protects the index into eep_pages, where the kind of each line is read;
  // var_index comes from the run state of the shown page.
  if (variable == 255 || page < 0 || page >= MAX_DISPLAY_PAGES_WOS) return;
  for (int n = 0; n < MAX_COMMANDS_PER_PAGE; ++n)
    if (eep_pages[page].cmd[n].kind == CMD_DISPLAY_LINE && Run(n)->var_index == variable) DISP_MarkLineDirty(n);
}

void APPL_EventsInstallCalls(ApplCalls* calls) {
  calls->setLineButtonState = SetLineButtonStateImpl;
  calls->markVarLinesChanged = MarkVarLinesChangedImpl;
}
