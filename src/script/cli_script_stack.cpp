// Script language: the evaluation stack's pushes, pops and peeks.
#include "script/cli_script_vm.h"

#include <cstddef>
#include <cstring>

#include "base/common_text.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_values.h"

namespace {
// Moves values on and off the evaluation stack. The pushes take their slot from this helper, which
// raises the caller's overflow code when there is no slot and stays silent on a null context; they
// then fill in the type, the value word and, for pointers and references, the owner. The pops read
// and convert the top entry before dropping it, while the peeks leave the stack as it is. Values
// wider than the value word are held by address, in heap storage owned by the stack.
ScriptValueSlot* PushSlot(ScriptContext* ctx, int overflowCode) {
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e && ctx) Script_Error(ctx, overflowCode);
  return e;
}

bool IsCodeAddr(const ScriptValueSlot* e) { return (e->v.type & ST_ATTR_CLEAR) == STC_CODEADDR; }
}  // namespace

// ---- pushes ------------------------------------------------------------------------------

void Script_PushTyped(ScriptContext* ctx, uint32_t type, uint32_t value) {
  if (ScriptValueSlot* e = PushSlot(ctx, IE_NESTING)) e->v = {type, value};
}

void Script_PushInt(ScriptContext* ctx, int32_t value) { Script_PushTyped(ctx, STC_INT, uint32_t(value)); }
// Takes the bits of the float, not a number to convert: 1.0 is passed as 0x3F800000.
void Script_PushFloat(ScriptContext* ctx, uint32_t floatBits) { Script_PushTyped(ctx, STC_FLOAT, floatBits); }
void Script_PushCodeAddress(ScriptContext* ctx, int32_t offset) {
  Script_PushTyped(ctx, STC_CODEADDR, uint32_t(offset));
}

void Script_PushDouble(ScriptContext* ctx, const double* value) {
  ScriptValueSlot* e = PushSlot(ctx, IE_NESTING);
  if (!e) return;
  Script_SetDouble(&e->v, value ? *value : 0.0);
  if (!Script_EnsureDoubleStorage(&e->v, SOWN_STACK)) Script_Error(ctx, IE_OUT_OF_MEMORY);
  Script_StoreDoubleAt(e->v.value, value ? *value : 0.0);
}

void Script_PushString(ScriptContext* ctx, const char* text, uint32_t encodingBits) {
  ScriptValueSlot* e = PushSlot(ctx, IE_NESTING);
  if (!e) return;
  // Type and a value of 0 already make a complete empty string, so null or empty text needs no
  // heap block.
  e->v = {STC_STRING | (encodingBits & ST_ENC_MASK), 0};
  if (text && text[0] && !Script_SetString(&e->v, text, encodingBits & ST_ENC_MASK, SOWN_STACK))
    Script_Error(ctx, IE_OUT_OF_MEMORY);
}

void Script_PushPointer(ScriptContext* ctx, TAddr address, int32_t owner) {
  if (ScriptValueSlot* e = PushSlot(ctx, IE_NESTING)) {
    e->v = {STC_PTR, address};
    e->owner = owner;
  }
}

void Script_PushReference(ScriptContext* ctx, uint32_t baseType, TAddr object, int32_t owner) {
  if (ScriptValueSlot* e = PushSlot(ctx, IE_NESTING)) {
    e->v = {baseType | ST_REF, object};
    e->owner = owner;
  }
}

void Script_PushEmptyValue(ScriptContext* ctx, uint32_t type) {
  uint32_t t = type & ST_ATTR_CLEAR;
  if (t == STC_STRING) return Script_PushString(ctx, nullptr, type & ST_ENC_MASK);
  if (t == STC_INT || t == STC_FLOAT || (t >= STC_BYTE && t <= STC_BOOL) || t == STC_COLOR || t == STC_CHAR)
    return Script_PushTyped(ctx, type, 0);
  // Any other type gets an untyped zero slot instead of an error, so the stack still grows by one
  // entry.
  Script_PushTyped(ctx, 0, 0);
}

void Script_PushRawTyped(ScriptContext* ctx, uint32_t type, const uint8_t* source) {
  // The descriptor is that of the bare type, while the slot keeps the full type word. It is looked
  // up before a slot is taken, so a type without one leaves the depth unchanged.
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(type & ST_ATTR_CLEAR & ~ST_REF);
  if (!desc) return void(Script_Error(ctx, IE_TYPE_CONFLICT));
  ScriptValueSlot* e = PushSlot(ctx, IE_NESTING);
  if (!e) return;
  e->v = {type, 0};
  uint32_t n = desc->size;
  // Up to 4 bytes fit the value word itself; a 2-byte type fills two of its bytes and the others
  // stay 0. Larger values go to a heap block and the word holds its address.
  if (n <= 4) {
    if (source) std::memcpy(&e->v.value, source, n);
    return;
  }
  TAddr block = Script_HeapAlloc(int32_t(n), SOWN_STACK);
  uint8_t* data = block ? static_cast<uint8_t*>(TA_ToPtr(block, n)) : nullptr;
  if (!data) {
    e->v = {0, 0};
    return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
  }
  if (source)
    std::memcpy(data, source, n);
  else
    std::memset(data, 0, n);
  e->v.value = block;
}

void Script_PushFromMemory(ScriptContext* ctx, uint32_t type, TAddr address) {
  uint32_t t = type & ST_ATTR_CLEAR & ~ST_REF;
  if (t == STC_STRING) {
    const char* text = static_cast<const char*>(TA_ToPtr(address, 1));
    return Script_PushString(ctx, text, type & ST_ENC_MASK);
  }
  // Stays 0 when the address has no 4 readable bytes. Only float, bool and colour keep their type
  // below; other non-string types arrive as an int.
  uint32_t word = 0;
  if (const void* p = TA_ToPtr(address, 4)) std::memcpy(&word, p, 4);
  if (t == STC_FLOAT || t == STC_BOOL || t == STC_COLOR) return Script_PushTyped(ctx, t, word);
  Script_PushInt(ctx, int32_t(word));
}

void Script_PushIntConst(ScriptContext* ctx, int32_t value) { Script_PushTypedConst(ctx, uint32_t(value), STC_INT); }

void Script_PushTypedConst(ScriptContext* ctx, uint32_t value, uint32_t type) {
  if (ScriptValueSlot* e = PushSlot(ctx, IE_RPN_STACK_OVERFLOW)) e->v = {type, value};
}

// ---- pops --------------------------------------------------------------------------------

namespace {
// The integer of a value by the pop rules; false for a type that has none.
bool IntOf(const ScriptValue& v, int32_t* out) {
  uint32_t t = v.type & ST_ATTR_CLEAR;
  // A double keeps its number in storage named by value; with value 0 there is nothing to read.
  if (t == STC_DOUBLE && !v.value) return false;
  // The comparison relies on the order of the type codes and also lets in type 0, the slot
  // Script_PushEmptyValue leaves for its remaining types.
  if (t <= STC_COLOR || t == STC_CHAR || t == STC_ERROR || t == STC_INT64) {
    *out = Script_ValueToInt(&v);
    return true;
  }
  return false;
}
}  // namespace

// The result tells whether an entry was popped, not whether it held an integer: an entry without
// one is dropped as well, and out then keeps what the caller put there.
int Script_PopInt(ScriptContext* ctx, int32_t* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return 0;
  }
  int32_t n;
  if (IntOf(e->v, &n) && out) *out = n;
  Script_Pop(ctx);
  return 1;
}

int32_t Script_PopIntValue(ScriptContext* ctx) {
  int32_t v = 0;
  Script_PopInt(ctx, &v);
  return v;
}

uint8_t Script_ReadMemberByte(ScriptContext* ctx) {
  const uint8_t b = *Script_PcPtr(ctx);
  ctx->pc += 1;
  return b;
}

bool Script_RefuseWrite(ScriptContext* ctx, bool write) {
  if (!write) return false;
  Script_Pop(ctx);
  Script_Error(ctx, IE_READ_ONLY);
  return true;
}

int Script_PeekInt(ScriptContext* ctx, int32_t index, int32_t* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, index);
  int32_t n = 0;
  // A code address yields its raw offset through the comma expression, which sets n and counts as
  // success; other types follow IntOf.
  bool ok = e && (IsCodeAddr(e) ? (n = int32_t(e->v.value), true) : IntOf(e->v, &n));
  if (out) *out = ok ? n : 0;
  return ok ? 1 : 0;
}

int Script_PopFloat(ScriptContext* ctx, float* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);  // an empty stack is an underflow like every other pop
    return 0;
  }
  // e points at the entry about to be dropped, so the conversion has to come before Script_Pop.
  float f = Script_ValueToFloat(&e->v);
  if (out) *out = f;
  Script_Pop(ctx);
  return 1;
}

int Script_PeekFloat(ScriptContext* ctx, int32_t index, float* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, index);
  if (!e) return 0;
  uint32_t t = e->v.type & ST_ATTR_CLEAR;
  bool ok = t == STC_FLOAT || t == STC_DOUBLE || t == STC_INT || (t >= STC_BYTE && t <= STC_BOOL) || t == STC_COLOR ||
            t == STC_ERROR;
  if (ok && out) *out = Script_ValueToFloat(&e->v);
  return ok ? 1 : 0;
}

int Script_PopDouble(ScriptContext* ctx, double* out) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return 0;
  }
  double d = Script_ValueToDouble(&e->v);
  if (out) *out = d;
  Script_Pop(ctx);
  return 1;
}

int Script_PopIntReference(ScriptContext* ctx, TAddr* address) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) return 0;
  uint32_t t = e->v.type & ST_ATTR_CLEAR;
  TAddr target = 0;
  if (t == STC_PTR) {
    const ScriptValue* v = Script_Ptr<ScriptValue>(e->v.value);
    // A pointer leads to a whole ScriptValue, so the integer's address is that of its value field,
    // past the type.
    if (v && (v->type & ST_ATTR_CLEAR) == STC_INT) target = e->v.value + TAddr(offsetof(ScriptValue, value));
  } else if (t == (STC_INT | ST_REF)) {
    target = e->v.value;
  }
  // A refusal here leaves the entry in place and raises no error, which lets the caller try
  // another reading of it.
  if (!target || Script_MemoryKindOf(ctx, target) <= 0 || !TA_ToPtr(target, 4)) return 0;
  if (address) *address = target;
  Script_Pop(ctx);
  return 1;
}

int Script_PopIntOrReference(ScriptContext* ctx, int32_t* out, TAddr* address) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return 0;
  }
  if (address) *address = 0;
  uint32_t t = e->v.type & ST_ATTR_CLEAR;
  TAddr target = 0;
  if ((t == STC_PTR || t == (STC_INT | ST_REF)) && Script_PopIntReference(ctx, &target)) {
    if (address) *address = target;
    if (out) std::memcpy(out, TA_ToPtr(target, 4), 4);
    return 1;
  }
  // Also reached when a reference was refused; the entry is still there and Script_PopInt drops
  // it.
  return Script_PopInt(ctx, out);
}

namespace {
// The text a two-entry component reference or an array slice designates, with
// its capacity in characters; null when the entries are no text.
const char* ReferencedText(ScriptContext* ctx, int32_t* capacity, uint32_t* encoding, int* entries) {
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  ScriptValueSlot* below = Script_StackTop(ctx, 1);
  if (top && (top->v.type & ST_ATTR_CLEAR) == STC_ARRAYSLICE) {
    const auto* h = Script_Ptr<ScriptArrayHeader>(top->v.value);
    if (!h || (h->type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK) != STC_STRING) return nullptr;
    const TAddr* data = h->externalData ? Script_Ptr<TAddr>(h->externalData) : nullptr;
    TAddr text = data ? *data : 0;
    *capacity = Script_HeapCapacityAt(text);
    *encoding = h->type & ST_ENC_MASK;
    *entries = 1;
    return static_cast<const char*>(TA_ToPtr(text, 1));
  }
  // The two-entry form has a bare reference on top and its component descriptor below; the
  // descriptor tells how to read the address.
  if (!top || !below || top->v.type != ST_REF || (below->v.type & ST_ATTR_CLEAR) != STC_TEXTCOMPONENT) return nullptr;
  const auto* c = Script_Ptr<ScriptTypeComponent>(below->v.value);
  if (!c) return nullptr;
  uint32_t ct = c->type & ST_ATTR_CLEAR;
  *encoding = c->type & ST_ENC_MASK;
  if ((ct & ~ST_REF) == STC_STRING) {
    const TAddr* slot = Script_Ptr<TAddr>(top->v.value);
    TAddr text = slot ? *slot : 0;
    *capacity = Script_HeapCapacityAt(text);
    *entries = 2;
    return static_cast<const char*>(TA_ToPtr(text, 1));
  }
  // One element is kept for the terminator: dim[0] of 16 gives a capacity of 15.
  if ((ct == (STC_BYTE | ST_ARRAY1) || ct == (STC_CHAR | ST_ARRAY1)) && c->dim[0] >= 2) {
    *capacity = c->dim[0] - 1;
    *entries = 2;
    return static_cast<const char*>(TA_ToPtr(top->v.value, uint32_t(c->dim[0])));
  }
  return nullptr;
}
}  // namespace

int Script_PopString(ScriptContext* ctx, char* buffer, int32_t size, uint32_t* encodingOut) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) return 0;
  if ((e->v.type & ST_ATTR_CLEAR) == STC_STRING && !(e->v.type & (ST_REF | ST_PTR))) {
    const char* text = Script_TextOf(&e->v);
    if (buffer && size > 0) StrCopyBounded(buffer, text ? text : "", size_t(size));
    if (encodingOut) *encodingOut = e->v.type & ST_ENC_MASK;
    Script_Pop(ctx);
    return 1;
  }
  int32_t capacity = 0;
  uint32_t encoding = 0;
  int entries = 0;
  const char* text = ReferencedText(ctx, &capacity, &encoding, &entries);
  // The entry count marks success, not the pointer: a null text with entries set is an empty
  // string.
  if (!entries) return 0;
  if (buffer && size > 0) {
    // The copy ends at the terminator, the capacity or the buffer, whichever comes first: with
    // size 8, ten characters are cut to 7 and buffer[7] becomes 0. The capacity matters for arrays
    // filled without a terminator.
    int32_t n = 0;
    while (text && n < capacity && n < size - 1 && text[n]) buffer[n] = text[n], ++n;
    buffer[n] = 0;
  }
  if (encodingOut) *encodingOut = encoding;
  Script_PopN(ctx, entries);
  return 1;
}

// Returns -1 when nothing was popped; an entry of another type also raises an error and stays on
// the stack.
int32_t Script_PopCodeAddress(ScriptContext* ctx) {
  ScriptValueSlot* e = Script_StackTop(ctx, 0);
  if (!e) return -1;
  if (!IsCodeAddr(e)) {
    Script_Error(ctx, IE_STACK_CORRUPTED);
    return -1;
  }
  int32_t offset = int32_t(e->v.value);
  Script_Pop(ctx);
  return offset;
}

int Script_HasRoomForCall(ScriptContext* ctx) {
  // More than 200 entries must remain: depth SCRIPT_STACK_SIZE - 201 is the last accepted one.
  // Exactly 20 percent free memory is already too little.
  return ctx && ctx->depth + 200 < uint32_t(SCRIPT_STACK_SIZE) && Script_FreeMemoryPercent(ctx) > 20;
}
