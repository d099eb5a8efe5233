/*
 * Lets a script function be called from outside the main flow, and implements the "time" library,
 * getkey and a slice rate counter. A call is built in a fixed order: Script_BeginOutsideCall, the
 * arguments last to first, then Script_FinishOutsideCall, or Script_AbandonOutsideCall if an
 * argument cannot be pushed. When the function ends, Script_ReturnFromOutsideCall keeps its result
 * in g_result and sets the host's error code to 1, which Script_CompleteExternalCall turns back
 * into 0. The library's compiling and running halves must agree on the order of values on the
 * stack.
 */
#include "script/cli_script_calls.h"

#include "devices/sys_services.h"
#include "platform/clock.h"
#include "model/appl_loop_state.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_decode.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// One variable for all contexts: it holds the result of the latest call to return, until
// Script_FinishOutsideCall zeroes it for the next.
int32_t g_result = 0;

ScriptHost* HostOf(ScriptContext* ctx) { return ctx->host ? ctx->host : Script_Host(); }

bool HasCode(const ScriptContext* ctx, int32_t offset) { return offset >= 0 && offset < ctx->codeLength; }
}  // namespace

void Script_CompleteExternalCall(ScriptContext* ctx) {
  if (!ctx) return;
  ScriptHost* host = HostOf(ctx);
  if (host->errorCode != 1) return;
  if (ScriptCompletionFn done = ctx->run.completion) {
    // Cleared before the call, so the callback cannot run twice and a completion it installs
    // itself is not wiped.
    ctx->run.completion = nullptr;
    done(ctx, ctx->run.handlingEvent, g_result);
    ctx->run.handlingEvent = 0;
  }
  host->errorCode = 0;
}

// The checks come before the context is saved, so a bad target leaves nothing to undo. The slot
// pushed last starts as int 0 and lies under the arguments, where Script_ReturnFromOutsideCall
// looks for the result.
int Script_BeginOutsideCall(ScriptContext* ctx, const ScriptSymbol* function) {
  if (!ctx || !function) return IE_ILLEGAL_CODE_POINTER;
  const int32_t target = function->value;
  if (!HasCode(ctx, target)) return IE_ILLEGAL_CODE_POINTER;
  const uint8_t op = Script_CodeArea()[target];
  if (op != 0x70 && op != 0x74) return IE_INTERNAL_ERROR;
  if (!Script_PushContext(ctx)) return IE_OUT_OF_MEMORY;
  Script_NewResumeMark();  // a frame built outside the decoded run
  Script_JumpTo(ctx, target);
  Script_PushScope(ctx, function->scope);
  Script_PushInt(ctx, 0);
  return 0;
}

// argCount must equal the number of arguments really pushed, because the return uses it to find
// the result slot and to drop the frame.
void Script_FinishOutsideCall(ScriptContext* ctx, int32_t argCount, int32_t event, ScriptCompletionFn completion) {
  Script_PushInt(ctx, argCount);
  Script_PushCodeAddress(ctx, -1);
  ctx->run.handlingEvent = event;
  ctx->run.completion = completion;
  ctx->run.waitFlag = 0;
  ctx->run.mainEnded = 0;
  ctx->callDeadline = uint32_t(Clock_Ticks40k()) + uint32_t(SCRIPT_CALL_DEADLINE_TICKS);
  g_result = 0;
}

// The signed difference keeps the test right when the 32-bit tick count wraps: with the deadline
// at 0x10 and the clock at 0xFFFFFFF0 it is -32, so not yet passed. The exact deadline tick still
// counts as in time.
bool Script_CallDeadlinePassed(const ScriptContext* ctx) {
  return ctx && int32_t(uint32_t(Clock_Ticks40k()) - ctx->callDeadline) > 0;
}

// Undoes Script_BeginOutsideCall in reverse: the scope first, then the saved context.
void Script_AbandonOutsideCall(ScriptContext* ctx) {
  if (!ctx) return;
  Script_PopScope(ctx);
  Script_RestoreContext(ctx);
}

// Expects the argument count on top, the n arguments below it and the result slot under those.
// With n = 2 the result is at position 3 from the top and 4 slots are dropped. An empty stack
// gives n = -1 and ends in the underflow error, without calling the completion.
void Script_ReturnFromOutsideCall(ScriptContext* ctx) {
  ScriptHost* host = HostOf(ctx);
  const ScriptValueSlot* countSlot = Script_StackTop(ctx, 0);
  const int32_t n = countSlot ? Script_ValueToInt(&countSlot->v) : -1;
  if (n < 0 || ctx->depth < uint32_t(n) + 2) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return;
  }
  // Read before the frame is popped, since the slot goes with it.
  const int32_t result = Script_ValueToInt(&Script_StackTop(ctx, n + 1)->v);
  if (ScriptCompletionFn done = ctx->run.completion) {
    ctx->run.completion = nullptr;
    done(ctx, ctx->run.handlingEvent, result);
  }
  Script_PopN(ctx, n + 2);
  if (!Script_RestoreContext(ctx)) {
    Script_ErrorWithText(ctx, IE_STACK_CORRUPTED, "Can't return from event-handler");
    return;
  }
  g_result = result;
  host->errorCode = 1;
  ctx->run.runFlag = 0;
}

int32_t Script_OutsideCallResult() { return g_result; }

// ---- slices of the main flow ------------------------------------------------------

namespace {
struct SliceCount {
  uint32_t windowStartMs = 0;
  int32_t inWindow = 0;
  int32_t perSecond = 0;
};
SliceCount g_slices;
}  // namespace

void Script_CountMainSlice() {
  const uint32_t now = Clock_Millis();
  ++g_slices.inWindow;
  // Unsigned subtraction survives a wrap of the millisecond clock. The slice that closes a window
  // is counted in it.
  if (now - g_slices.windowStartMs >= 1000) {
    g_slices.perSecond = g_slices.inWindow;
    g_slices.inWindow = 0;
    g_slices.windowStartMs = now;
  }
}

int32_t Script_SlicesPerSecond() { return g_slices.perSecond; }

void Script_ResetSliceCount() {
  g_slices = SliceCount{};
  // With a start of 0 the first slice would usually close the window at once and report a rate of
  // 1.
  g_slices.windowStartMs = Clock_Millis();
}

// ---- the "time" library and getkey ---------------------------------------------------

namespace {
// These values are both the keyword tokens and the low seven bits of the member byte;
// Script_RunTime uses the last one as its upper bound.
enum : int32_t { kDateToMjd = 0, kMjdToDate = 1, kUnixToStr = 2 };
constexpr int kMaxDateText = 43;

// "(" the MJD "," then three variables that receive year, month and day.
int CompileMjdToDate(ScriptHost* c, const ScriptKeyword* member) {
  ScriptContext* ctx = c->context;
  if (!Script_AcceptChar(c, '(')) return Script_CompileError(c, IE_MISSING_LPAREN);
  if (Script_CompileExpression(c, ctx)) return c->errorCode;
  if (!Script_AcceptComma(c)) return Script_CompileError(c, IE_COMMA_EXPECTED);
  Script_EmitLibraryMember(ctx, 0xDC, member);
  // The opcode leaves year on top, then month, then day, so popping in source order fills the
  // variables correctly.
  for (int i = 0; i < 3; ++i) {
    char name[44];
    int32_t ref = -1;
    Script_SkipBlanks(c);
    if (!Script_ReadIdentifier(c, name, nullptr) ||
        !Script_FindVariable(ctx, Script_CurrentFunctionScope(ctx), name, &ref))
      return Script_CompileError(c, IE_CANNOT_WRITE_BACK, name);
    const char next = Script_SkipBlanks(c);
    if (next != ',' && next != ')') return Script_CompileError(c, IE_CANNOT_WRITE_BACK, name);
    // A comma after the third variable is left in place and fails the test for the closing
    // parenthesis.
    if (next == ',' && i < 2) ++c->source;
    Script_EmitPopVariable(ctx, ref);
  }
  if (!Script_AcceptChar(c, ')')) return Script_CompileError(c, IE_MISSING_RPAREN);
  return c->errorCode;
}
}  // namespace

int Script_CompileTime(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* member = Script_LibraryMember(c);
  if (!member) return c->errorCode;
  if (ctx->exprMode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  if (member->token == kMjdToDate) return CompileMjdToDate(c, member);
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, member->argCount, &n, positions)) return c->errorCode;
  if (n < member->argCount) return Script_CompileError(c, IE_MISSING_ARG);
  // Script_RunTime pops year first, so date_to_mjd pushes its arguments reversed; unix_to_str pops
  // the seconds first, so its picture must be pushed before them.
  if (member->token == kUnixToStr ? Script_CompileArgsInOrder(c, n, positions)
                                  : Script_CompileArgsReversed(c, n, 0, positions))
    return c->errorCode;
  Script_EmitLibraryMember(ctx, 0xDC, member);
  return c->errorCode;
}

void Script_RunTime(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const int32_t member = memberByte & 0x7F;
  if (member > kUnixToStr) return;
  // The top bit marks an attempt to write the member.
  if (memberByte & 0x80) {
    Script_Error(ctx, IE_READ_ONLY);
    return;
  }
  switch (member) {
    case kDateToMjd: {
      if (ctx->depth < 3) {
        Script_Error(ctx, IE_MISSING_ARG);
        return;
      }
      int32_t year = 0, month = 0, day = 0;
      Script_PopInt(ctx, &year);
      Script_PopInt(ctx, &month);
      Script_PopInt(ctx, &day);
      Script_PushInt(ctx, RTC_DateToMjd(year, month, day));
      return;
    }
    case kMjdToDate: {
      int32_t mjd = 0, year = 0, month = 0, day = 0;
      if (ctx->depth < 1) {
        Script_Error(ctx, IE_MISSING_ARG);
        return;
      }
      Script_PopInt(ctx, &mjd);
      RTC_MjdToDate(mjd, &year, &month, &day);
      Script_PushInt(ctx, day);
      Script_PushInt(ctx, month);
      Script_PushInt(ctx, year);
      return;
    }
    default: {
      int32_t seconds = 0;
      if (!Script_PopInt(ctx, &seconds)) return;
      // The picture stays on the stack while it is formatted, because its text is read through the
      // slot; it is popped afterwards.
      const ScriptValueSlot* picture = Script_StackTop(ctx, 0);
      if (!picture) {
        Script_Error(ctx, IE_STACK_UNDERFLOW);
        return;
      }
      if ((picture->v.type & ST_ATTR_CLEAR) != STC_STRING) {
        Script_Error(ctx, IE_STRING_EXPECTED);
        return;
      }
      char text[kMaxDateText + 1];
      RTC_FormatDateTime(Script_TextOf(&picture->v), uint32_t(seconds), text, int(sizeof text));
      Script_Pop(ctx);
      Script_PushString(ctx, text, 0);
      return;
    }
  }
}

// Reading clears the key, so one key press is delivered once and later calls give 0 until another
// arrives.
void Script_OpGetkey(ScriptContext* ctx) {
  const uint8_t key = ApplLoop.last_key;
  ApplLoop.last_key = 0;
  Script_PushInt(ctx, key);
}
