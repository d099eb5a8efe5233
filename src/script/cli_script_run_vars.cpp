// Run operations of variable access: globals, frame slots, their addresses,
// increment and decrement. Each is called with the program counter behind its opcode.
#include <cstring>

#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// Gives null after recording an error when the index is outside 0 to SCRIPT_MAX_GLOBALS - 1, so
// callers must test the result before touching the variable.
ScriptVariable* GlobalAt(ScriptContext* ctx, int32_t index) {
  if (index < 0 || index >= SCRIPT_MAX_GLOBALS) {
    Script_Error(ctx, IE_SIMPLE_VARS_ONLY);
    return nullptr;
  }
  return &Script_Globals()[index];
}

// A copy of the value onto the stack: plain words as they are, the rest deep-copied.
void PushCopy(ScriptContext* ctx, const ScriptValue& v, int32_t plainOwner) {
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) {
    Script_Error(ctx, IE_RPN_STACK_OVERFLOW);
    return;
  }
  // These types are copied word for word, so a pushed reference or pointer still names the same
  // target; plainOwner is recorded only on this path.
  if (v.type <= STC_FLOAT || (v.type & (ST_REF | ST_PTR))) {
    e->v = v;
    e->owner = plainOwner;
    return;
  }
  if (!Script_CopyValue(&v, &e->v, SOWN_STACK)) Script_Error(ctx, IE_OUT_OF_MEMORY);
}

void PushGlobal(ScriptContext* ctx, int32_t index) {
  if (ScriptVariable* g = GlobalAt(ctx, index)) PushCopy(ctx, g->value, SOWN_STACK);
}

void AssignGlobal(ScriptContext* ctx, int32_t index) {
  // Both failures return before the pop, so after a bad index the value is still on the stack.
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  ScriptVariable* g = GlobalAt(ctx, index);
  if (!g) return;
  bool changed;
  // Equal plain types need only a comparison and a word store; other pairs go through
  // Script_AssignValue, which reports a change through its flag.
  if (top->v.type == g->value.type && top->v.type <= STC_FLOAT) {
    changed = top->v.value != g->value.value;
    g->value.value = top->v.value;
  } else {
    Script_AssignValue(&top->v, &g->value, index);
    changed = *Script_AssignmentChangedFlag() != 0;
  }
  // Storing 5 over a 5 of the same plain type sets neither flag. A binding of 0 or more raises the
  // second flag as well.
  if (changed) {
    ctx->globalsChanged = 1;
    if (g->binding >= 0) ctx->boundChanged = 1;
  }
  Script_Pop(ctx);
}

// The stack index of frame slot n, -1 after recording an error.
int32_t FrameIndex(ScriptContext* ctx, int32_t n, bool read) {
  // n may be negative and then reaches below the frame base: base 10 with n = -3 gives index 7.
  // Only indexes from 0 to depth - 1 pass.
  int32_t index = ctx->run.frameBase + n;
  if (index < 0) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return -1;
  }
  if (index >= int32_t(ctx->depth)) {
    if (read)
      Script_ErrorWithText(ctx, IE_RPN_STACK_OVERFLOW, ctx->depth >= uint32_t(SCRIPT_STACK_SIZE) ? "illegal SP value" : "illegal BP offset");
    else
      Script_Error(ctx, IE_RPN_STACK_OVERFLOW);
    return -1;
  }
  return index;
}

// Offset of a frame-slot instruction and its operand length.
int32_t FrameOperand(ScriptContext* ctx, uint8_t op, int32_t base, int32_t* operandBytes) {
  const uint8_t* p = Script_PcPtr(ctx);
  *operandBytes = 0;
  // Four opcodes from base onwards carry the offset themselves: with base 0x40, opcode 0x42 gives
  // 2 and no operand byte.
  if (op >= base && op <= base + 3) return op - base;
  *operandBytes = 1;
  // For other opcodes the lowest bit is the sign of the operand byte: 5 means -5 behind an odd
  // opcode and 5 behind an even one.
  return (op & 1) ? -int32_t(p[0]) : int32_t(p[0]);
}
}  // namespace

namespace {
// The signed 16- or 8-bit global index behind the opcode; the program counter passes it.
int32_t GlobalOperand(ScriptContext* ctx, bool wide) {
  const uint8_t* p = Script_PcPtr(ctx);
  ctx->pc += wide ? 2 : 1;
  // The 8-bit form is sign-extended, so it reaches no global above 127; 0xFF becomes -1, which
  // GlobalAt rejects.
  return wide ? Script_ReadS16(p) : int32_t(int8_t(p[0]));
}
}  // namespace

void Script_RunPushGlobal16(ScriptContext* ctx) { PushGlobal(ctx, GlobalOperand(ctx, true)); }
void Script_RunPushGlobal8(ScriptContext* ctx) { PushGlobal(ctx, GlobalOperand(ctx, false)); }
void Script_RunAssignGlobal16(ScriptContext* ctx) { AssignGlobal(ctx, GlobalOperand(ctx, true)); }
void Script_RunAssignGlobal8(ScriptContext* ctx) { AssignGlobal(ctx, GlobalOperand(ctx, false)); }

void Script_RunPushGlobalAddress(ScriptContext* ctx) {
  int32_t index = int32_t(Script_ReadU16(Script_PcPtr(ctx)));
  ctx->pc += 2;
  // The lookup serves only as a range check here; the address is computed from the index.
  if (!GlobalAt(ctx, index)) return;
  Script_PushPointer(ctx, Script_GlobalsAddr() + TAddr(index) * TAddr(sizeof(ScriptVariable)), index);
}

void Script_RunPushFrameAddress(ScriptContext* ctx) {
  int32_t n = int32_t(Script_ReadU16(Script_PcPtr(ctx)) & 0x7FFF);
  // Bit 15 was masked off and bit 14 is the sign: 0x7FFE less 0x8000 gives -2.
  if (n & 0x4000) n -= 0x8000;
  ctx->pc += 2;
  int32_t index = ctx->run.frameBase + n;
  if (index < 0) {
    Script_Error(ctx, IE_RPN_STACK_UNDERFLOW);
    return;
  }
  if (index >= int32_t(ctx->depth)) {
    Script_Error(ctx, IE_RPN_STACK_OVERFLOW);
    return;
  }
  Script_PushPointer(ctx, TA_FromPtr(&ctx->stack[index].v), index);
}

void Script_RunPushFrameSlot(ScriptContext* ctx) {
  uint8_t op = Script_PcPtr(ctx)[-1];
  int32_t bytes;
  int32_t n = FrameOperand(ctx, op, 0x40, &bytes);
  ctx->pc += TAddr(bytes);
  int32_t index = FrameIndex(ctx, n, true);
  if (index < 0) return;
  // Taking the slot into a local lets PushCopy read the old value and owner while it changes the
  // stack.
  ScriptValueSlot slot = ctx->stack[index];
  PushCopy(ctx, slot.v, slot.owner);
}

void Script_RunPopFrameSlot(ScriptContext* ctx) {
  uint8_t op = Script_PcPtr(ctx)[-1];
  int32_t bytes;
  int32_t n = FrameOperand(ctx, op, 0x44, &bytes);
  ctx->pc += TAddr(bytes);
  int32_t index = FrameIndex(ctx, n, false);
  if (index < 0) return;
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  ScriptValueSlot* slot = &ctx->stack[index];
  // Returning without the pop matters, since popping would remove the very slot that was the
  // target.
  if (slot == top) return;  // storing a value into itself
  if (top->v.type == slot->v.type && top->v.type <= STC_FLOAT)
    slot->v.value = top->v.value;
  else
    Script_AssignValue(&top->v, &slot->v, slot->owner);
  Script_Pop(ctx);
}

void Script_RunIncDec(ScriptContext* ctx) {
  const uint8_t* p = Script_PcPtr(ctx);
  int32_t delta = p[-1] == 0x21 ? 1 : -1;
  int32_t ref = int32_t(Script_ReadU16(p));
  ctx->pc += 2;
  ScriptValue* v = Script_ResolveVariableSlot(ctx, ref);
  // The error check has to come before the first use of v.
  if (ctx->host->errorCode) return;
  switch (v->type) {
    case STC_INT:
    case STC_BOOL:
    case STC_DWORD:
    case STC_COLOR: v->value += uint32_t(delta); break;
    // Narrow types wrap within their own width: a byte of 255 plus 1 becomes 0, and 0 minus 1
    // becomes 255.
    case STC_BYTE: v->value = (v->value + uint32_t(delta)) & 0xFFu; break;
    case STC_WORD: v->value = (v->value + uint32_t(delta)) & 0xFFFFu; break;
    // The sum is cut to 16 bits and sign-extended again: 32767 plus 1 is stored as 0xFFFF8000,
    // which is -32768.
    case STC_INT16: v->value = uint32_t(int32_t(int16_t(uint16_t(v->value + uint32_t(delta))))); break;
    case STC_FLOAT: {
      float f;
      // The word holds the bits of the float, so they are copied out and back instead of being
      // converted as a number.
      std::memcpy(&f, &v->value, 4);
      f += float(delta);
      std::memcpy(&v->value, &f, 4);
      break;
    }
    case STC_DOUBLE:
      if (v->value) Script_StoreDoubleAt(v->value, Script_DoubleAt(v->value) + delta);
      break;
    // Other types stay as they are, and returning here also keeps the change flag below unset.
    default: return;
  }
  if (ref < SCRIPT_MAX_GLOBALS) ctx->globalsChanged = 1;
}
