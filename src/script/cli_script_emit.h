// Script language: the code emitter every compile operation writes through,
// the operand readers of the instruction set and the stack primitives the run
// operations share.
#pragma once
#include <cstdint>

#include "base/common_bytes.h"
#include "script/cli_script_context.h"

// Variable references: a global index 0..511, or 0x8000 plus a 15-bit signed
// frame offset (bit 14 the sign) for locals and parameters.
constexpr int32_t SREF_LOCAL = 0x8000;
inline bool Script_IsLocalRef(int32_t ref) { return ref >= 0 && (ref & SREF_LOCAL); }
inline int32_t Script_LocalRef(int32_t offset) { return SREF_LOCAL | (offset & 0x7FFF); }
inline int32_t Script_LocalOffset(int32_t ref) {
  int32_t o = ref & 0x7FFF;
  return (o & 0x4000) ? o - 0x8000 : o;
}

// The next byte to write (the code length).
int32_t Script_CodePosition(const ScriptContext* ctx);

// All return 1 on success, 0 when the code area is full (IE_OUT_OF_MEMORY) or there is no
// context (IE_ONLY_FROM_SCRIPT).
int Script_EmitByte(ScriptContext* ctx, uint8_t byte);
int Script_EmitOpcode(ScriptContext* ctx, uint8_t opcode);
int Script_Emit16(ScriptContext* ctx, uint32_t value);
int Script_Emit24(ScriptContext* ctx, uint32_t value);
int Script_Emit32(ScriptContext* ctx, uint32_t value);
int Script_EmitBytes(ScriptContext* ctx, const uint8_t* bytes, int32_t n);
// Reserves n zeroed bytes at the compile position; their offset, or -1 when the code area is full.
int32_t Script_EmitZeros(ScriptContext* ctx, int32_t n);
int Script_EmitOperator(ScriptContext* ctx, int32_t token, uint32_t datum);
int Script_EmitPushInt(ScriptContext* ctx, int32_t value);
int Script_EmitPushConstant(ScriptContext* ctx, const ScriptValue* value);
int Script_EmitDrop(ScriptContext* ctx, int32_t n);
uint8_t* Script_ReserveCode(ScriptContext* ctx, int32_t n);
int Script_AlignCode(ScriptContext* ctx, uint8_t fill);
// Patch16 refuses a value above 0xFFFF with IE_OUT_OF_MEMORY (a block length that does not fit).
int Script_Patch16(ScriptContext* ctx, int32_t offset, uint32_t value);
int Script_Patch24(ScriptContext* ctx, int32_t offset, uint32_t value);
// Turns every instruction with the opcode between the offsets into a jump to target.
int Script_PatchPlaceholders(ScriptContext* ctx, uint8_t opcode, int32_t fromOffset, int32_t target,
                             int32_t toOffset);
// Drops the code from the offset on (the compiler takes back what it copied).
void Script_TruncateCode(ScriptContext* ctx, int32_t offset);

int Script_EmitPushVariable(ScriptContext* ctx, int32_t ref, int32_t postfix);
int Script_EmitPopVariable(ScriptContext* ctx, int32_t ref);
int Script_EmitPushAddress(ScriptContext* ctx, int32_t ref);
int Script_EmitConversion(ScriptContext* ctx, uint32_t type);

// Operand readers (little-endian).
int32_t Script_ReadS16(const uint8_t* p);
uint32_t Script_ReadU16(const uint8_t* p);
uint32_t Script_ReadU24(const uint8_t* p);
int32_t Script_ReadS24(const uint8_t* p);
uint32_t Script_ReadU32(const uint8_t* p);

// A case record of a select block (case, case range, text case, default):
// its length, 0 for anything else, and the distance to the next record.
inline int32_t Script_CaseRecordSize(const uint8_t* p) {
  switch (p[0]) {
    case 0x89: return 7;
    case 0x8A: return 11;
    case 0x8B: return p[1] + 1;
    case 0x8C: return 3;
    default: return 0;
  }
}
inline int32_t Script_CaseDistance(const uint8_t* p) {
  const uint8_t* d = p + (p[0] == 0x8B ? 2 : 1);
  return GetLE16(d);
}

// Code offset of the program counter, and jumps.
int32_t Script_PcOffset(const ScriptContext* ctx);
const uint8_t* Script_PcPtr(const ScriptContext* ctx);
// Sets the program counter to code start + offset; 0 and IE_ILLEGAL_CODE_POINTER outside
// the code.
int Script_JumpTo(ScriptContext* ctx, int32_t offset);

// Stack primitives.
ScriptValueSlot* Script_PushEmpty(ScriptContext* ctx);
void Script_Pop(ScriptContext* ctx);
void Script_PopN(ScriptContext* ctx, int32_t n);
// The entry n places below the top (0 = top), null when missing.
ScriptValueSlot* Script_StackTop(ScriptContext* ctx, int32_t n);
