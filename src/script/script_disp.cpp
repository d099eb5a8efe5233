/*
 * Turns members of the script's display namespace into instructions and carries out the one-byte
 * kind. The compile entry resolves the member path, then handles a free name as a display variable
 * and other members by their keyword row. Code for an assigned value, arguments and subscripts is
 * emitted ahead of the instruction, so the operands already lie on the script stack when it runs.
 * Opcode 0xD8 is followed by one member byte whose bit 7 marks an assignment; the run entry
 * switches on the other seven bits. Members that need a text or nested tokens go out as counted
 * 0xD9 records.
 */
#include "script/script_disp.h"

#include <cstdio>
#include <cstring>

#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/appl_run_state.h"
#include "runtime/interp/interp_callin.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

int32_t Script_DisplayPaused = 0;

namespace {
// These numbers go into the compiled code in seven bits beside the assignment flag, so they must
// stay below 128. Those used with opcode 0xD9 (7, 18 to 22, 27, 28) must equal the sub-codes its
// run operation switches on.
enum : int32_t {
  kVariable = 0, kPause = 1, kGotoPage = 2, kPageName = 3, kPageIndex = 4, kNumPages = 5, kNumLines = 6, kPage = 7,
  kRedraw = 8, kExec = 9, kPixelsX = 10, kPixelsY = 11, kRotation = 12, kFgColor = 13, kBgColor = 14,
  kMenuMode = 15, kMenuIndex = 16, kNight = 17, kElem = 18, kElemById = 19, kDia = 20, kVarValue = 21,
  kVarComponent = 22, kEditValueMin = 23, kEditValueMax = 24, kGetVarDefinition = 25, kUpdateDiagram = 26,
  kVarByTextRead = 27, kVarByTextWrite = 28,
};
constexpr int kLines = 100;

// ---- compiling ----------------------------------------------------------------------

bool AssignFollows(const ScriptHost* c) {
  const char* p = c->source;
  while (*p == ' ' || *p == '\t') ++p;
  return (p[0] == '=' && p[1] != '=') || (p[0] == ':' && p[1] == '=');
}

// Opcode 0xD9: a length byte, then the bytes given.
void EmitObjectAccess(ScriptContext* ctx, const uint8_t* bytes, int n) {
  Script_EmitOpcode(ctx, 0xD9);
  // The length counts itself: sub-code 18 with "fc" and a zero byte is n = 4, stored as 5, and
  // five bytes on from the length byte the next instruction begins.
  Script_EmitByte(ctx, uint8_t(n + 1));
  Script_EmitBytes(ctx, bytes, n);
}

// The sub-code, then a text and its zero byte (at most 64 bytes in all).
void EmitObjectText(ScriptContext* ctx, uint8_t sub, const char* prefix, const char* text) {
  uint8_t bytes[64];
  int n = 0;
  bytes[n++] = sub;
  // Stopping at 62 leaves room for the zero byte, so prefix and text together keep at most 61
  // characters; the rest is cut.
  for (const char* p = prefix; *p && n < 62; ++p) bytes[n++] = uint8_t(*p);
  for (const char* p = text; *p && n < 62; ++p) bytes[n++] = uint8_t(*p);
  bytes[n++] = 0;
  EmitObjectAccess(ctx, bytes, n);
}

// display.<name>: a display variable of the application (with ".fl" its flags),
// else a name in lower case that the display interpreter resolves when it runs.
int CompileVariable(ScriptHost* c, const char* name) {
  ScriptContext* ctx = c->context;
  bool flags = false;
  if (Script_SkipBlanksInLine(c) == '.') {
    ++c->source;
    char component[44];
    if (!Script_ReadIdentifier(c, component, nullptr)) return Script_CompileError(c, IE_MISSING_COMPONENT);
    if (std::strcmp(component, "fl") != 0) return Script_CompileError(c, IE_UNKNOWN_COMPONENT, component);
    flags = true;
  }
  bool write = ctx->exprMode == 1;
  // In mode 2 the variable stands alone as a statement, so it is accepted only as the target of an
  // assignment.
  if (ctx->exprMode == 2) {
    if (!AssignFollows(c)) return Script_CompileError(c, IE_SYNTAX);
    write = true;
  }
  const int index = APPL_FindVariable(name);
  const bool known = index >= 0 && index < MAX_NR_OF_VARIABLES;
  // A name missing from the variable table passes only if it begins with a to z: "Speed" is
  // refused at compile time, "speed" is left to the interpreter.
  if (!known && !(name[0] >= 'a' && name[0] <= 'z')) return Script_CompileError(c, IE_MISSING_COMPONENT, name);
  if (write && Script_CompileAssignedValue(c)) return c->errorCode;
  if (!known) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%s", name, flags ? ".fl" : "");
    EmitObjectText(ctx, uint8_t(write ? kVarByTextWrite : kVarByTextRead), "", text);
  } else {
    const uint8_t write7 = write ? 0x80 : 0;
    // The component goes directly in front of the name without a separator: Speed.fl becomes
    // sub-code 22 (150 when assigned) with the text "flSpeed", which the run side splits after two
    // characters.
    EmitObjectText(ctx, uint8_t((flags ? kVarComponent : kVarValue) | write7), flags ? "fl" : "", name);
  }
  return c->errorCode;
}

bool YieldsValue(const ScriptKeyword* row) { return (row->flags & KWF_VALUE) || row->resultCount > 0; }

// Emits the operands in the order the run side takes them back: the assigned value lowest, then
// the arguments, then the subscripts on top. The instruction itself comes last.
int CompileMember(ScriptHost* c, const ScriptMemberPath* path, int deepest) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* first = path->level[1].row;
  const ScriptKeyword* member = path->level[deepest].row;
  const bool write = ctx->exprMode == 1;
  // A member that yields a value would leave it on the stack if it stood alone as a statement.
  if (ctx->exprMode == 2 && YieldsValue(member)) return Script_CompileError(c, IE_FUNC_AS_PROC, member->name);
  if (write && Script_CompileAssignedValue(c)) return c->errorCode;
  const bool indexed = (member->flags & KWF_INDEX_MASK) != 0;
  // Both take exactly one expression in parentheses; its type is checked only when the instruction
  // runs, where a page may be a text or a number.
  if (member->token == kGotoPage || (member->token == kExec && deepest == 1)) {
    if (!Script_AcceptChar(c, '(')) return Script_CompileError(c, IE_MISSING_LPAREN);
    if (Script_CompileExpression(c, ctx)) return c->errorCode;
    if (!Script_AcceptChar(c, ')')) return Script_CompileError(c, IE_MISSING_RPAREN);
  } else if (!indexed && member->argCount > 0 && Script_CompileMemberArguments(c, member)) {
    return c->errorCode;
  }
  if (Script_CompileMemberSubscripts(c, path, deepest)) return c->errorCode;
  const uint8_t write7 = write ? 0x80 : 0;
  switch (first->token) {
    case kPage: case kElem: case kElemById:
      EmitObjectText(ctx, uint8_t(first->token | write7), "", path->level[1].freeName);
      break;
    case kDia: {
      uint8_t bytes[3] = {uint8_t(kDia), 0, 0};
      int n = 1;
      for (int l = 2; l <= deepest && n < 3; ++l) bytes[n++] = uint8_t(path->level[l].row->token & 0x7F);
      // Bit 7 goes on the last byte, not on the sub-code in front: tokens 53 and 0x46 in an
      // assignment give 20, 53, 0xC6, and token 51 alone gives 20, 0xB3. The diagram's run code
      // looks for the flag there.
      bytes[n - 1] |= write7;
      EmitObjectAccess(ctx, bytes, n);
      break;
    }
    default:
      Script_EmitOpcode(ctx, 0xD8);
      Script_EmitByte(ctx, uint8_t((member->token & 0x7F) | write7));
      break;
  }
  return c->errorCode;
}

// ---- running ------------------------------------------------------------------------

bool IsText(const ScriptValueSlot* e) { return e && Script_IsPlainString(e->v); }

// Looks at the type before popping, because a text and an integer need different pop calls. A
// value of another type is dropped before the error is reported.
void GotoPage(ScriptContext* ctx) {
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  int32_t page = -1;
  if (IsText(top)) {
    char name[24];
    Script_PopString(ctx, name, int32_t(sizeof name), nullptr);
    page = APPL_FindPageByName(name);
  } else if (Script_IsIntegerType(top->v.type & ST_ATTR_CLEAR)) {
    page = Script_PopIntValue(ctx);
  } else {
    Script_Pop(ctx);
    Script_Error(ctx, IE_TYPE_CONFLICT);
    return;
  }
  // A name that no page has gives -1: nothing happens.
  if (page < 0) return;
  // The program counter is already past this instruction; one less still lies inside it, so the
  // line found is that of the page switch and not of the statement after it.
  std::snprintf(DISP_PageSwitchReason, sizeof DISP_PageSwitchReason, "script line %d",
                Script_LineFromCodeAddress(Script_PcOffset(ctx) - 1));
  // A number past the last page, the current page, a locked switch or a run mode other than 1
  // leaves the display alone. If the switch call returns 0, the page is kept as pending.
  if (page < APPL_GetNrOfPages() && page != DISP_GetCurrentPage() && !DISP_Page.switch_lock && APPL_RunMode == 1)
    if (!DISP_SwitchPage(DISP_SWITCH_BY_SCRIPT, page)) DISP_Page.pending_page = page;
}

int32_t CountLines() {
  int32_t n = 0;
  for (const XutCommand& line : display_page.line)
    if (line.cmd.kind == CMD_DISPLAY_LINE || line.cmd.kind == CMD_COMMAND_LINE || line.cmd.kind == CMD_EVENT_DEF) ++n;
  return n;
}

void Redraw(int32_t v) {
  if (v == 1) DISP_Page.redraw_all = 1;
  else if (v < 0 && v >= -(kLines - 1)) DISP_MarkLineDirty(-v);
}

void Exec(ScriptContext* ctx) {
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  if (!IsText(top)) {
    Script_Pop(ctx);
    Script_Error(ctx, IE_TYPE_CONFLICT);
    return;
  }
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char command[512];
  // An absent text becomes an empty command. The slot is popped only after the command has run
  // from this copy.
  StrCopyBounded(command, Script_TextOf(&top->v) ? Script_TextOf(&top->v) : "", sizeof command);
  Interp_ExecCommandText(INTERP_CALLIN_VERSION, command);
  Script_Pop(ctx);
}

// A reference to the definition of a display variable by name or number; a
// null reference when there is none.
void GetVarDefinition(ScriptContext* ctx) {
  EEP_VarDef* defs = APPL_VarDefs();
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  int32_t index = -1;
  if (IsText(top)) {
    char name[48];
    Script_PopString(ctx, name, int32_t(sizeof name), nullptr);
    // The first match wins. Testing name[0] keeps an empty name from matching entries without a
    // name, and the comparison stops at the field's size, so a name filling it needs no
    // terminator.
    for (int i = 0; i < MAX_NR_OF_VARIABLES && defs && index < 0; ++i)
      if (std::strncmp(defs[i].Name, name, sizeof defs[i].Name) == 0 && name[0]) index = i;
  } else if (top) {
    index = Script_PopIntValue(ctx);
  } else {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  const bool valid = defs && index >= 0 && index < MAX_NR_OF_VARIABLES;
  // The reference points into the application's own table and not to a copy, hence it is pushed
  // without an owner.
  Script_PushReference(ctx, STC_DISPLAYVARDEF, valid ? TA_FromPtr(&defs[index]) : 0, SOWN_NONE);
}

void PushPageColor(ScriptContext* ctx, uint32_t colorCode) {
  Script_PushInt(ctx, int32_t(DISP_ColorCodeToRGB565(colorCode)));
}
}  // namespace

int ScriptDisp_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  int deepest = 0;
  if (!Script_LibraryMember(c, &deepest)) return c->errorCode;
  if (ctx->exprMode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  const ScriptMemberPath* path = Script_CompilerMemberPath();
  const ScriptKeyword* first = path->level[1].row;
  if (first->token == kVariable) {
    if (!path->level[1].freeName[0]) return Script_CompileError(c, IE_MISSING_COMPONENT);
    return CompileVariable(c, path->level[1].freeName);
  }
  return CompileMember(c, path, deepest);
}

void ScriptDisp_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const bool write = memberByte & 0x80;
  switch (memberByte & 0x7F) {
    case kPause:
      if (write) Script_DisplayPaused = Script_PopIntValue(ctx) != 0 ? 1 : 0;
      else Script_PushInt(ctx, Script_DisplayPaused);
      return;
    case kGotoPage: GotoPage(ctx); return;
    case kPageName:
      if (!Script_RefuseWrite(ctx, write)) Script_PushString(ctx, display_page.hdr.pn, 0);
      return;
    case kPageIndex:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, DISP_GetCurrentPage());
      return;
    case kNumPages:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, APPL_GetNrOfPages());
      return;
    case kNumLines:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, CountLines());
      return;
    case kRedraw:
      if (write) Redraw(Script_PopIntValue(ctx));
      else Script_PushInt(ctx, DISP_Page.redraw_all ? 1 : 0);
      return;
    case kExec: Exec(ctx); return;
    case kPixelsX:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, LCD_GetWidth());
      return;
    case kPixelsY:
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, LCD_GetHeight());
      return;
    case kRotation:
      // An assigned rotation has no effect, yet its value must leave the stack.
      if (write) Script_Pop(ctx);
      else Script_PushInt(ctx, 0);
      return;
    case kFgColor:
      if (!Script_RefuseWrite(ctx, write)) PushPageColor(ctx, DISP_PageTextColor());
      return;
    case kBgColor:
      if (!Script_RefuseWrite(ctx, write)) PushPageColor(ctx, DISP_PageBackColor());
      return;
    case kMenuMode: case kMenuIndex: {
      // the select mode or the selected line, changed through the display engine
      const bool mode = (memberByte & 0x7F) == kMenuMode;
      const int32_t current = mode ? DISP_Page.edit_mode : DISP_Page.edit_line;
      if (!write) {
        Script_PushInt(ctx, current);
        return;
      }
      const int32_t v = Script_PopIntValue(ctx);
      if (v != current) mode ? DISP_SetSelectMode(v) : DISP_SelectLine(v);
      return;
    }
    case kNight:
      if (write) DISP_SetNightMode(Script_PopIntValue(ctx) != 0 ? 1 : 0);
      else Script_PushInt(ctx, DISP_GetNightMode());
      return;
    case kEditValueMin: case kEditValueMax: {
      double& limit = (memberByte & 0x7F) == kEditValueMin ? DISP_EditValueMin : DISP_EditValueMax;
      if (write) Script_PopDouble(ctx, &limit);
      else Script_PushDouble(ctx, &limit);
      return;
    }
    case kGetVarDefinition:
      if (!Script_RefuseWrite(ctx, write)) GetVarDefinition(ctx);
      return;
    case kUpdateDiagram:
      // The channels are loaded before the view moves to the newest sample, so that the move works
      // on the new data.
      DIA_LoadArrayChannels(Script_PopIntValue(ctx));
      DIA_FollowNewestSample(&DISP_Diagram);
      DIA_RequestArrayReload();
      return;
    default:
      Script_Error(ctx, IE_ILLEGAL_SUBTOKEN);
      return;
  }
}
