// Run operations of the statements: jumps, conditions, select, loops, calls and
// returns with their frames, constants and drops, stop and end, timers, waits
// and stopwatches. Each is called with the program counter behind its opcode.
#include <cmath>
#include <cstring>

#include "base/common_text.h"
#include "platform/clock.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_debug.h"
#include "script/cli_script_decode.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_timer.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_vm.h"

namespace {
// Bounds each walk over the timer list, so a list that runs in a circle still ends.
// Script_RunSetTimer also takes it as the most timers the list may hold.
constexpr int kMaxTimers = 102;

using TimerRecord = ScriptTimerRecord;

// The clock in ticks of 1/40 ms, with 0 turned into 1 so that a caller never gets 0.
uint32_t NowTicks() {
  uint32_t now = uint32_t(Clock_Ticks40k());
  return now ? now : 1;
}

void Advance(ScriptContext* ctx, int32_t n) { ctx->pc += TAddr(n); }

// Continues behind the operand bytes, or jumps to the target.
void ContinueOrJump(ScriptContext* ctx, bool go, int32_t operandBytes, int32_t target) {
  // True means falling through behind the operand and false means jumping, so callers pass the
  // condition for staying in the block or loop.
  if (go)
    Advance(ctx, operandBytes);
  else
    Script_JumpTo(ctx, target);
}

bool HasCode(ScriptContext* ctx, int32_t offset) { return offset >= 0 && offset < ctx->codeLength; }

// Truth of a condition value; false with error 11 for a type that cannot be tested.
bool Truth(ScriptContext* ctx, const ScriptValue& v, bool* ok) {
  *ok = true;
  uint32_t t = v.type & ST_ATTR_CLEAR;
  if (Script_IsIntegerType(t)) return v.value != 0;
  if (t == STC_FLOAT || t == STC_DOUBLE) {
    double d = Script_ValueToDouble(&v);
    // A NaN counts as false; the comparison with 0.0 alone would make it true.
    return d != 0.0 && !std::isnan(d);
  }
  *ok = false;
  Script_Error(ctx, IE_TYPE_CONFLICT);
  return false;
}

// Pops the condition; -1 after an error, else 0 or 1.
int PopCondition(ScriptContext* ctx) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return -1;
  }
  bool ok;
  bool t = Truth(ctx, e->v, &ok);
  // After a type error the value stays on the stack; it is popped only once its truth is known.
  if (!ok) return -1;
  Script_Pop(ctx);
  return t ? 1 : 0;
}

// The int value a pointer or an int reference designates, null when it is none.
ScriptValue* PointedValue(const ScriptValue& v) {
  if (!(v.type & ST_PTR)) return nullptr;
  return Script_Ptr<ScriptValue>(v.value);
}

}  // namespace

// ---- jumps -------------------------------------------------------------------------

void Script_RunJump(ScriptContext* ctx) { Script_JumpTo(ctx, int32_t(Script_ReadU24(Script_PcPtr(ctx)))); }

// if, while and until: a true condition continues, a false one jumps.
void Script_RunPopJumpZero(ScriptContext* ctx) {
  int32_t target = int32_t(Script_ReadU24(Script_PcPtr(ctx)));
  int c = PopCondition(ctx);
  // The 3 is the size of the 24-bit target. After an error the program counter stays on the
  // operand.
  if (c >= 0) ContinueOrJump(ctx, c == 1, 3, target);
}

void Script_RunGosub(ScriptContext* ctx) {
  int32_t target = int32_t(Script_ReadU24(Script_PcPtr(ctx)));
  // The return address lies behind the 3 target bytes: with the opcode at 100 the program counter
  // is at 101 and 104 is pushed. If the push records an error, the jump is left out.
  Script_PushCodeAddress(ctx, Script_PcOffset(ctx) + 3);
  if (!ctx->host->errorCode) Script_JumpTo(ctx, target);
}

void Script_RunReturnGosub(ScriptContext* ctx) {
  if (ctx->depth == 0) {
    Script_Error(ctx, IE_RETURN_WITHOUT_GOSUB);
    return;
  }
  int32_t offset = Script_PopCodeAddress(ctx);
  if (ctx->host->errorCode) return;
  // A gosub takes 4 bytes, so a return address below 1 cannot come from one. This also refuses -1,
  // which Script_RunReturn takes as the mark of a call from outside.
  if (offset < 1 || offset >= ctx->codeLength) {
    Script_Error(ctx, IE_RETURN_WITHOUT_GOSUB);
    return;
  }
  Script_JumpTo(ctx, offset);
  Script_CheckStepOut(ctx);
}

// ---- select --------------------------------------------------------------------------


void Script_RunSelect(ScriptContext* ctx) {
  // Takes the value off the stack, then walks the chain of case records that starts at the program
  // counter. It jumps behind the first matching record, or to the closing 0x8F when none matches.
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  bool isText = (e->v.type & ST_ATTR_CLEAR) == STC_STRING;
  int32_t value = Script_ValueToInt(&e->v);
  char text[81];
  text[0] = 0;
  // The text is copied out before the pop, because it belongs to the stack entry that is about to
  // go. The buffer takes 80 characters and the terminator.
  if (isText && Script_TextOf(&e->v)) StrCopyBounded(text, Script_TextOf(&e->v), sizeof text);
  Script_Pop(ctx);
  const uint8_t* code = Script_CodeArea();
  const int32_t end = ctx->codeLength;
  for (int32_t p = Script_PcOffset(ctx); p >= 0 && p < end;) {
    const uint8_t* r = code + p;
    bool match = false;
    // The first byte is the kind of record: 0x89 one number, 0x8A a range with both ends included,
    // 0x8B a text, 0x8C matches whatever the value is. A range of 3 to 7 takes 3 and 7 but not 8.
    switch (r[0]) {
      case 0x89: match = int32_t(Script_ReadU32(r + 3)) == value; break;
      case 0x8A: match = int32_t(Script_ReadU32(r + 3)) <= value && value <= int32_t(Script_ReadU32(r + 7)); break;
      case 0x8B: match = isText && std::strcmp(reinterpret_cast<const char*>(r + 4), text) == 0; break;
      case 0x8C: match = true; break;
      // The jump goes to the 0x8F itself, so that instruction is the next one to run.
      case 0x8F: Script_JumpTo(ctx, p); return;
      default: Script_Error(ctx, IE_INTERNAL_ERROR); return;
    }
    if (match) {
      // Case records that directly follow the matching one belong to the same body and are stepped
      // over, until a byte is reached that starts no case record.
      for (int32_t n; p >= 0 && p < end && (n = Script_CaseRecordSize(code + p)) > 0;) p += n;
      Script_JumpTo(ctx, p);
      return;
    }
    int32_t distance = Script_CaseDistance(r);
    // A distance of 0 or less would test the same or an earlier record again and never end, so it
    // is an internal error.
    if (distance <= 0) break;
    p += distance;
  }
  Script_Error(ctx, IE_INTERNAL_ERROR);
}

// Reached when the statements of one case run on into the next case record. It follows the chain
// to the closing 0x8F and jumps there, so a body does not fall through into the next one.
void Script_RunCaseReached(ScriptContext* ctx) {
  const uint8_t* code = Script_CodeArea();
  // The program counter is already behind the opcode; one byte back is the start of the record,
  // which the size and distance functions need.
  int32_t p = Script_PcOffset(ctx) - 1;
  while (HasCode(ctx, p) && Script_CaseRecordSize(code + p) > 0) {
    int32_t distance = Script_CaseDistance(code + p);
    if (distance <= 0) break;
    p += distance;
  }
  if (HasCode(ctx, p) && code[p] == 0x8F)
    Script_JumpTo(ctx, p);
  else
    Script_Error(ctx, IE_INTERNAL_ERROR);
}

// ---- for ----------------------------------------------------------------------

void Script_RunForStart(ScriptContext* ctx) {
  // The operand is a 16-bit variable reference followed by a 24-bit jump target, 5 bytes in all.
  // The start value is on the stack and is dropped only after it has been assigned.
  const uint8_t* p = Script_PcPtr(ctx);
  int32_t ref = int32_t(Script_ReadU16(p));
  int32_t target = int32_t(Script_ReadU24(p + 2));
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  ScriptValue* var = Script_ResolveVariableSlot(ctx, ref);
  if (ctx->host->errorCode) return;
  // References below SCRIPT_MAX_GLOBALS are globals and serve as their own owner number; storage
  // for other variables is owned by the stack.
  Script_AssignValue(&e->v, var, ref < SCRIPT_MAX_GLOBALS ? ref : SOWN_STACK);
  Script_Pop(ctx);
  Script_JumpTo(ctx, target);
}

// Decides whether the loop body runs again. The step is on top of the stack with the end value
// below it; both are dropped, then the code goes on behind the 5 operand bytes or jumps to the
// exit.
void Script_RunForTest(ScriptContext* ctx) {
  const uint8_t* p = Script_PcPtr(ctx);
  int32_t ref = int32_t(Script_ReadU16(p));
  int32_t exit = int32_t(Script_ReadU24(p + 2));
  ScriptValueSlot* step = Script_StackTop(ctx, 0);
  ScriptValueSlot* end = Script_StackTop(ctx, 1);
  if (!step || !end) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  uint32_t stepType = step->v.type & ST_ATTR_CLEAR, endType = end->v.type & ST_ATTR_CLEAR;
  // Only the sign of the step is used here, to choose the direction of the comparison. A step of 0
  // counts as upward, and the negated test makes a NaN step count as negative.
  bool negative = stepType == STC_FLOAT ? !(Script_ValueToFloat(&step->v) >= 0.0f) : int32_t(step->v.value) < 0;
  if (stepType != STC_INT && stepType != STC_FLOAT) {
    Script_Error(ctx, IE_TYPE_CONFLICT);
    return;
  }
  ScriptValue* var = Script_ResolveVariableSlot(ctx, ref);
  if (ctx->host->errorCode) return;
  uint32_t varType = var->type & ST_ATTR_CLEAR;
  // The end value must have exactly the type of the loop variable, int or float. The step may be
  // the other one of the two, since just its sign matters.
  if (endType != varType || (endType != STC_INT && endType != STC_FLOAT)) {
    Script_Error(ctx, IE_TYPE_CONFLICT);
    return;
  }
  bool go;
  if (endType == STC_INT) {
    int32_t v = int32_t(var->value), limit = int32_t(end->v.value);
    // The end value itself is still run: up to 3, the variable 3 continues and 4 leaves; down to
    // 3, 3 continues and 2 leaves.
    go = negative ? v >= limit : limit >= v;
  } else {
    float v = Script_ValueToFloat(var), limit = Script_ValueToFloat(&end->v);
    go = negative ? v >= limit : !(v > limit);
  }
  Script_PopN(ctx, 2);
  ContinueOrJump(ctx, go, 5, exit);
}

// ---- calls and returns ------------------------------------------------------------------

void Script_RunCall(ScriptContext* ctx) {
  // First half of a call: pushes the return address, enters the target and opens its scope. The
  // function header at the target then saves the frame base, so both must agree on the order of
  // the stack entries.
  int32_t target = int32_t(Script_ReadU24(Script_PcPtr(ctx)));
  Script_PushCodeAddress(ctx, Script_PcOffset(ctx) + 3);
  if (ctx->host->errorCode) return;
  if (!HasCode(ctx, target)) {
    Script_Error(ctx, IE_ILLEGAL_CODE_POINTER);
    return;
  }
  uint8_t op = Script_CodeArea()[target];
  // A call may land only on one of these two opcodes; other code would not build the frame that
  // the return takes down.
  if (op != 0x70 && op != 0x74) {
    Script_Error(ctx, IE_INTERNAL_ERROR);
    return;
  }
  Script_JumpTo(ctx, target);
  Script_PushScope(ctx, Script_FunctionScopeAt(ctx, target));
}

// Tells a call from code that merely runs into a function by the code address on top of the stack.
// A call gets its frame: the old frame base is saved above the return address, and the new base is
// the depth after that push.
void Script_RunFunctionHeader(ScriptContext* ctx) {
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (ctx->depth > 1 && top && (top->v.type & ST_ATTR_CLEAR) == STC_CODEADDR) {
    Advance(ctx, 2);
    Script_PushInt(ctx, ctx->run.frameBase);
    ctx->run.frameBase = int32_t(ctx->depth);
    Script_ForgetResume(ctx->depth);
    return;
  }
  // Not called, so the function is skipped. The length counts from the operand itself: 50 stored
  // at offset 200 continues at 250.
  Advance(ctx, int32_t(Script_ReadU16(Script_PcPtr(ctx))));
}

void Script_RunReturn(ScriptContext* ctx) {
  while (ctx->depth > uint32_t(ctx->run.frameBase < 0 ? 0 : ctx->run.frameBase)) Script_Pop(ctx);
  // With the locals gone, the entry just below the frame base is on top. The frame is undone in
  // reverse order of its building: saved frame base first, then return address, then scope.
  ScriptValueSlot* saved = Script_StackTop(ctx, 0);
  if (!saved) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return;
  }
  int32_t base = int32_t(saved->v.value);
  // The saved base must still be an int from 0 to 255; anything else means the frame was
  // overwritten, and returning through it would lose the caller's frame.
  if ((saved->v.type & ST_ATTR_CLEAR) != STC_INT || base < 0 || base > 255) {
    Script_Error(ctx, IE_STACK_CORRUPTED);
    return;
  }
  Script_Pop(ctx);
  ctx->run.frameBase = base;
  int32_t ret = Script_PopCodeAddress(ctx);
  if (ctx->host->errorCode) return;
  Script_PopScope(ctx);
  if (ret == -1) {
    // the end of an event handler or of a call from outside
    if (!ctx->run.handlingEvent && ctx->run.callerCode != 13) {
      Script_ErrorWithText(ctx, IE_STACK_CORRUPTED, "return from handler");
      return;
    }
    Script_ReturnFromOutsideCall(ctx);
    return;
  }
  Script_JumpTo(ctx, ret);
  Script_CheckStepOut(ctx);
}

// Moves the value on top of the stack into the result slot below the arguments, then returns as
// usual. With 2 arguments and frame base 10, the saved base is at 9, the return address at 8, the
// count at 7, the arguments at 5 and 6, and the result slot at 4.
void Script_RunReturnValue(ScriptContext* ctx) {
  int32_t countIndex = ctx->run.frameBase - 3;
  const ScriptValueSlot* count = countIndex >= 0 && countIndex < int32_t(ctx->depth) ? &ctx->stack[countIndex] : nullptr;
  int32_t n = count ? int32_t(count->v.value) : -1;
  if (!count || (count->v.type & ST_ATTR_CLEAR) != STC_INT || n < 0 || n > 16 || countIndex - 1 - n < 0) {
    Script_Error(ctx, IE_STACK_CORRUPTED);
    return;
  }
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  // The value must lie at or above the frame base; otherwise the saved frame base would be taken
  // for the result.
  if (!top || int32_t(ctx->depth) - 1 < ctx->run.frameBase) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return;
  }
  ScriptValueSlot& result = ctx->stack[countIndex - 1 - n];
  // What the slot held before is released first, since the assignment overwrites the only word
  // that leads to it here.
  Script_FreeValue(&result.v);
  result = *top;  // the value moves into the result slot
  // Clearing the source leaves one holder of the value's storage, so the pop cannot release what
  // the result slot now uses.
  top->v = {0, 0};
  Script_Pop(ctx);
  Script_RunReturn(ctx);
}

// ---- constants and drops ----------------------------------------------------------------

void Script_RunPushCodeAddress(ScriptContext* ctx) {
  int32_t offset = int32_t(Script_ReadU24(Script_PcPtr(ctx)));
  // An offset equal to the code length is already outside. On an error the program counter stays
  // on the operand.
  if (!HasCode(ctx, offset)) {
    Script_Error(ctx, IE_ILLEGAL_CODE_POINTER);
    return;
  }
  Script_PushCodeAddress(ctx, offset);
  Advance(ctx, 3);
}

void Script_RunPushTyped(ScriptContext* ctx) {
  const uint8_t* p = Script_PcPtr(ctx);
  Script_PushTyped(ctx, Script_ReadU32(p + 4), Script_ReadU32(p));
  Advance(ctx, 8);
}

void Script_RunDropN(ScriptContext* ctx) {
  int32_t n = *Script_PcPtr(ctx);
  Advance(ctx, 1);
  Script_PopN(ctx, n);
}

void Script_RunDropOne(ScriptContext* ctx) { Script_Pop(ctx); }

// ---- stop, end, init_done, skipped blocks ---------------------------------------------------

void Script_RunStop(ScriptContext* ctx) {
  ctx->stopRequested = 1;
  // Steps back onto the opcode, so the program counter rests on the stop instruction and not
  // behind it.
  ctx->pc -= 1;
}

void Script_RunEndScript(ScriptContext* ctx) {
  // The program counter stays on the end instruction, so running again from here would only end
  // again.
  ctx->pc -= 1;
  ctx->run.runFlag = 0;
  ctx->run.mainEnded = 1;
}

// Until this flag is set, Script_TimerDue reports no timer as due and does not advance any expiry.
void Script_RunInitDone(ScriptContext* ctx) { ctx->run.handlersEnabled = 1; }

// The length includes its own byte: 5 stored at offset 20 continues at 25. The 16-bit form below
// counts in the same way.
void Script_RunSkipLength8(ScriptContext* ctx) { Advance(ctx, *Script_PcPtr(ctx)); }

void Script_RunSkipBlock(ScriptContext* ctx) { Advance(ctx, int32_t(Script_ReadU16(Script_PcPtr(ctx)))); }

// ---- timers ---------------------------------------------------------------------------------

namespace {
TimerRecord* TimerAt(TAddr a) { return Script_IsHeapAddress(a) ? Script_Ptr<TimerRecord>(a) : nullptr; }

// The timer data a pointer to a tTimer value or a tTimer reference designates.
TAddr TimerOfArgument(ScriptContext* ctx, const ScriptValue& v) {
  // A reference holds the address of the timer record itself. A pointer leads to a value of timer
  // type, whose word in turn holds that address.
  if ((v.type & ST_ATTR_CLEAR) == (ST_REF | STC_TIMER)) return Script_MemoryKindOf(ctx, v.value) > 0 ? v.value : 0;
  const ScriptValue* target = PointedValue(v);
  // The address is checked before the type behind it is read.
  if (!target || Script_MemoryKindOf(ctx, v.value) <= 0) return 0;
  if ((target->type & ST_ATTR_CLEAR) != STC_TIMER) return 0;
  return Script_IsHeapAddress(target->value) ? target->value : 0;
}

// Finds the handler by code address or by name. An argument of another type gives null with bad
// unset, which sets the timer without a handler; bad is set for a name or address that is no
// function with exactly one timer pointer parameter.
const ScriptSymbol* HandlerOfArgument(ScriptContext* ctx, const ScriptValue& v, bool* bad) {
  *bad = false;
  const ScriptSymbol* s = nullptr;
  uint32_t t = v.type & ST_ATTR_CLEAR;
  if (t == STC_CODEADDR)
    s = Script_FindCallableByValue(int32_t(v.value));
  else if (t == STC_STRING && Script_TextOf(&v))
    s = Script_FindSymbol(ctx, 0, Script_TextOf(&v));
  else
    return nullptr;
  if (!s || (s->flags & (SSYM_CALLABLE | SSYM_FUNCTION)) != (SSYM_CALLABLE | SSYM_FUNCTION) || s->count != 1 ||
      s->params[0] != (ST_PTR | STC_TIMER))
    *bad = true;
  return s;
}
}  // namespace

void Script_UnlinkTimer(ScriptContext* ctx, TAddr timer) {
  if (!ctx || !timer) return;
  // Points at the field that leads to the current record, first the list head and then the next
  // fields, so the first timer is removed in the same way as a later one.
  TAddr* link = &ctx->timerList;
  for (int guard = 0; *link && guard < kMaxTimers; ++guard) {
    TimerRecord* r = TimerAt(*link);
    if (!r) return;
    if (*link == timer) {
      *link = r->next;
      r->next = 0;
      return;
    }
    link = &r->next;
  }
}

// Expects the timer, the time in ms and, on top, the handler. It checks all three before it
// changes the record, and drops them only on success.
void Script_RunSetTimer(ScriptContext* ctx) {
  if (ctx->depth < 3) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  const ScriptValue& timerArg = Script_StackTop(ctx, 2)->v;
  TAddr timer = TimerOfArgument(ctx, timerArg);
  TimerRecord* r = TimerAt(timer);
  if (!r) {
    Script_Error(ctx, IE_ILLEGAL_POINTER);
    return;
  }
  int32_t ms = Script_ValueToInt(&Script_StackTop(ctx, 1)->v);
  bool bad = false;
  const ScriptSymbol* handler = HandlerOfArgument(ctx, Script_StackTop(ctx, 0)->v, &bad);
  if (bad) {
    Script_Error(ctx, IE_INCOMPATIBLE_ARG);
    return;
  }
  bool listed = false;
  int count = 0;
  TAddr* tail = &ctx->timerList;
  for (; *tail && count < kMaxTimers; ++count) {
    // A timer already in the list is only set again. Appending it a second time would be harmful:
    // as the last entry, its next field would point to itself.
    if (*tail == timer) listed = true;
    TimerRecord* t = TimerAt(*tail);
    if (!t) break;
    tail = &t->next;
  }
  if (!listed && count >= kMaxTimers) {
    Script_Error(ctx, IE_OUT_OF_MEMORY);
    return;
  }
  // There are 40 ticks to a millisecond, so 25 ms gives 1000. A time of 0 or less gives period 0,
  // which leaves the timer in the list but not running.
  r->periodTicks = ms > 0 ? uint32_t(ms) * 40u : 0;
  r->nextExpiry = NowTicks() + r->periodTicks;
  r->expired = 0;
  r->running = r->periodTicks > 0;
  r->pending = 0;
  r->handler = handler ? TA_FromPtr(handler) : 0;
  if (!listed) {
    r->next = 0;
    *tail = timer;
  }
  Script_PopN(ctx, 3);
}

// Besides answering whether a handler has to run, this moves the expiry times on and marks expired
// timers. The walk does not stop at the first due timer, so the later ones are brought up to date
// as well.
int Script_TimerDue(ScriptContext* ctx) {
  if (!ctx || !Script_ContextInitialised(ctx) || !ctx->goFlag || !ctx->run.handlersEnabled) return 0;
  uint32_t now = NowTicks();
  bool due = false;
  TAddr a = ctx->timerList;
  for (int i = 0; a && i < kMaxTimers; ++i) {
    TimerRecord* r = TimerAt(a);
    if (!r) break;
    // The signed difference stays right when the tick counter wraps: expiry 0x10 seen at
    // 0xFFFFFFF0 is 32 ticks ahead, not long past.
    if (r->running && int32_t(r->nextExpiry - now) <= 0) {
      r->nextExpiry += r->periodTicks;
      // Adding the period to the old expiry keeps the rhythm: period 1000, expiry 5000, seen at
      // 5200 gives 6000. Seen at 7300, 6000 is past too, so the next expiry is 8300 and the missed
      // ones count once.
      if (int32_t(r->nextExpiry - now) <= 0) r->nextExpiry = now + r->periodTicks;
      r->pending = r->expired = 1;
    }
    // Also true for a timer still pending from an earlier call. One without a handler is marked as
    // expired but never makes the result 1.
    if (r->pending && r->handler) due = true;
    a = r->next;
  }
  return due ? 1 : 0;
}

// ---- waits and stopwatches ----------------------------------------------------------------------

void Script_RunWaitMs(ScriptContext* ctx) {
  // Taken first, so the wait counts from the start of the instruction.
  uint32_t now = NowTicks();
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  if (!Script_IsIntegerType(e->v.type & ST_ATTR_CLEAR)) {
    Script_Error(ctx, IE_TYPE_CONFLICT);
    return;
  }
  int32_t n = int32_t(e->v.value);
  Script_Pop(ctx);
  int32_t wait = n;
  if (n <= 0) {
    // A wait of 0 or less only gives way now and then: it passes straight on while the last wait
    // began no more than the limit ago and no timer is due. With -50, 30 ms after the last wait
    // goes on and 60 ms yields. The 64-bit negation keeps the smallest int from overflowing.
    uint32_t limit = n == 0 ? 10u : uint32_t(-int64_t(n));
    if (Clock_Millis() - ctx->run.stopwatch <= limit && !Script_TimerDue(ctx)) return;
    wait = 0;
  }
  ctx->run.waitFlag = 1;
  ctx->run.waitKind = n > 0 ? 0 : 1;
  ctx->run.runFlag = 0;
  // 250 ms gives 10000 ticks. A yield has wait 0, so its wake tick is already reached when the
  // next slice looks at it.
  ctx->run.wakeTick = now + uint32_t(wait) * 40u;
  // Restarted only when a wait really begins; the early return above leaves it running, so the
  // limit is measured from the last wait.
  ctx->run.stopwatch = Clock_Millis();
}

void Script_RunWaitResume(ScriptContext* ctx) { ctx->run.waitFlag = 0; }

namespace {
// The int a stopwatch argument designates, null when it is no usable address.
uint32_t* StopwatchTarget(ScriptContext* ctx) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) return nullptr;
  // A reference addresses the bare 32-bit number, while a pointer leads to a whole value whose
  // type can be checked first.
  if ((e->v.type & ST_ATTR_CLEAR) == (ST_REF | STC_INT))
    return static_cast<uint32_t*>(TA_ToPtr(e->v.value, 4));
  ScriptValue* v = PointedValue(e->v);
  if (!v || (v->type & ST_ATTR_CLEAR) != STC_INT) return nullptr;
  return &v->value;
}
}  // namespace

void Script_RunStartStopwatch(ScriptContext* ctx) {
  uint32_t* target = StopwatchTarget(ctx);
  if (!target) {
    Script_Error(ctx, IE_INCOMPATIBLE_ARG);
    return;
  }
  *target = NowTicks();
  Script_Pop(ctx);
}

void Script_RunReadStopwatch(ScriptContext* ctx) {
  uint32_t* target = StopwatchTarget(ctx);
  if (!target) {
    Script_Error(ctx, IE_INCOMPATIBLE_ARG);
    return;
  }
  // The script's int holds the start tick. The unsigned difference stays right over one wrap of
  // the counter.
  uint32_t elapsed = NowTicks() - *target;
  Script_Pop(ctx);
  // 60000 ticks give 1500 ms. The product is formed in 64 bits, because in 32 bits it would
  // overflow after about 107 seconds.
  Script_PushInt(ctx, int32_t(uint32_t(uint64_t(elapsed) * 1000u / 40000u)));
}

// ---- limit, sizeof, typeof ------------------------------------------------------------------------

void Script_RunLimit(ScriptContext* ctx) {
  if (ctx->depth < 3) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  ScriptValue* var = PointedValue(Script_StackTop(ctx, 2)->v);
  const ScriptValue& lo = Script_StackTop(ctx, 1)->v;
  const ScriptValue& hi = Script_StackTop(ctx, 0)->v;
  uint32_t t = var ? var->type & ST_ATTR_CLEAR : 0;
  // Bit fields and error values are left out although they pass as integers. For them, for other
  // types and for an argument that is no pointer, nothing is changed and no error is raised.
  if (var && (Script_IsIntegerType(t) && t != STC_BITFIELD && t != STC_ERROR)) {
    int32_t v = Script_ValueToInt(var), l = Script_ValueToInt(&lo), h = Script_ValueToInt(&hi);
    if (v < l) v = l;
    // The upper bound is applied last and wins when the bounds are swapped: 5 with bounds 10 and 3
    // becomes 10, then 3.
    if (v > h) v = h;
    Script_StoreIntKeepType(var, v);
  } else if (var && (t == STC_FLOAT || t == STC_DOUBLE)) {
    double v = Script_ValueToDouble(var), l = Script_ValueToDouble(&lo), h = Script_ValueToDouble(&hi);
    if (v < l) v = l;
    if (v > h) v = h;
    if (t == STC_FLOAT) {
      float f = float(v);
      std::memcpy(&var->value, &f, 4);
    } else {
      // A double does not fit in the value word; the word holds the address of its storage, while
      // a float is written into the word itself.
      Script_StoreDoubleAt(var->value, v);
    }
  }
  Script_PopN(ctx, 3);
}

void Script_RunSizeofTypeof(ScriptContext* ctx) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  // Both instructions share this operation, so the opcode just before the program counter tells
  // which one is running.
  bool isTypeof = Script_CodeArea()[Script_PcOffset(ctx) - 1] == 0xBD;
  uint32_t type;
  if (e->v.type & ST_PTR) {
    const ScriptValue* target = Script_MemoryKindOf(ctx, e->v.value) > 0 ? PointedValue(e->v) : nullptr;
    // For a pointer the answer concerns the value it leads to, with the text encoding bits
    // removed. An address outside known memory gives type 0.
    type = target ? target->type & ST_ATTR_CLEAR & ~ST_ENC_MASK : 0;
  } else {
    type = e->v.type;
  }
  int32_t result;
  if (isTypeof) {
    result = int32_t(type);
  } else {
    ScriptTypeDesc* d = Script_GetTypeDescriptor(type);
    result = d ? int32_t(d->size) : 0;
  }
  Script_Pop(ctx);
  Script_PushInt(ctx, result);
}

// ---- constant pushes ------------------------------------------------------------------------

void Script_RunPushConstant(ScriptContext* ctx) {
  // One operation serves the whole group of constant opcodes. It reads its own opcode back from
  // the byte before the operand, and n collects the operand bytes to skip at the end.
  const uint8_t* p = Script_PcPtr(ctx);
  uint8_t op = p[-1];
  ScriptValue v = {STC_INT, 0};
  int32_t n = 0;
  switch (op) {
    case 0xC0: break;
    case 0xC1: v.value = 1; break;
    // The byte is sign-extended: 0xFE pushes -2.
    case 0xC2: v.value = uint32_t(int32_t(int8_t(p[0]))), n = 1; break;
    case 0xC3: v.value = uint32_t(Script_ReadS16(p)), n = 2; break;
    case 0xC4: v.value = Script_ReadU32(p), n = 4; break;
    case 0xC5: v = {STC_FLOAT, Script_ReadU32(p)}, n = 4; break;
    case 0x64: v = {STC_COLOR, Script_ReadU32(p)}, n = 4; break;
    case 0x65: v = {STC_BOOL, Script_ReadU32(p)}, n = 4; break;
    case 0x66: v = {Script_ReadU32(p), Script_ReadU32(p + 4)}, n = 8; break;
    default: break;
  }
  // The entry is pushed before it is filled, because doubles and strings attach their storage to
  // it. When that storage cannot be had, the entry is popped again before the error.
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) {
    Script_Error(ctx, IE_RPN_STACK_OVERFLOW);
    return;
  }
  if (op == 0xC6) {
    double d;
    std::memcpy(&d, p, 8);
    n = 8;
    if (!Script_EnsureDoubleStorage(&e->v, SOWN_STACK)) {
      Script_Pop(ctx);
      Script_Error(ctx, IE_OUT_OF_MEMORY);
      return;
    }
    Script_StoreDoubleAt(e->v.value, d);
  } else if (op >= 0x60 && op <= 0x63) {
    n = p[0];
    // The length byte counts itself and the terminator, so three characters have length 5, and 2
    // or less means an empty text, passed as null.
    const char* text = n > 2 ? reinterpret_cast<const char*>(p + 1) : nullptr;
    if (!Script_SetString(&e->v, text, Script_EncodingTypeBits(op - 0x60), SOWN_STACK)) {
      Script_Pop(ctx);
      Script_Error(ctx, IE_OUT_OF_MEMORY);
      return;
    }
  } else {
    e->v = v;
  }
  Advance(ctx, n);
}

// ---- append ------------------------------------------------------------------------------------

namespace {
// The bytes a value contributes to append; their count, -1 when none can be taken.
int32_t AppendBytes(const ScriptValue& v, const uint8_t** bytes, uint8_t* word) {
  uint32_t t = v.type & ST_ATTR_CLEAR;
  // Small values are copied into the caller's buffer, so the returned pointer stays valid after
  // this function ends.
  std::memcpy(word, &v.value, 4);
  *bytes = word;
  switch (t) {
    case STC_INT: case STC_DWORD: case STC_BOOL: case STC_COLOR: case STC_FLOAT:
      return 4;
    case STC_BYTE: case STC_CHAR:
      return 1;
    case STC_WORD: case STC_INT16:
      return 2;
    case STC_STRING: {
      const char* text = Script_TextOf(&v);
      *bytes = reinterpret_cast<const uint8_t*>(text);
      return text ? int32_t(std::strlen(text)) : 0;
    }
    default: {
      ScriptTypeDesc* d = t < 256 ? Script_GetTypeDescriptor(t) : nullptr;
      if (!d) return -1;
      // Up to 4 bytes sit in the value word itself; larger data lies at the address the word
      // holds, which is checked before use.
      if (d->size <= 4) return int32_t(d->size);
      const uint8_t* data = static_cast<const uint8_t*>(TA_ToPtr(v.value, d->size));
      if (!data || !Script_IsValidPointer(v.value)) return -1;
      *bytes = data;
      return int32_t(d->size);
    }
  }
}

// Appends to a string value; the new length, -1 when no memory is left.
int32_t AppendToString(ScriptValue* dest, int32_t owner, const uint8_t* bytes, int32_t n) {
  const char* old = Script_TextOf(dest);
  int32_t length = old ? int32_t(std::strlen(old)) : 0;
  int32_t capacity = dest->value ? Script_HeapCapacityAt(dest->value) : 0;
  // The strict comparison leaves room for the terminator: with capacity 70 and length 5, up to 64
  // more characters fit in place.
  if (dest->value && length + n < capacity) {
    char* text = static_cast<char*>(TA_ToPtr(dest->value, uint32_t(length + n + 1)));
    std::memcpy(text + length, bytes, size_t(n));
    text[length + n] = 0;
    return length + n;
  }
  // The new block takes over the owner of the old one; the passed owner counts only when the
  // string had no block yet.
  if (dest->value) Script_HeapFindAllocation(dest->value, nullptr, nullptr, &owner);
  // The 64 spare bytes let later appends of up to 63 characters in all go in place without a new
  // block.
  TAddr block = Script_HeapAlloc(length + n + 64, owner);
  if (!block) return -1;
  char* text = static_cast<char*>(TA_ToPtr(block, uint32_t(length + n + 1)));
  if (length) std::memcpy(text, old, size_t(length));
  std::memcpy(text + length, bytes, size_t(n));
  text[length + n] = 0;
  // Freed only after both copies, because the old text and, when a string is appended to itself,
  // the new bytes lie in this block.
  if (dest->value) Script_HeapFree(dest->value);
  dest->value = block;
  return length + n;
}
}  // namespace

// Expects a pointer to the destination, the source and, on top, a pointer to an index variable. A
// destination that is neither a string nor a byte array, or a source that gives no bytes, leaves
// things unchanged without an error.
void Script_RunAppend(ScriptContext* ctx) {
  if (ctx->depth < 3) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  ScriptValueSlot* destSlot = Script_StackTop(ctx, 2);
  ScriptValue* dest = PointedValue(destSlot->v);
  ScriptValue source = Script_StackTop(ctx, 1)->v;
  if (const ScriptValue* followed = PointedValue(source)) source = *followed;
  ScriptValue* index = PointedValue(Script_StackTop(ctx, 0)->v);
  if (index && !Script_IsIntegerType(index->type & ST_ATTR_CLEAR)) index = nullptr;
  uint8_t word[4];
  const uint8_t* bytes = nullptr;
  int32_t n = AppendBytes(source, &bytes, word);
  uint32_t dt = dest ? dest->type & ST_ATTR_CLEAR : 0;
  bool byteArray = dt == (STC_BYTE | ST_ARRAY1) && Script_IsHeapOrCodeAddress(dest->value);
  ScriptArrayHeader* header = byteArray ? Script_Ptr<ScriptArrayHeader>(dest->value) : nullptr;
  // Writing starts at the index if there is one, else behind the used length of the array. For a
  // string the index does not choose the place, as text goes to the end.
  int32_t start = index ? int32_t(index->value) : header ? header->len[0] : 0;
  if (start < 0) start = 0;
  int32_t position = start;
  if (dest && n > 0 && dt == STC_STRING) {
    int32_t owner = destSlot->owner >= 0 && destSlot->owner < SCRIPT_MAX_GLOBALS ? destSlot->owner : SOWN_NONE;
    position = AppendToString(dest, owner, bytes, n);
    if (position < 0) {
      Script_Error(ctx, IE_OUT_OF_MEMORY);
      return;
    }
  } else if (header && n > 0 && start + n < header->size[0]) {
    // The elements start 64 bytes behind the array's address. The data goes in whole or not at
    // all; it is never cut to fit.
    uint8_t* data = static_cast<uint8_t*>(TA_ToPtr(dest->value + 64 + TAddr(start), uint32_t(n)));
    if (data) std::memcpy(data, bytes, size_t(n));
    position = start + n;
    // The used length only grows: writing 2 bytes at index 3 of an array with 10 used leaves it at
    // 10.
    if (header->len[0] < position) header->len[0] = position;
  }
  if (position != start) {
    *Script_AssignmentChangedFlag() = 1;
    // The index moves behind the new data, so the next append with the same variable continues
    // there.
    if (index) index->value = uint32_t(position);
  }
  Script_PopN(ctx, 3);
}
