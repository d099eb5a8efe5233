/*
 * Runs one command word: its first letter selects a handler, which matches the word, reads the
 * arguments at the shared scan cursor and applies the effect. Matching accepts prefixes and
 * consumes them, so the order of tests matters: a longer word has to come before a shorter one
 * that begins it. Handlers answer through CmdRun, setting recognised for an understood command and
 * clearing cont when the rest of the line must not run. Under EF_SYNTAX_ONLY arguments are still
 * parsed, so that the cursor moves past them, while display settings and drawing are held back.
 * Functions of other subsystems are called through one gate, which refuses them where outside
 * effects are not allowed.
 */
#include "runtime/interp_command_words.h"

#include <cstring>

#include "can/ucan.h"
#include "canopen/cli_sdo.h"
#include "canopen/cop_slave.h"
#include "canopen/node_scan.h"
#include "devices/key_matrix.h"
#include "devices/ser_port.h"
#include "devices/sys_services.h"
#include "display/disp_boxes.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "net/udp_channels.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp_builtins.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "runtime/page_switching.h"
#include "runtime/script_bridge.h"
#include "runtime/sys_values.h"
#include "script/cli_script_context.h"
#include "script/cli_script_values.h"
#include "script/script_sys.h"
#include "transfer/crx.h"


// Called in place of Interp_GotoPage when a goto or call is only checked.
void Interp_CheckPageArgument();

namespace {

const char*& Cur() { return Intp->ScanPtr; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool Check(const CmdRun& run) { return run.flags & EF_SYNTAX_ONLY; }
uint8_t SumFlags(const CmdRun& run) { return Interp_SumFlags(run); }

// Moves the cursor past the word on success. The optional part is the rest of the long form, so
// Word("ar", "r") takes both "ar" and "arr".
bool Word(const char* shortForm, const char* optional = "") { return Interp_AcceptWord(shortForm, optional); }

// "= v" (the "=" optional): the value of the sum.
int32_t AssignedValue(const CmdRun& run) {
  Scan_AcceptAssign();
  return CalcSum(SumFlags(run));
}

// Value of "= v", or the pending integer with flags 0x40 and no "="; false when neither.
bool AssignedOrPending(const CmdRun& run, int32_t* v) {
  // A written "=" wins over the pending value. On false, *v is left unchanged.
  if (Scan_AcceptAssign()) return *v = CalcSum(SumFlags(run)), true;
  if (run.flags & EF_ASSIGN) return *v = Intp->PendingInt, true;
  return false;
}

// Parenthesised integer arguments separated by commas; a missing ")" is tolerated.
int ParenArgs(const CmdRun& run, int32_t* args, int maxArgs) {
  // Entries without an argument keep the caller's presets. Surplus arguments are evaluated and
  // dropped: "(1, 2, 3)" with maxArgs 2 stores 1 and 2 and returns 2. No parenthesis and "()" both
  // return 0.
  Scan_SkipBlanks();
  if (!Scan_AcceptOpenParen()) return 0;
  int n = 0;
  do {
    Scan_SkipBlanks();
    if (*Cur() == ')') break;
    int32_t v = CalcSum(SumFlags(run));
    if (n < maxArgs) args[n] = v;
    ++n;
  } while (Scan_AcceptComma());
  Scan_AcceptCloseParen();
  return n < maxArgs ? n : maxArgs;
}

// A component function of another module called for an assignment or trigger.
// Under EF_NO_OUTSIDE_EFFECT (file values, previews) it is refused and ends the line.
void ComponentCommand(CmdRun& run, int32_t (*fn)(uint8_t)) {
  // Tested before the call, so a refused component function is not entered at all.
  if (Interp_OutsideEffectsRefused(run.flags)) {
    Interp_SetError(IE_FUNC_UNAVAILABLE);
    run.cont = 0;
    return;
  }
  // EF_ASSIGN tells the function that it is used as a command and not read inside a sum. Its
  // result is dropped, and the command counts as recognised whatever it returns.
  fn(uint8_t(run.flags | EF_ASSIGN));
  run.recognised = 1;
}

int32_t Clip(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool RunModeOneOnline() { return APPL_RunMode == 1 && !DISP_OfflineRendering; }

void CmdB(CmdRun& run) {
  if (Word("be", "ep")) return Interp_ExecBeep(run);
  if (Word("bk")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    if (!Check(run)) DISP_SetActiveButtonGroup(uint8_t(v));
  } else if (Word("bl")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    // Limited instead of cut to a byte: 300 is stored as 255, not as 44.
    if (!Check(run)) Builtins.BlByte = uint8_t(Clip(v, 0, 255));
  } else if (Word("bs")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    if (!Check(run)) DISP_SetActiveButtonGroup(uint8_t(v));
  } else if (Word("bt")) {
    // The value is evaluated only to move the cursor behind it.
    AssignedValue(run);
    run.recognised = 1;
  }
}

void CmdG(CmdRun& run) {
  // Set in advance, because any word not matched below is taken as a goto.
  run.recognised = 1;
  if (Word("gf")) return Interp_GradientCommand(run);
  if (Word("gesture")) {
    int32_t v = AssignedValue(run);
    if (!Check(run)) APPL_LastUnhandledGesture = v;
    return;
  }
  if (Word("gg", "r")) {
    // A group or page that is not given is passed on as -1.
    int32_t a[2] = {-1, -1};
    ParenArgs(run, a, 2);
    run.cont = 0;
    if (!Check(run)) GotoPageGroup(a[0], a[1]);
    return;
  }
  // Skips the "g" and whatever lower-case letters follow, so "g", "go" and "goto" all leave the
  // cursor at the page argument.
  ++Cur();
  while (IsLower(*Cur())) ++Cur();
  // A page change ends the line, also when it is only checked.
  run.cont = 0;
  if (Check(run))
    Interp_CheckPageArgument();
  else
    Interp_GotoPage(0, "GOTO");
}

void CmdK(CmdRun& run) {
  if (Word("kcb")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    if (!Check(run)) ApplLoop.key_byte = uint8_t(v);
  } else if (Word("keyrepeat")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    // Stored in tenths of the given value: 250 becomes 25. Values from 1 to 9 divide to 0 and are
    // raised to 1, so that only zero or less stores 0. From 2550 on the byte stays at 255.
    if (!Check(run)) KEY_RepeatDelay = uint8_t(v <= 0 ? 0 : Clip(v / 10, 1, 255));
  } else if (Word("keytable")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    if (!Check(run)) KEY_TableSelect = v;
  } else if (Word("kl")) {
    // The upper limit keeps the value within the 16-bit counters.
    int32_t v = Clip(CalcSum(SumFlags(run)), 0, 43200);
    // A "t" directly behind the value changes only the running countdown and leaves the reload
    // value as it was.
    const bool countdownOnly = *Cur() == 't';
    if (countdownOnly) ++Cur();
    run.recognised = 1;
    if (!Check(run)) {
      KEY_SecCountdown = uint16_t(v);
      if (!countdownOnly) KEY_SecReload = uint16_t(v);
    }
  } else {
    // The words above did not match, so the cursor is still at the "k". A second letter c, e or l
    // leaves the word unrecognised without stopping the line.
    const char c = Cur()[1];
    if (c != 'c' && c != 'e' && c != 'l') run.cont = 0;
  }
}

void CmdM(CmdRun& run) {
  const bool mi = Word("mi");
  if (!mi && !Word("mm")) {
    run.cont = 0;
    return;
  }
  int32_t a[1] = {0};
  // Both "mi(3)" and "mi=3" are accepted; the assignment form is tried when no parenthesised
  // argument was read.
  if (!ParenArgs(run, a, 1)) a[0] = AssignedValue(run);
  run.recognised = 1;
  if (Check(run) || APPL_RunMode != 1) return;
  if (mi) {
    DISP_SelectLine(a[0]);
    return;
  }
  int32_t v = a[0];
  // Bit 0x08 means leave without committing and is removed from the mode: 9 selects mode 1 and
  // skips the commit. Without it, a value being edited in edit mode 2 is committed before the mode
  // changes.
  if (v & 0x08)
    v &= ~0x08;
  else if (DISP_Page.edit_mode == 2)
    DISP_EditCommitValue();
  DISP_SetSelectMode(v);
}

void CmdN(CmdRun& run) {
  if (Word("ni")) {
    // Takes the rest of "night" if it is there; its result does not matter, since "ni" alone is
    // enough.
    Word("ght");
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    // The IC_COMMANDS context may switch night mode in any run mode, and off-line too.
    if (!Check(run) && ((!DISP_OfflineRendering && APPL_RunMode == 1) || Interp_Context() == IC_COMMANDS))
      DISP_SetNightMode(v != 0);
    return;
  }
  // "nsc" and "nvs" must be tested before "nv", which would otherwise take the start of "nvs".
  if (Word("nsc", "an")) return ComponentCommand(run, CalcNodeScan);
  if (Word("nvs")) {
    run.recognised = 1;
    // A save starts only if a value has changed and no save is pending. The flag is cleared before
    // the start, so a later change to an nv value sets it again and the next "nvs" saves that one.
    if (Interp_Context() != IC_CHECK && !Check(run) && user_settings.nv_changed && !APPL_NvSavePending()) {
      user_settings.nv_changed = 0;
      APPL_StartNvSave();
    }
    return;
  }
  if (Word("nv")) return Interp_AssignNv(run);
}

void CmdO(CmdRun& run) {
  if (Word("ob", "d")) return ComponentCommand(run, CalcObd);
  if (!Word("ou", "t")) {
    run.cont = 0;
    return;
  }
  run.recognised = 1;
  const bool online = !DISP_OfflineRendering && !Check(run);
  // With a digit attached, outputs count from 1: "out3=1" sets bit 2. In the form with two
  // arguments bits count from 0, so "out(2, 1)" sets the same bit.
  if (Scan_IsDigit(uint8_t(*Cur()))) {
    int bit = int(Scan_PtrParseDecimal(&Cur())) - 1;
    int32_t a[1] = {0};
    int32_t v = 0;
    if (ParenArgs(run, a, 1)) v = a[0];
    else if (!AssignedOrPending(run, &v)) v = 0;
    if (online && bit >= 0 && bit < 32) Interp_SetOutputBit(bit, v != 0);
    return;
  }
  int32_t a[2] = {0, 0};
  const int n = ParenArgs(run, a, 2);
  if (!online) return;
  // One argument writes the whole byte, two write a single bit. Empty parentheses change nothing.
  if (n == 1) Interp_SetOutputByte(a[0]);
  else if (n == 2 && a[0] >= 0 && a[0] < 32) Interp_SetOutputBit(a[0], a[1] != 0);
}

void CmdR(CmdRun& run) {
  // A remark: the cursor stays here, and clearing cont keeps the text behind it from being run.
  if (std::strncmp(Cur(), "rem", 3) == 0) {
    run.recognised = 1;
    run.cont = 0;
    return;
  }
  if (Word("reset")) {
    run.recognised = 1;
    if (!Check(run)) Interp_RequestReset();
    return;
  }
  // A lone "r" counts as a return only if it is the single lower-case letter at the command's
  // start; otherwise words such as "rot" would be taken for it.
  if (Word("ret") || (run.lowerCount == 1 && Word("r"))) {
    while (IsLower(*Cur())) ++Cur();
    // A check ends the line as a real return does, but leaves the call state alone.
    if (Check(run)) {
      run.recognised = 1;
      run.cont = 0;
      return;
    }
    return Interp_ReturnFromCall(run);
  }
  if (Word("ro", "t")) {
    if (!Scan_AcceptChar('.')) return;
    const char c = *Cur();
    if (c == 'f' || c == 'p') {
      while (IsLower(*Cur())) ++Cur();
      if (!Scan_AcceptAssign()) {
        Interp_Report("Expect assignment to rot.%c near \"%s\" .", c, run.start);
        run.cont = 0;
        return;
      }
      int32_t v = CalcSum(SumFlags(run));
      run.recognised = 1;
      if (Check(run)) return;
      if (c == 'p') {
        // The encoder itself is not moved. The offset is chosen so that position plus offset gives
        // v: at position 12, assigning 5 stores -7.
        KEY_EncoderOffset = v - KEY_GetEncoderPosition();
      } else if (APPL_RunMode == 1) {
        // Maps the command's numbering to that of KEY_SetEncoderMode, where 1 and 2 change places.
        // Values outside 0 to 3 are ignored.
        static const int8_t modes[4] = {0, 2, 1, 3};
        if (v >= 0 && v <= 3) KEY_SetEncoderMode(uint8_t(modes[v]));
      }
      return;
    }
    Interp_Report("Cannot assign \"rot.%c\"-component .", c);
    run.cont = 0;
    return;
  }
  if (std::strncmp(Cur(), "re", 2) == 0) run.cont = 0;
}

void CmdS(CmdRun& run) {
  if (Word("script.")) {
    // Access to the script counts as an outside effect, so it is refused before any name is read.
    if (Interp_OutsideEffectsRefused(run.flags)) {
      Interp_SetError(IE_FUNC_UNAVAILABLE);
      run.cont = 0;
      return;
    }
    run.recognised = 1;
    // With EF_ASSIGN the value is already pending, so only a variable name is read here. Without
    // it, the text behind "script." goes to the script component.
    if (run.flags & EF_ASSIGN) {
      char name[41];
      int n = 0;
      while ((Scan_IsAlnum(uint8_t(*Cur())) || *Cur() == '_') && n < 40) name[n++] = *Cur()++;
      // A type suffix belongs to the name used for the search. It is taken only while there is
      // room for it and the closing zero.
      if (n < 40 && (*Cur() == '%' || *Cur() == '!' || *Cur() == '$')) name[n++] = *Cur()++;
      name[n] = 0;
      if (!n) return Interp_Report("Missing name after 'script.'");
      ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, name);
      if (v)
        Interp_AssignScriptVariable(v, 0);
      else
        Interp_Report("Unknown name of script-variable.");
      return;
    }
    return Interp_RunScriptComponent(&Cur());
  }
  if (Word("sd", "o")) return ComponentCommand(run, CalcSdo);
  if (Word("ser")) return ComponentCommand(run, SER_EvalFunction);
  if (Word("sys")) return ComponentCommand(run, CalcSysName);
}

void CmdT(CmdRun& run) {
  const char c = Cur()[1];
  if (c != 'r' && c != 's') {
    run.cont = 0;
    return;
  }
  // Exactly one digit selects the timer, so the index is 0 to 9. Without a digit the word stays
  // unrecognised, but the line may go on.
  if (!Scan_IsDigit(uint8_t(Cur()[2]))) return;
  const int n = Cur()[2] - '0';
  // Skips the two letters and the digit together, as in "ts3".
  Cur() += 3;
  run.recognised = 1;
  if (c == 'r') {
    if (!Check(run)) APPL_UserTimers[n] = -1;
    return;
  }
  int32_t v = CalcSum(SumFlags(run));
  // The timer takes 16 bits, so a larger value loses its upper half.
  if (!Check(run)) APPL_UserTimers[n] = int16_t(v);
}

// "(x1, y1, x2, y2[, extra...])": the box into DISP_LastRect and up to two extra values.
int BoxArgs(const CmdRun& run, int32_t extra[2]) {
  // Returns how many extra values were read. The others keep the caller's presets.
  Scan_SkipBlanks();
  Scan_AcceptOpenParen();
  DISP_ParseRect(0, 0);
  int n = 0;
  while (n < 2 && Scan_AcceptComma()) extra[n++] = CalcSum(SumFlags(run));
  Scan_AcceptCloseParen();
  return n;
}

void Drawn() { Interp_MarkDrawn(); }

uint8_t LineWidth(int32_t w) { return uint8_t(w < 1 ? 1 : w > 16 ? 16 : w); }

// Drawing words: "ci", "fi", "fr", "li", "pi".
bool DrawCommand(CmdRun& run) {
  // Returns false with the cursor unmoved if no drawing word matches, so callers can go on testing
  // their own words.
  int32_t extra[2] = {1, 255};
  const DispRect4& r = DISP_LastRect;
  if (Word("ci")) {
    int n = BoxArgs(run, extra);
    if (!Check(run)) LCD_DrawEllipse(r.x1, r.y1, r.x2, r.y2, LineWidth(n ? extra[0] : 1)), Drawn();
  } else if (Word("li")) {
    int n = BoxArgs(run, extra);
    if (!Check(run)) LCD_DrawLine(r.x1, r.y1, r.x2, r.y2, LineWidth(n ? extra[0] : 1), 0xFFFF, 0), Drawn();
  } else if (Word("fi")) {
    // Replaces the preset 1, which is a line width, because here the first extra value is a fill
    // pattern.
    extra[0] = 255;
    int n = BoxArgs(run, extra);
    if (!Check(run)) {
      const uint8_t even = uint8_t(n >= 1 ? extra[0] : 255), odd = uint8_t(n >= 2 ? extra[1] : 255);
      LCD_FillRectRel(r.x1, r.y1, r.x2, r.y2, even, odd);
      Drawn();
    }
  } else if (Word("fr")) {
    // Extra values are parsed but not used: the frame consists of four lines of width 1 that run
    // round the box and share its corners.
    BoxArgs(run, extra);
    if (!Check(run)) {
      LCD_DrawLine(r.x1, r.y1, r.x2, r.y1, 1, 0xFFFF, 0);
      LCD_DrawLine(r.x2, r.y1, r.x2, r.y2, 1, 0xFFFF, 0);
      LCD_DrawLine(r.x2, r.y2, r.x1, r.y2, 1, 0xFFFF, 0);
      LCD_DrawLine(r.x1, r.y2, r.x1, r.y1, 1, 0xFFFF, 0);
      Drawn();
    }
  } else if (Word("pi")) {
    Scan_SkipBlanks();
    Scan_AcceptOpenParen();
    DISP_ParseXY(0, 0);
    Scan_AcceptCloseParen();
    if (!Check(run)) LCD_SetPixel(r.x1, r.y1), LCD_Screen.displayChanged = 1;
  } else {
    return false;
  }
  run.recognised = 1;
  return true;
}

// "pdo[n]." followed by cyc, dat[i], id or tx.
void PdoCommand(CmdRun& run) {
  Scan_SkipBlanks();
  // Without an index the first record is meant, so "pdo.id" is the same as "pdo[0].id".
  int32_t n = 0;
  if (Scan_AcceptChar('[')) {
    n = CalcSum(SumFlags(run));
    Scan_AcceptChar(']');
  }
  if (n < 0 || n >= MAX_PDO_CHANNELS) return Interp_Report("Illegal PDO-Number (%ld) near \"%s\".", long(n), run.start);
  if (!Scan_AcceptChar('.')) return Interp_Report("PDO-component missing near \"%s\".", run.start);
  CopPdoMirror& pdo = COP_Mirror.Pdo[n];
  const bool apply = !Check(run) && !DISP_OfflineRendering;
  bool reported = false;
  // Reads "= v" for a component. If the "=" is missing it reports that and still evaluates the
  // sum; reported then keeps the command from being marked as recognised.
  auto value = [&](const char* missing) {
    if (!Scan_AcceptAssign()) {
      Interp_Report(missing, run.start);
      reported = true;
    }
    return CalcSum(SumFlags(run));
  };
  if (Word("c", "yc")) {
    int32_t v = value("Expect assignment near \"%s\" .");
    if (apply) pdo.Cycle = uint16_t(v);
  } else if (Word("d", "at")) {
    int32_t i = 0;
    Scan_SkipBlanks();
    if (Scan_AcceptChar('[')) {
      i = CalcSum(SumFlags(run));
      Scan_AcceptChar(']');
    }
    int32_t v = value("Expect assignment to pdo.dat[i] near \"%s\" .");
    // The index wraps within the eight data bytes: dat[9] writes byte 1.
    if (apply) pdo.Data[i & 7] = uint8_t(v);
  } else if (Word("i", "d")) {
    int32_t v = value("Expect assignment to pdo.id near \"%s\" .");
    if (apply) {
      pdo.CanId = uint32_t(v);
      // Called after the new identifier is stored, so the hook finds it in the mirror.
      APPL_PdoReconfigureHook();
    }
  } else if (Word("t", "x")) {
    // Records 3..5 are the transmit PDOs 0x1800..0x1802.
    if (apply && n >= 3) COP_SendTpdo(0x1800 + n - 3);
  } else {
    return Interp_Report("Unknown pdo-component near \"%s\" .", run.start);
  }
  if (!reported) run.recognised = 1;
}

// "led(n[, pattern[, red[, green[, blue]]]])": LEDs 0..15 (others ignored, also off-line).
void LedCommand(CmdRun& run) {
  int32_t a[5] = {0, 255, 127, -1, -1};
  const int n = ParenArgs(run, a, 5);
  run.recognised = 1;
  // A missing colour takes the value of the one before it, which is why the order of these lines
  // matters: "led(2, 255, 40)" sets red, green and blue to 40.
  if (n < 3) a[2] = 127;
  if (n < 4) a[3] = a[2];
  if (n < 5) a[4] = a[3];
  if (Check(run) || a[0] < 0 || a[0] > 15) return;
  uint8_t* led = SIM_LedTable[a[0]];
  led[0] = uint8_t(a[1]);
  led[1] = uint8_t(a[2]);
  led[2] = uint8_t(a[3]);
  led[3] = uint8_t(a[4]);
}

void CmdZ(CmdRun& run) {
  if (!Word("zo")) {
    run.cont = 0;
    return;
  }
  run.recognised = 1;
  int32_t x = 1, y = 1;
  // "zo2" gives factor 2 in both directions, "zo21" gives x = 2 and y = 1. In parentheses, too, a
  // single value applies to both.
  if (Scan_IsDigit(uint8_t(*Cur()))) {
    x = y = *Cur()++ - '0';
    if (Scan_IsDigit(uint8_t(*Cur()))) y = *Cur()++ - '0';
  } else {
    Scan_SkipBlanks();
    if (Scan_AcceptOpenParen()) {
      x = y = CalcArg(SumFlags(run));
      if (Scan_AcceptComma()) y = CalcArg(SumFlags(run));
      Scan_AcceptCloseParen();
    }
  }
  if (Check(run)) return;
  // Factors below 1 are raised to 1.
  LCD_SetZoom(uint8_t(x < 1 ? 1 : x), uint8_t(y < 1 ? 1 : y));
}

void CmdUV(CmdRun& run) {
  if (Word("udp")) return ComponentCommand(run, UDP_InterpretCommand);
  if (Word("vkey")) return ComponentCommand(run, DISP_VirtualKeyboardComponent);
  if (Word("var")) return ComponentCommand(run, Interp_IndirectVar);
  run.cont = 0;
}

}  // namespace

int32_t Interp_ResetRequested = 0;

// Only raises requests and resets nothing itself. The "reset" command leaves cont set, so commands
// behind it on the line may still run.
void Interp_RequestReset() {
  Interp_ResetRequested = 1;
  APPL_ResetRequest = 1;
  APPL_ProtocolRestartRequest = 1;
}

// Passes on the syntax-only flag alone. EF_ASSIGN must not reach an argument's evaluation, since
// it marks a component as the target of an assignment.
uint8_t Interp_SumFlags(const CmdRun& run) { return uint8_t(run.flags & EF_SYNTAX_ONLY); }

void Interp_MarkDrawn() {
  DISP_ExtendDirtyRect();
  LCD_Screen.displayChanged = 1;
}
// There is room for one request, so a newer beep replaces the one before.
BeepRequest Interp_BeepRequest{};

void Interp_RunScriptComponent(const char** cursorRef) {
  char text[80];
  int32_t type = 0;
  uint32_t value = 0;
  // The value itself is dropped, since the component runs as a command here. Results 0, 16 and 125
  // pass without a report.
  const int r = CalcScriptComponent(cursorRef, text, sizeof text, &type, &value);
  if (r != 0 && r != 16 && r != 125) Interp_Report("Script error: \"%s\" .", Interp_ErrorText(uint8_t(r)));
}

void Interp_ExecCommandsA(CmdRun& run) {
  if (Word("ar", "r")) {
    ArrayRef* ref = Array_RingRef(0);
    Array_InitRef(ref, Array_InterpArray());
    const int shape = Array_ParseRefRange(ref, 0);
    // Only a reference to exactly one element can take a plain value; other ranges need an
    // initialiser.
    const bool single = shape == 3 && ref->Count == 1;
    if (Scan_AcceptAssign()) {
      run.recognised = 1;
      if (single) {
        int32_t i = CalcSum(SumFlags(run));
        const int32_t t = VT_Code(Intp->SumRes.Type);
        // Elements are floats, so an integer beyond 24 bits may be rounded: 16777217 is stored as
        // 16777216.
        if (!Check(run)) Array_RefWriteValue(ref, (t == VT_FLOAT || t == VT_DOUBLE) ? float(Intp->SumRes.Value) : float(i));
      } else if (Check(run)) {
        CalcSum(EF_SYNTAX_ONLY);
      } else {
        Array_ParseInitialiser(ref);
      }
    } else if ((run.flags & EF_ASSIGN) && single) {
      // No "=" was written, so the pending value is stored: the floating-point one, or the integer
      // when PendingDouble holds EVAL_NO_VALUE.
      run.recognised = 1;
      if (!Check(run))
        Array_RefWriteValue(ref, float(Intp->PendingDouble == EVAL_NO_VALUE ? double(Intp->PendingInt) : Intp->PendingDouble));
    }
    return;
  }
  if (Word("au")) return Interp_AudioCommand(run);
}

void Interp_ExecBeep(CmdRun& run) {
  int32_t a[5] = {0, 0, 100, 0, 0};
  const int n = ParenArgs(run, a, 5);
  run.recognised = 1;
  if (Check(run)) return;
  Interp_BeepRequest = BeepRequest{};
  Interp_BeepRequest.Frequency = a[0];
  // With a frequency alone the duration is 0 ticks. Frequency 0, or no argument, also sets the
  // volume to 0.
  if (n <= 1) {
    Interp_BeepRequest.DurationTicks = 0;
    Interp_BeepRequest.Volume = a[0] == 0 ? 0 : 100;
  } else {
    // One unit is 10 ticks, and a zero or negative duration becomes 1 tick.
    Interp_BeepRequest.DurationTicks = a[1] * 10 < 1 ? 1 : a[1] * 10;
    Interp_BeepRequest.Volume = n >= 3 ? a[2] : 100;
  }
  // Integer division leaves a tenth of the argument: 25 becomes 2.
  Interp_BeepRequest.FreqMod = n >= 4 ? a[3] * 10 / 100 : 0;
  Interp_BeepRequest.AmplMod = n >= 5 ? a[4] : 0;
  // The request is still made outside run mode 1 and off-line, but silently.
  if (!RunModeOneOnline()) Interp_BeepRequest.Volume = 0;
  Interp_BeepRequest.Pending = 1;
}

void Interp_ExecCommandsC(CmdRun& run) {
  // Read before the tests, since a matching word moves the cursor. It is needed further down to
  // recognise a lone "c".
  const char c = Cur()[1];
  if (DrawCommand(run)) return;
  // Has to come before "cr", which would match its first two letters.
  if (Word("crx")) return ComponentCommand(run, CalcCrx);
  if (Word("cr")) {
    if (*Cur() == '1' || *Cur() == '2') ++Cur();
    return void(run.recognised = 1);
  }
  if (Word("ctx")) {
    if (Scan_IsDigit(uint8_t(*Cur()))) ++Cur();
    Scan_SkipBlanks();
    if (!Scan_AcceptOpenParen()) Interp_Report("Missing left parenthesis after \"ctx\".");
    // The frame is parsed and checked; the simulated terminal sends nothing.
    CanMessage frame{};
    if (!StringToCan(&frame)) {
      // An error code already set by the parser is more exact and is kept.
      if (Intp->ErrorCode == 0) Interp_SetError(IE_SYNTAX);
      Interp_Report("StringToCan() failed near \"%s\".", run.start);
      return;
    }
    Scan_AcceptCloseParen();
    return void(run.recognised = 1);
  }
  if (Word("ct")) return void(run.recognised = 1);
  if (Word("con", "trast")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    if (!Check(run)) DISP_Contrast = uint8_t(v);
    return;
  }
  // Has to come before the call, whose short form "ca" begins this word.
  if (Word("car", "d")) return ComponentCommand(run, CalcCard);
  if (Word("cl", "s")) {
    run.recognised = 1;
    if (Check(run)) return;
    const int16_t options = display_page.hdr.fl;
    // The page's option bits decide: 0x02 clears the display and requests a full redraw, 0x100
    // only clears, and without both only the redraw is requested.
    if (options & 0x02) {
      LCD_ClearScreen();
      DISP_Page.redraw_all = 1;
    } else if (options & 0x100) {
      LCD_ClearScreen();
    } else {
      DISP_Page.redraw_all = 1;
    }
    LCD_Screen.displayChanged = 1;
    return;
  }
  // The third letter must not be lower-case, so that "co" does not take the start of a longer
  // word.
  if (Cur()[1] == 'o' && !IsLower(Cur()[2]) && Word("co")) {
    Scan_SkipBlanks();
    Scan_AcceptOpenParen();
    const uint32_t fg = CalcColour(SumFlags(run));
    // A background that is not given is passed on as 255.
    const uint32_t bg = Scan_AcceptComma() ? CalcColour(SumFlags(run)) : 255u;
    Scan_AcceptCloseParen();
    run.recognised = 1;
    if (!Check(run)) DISP_SetColors(fg, bg);
    return;
  }
  // Besides "ca" and "call", a "c" with no lower-case letter behind it is a call.
  if (Word("ca", "ll") || !IsLower(c)) {
    run.recognised = 1;
    run.cont = 0;
    if (Check(run))
      Interp_CheckPageArgument();
    else
      Interp_GotoPage(1, "CALL");
    return;
  }
  if (Word("cgate")) return void(run.recognised = 1);
  Interp_Report("Unknown interpreter command  near \"%s\".", run.start);
}

void Interp_ExecDim(CmdRun& run) {
  if (Word("dm")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    if (!Check(run)) {
      // The mode is kept in Builtins as well as set in the LCD driver, so the two must change
      // together.
      Builtins.DrawModeByte = uint8_t(v);
      LCD_SetDrawMode(uint8_t(v));
    }
    return;
  }
  // "dia", "dim" and "dis" must be tested before the two-letter "di", which begins all of them.
  if (Word("dia")) return ComponentCommand(run, DIA_ScriptAccess);
  if (Word("dim")) {
    Scan_SkipBlanks();
    if (!Scan_AcceptText("arr")) return Interp_Report("Missing array name in \"dim\"-command.");
    FloatArray3* arr = Array_InterpArray();
    ArrayRef ref;
    Array_InitRef(&ref, arr);
    Scan_SkipBlanks();
    if (*Cur() != '[') {
      if (!Interp_IsSilent()) Interp_Report("Illegal \"dim\"- syntax.");
      return;
    }
    Array_ParseRefRange(&ref, 1);
    run.recognised = 1;
    if (Check(run) || DISP_OfflineRendering) return;
    // A size is the last index plus one: a last index of 9 gives 10 elements. If the sizes are as
    // before, the array is left alone.
    const int s1 = ref.Last1 + 1, s2 = ref.Last2 + 1, s3 = ref.Last3 + 1;
    if (s1 == arr->Size[0] && s2 == arr->Size[1] && s3 == arr->Size[2]) return;
    Array_Dimension(arr, s1, s2, s3);
    return;
  }
  if (Word("dis", "p")) return ComponentCommand(run, DISP_ScriptLineAccess);
  if (Word("di")) {
    int32_t v = AssignedValue(run);
    run.recognised = 1;
    if (Check(run)) return;
    if (APPL_RunMode == 1 || APPL_RunMode == 2 || Interp_Context() == IC_COMMANDS) {
      // Reduced to 0 or 1 to compare with the stored state, so the driver is called only on a real
      // change.
      const int32_t inverse = v != 0;
      if (inverse != APPL_InverseDisplay) {
        APPL_InverseDisplay = inverse;
        LCD_SetInverseDisplay(uint8_t(inverse));
      }
    }
  }
}

void Interp_AssignNv(CmdRun& run) {
  Scan_SkipBlanks();
  const bool bracket = Scan_AcceptChar('[');
  // Both "nv[3]=5" and the form without brackets are accepted.
  int32_t index = bracket ? CalcSum(SumFlags(run)) : CalcArg(SumFlags(run));
  if (bracket) Scan_AcceptChar(']');
  if (!Scan_AcceptAssign()) Interp_Report("Expect assignment near \"%s\" .", run.start);
  int32_t v = CalcSum(SumFlags(run));
  // Tested after the value is parsed, so the cursor is behind the assignment even when the index
  // is refused.
  if (index < 0 || index >= NR_NV_VALUES) {
    Interp_Report("Illegal array index: nv[%d].", int(index));
    return;
  }
  run.recognised = 1;
  if (Interp_Context() == IC_CHECK || Check(run)) return;
  // Writing an equal value does not set nv_changed, so a following "nvs" has nothing to save.
  if (user_settings.nv_value[index] != v) {
    user_settings.nv_value[index] = v;
    user_settings.nv_changed = 1;
  }
}

void Interp_ExecCommandsP(CmdRun& run) {
  if (Word("ps")) return Interp_PageScanCommand(run);
  if (DrawCommand(run)) return;
  // Has to come before "pk", which is accepted below without any effect.
  if (Word("pktime")) {
    int32_t v = 0;
    if (!AssignedOrPending(run, &v)) return Interp_Report("Expect assignment after 'pktime' near \"%s\" .", run.start);
    run.recognised = 1;
    if (!Check(run)) Builtins.PkTime = int16_t(v);
    return;
  }
  if (Word("pk")) return void(run.recognised = 1);
  if (Word("pa")) return Interp_PrintAtCommand(run);
  if (Word("pl", "ay")) return Interp_PlayCommand(run);
  if (Word("pd", "o")) return PdoCommand(run);
  if (Word("pop", "up")) return ComponentCommand(run, DISP_PopupComponent);
  if (Word("pow", "er")) {
    run.recognised = 1;
    // Without "=" the word is recognised but changes nothing.
    if (!Scan_AcceptAssign()) return;
    int32_t v = CalcSum(SumFlags(run));
    if (Check(run)) return;
    APPL_SetPowerState(uint8_t(v & 0xFF));
  }
}

// The cursor must be at the command's first letter. A letter without a case changes nothing in
// run, so the command stays unrecognised.
void Interp_ExecCommandWord(CmdRun& run) {
  switch (*Cur()) {
    case 'a': return Interp_ExecCommandsA(run);
    case 'b': return CmdB(run);
    case 'c': return Interp_ExecCommandsC(run);
    case 'd': return Interp_ExecDim(run);
    case 'g': return CmdG(run);
    case 'k': return CmdK(run);
    case 'm': return CmdM(run);
    case 'n': return CmdN(run);
    case 'o': return CmdO(run);
    case 'p': return Interp_ExecCommandsP(run);
    case 'r': return CmdR(run);
    case 's': return CmdS(run);
    case 't': return CmdT(run);
    case 'u': case 'v': return CmdUV(run);
    case 'z': return CmdZ(run);
    case 'f': case 'l':
      // Both letters share the drawing words "fi", "fr" and "li". Any other "f" word ends the
      // line, while an "l" word does so only if its second letter is not e, i or o.
      if (DrawCommand(run)) return;
      if (Word("le", "d")) return LedCommand(run);
      if (*Cur() == 'f') run.cont = 0;
      else if (Cur()[1] != 'e' && Cur()[1] != 'i' && Cur()[1] != 'o') run.cont = 0;
      return;
    case 'h':
      if (Word("hk")) return Interp_HotKeyCommand(run);
      return void(run.cont = 0);
    case 'i':
      if (Word("ic")) return Interp_IconCommand(run);
      return void(run.cont = 0);
    default: return;
  }
}
