/*
 * Runs a line of display commands from the interpreter's scan cursor and stores values in display
 * variables, script variables and the output word. Interp_ExecCommandLine loops over the line, and
 * DispatchCommand tries separators, comments, "@" assignments and command words before falling
 * back to display variables and then script names. The steps share the cursor in Intp and a
 * CmdRun, whose recognised and cont fields decide whether the loop goes on. A value comes either
 * from an expression after the assign sign or from the pending fields of Intp, which must be
 * filled before a run with EF_ASSIGN.
 */
#include "runtime/interp_command.h"

#include <cstring>

#include "display/disp_page.h"
#include "base/common_numbers.h"
#include "model/appl_data.h"
#include "model/terminal_memory.h"
#include "runtime/appl_events.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/display_vars.h"
#include "runtime/interp_command_words.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "runtime/interp_script_query.h"
#include "runtime/script_bridge.h"
#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"
#include "script/script_editor_link.h"


// The bit number wraps at 32, so the shift stays defined: bit 33 changes bit 1.
void Interp_SetOutputBit(int bit, int on) {
  const uint32_t mask = 1u << (bit & 31);
  DigitalOutputs = on ? DigitalOutputs | mask : DigitalOutputs & ~mask;
}

// Replaces the whole output word, so bits 8 to 31 are cleared too: 0x1FF leaves 0xFF.
void Interp_SetOutputByte(int value) { DigitalOutputs = uint32_t(value) & 0xFFu; }

// IC_COMMANDS permits assignment outside run modes 1 and 2, while offline rendering and IC_SILENT
// forbid it in every mode.
bool Interp_MayAssignVariables() {
  const uint8_t ctx = Interp_Context();
  return !DISP_OfflineRendering && (APPL_RunMode == 1 || APPL_RunMode == 2 || ctx == IC_COMMANDS) && ctx != IC_SILENT;
}

namespace {

constexpr int MAX_COMMANDS_PER_LINE = 1000;
constexpr int CMD_NAME_MAX = 40;

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Name (quoted or a word) and an optional ".xy" component, read directly.
uint16_t ReadNameAndComponent(char* name) {
  Scan_ParseStringOrName(name, CMD_NAME_MAX);
  uint16_t component = 0;
  const char* p = Intp->ScanPtr;
  // The component packs two lower-case letters, first one high: ".xy" gives 120 * 256 + 121 =
  // 30841. Without a match the cursor stays on the dot and 0 means no component.
  if (p[0] == '.' && IsLower(p[1]) && IsLower(p[2])) {
    component = uint16_t(uint8_t(p[1]) * 256 + uint8_t(p[2]));
    Intp->ScanPtr = p + 3;
  }
  Scan_SkipBlanks();
  return component;
}

// A syntax check parses the value and assigns nothing.
void AssignSum(int var, uint16_t component, uint8_t flags) {
  if (flags & EF_SYNTAX_ONLY) {
    CalcSum(EF_SYNTAX_ONLY);
    return;
  }
  // CalcSum must finish before the call below, because the other arguments read the type, text and
  // double it leaves behind; argument order alone would not guarantee that.
  int32_t i = CalcSum(0);
  APPL_AssignVarComponent(var, component, Intp->SumRes.Type, Eval_SumText(), Intp->SumRes.Value, i);
}

void AssignPending(int var, uint16_t component) {
  const char* text = Intp->PendingText ? Intp->PendingText : "";
  APPL_AssignVarComponent(var, component, Intp->PendingType, text, Intp->PendingDouble, Intp->PendingInt);
}

void MarkReferenced(int var) { APPL_VarValues()[var].flags |= VV_REFERENCED; }

// Step 4: a display variable named at the command's start.
void TryDisplayVariable(CmdRun& run) {
  // A command word that was tried first may have moved the cursor, so the name is read again from
  // the start.
  Intp->ScanPtr = run.start;
  if (!Interp_MayAssignVariables()) return;
  char name[CMD_NAME_MAX + 1];
  uint16_t component = ReadNameAndComponent(name);
  int var = APPL_FindVariable(name);
  if (var < 0 || var > 254) return;
  run.recognised = 1;
  MarkReferenced(var);
  // An assign sign in the text wins over the pending value. With neither, recognised drops back to
  // 0 and the script names get their turn.
  if (Scan_AcceptAssign())
    AssignSum(var, component, run.flags);
  else if ((run.flags & EF_ASSIGN) && !(run.flags & EF_SYNTAX_ONLY))
    AssignPending(var, component);
  else
    run.recognised = 0;
  APPL_MarkVarLinesChanged(var);
}

// Step 5: a script variable or function.
void TryScriptName(CmdRun& run) {
  Intp->ScanPtr = run.start;
  if (Interp_OutsideEffectsRefused(run.flags)) return;
  char name[CMD_NAME_MAX + 1];
  Scan_ParseStringOrName(name, CMD_NAME_MAX);
  if (!name[0]) return;
  ScriptContext* ctx = Script_HostContext();
  if (!Script_FindSymbol(ctx, 0, name)) return;
  run.recognised = 1;
  // The cursor now stands behind the name, where Interp_AssignScriptVariable looks for a "."
  // component. A function name also passes the symbol test above, but has no variable to assign
  // and is reported.
  if (run.flags & EF_ASSIGN) {
    ScriptVariable* v = Script_FindVariable(ctx, 0, name);
    if (v)
      Interp_AssignScriptVariable(v, 0);
    else
      Interp_Report("Unknown name of script-variable.");
    return;
  }
  // Evaluation needs the name itself, so the cursor goes back before the call, which takes its
  // address and can advance it.
  Intp->ScanPtr = run.start;
  Interp_RunScriptComponent(&Intp->ScanPtr);
}

// "@" followed by a name: an explicit assignment to a display variable.
void ExplicitAssignment(CmdRun& run) {
  ++Intp->ScanPtr;
  if (!Interp_MayAssignVariables()) return;
  char name[CMD_NAME_MAX + 1];
  uint16_t component = ReadNameAndComponent(name);
  if (!Scan_AcceptAssign()) return;
  int var = APPL_FindVariable(name);
  if (var >= 0 && var <= 254) {
    AssignSum(var, component, run.flags);
    run.recognised = 1;
    MarkReferenced(var);
    APPL_MarkVarLinesChanged(var);
  } else {
    // The value is still parsed, without effect, before the unknown name is reported.
    CalcSum(EF_SYNTAX_ONLY);
    Interp_Report("Cannot assign a value to \"%s\".", name);
  }
}

void DispatchCommand(CmdRun& run) {
  const char* p = Intp->ScanPtr;
  // "@" before a lower-case letter is dropped and the rest is handled as a command word; before
  // anything else it reaches ExplicitAssignment.
  if (p[0] == '@' && IsLower(p[1])) Intp->ScanPtr = ++p;
  run.lowerCount = 0;
  while (run.lowerCount < 5 && IsLower(p[run.lowerCount])) ++run.lowerCount;
  // Kept from before the branches move the cursor, so the fallback test below still sees the
  // command's first character.
  const char c = *p;
  if (c == ':' || c == ';') {
    ++Intp->ScanPtr;
    run.recognised = 1;
  } else if (c == '/' && p[1] == '/') {
    run.recognised = 1;
    run.cont = 0;
  } else if (c == 'R' && std::strncmp(p, "REM", 3) == 0) {
    run.recognised = 1;
    run.cont = 0;
  } else if (c == '@') {
    ExplicitAssignment(run);
  } else if (IsLower(c)) {
    Interp_ExecCommandWord(run);
  }
  if (!run.recognised && uint8_t(c) > ' ') {
    TryDisplayVariable(run);
    if (!run.recognised) TryScriptName(run);
  }
}

}  // namespace

// Returns the error code, 0 if none was set; a null cursor runs nothing. The first unrecognised
// command ends the line, as does a comment by clearing cont.
int32_t Interp_ExecCommandLine(uint8_t flags) {
  Intp->ErrorCode = 0;
  NoOutsideEffectScope noOutside(flags);
  CmdRun run{};
  run.flags = flags;
  run.remaining = MAX_COMMANDS_PER_LINE;
  run.cont = 1;
  if (!Intp->ScanPtr) return Intp->ErrorCode;
  for (;;) {
    Scan_SkipBlanks();
    run.start = Intp->ScanPtr;
    run.recognised = 0;
    DispatchCommand(run);
    --run.remaining;
    if (!run.recognised || !run.cont || run.remaining <= 0) break;
    // The terminating zero and control characters end the line. The cast keeps bytes from 0x80 up
    // from comparing as negative.
    if (uint8_t(*Intp->ScanPtr) < ' ') break;
  }
  return Intp->ErrorCode;
}

namespace {

// Assigns the pending value to the structure component named at the scan cursor.
void AssignScriptComponent(ScriptVariable* variable) {
  const ScriptTypeComponent* component = nullptr;
  uint32_t address = 0;
  // On failure the error is set and nothing is written.
  if (int err = Interp_ResolveScriptComponent(variable, &component, &address)) {
    Interp_SetError(uint8_t(err));
    return;
  }
  // A component behind an access function is not plain memory: read-only here.
  const bool readOnly = component->access != 0;
  void* target = TA_ToPtr(address, 4);
  const bool pendingFloat = Intp->PendingType == VT_FLOAT || Intp->PendingType == VT_DOUBLE;
  uint32_t word = 0;
  // The reference flag is masked out so that element references take the same cases as plain
  // components.
  switch (component->type & ~uint32_t(VT_ELEMENT_REF)) {
    case STC_INT: {
      if (readOnly || !target) return;
      const int32_t v = pendingFloat ? DoubleToInt32(Intp->PendingDouble) : Intp->PendingInt;
      std::memcpy(&word, &v, 4);
      break;
    }
    case STC_FLOAT: {
      if (readOnly || !target) return;
      const float f = pendingFloat ? float(Intp->PendingDouble) : float(Intp->PendingInt);
      std::memcpy(&word, &f, 4);
      break;
    }
    case STC_STRING:
      if (readOnly) Intp->StringBuf[0] = 0;
      return;
    default: Interp_SetError(IE_TYPE_CONFLICT); return;
  }
  // Old and new are compared as raw 32-bit patterns, which serves integers and floats alike, and
  // the script views are refreshed only on a real change. memcpy makes no demand on the target's
  // alignment.
  uint32_t old;
  std::memcpy(&old, target, 4);
  std::memcpy(target, &word, 4);
  if (old != word) {
    ScriptLink_RequestRefresh(SCRIPT_VIEW_VARIABLES | SCRIPT_VIEW_DEBUGGER);
  }
}

}  // namespace

// Converts the pending value to the variable's own type; a pairing without a conversion, such as
// text into an integer, leaves it unchanged. The second parameter is ignored.
void Interp_AssignScriptVariable(ScriptVariable* variable, int) {
  if (!variable) return;
  if (*Intp->ScanPtr == '.') return AssignScriptComponent(variable);
  const uint32_t old = variable->value.value;
  const uint32_t type = variable->value.type & 0xFF;
  const bool pendingFloat = Intp->PendingType == VT_FLOAT || Intp->PendingType == VT_DOUBLE;
  const bool pendingInt = Intp->PendingType == VT_INT || Intp->PendingType == VT_INTVAR;
  if (type == STC_INT) {
    if (pendingInt) variable->value.value = uint32_t(Intp->PendingInt);
    else if (pendingFloat) variable->value.value = uint32_t(DoubleToInt32(Intp->PendingDouble));
  } else if (type == STC_FLOAT) {
    // Computed for any pending type, but stored only if that type is numeric. The float's bits are
    // copied, so 1.0 is held as 0x3F800000.
    float f = pendingInt ? float(Intp->PendingInt) : float(Intp->PendingDouble);
    if (pendingInt || pendingFloat) std::memcpy(&variable->value.value, &f, sizeof f);
  } else if (type == STC_STRING && Intp->PendingType == VT_STRING) {
    Script_SetString(&variable->value, Intp->PendingText ? Intp->PendingText : "", 0x100000, SOWN_DISPLAY);
  }
  if (variable->value.value != old) {
    ScriptLink_RequestRefresh(SCRIPT_VIEW_VARIABLES | SCRIPT_VIEW_DEBUGGER);
  }
}
