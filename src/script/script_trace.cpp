/*
 * Compiles and runs the members of the script's trace library. The compile operations emit one
 * opcode and a member byte, whose top bit marks an assignment; ScriptTrace_Run reads that byte and
 * moves values between the evaluation stack and the trace history. An assigned value is compiled
 * before the index of its member, so the run side pops the index first.
 */
#include "script/script_trace.h"

#include "base/common_text.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/trace.h"

namespace {
constexpr uint8_t kOpcode = 0xDE;
constexpr uint8_t kAssign = 0x80;
constexpr int kPrintLine = 80;

// These are the low 7 bits of the member's keyword token, which the compile operation writes into
// the byte code, so they must agree with the keyword table.
enum Member : uint8_t {
  kEnable = 0,
  kPrint = 1,
  kStopWhenFull = 2,
  kNumEntries = 3,
  kMaxEntries = 4,
  kHeadIndex = 5,
  kOldestIndex = 6,
  kEntry = 7,
  kCanBlacklist = 8,
  kSaveAsFile = 9,
  kFileIndex = 10,
  kClear = 11,
};

// The value behind "=" or ":=" of an assignment.
int CompileAssignedValue(ScriptHost* c) {
  Script_SkipBlanksInLine(c);
  if (c->source[0] == ':' && c->source[1] == '=') c->source += 2;
  else if (!Script_AcceptChar(c, '=')) return Script_CompileError(c, IE_ASSIGNMENT_EXPECTED);
  return Script_CompileExpression(c, c->context);
}

int32_t PopInt(ScriptContext* ctx) {
  int32_t v = 0;
  Script_PopInt(ctx, &v);
  return v;
}

// Pops the argument count and that many values (first argument on top) into one line.
void RunPrint(ScriptContext* ctx) {
  int32_t n = PopInt(ctx);
  char line[kPrintLine] = "";
  int length = 0;
  for (int32_t i = 0; i < n; ++i) {
    ScriptValueSlot* top = Script_StackTop(ctx, 0);
    if (!top) break;
    char text[kPrintLine];
    uint32_t encoding = 0;
    if (Script_FormatValue(ctx, &top->v, text, &encoding, 4, sizeof text)) {
      // Text that no longer fits into the 80 bytes is cut, yet its value is still popped below, so
      // the stack stays balanced. length stops at 79, which leaves room for the terminator.
      StrCopyBounded(line + length, text, kPrintLine - length);
      length = StrLenBounded(line, kPrintLine - 1);
    }
    Script_Pop(ctx);
  }
  Trace_AddText(TRACE_KIND_TEXT, line);
}
}  // namespace

int ScriptTrace_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptMemberPath* path = Script_CompilerMemberPath();
  const ScriptKeyword* member = path->level[1].row;
  if (!member) return Script_CompileError(c, IE_MISSING_COMPONENT);
  if (Script_SkipBlanksInLine(c) == '(') {
    ++c->source;
    if (Script_SkipBlanksInLine(c) != ')') return Script_CompileError(c, IE_MISSING_RPAREN);
    ++c->source;
  }
  // Mode 0 reads the member, 1 assigns to it and 2 uses it as a statement, where a value it pushes
  // has to be dropped again at the end.
  const int mode = ctx->exprMode;
  if (mode < 0 || mode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  if (mode == 1 && CompileAssignedValue(c)) return c->errorCode;
  if (member->flags & KWF_INDEX_MASK) {
    if (path->level[1].indexCount < 1) return Script_CompileError(c, IE_BAD_SUBSCRIPT);
    if (Script_CompileIndexArgs(c, path, 1)) return c->errorCode;
  }
  Script_EmitOpcode(ctx, kOpcode);
  // A member without an assignment case still compiles: assigning to kNumEntries emits 0x83, which
  // ScriptTrace_Run reports as an illegal subtoken at run time.
  Script_EmitByte(ctx, uint8_t((member->token & 0x7F) | (mode == 1 ? kAssign : 0)));
  if (mode == 2 && (member->flags & KWF_VALUE)) Script_EmitDrop(ctx, 1);
  return c->errorCode;
}

int ScriptTrace_CompilePrint(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  if (ctx->exprMode == 1) return Script_CompileError(c, IE_NOT_LVALUE);
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, SCRIPT_MAX_ARGS, &n, positions)) return c->errorCode;
  if (Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
  Script_EmitPushInt(ctx, n);
  Script_EmitOpcode(ctx, kOpcode);
  Script_EmitByte(ctx, kPrint);
  return c->errorCode;
}

void ScriptTrace_Run(ScriptContext* ctx) {
  const uint8_t code = *Script_PcPtr(ctx);
  // The member byte must be stepped over, or it would be taken for the next opcode.
  ctx->pc += 1;
  switch (code) {
    case kPrint: RunPrint(ctx); break;
    case kEnable: Script_PushInt(ctx, int32_t(Trace_EnableMask.load())); break;
    case kEnable | kAssign: Trace_EnableMask = uint32_t(PopInt(ctx)); break;
    case kStopWhenFull: Script_PushInt(ctx, Trace_StopWhenFull); break;
    case kStopWhenFull | kAssign: Trace_StopWhenFull = PopInt(ctx) != 0 ? 1 : 0; break;
    case kNumEntries: {
      int n = Trace_GetCount();
      Script_PushInt(ctx, n < TRACE_VISIBLE_ENTRIES ? n : TRACE_VISIBLE_ENTRIES);
      break;
    }
    case kMaxEntries: Script_PushInt(ctx, TRACE_RING_SIZE); break;
    case kHeadIndex: Script_PushInt(ctx, Trace_GetHeadSlot()); break;
    case kOldestIndex: Script_PushInt(ctx, Trace_GetOldestIndex()); break;
    case kEntry: {
      char text[TRACE_TEXT_SIZE];
      Trace_EntryToText(PopInt(ctx), text, sizeof text);
      Script_PushString(ctx, text, 0);
      break;
    }
    case kCanBlacklist: Script_PushInt(ctx, Trace_GetBlacklistEntry(PopInt(ctx))); break;
    case kCanBlacklist | kAssign: {
      // Popped in a statement of its own, because C++ leaves open in which order the arguments of
      // one call are evaluated.
      int32_t place = PopInt(ctx);
      Trace_SetBlacklistEntry(place, PopInt(ctx));
      break;
    }
    case kSaveAsFile: break;
    case kFileIndex: Script_PushInt(ctx, 0); break;
    case kFileIndex | kAssign: Script_Pop(ctx); break;
    case kClear: Trace_Clear(); break;
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); break;
  }
}
