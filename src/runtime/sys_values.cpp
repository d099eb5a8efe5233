/*
 * Evaluates what follows "sys" and "card" in an expression or command, reading on from the
 * interpreter's shared scan pointer. CalcSysName and CalcCard match the name, parse its arguments
 * through CalcSum or CalcArg, and return an integer result or go through Fail. With EF_SYNTAX_ONLY
 * the arguments are still scanned, but the effects are skipped. Several effects are only stored in
 * SysValues or raised as request flags here, not carried out on the spot.
 */
#include "runtime/sys_values.h"

#include "canopen/cdrv.h"
#include "devices/contrast.h"
#include "devices/file_system.h"
#include "devices/key_matrix.h"
#include "devices/sys_services.h"
#include "script/cli_script_context.h"
#include "script/inet.h"
#include "script/script_file.h"

#include <cstring>

#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/interp_command_words.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

void SysValues_ResetModule() {
  SysValues = SysValueState{};
  // Set after the struct's own defaults, because the reset value here is -1.
  SysValues.MenuRequest = -1;
}

namespace {

// The contrast screen until it is closed (or the tool breaks off), then the
// current page again.
void EditContrast() {
  APPL_BeginSystemScreen();
  // The first call passes 2 and each later one 0; the loop ends when SysMenu_ContrastScreen
  // returns 0.
  for (int32_t flags = 2; SysMenu_ContrastScreen(flags); flags = 0) {
    APPL_ProcessMessages(3);
    LCD_Update();
    if (!KEY_KeyHit()) SYS_Sleep10ms();  // waits for a key without spinning
  }
  APPL_EndSystemScreen();
  DISP_Page.redraw_all = 1;
}

// Returns a reference, so ++Cur() moves the interpreter's own scan position.
const char*& Cur() { return Intp->ScanPtr; }

bool Name(const char* required, const char* optional = "") { return Interp_AcceptWord(required, optional); }

// The returned 0 is also a valid value, so the failure shows only in the error code and in ArgRes.
int32_t Fail() {
  Interp_SetError(IE_SYNTAX);
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

int32_t Value(int32_t v) { return Interp_IntResult(v); }

// Drops EF_ASSIGN, so an "=" inside an argument is not taken as an assignment, and keeps
// EF_SYNTAX_ONLY, so a checking pass stays free of effects at depth.
uint8_t Nested(uint8_t flags) { return uint8_t(flags & (EF_SYNTAX_ONLY | EF_INT_ONLY)); }

// "=" and a value clipped to 0..127, which has no effect here.
int32_t Volume(uint8_t flags) {
  if (!(flags & EF_ASSIGN)) return Value(100);
  if (!Scan_AcceptAssign()) return Value(100);
  // Evaluated although the result is dropped: this moves the scan pointer past the operand.
  CalcSum(Nested(flags));
  return Value(1);
}

int32_t CanName(uint8_t flags) {
  (void)flags;
  // The digit is optional and selects nothing: with 1, 2 or none the same count is read.
  if (*Cur() == '1' || *Cur() == '2') ++Cur();
  if (!Name(".")) return Fail();
  // The count wraps at 16 bits: 65537 reads as 1.
  if (Name("r", "cnt")) return Value(int32_t(uint16_t(CdrvGetRxCount())));
  if (Name("debug")) return Value(0);
  return Fail();
}

// "(" mask "," x "," y ")" of the status icons.
int32_t ShowIcons(uint8_t flags) {
  Scan_SkipBlanks();
  if (Scan_AcceptOpenParen()) {
    uint32_t mask = uint32_t(CalcSum(Nested(flags)));
    // The current position is the default, so an omitted x or y keeps its value.
    int32_t x = SysValues.StatusIconX, y = SysValues.StatusIconY;
    if (Scan_AcceptComma()) x = CalcSum(Nested(flags));
    if (Scan_AcceptComma()) y = CalcSum(Nested(flags));
    Scan_AcceptCloseParen();
    if (!(flags & EF_SYNTAX_ONLY)) {
      SysValues.StatusIconMask = mask;
      SysValues.StatusIconX = x;
      SysValues.StatusIconY = y;
    }
  }
  return Value(1);
}

}  // namespace

// The first letter picks the group of names to try; a name that matches none of its group leaves
// the switch and fails.
int32_t CalcSysName(uint8_t flags) {
  const bool assign = flags & EF_ASSIGN;
  const bool check = flags & EF_SYNTAX_ONLY;
  if (!Name(".")) return Fail();
  switch (*Cur()) {
    case 'a':
      if (Name("alight")) {
        if (assign && Scan_AcceptAssign()) {
          int32_t v = CalcSum(Nested(flags));
          // Keeps the low eight bits: 300 is stored as 44.
          if (!check) SysValues.Light = uint8_t(v);
          return Value(1);
        }
        return Value(SysValues.Light);
      }
      if (Name("audio_vol")) return Volume(flags);
      break;
    case 'c':
      if (Name("click_vol")) return Volume(flags);
      if (Name("can")) return CanName(flags);
      break;
    case 'e':
      if (Name("edit_contrast")) {
        if (!check) EditContrast();
        return Value(1);
      }
      break;
    case 'l':
      if (Name("lost")) return Value(0);
      break;
    case 'm':
      if (Name("menu")) {
        if (!assign) return Fail();
        int32_t v = CalcArg(Nested(flags));
        if (!check) SysValues.MenuRequest = v;
        return Value(1);
      }
      break;
    case 'p':
      if (Name("pwm0")) return Value(SysValues.Pwm0);
      if (Name("poff")) {
        // As with menu and reset, use without EF_ASSIGN is an error before anything is changed.
        if (!assign) return Fail();
        if (!check) SysValues.ShutdownCode = 0x20000;
        return Value(0);
      }
      break;
    case 'r':
      if (Name("reset")) {
        if (!assign) return Fail();
        if (!check) {
          // Files and sockets are closed before the two request flags are raised; the function
          // then returns normally.
          ScriptFile_CloseAll();
          Inet_CloseAllSockets();
          RTC_WriteResetMarker(111);
          Interp_ResetRequested = 1;
          APPL_ResetRequest = 1;
        }
        return Value(1);
      }
      break;
    case 's':
      if (Name("set_time")) {
        if (!check) SysValues.MenuRequest = SYSMENU_SET_TIME_SCREEN;
        return Value(1);
      }
      if (Name("show_icons")) return ShowIcons(flags);
      break;
    case 't':
      if (Name("temp")) return Value(SysValues.Temperature);
      if (Name("t_shutdown")) {
        Scan_SkipBlanks();
        if (Scan_AcceptOpenParen()) {
          // The argument is parsed only to get past it; its value is not used.
          CalcSum(Nested(flags));
          Scan_AcceptCloseParen();
        }
        return Value(1);
      }
      break;
    case 'v':
      if (Name("vsup")) return Value(SysValues.SupplyVoltage);
      if (Name("vcap")) return Value(SysValues.CapacitorVoltage);
      break;
    default: break;
  }
  return Fail();
}

int32_t CalcCard(uint8_t flags) {
  const bool assign = flags & EF_ASSIGN;
  if (!Name(".")) return Fail();
  if (Name("insert")) {
    // True for state 1 alone, while "state" below gives the raw number: state 2 reads as 0 here
    // and as 2 there.
    if (!assign) return Value(APPL_CardState == 1 ? 1 : 0);
    if (!(flags & EF_SYNTAX_ONLY)) APPL_CardInsert();
    return Value(1);
  }
  if (Name("dspace")) return Value(0);
  if (Name("perf")) {
    CalcArg(Nested(flags));
    return Value(0);
  }
  if (Name("remove")) return Value(0);
  if (Name("st", "ate")) return Value(APPL_CardState);
  return Fail();
}
