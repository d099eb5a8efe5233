// The code emitter, operand readers, jumps and the stack primitives.
#include "script/cli_script_emit.h"

#include <cstring>

#include "script/cli_script_decode.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"

namespace {
// The last byte of the code area is never written.
constexpr int32_t kCodeLimit = int32_t(SCRIPT_CODE_SIZE) - 1;
// Longest text a literal's length byte can describe (L = length + 2).
constexpr int32_t kMaxLiteralText = 253;
}  // namespace

int32_t Script_CodePosition(const ScriptContext* ctx) { return ctx ? ctx->codeLength : 0; }

// Writes one byte at the compile position and moves it on. The opcode, operand and byte-run
// emitters all end up here, so the limit check and the line table entry are handled in one place.
int Script_EmitByte(ScriptContext* ctx, uint8_t byte) {
  if (!ctx) return 0;
  int32_t pos = ctx->codeLength;
  if (pos < 0 || pos >= kCodeLimit) {
    Script_Error(ctx, IE_OUT_OF_MEMORY);
    return 0;
  }
  int line = ctx->currentLine;
  // A negative codeStart means the line has no code yet. Only the first byte emitted for a line
  // fills it in, so later bytes of the same line leave the start alone.
  if (line >= 0 && line < SCRIPT_MAX_LINES && Script_LineTable()[line].codeStart < 0)
    Script_LineTable()[line].codeStart = pos;
  Script_CodeArea()[pos] = byte;
  ctx->codeLength = pos + 1;
  Script_NoteCodeChange();
  return 1;
}

// The context's records change only once the byte is in. lastOpcode follows each opcode, while
// lineFirstKeyword keeps the first one until something resets it to 0.
int Script_EmitOpcode(ScriptContext* ctx, uint8_t opcode) {
  if (!Script_EmitByte(ctx, opcode)) return 0;
  ctx->lastOpcode = opcode;
  if (!ctx->lineFirstKeyword) ctx->lineFirstKeyword = opcode;
  return 1;
}

// Writes the low n bytes of value, lowest first; n may be at most 4, the size of the buffer.
static int EmitLittleEndian(ScriptContext* ctx, uint32_t value, int n) {
  uint8_t bytes[4];
  PutLEBytes(bytes, value, n);
  return Script_EmitBytes(ctx, bytes, n);
}

int Script_Emit16(ScriptContext* ctx, uint32_t value) { return EmitLittleEndian(ctx, value, 2); }
int Script_Emit24(ScriptContext* ctx, uint32_t value) { return EmitLittleEndian(ctx, value, 3); }
int Script_Emit32(ScriptContext* ctx, uint32_t value) { return EmitLittleEndian(ctx, value, 4); }

// Stops at the first byte that does not fit. The bytes before it stay in the code area, so a
// failure can leave a partial operand behind.
int Script_EmitBytes(ScriptContext* ctx, const uint8_t* bytes, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!Script_EmitByte(ctx, bytes[i])) return 0;
  return 1;
}

int32_t Script_EmitZeros(ScriptContext* ctx, int32_t n) {
  if (!ctx || n < 0) return -1;
  int32_t at = ctx->codeLength;
  // The whole block is checked before anything is written, so it is reserved entirely or not at
  // all. The 64-bit sum keeps a large n from overflowing past the check.
  if (int64_t(at) + n > kCodeLimit) {
    Script_Error(ctx, IE_OUT_OF_MEMORY);
    return -1;
  }
  std::memset(Script_CodeArea() + at, 0, size_t(n));
  ctx->codeLength = at + n;
  Script_NoteCodeChange();
  return at;
}

uint8_t* Script_ReserveCode(ScriptContext* ctx, int32_t n) {
  int32_t at = Script_EmitZeros(ctx, n);
  return at < 0 ? nullptr : Script_CodeArea() + at;
}

// Pads until the code length is a multiple of 4: at length 5 it writes three fill bytes and ends
// at 8, at length 8 it writes none.
int Script_AlignCode(ScriptContext* ctx, uint8_t fill) {
  while (ctx && (ctx->codeLength & 3))
    if (!Script_EmitByte(ctx, fill)) return 0;
  return ctx ? 1 : 0;
}

int Script_EmitOperator(ScriptContext* ctx, int32_t token, uint32_t datum) {
  if (!Script_EmitOpcode(ctx, uint8_t(token))) return 0;
  // Only token 0x50 carries an operand, the 32-bit datum; for any other token datum is ignored.
  return token == 0x50 ? Script_Emit32(ctx, datum) : 1;
}

// Picks the shortest form that holds the value. 0 and 1 take a single opcode, -5 takes C2 FB, 300
// takes C3 2C 01, and 40000 no longer fits 16 signed bits and takes C4 with four bytes.
int Script_EmitPushInt(ScriptContext* ctx, int32_t value) {
  if (value == 0) return Script_EmitOpcode(ctx, 0xC0);
  if (value == 1) return Script_EmitOpcode(ctx, 0xC1);
  if (value >= -128 && value <= 127) return Script_EmitOpcode(ctx, 0xC2) && Script_EmitByte(ctx, uint8_t(value));
  if (value >= -32768 && value <= 32767) return Script_EmitOpcode(ctx, 0xC3) && Script_Emit16(ctx, uint32_t(value));
  return Script_EmitOpcode(ctx, 0xC4) && Script_Emit32(ctx, uint32_t(value));
}

static int EmitText(ScriptContext* ctx, const ScriptValue* v) {
  const char* text = Script_TextOf(v);
  int32_t n = text ? int32_t(std::strlen(text)) : 0;
  if (n > kMaxLiteralText) {
    Script_Error(ctx, IE_BLOCK_TOO_LARGE);  // the length byte cannot describe it
    return 0;
  }
  if (!Script_EmitOpcode(ctx, uint8_t(0x60 + Script_EncodingOfType(v->type)))) return 0;
  // The length byte counts itself and the terminating zero: "abc" is written as 5, the three
  // characters, then 0. An empty text is just the length 1, with no terminator.
  if (n == 0) return Script_EmitByte(ctx, 1);
  return Script_EmitByte(ctx, uint8_t(n + 2)) && Script_EmitBytes(ctx, reinterpret_cast<const uint8_t*>(text), n) &&
         Script_EmitByte(ctx, 0);
}

int Script_EmitPushConstant(ScriptContext* ctx, const ScriptValue* v) {
  if (!v) return 0;
  switch (v->type & ST_ATTR_CLEAR) {
    // The narrower integer types go out as plain int pushes, so their declared width is not kept
    // in the code.
    case STC_INT: case STC_BYTE: case STC_WORD: case STC_DWORD:
      return Script_EmitPushInt(ctx, int32_t(v->value));
    case STC_FLOAT:
      return Script_EmitOpcode(ctx, 0xC5) && Script_Emit32(ctx, v->value);
    case STC_DOUBLE: {
      // A double's value is the address of its 8 bytes. Without a heap address there is nothing to
      // read, and an int 0 is pushed instead.
      if (!Script_IsHeapAddress(v->value)) return Script_EmitOpcode(ctx, 0xC0);
      double d = Script_DoubleAt(v->value);
      uint8_t bytes[8];
      std::memcpy(bytes, &d, 8);
      return Script_EmitOpcode(ctx, 0xC6) && Script_EmitBytes(ctx, bytes, 8);
    }
    case STC_STRING:
      return EmitText(ctx, v);
    case STC_BOOL:
      return Script_EmitOpcode(ctx, 0x65) && Script_Emit32(ctx, v->value);
    case STC_COLOR:
      return Script_EmitOpcode(ctx, 0x64) && Script_Emit32(ctx, v->value);
    case ST_REF:
      return Script_EmitOpcode(ctx, 0x66) && Script_Emit32(ctx, v->type) && Script_Emit32(ctx, v->value);
    default:
      // A type with no literal form emits nothing and still reports success.
      return 1;
  }
}

int Script_EmitDrop(ScriptContext* ctx, int32_t n) {
  if (n <= 0) return 1;
  if (n == 1) return Script_EmitOpcode(ctx, 0x79);
  return Script_EmitOpcode(ctx, 0x78) && Script_EmitByte(ctx, uint8_t(n));
}

// Overwrites bytes that were already emitted and never extends the code: the whole operand must
// lie below codeLength, otherwise nothing changes and the result is 0.
static int Patch(ScriptContext* ctx, int32_t offset, uint32_t value, int n) {
  if (!ctx || offset < 0 || offset + n > ctx->codeLength) return 0;
  PutLEBytes(Script_CodeArea() + offset, value, n);
  Script_NoteCodeChange();
  return 1;
}

int Script_Patch16(ScriptContext* ctx, int32_t offset, uint32_t value) {
  if (ctx && value > 0xFFFF) {  // a block or case body longer than its 16-bit length can say
    Script_ErrorWithText(ctx, IE_OUT_OF_MEMORY, "block longer than 65535 bytes");
    return 0;
  }
  return Patch(ctx, offset, value, 2);
}
int Script_Patch24(ScriptContext* ctx, int32_t offset, uint32_t value) { return Patch(ctx, offset, value, 3); }

// Steps from instruction to instruction instead of scanning bytes, so an operand byte that happens
// to equal the opcode is not taken for a placeholder. fromOffset must therefore be the start of an
// instruction.
int Script_PatchPlaceholders(ScriptContext* ctx, uint8_t opcode, int32_t fromOffset, int32_t target,
                             int32_t toOffset) {
  if (!ctx) return 0;
  uint8_t* code = Script_CodeArea();
  int32_t end = toOffset < ctx->codeLength ? toOffset : ctx->codeLength;
  for (int32_t p = fromOffset; p >= 0 && p < end;) {
    // Measured before the rewrite, so the step past a placeholder uses its own operand length and
    // not that of the jump that replaces it.
    int32_t n = Script_InstructionOperandLength(code + p);
    // The jump takes four bytes, the opcode 0x04 and a 24-bit target, and all four must lie inside
    // the emitted code.
    if (code[p] == opcode && p + 4 <= ctx->codeLength) {
      code[p] = 0x04;
      Script_NoteCodeChange();
      Patch(ctx, p + 1, uint32_t(target), 3);
    }
    if (n < 0) return 0;
    p += 1 + n;
  }
  return 1;
}

// The dropped bytes are zeroed as well as cut off. An offset beyond the current length is ignored,
// so this can only shorten the code.
void Script_TruncateCode(ScriptContext* ctx, int32_t offset) {
  if (!ctx || offset < 0 || offset > ctx->codeLength) return;
  std::memset(Script_CodeArea() + offset, 0, size_t(ctx->codeLength - offset));
  ctx->codeLength = offset;
  Script_NoteCodeChange();
}

// ---- variable access -----------------------------------------------------------

// Frame-slot forms: short opcode for offsets 0..3, else a byte for the offset or its magnitude.
static int EmitFrameSlot(ScriptContext* ctx, int32_t ref, uint8_t shortBase, uint8_t positive, uint8_t negative) {
  int32_t offset = Script_LocalOffset(ref);
  // For a push (base 0x40), offset 2 becomes the single byte 42, offset 5 becomes 4A 05 and offset
  // -3 becomes 4B 03.
  if (offset >= 0 && offset <= 3) return Script_EmitOpcode(ctx, uint8_t(shortBase + offset));
  if (offset > 0) return Script_EmitOpcode(ctx, positive) && Script_EmitByte(ctx, uint8_t(offset));
  return Script_EmitOpcode(ctx, negative) && Script_EmitByte(ctx, uint8_t(-offset));
}

// The narrow form holds the index as a signed byte, so 127 still fits in two bytes while 200 needs
// the wide form's three.
static int EmitGlobal(ScriptContext* ctx, int32_t index, uint8_t wide, uint8_t narrow) {
  if (index >= -128 && index <= 127) return Script_EmitOpcode(ctx, narrow) && Script_EmitByte(ctx, uint8_t(index));
  return Script_EmitOpcode(ctx, wide) && Script_Emit16(ctx, uint32_t(index));
}

int Script_EmitPushVariable(ScriptContext* ctx, int32_t ref, int32_t postfix) {
  int ok = Script_IsLocalRef(ref) ? EmitFrameSlot(ctx, ref, 0x40, 0x4A, 0x4B) : EmitGlobal(ctx, ref, 0x13, 0x14);
  // The postfix operand is the full reference with its local bit, so the same opcode serves
  // globals and frame slots. Any other postfix value adds nothing.
  if (ok && (postfix == 0x21 || postfix == 0x22))
    ok = Script_EmitOpcode(ctx, uint8_t(postfix)) && Script_Emit16(ctx, uint32_t(ref));
  return ok;
}

// Mirrors the variable push with its own opcodes; the short frame forms are 0x44 to 0x47.
int Script_EmitPopVariable(ScriptContext* ctx, int32_t ref) {
  return Script_IsLocalRef(ref) ? EmitFrameSlot(ctx, ref, 0x44, 0x4C, 0x4D) : EmitGlobal(ctx, ref, 0x15, 0x16);
}

int Script_EmitPushAddress(ScriptContext* ctx, int32_t ref) {
  // The opcode already says the variable is local, so the local bit is masked off. The 15-bit
  // signed offset remains: -3 is written as 0x7FFD.
  if (Script_IsLocalRef(ref)) return Script_EmitOpcode(ctx, 0x1D) && Script_Emit16(ctx, uint32_t(ref & 0x7FFF));
  return Script_EmitOpcode(ctx, 0x1C) && Script_Emit16(ctx, uint32_t(ref));
}

// Attributes are stripped first and the remaining type code indexes the table. Codes outside 1 to
// 6 raise an error, so entry 0 only keeps the indices aligned.
int Script_EmitConversion(ScriptContext* ctx, uint32_t type) {
  static const uint8_t kOpcodes[] = {0, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56};
  uint32_t t = type & ST_ATTR_CLEAR;
  if (t >= 1 && t <= 6) return Script_EmitOpcode(ctx, kOpcodes[t]);
  Script_Error(ctx, IE_NOT_IMPLEMENTED);
  return 0;
}

// ---- operand readers ---------------------------------------------------------------

int32_t Script_ReadS16(const uint8_t* p) { return GetLEInt16(p); }
uint32_t Script_ReadU16(const uint8_t* p) { return GetLE16(p); }
uint32_t Script_ReadU24(const uint8_t* p) { return GetLE24(p); }
int32_t Script_ReadS24(const uint8_t* p) { return GetLEInt24(p); }
uint32_t Script_ReadU32(const uint8_t* p) { return GetLE32(p); }

// ---- program counter ---------------------------------------------------------------

int32_t Script_PcOffset(const ScriptContext* ctx) { return int32_t(ctx->pc - ctx->codeStart); }

// A program counter outside the code area yields the area's last byte, so the caller gets a
// pointer it can read at least one byte from.
const uint8_t* Script_PcPtr(const ScriptContext* ctx) {
  int32_t off = Script_PcOffset(ctx);
  if (off < 0 || off >= int32_t(SCRIPT_CODE_SIZE)) return Script_CodeArea() + SCRIPT_CODE_SIZE - 1;
  return Script_CodeArea() + off;
}

int Script_JumpTo(ScriptContext* ctx, int32_t offset) {
  // The bound is the emitted length, not the size of the area, and an offset equal to the length
  // is refused. On failure the program counter keeps its old value.
  if (offset < 0 || offset >= ctx->codeLength) {
    Script_Error(ctx, IE_ILLEGAL_CODE_POINTER);
    return 0;
  }
  ctx->pc = ctx->codeStart + TAddr(offset);
  return 1;
}

// ---- stack -------------------------------------------------------------------------

ScriptValueSlot* Script_PushEmpty(ScriptContext* ctx) {
  // A full stack gives null without raising an error here, so the caller has to check the result
  // and report it.
  if (!ctx || ctx->depth >= uint32_t(SCRIPT_STACK_SIZE)) return nullptr;
  ScriptValueSlot* e = &ctx->stack[ctx->depth++];
  *e = {{0, 0}, SOWN_STACK};
  if (ctx->depth > ctx->peakDepth) ctx->peakDepth = ctx->depth;
  ctx->stackChanged = 1;
  return e;
}

void Script_Pop(ScriptContext* ctx) {
  if (!ctx || ctx->depth == 0) return;
  ScriptValueSlot* e = &ctx->stack[--ctx->depth];
  // Storage is freed only where the stack owns it; a slot with another owner is just cleared.
  // Types up to STC_FLOAT hold their value in the slot itself and have nothing to free.
  if (e->owner == SOWN_STACK && e->v.type > STC_FLOAT) Script_FreeValue(&e->v);
  *e = {{0, 0}, 0};
  ctx->stackChanged = 1;
}

// Pops one at a time from the top, so each value's storage is released; a count above the depth
// simply empties the stack.
void Script_PopN(ScriptContext* ctx, int32_t n) {
  while (n-- > 0 && ctx && ctx->depth > 0) Script_Pop(ctx);
}

ScriptValueSlot* Script_StackTop(ScriptContext* ctx, int32_t n) {
  // With depth 5, n = 0 gives index 4 and n = 4 gives index 0, while n = 5 gives null. On an empty
  // stack every n gives null.
  if (!ctx || n < 0 || uint32_t(n) >= ctx->depth) return nullptr;
  return &ctx->stack[ctx->depth - 1 - uint32_t(n)];
}
