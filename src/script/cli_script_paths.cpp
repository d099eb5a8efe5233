// Component paths of the READ and WRITE instructions, for now the index-only
// form into arrays of numbers; other paths record error 94.
#include <cstring>

#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
struct PathOperand {
  int32_t ref;
  int count;
  const uint8_t* bytes;
  uint8_t postfix;
};

PathOperand ReadOperand(ScriptContext* ctx, bool postfixAllowed) {
  const uint8_t* p = Script_PcPtr(ctx);
  PathOperand o{};
  int32_t length = p[0];
  o.ref = int32_t(Script_ReadU24(p + 1));
  o.count = length - 4;
  o.bytes = p + 4;
  ctx->pc += TAddr(length);
  if (postfixAllowed) {
    uint8_t next = Script_PcPtr(ctx)[0];
    if (next == 0x21 || next == 0x22) {
      o.postfix = next;
      ctx->pc += 1;
    }
  }
  return o;
}

bool IsNumberElement(uint32_t t) {
  switch (t) {
    case STC_INT: case STC_FLOAT: case STC_BYTE: case STC_WORD: case STC_DWORD: case STC_INT16: case STC_BOOL:
    case STC_COLOR: case STC_CHAR: return true;
    default: return false;
  }
}

// Address and element type of an indexed array element; 0 after recording an error.
TAddr Element(ScriptContext* ctx, const PathOperand& o, uint32_t* type) {
  if (o.count < 1 || o.count > 3) return Script_Error(ctx, 94), 0;
  for (int i = 0; i < o.count; ++i)
    if (o.bytes[i] != 254) return Script_Error(ctx, 94), 0;
  int32_t idx[3] = {0, 0, 0};
  for (int i = 0; i < o.count; ++i)
    if (!Script_PopInt(ctx, &idx[i])) return 0;
  ScriptValue* v = Script_ResolveVariableSlot(ctx, o.ref);
  if (ctx->host->errorCode) return 0;
  TAddr a = Script_GetArrayElement(v, idx, o.count, type);
  *type &= ~ST_REF;
  if (!a) return Script_Error(ctx, 17), 0;
  if (!IsNumberElement(*type & ST_ATTR_CLEAR)) return Script_Error(ctx, 94), 0;
  return a;
}

uint32_t LoadElement(TAddr a, uint32_t t) {
  const uint8_t* p = static_cast<const uint8_t*>(TA_ToPtr(a, 4));
  if (!p) return 0;
  switch (t & ST_ATTR_CLEAR) {
    case STC_BYTE: case STC_CHAR: return p[0];
    case STC_WORD: return uint32_t(p[0] | p[1] << 8);
    case STC_INT16: return uint32_t(int32_t(int16_t(uint16_t(p[0] | p[1] << 8))));
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void StoreElement(TAddr a, uint32_t t, uint32_t v) {
  uint8_t* p = static_cast<uint8_t*>(TA_ToPtr(a, 4));
  if (!p) return;
  switch (t & ST_ATTR_CLEAR) {
    case STC_BYTE: case STC_CHAR: p[0] = uint8_t(v); break;
    case STC_WORD: case STC_INT16: p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); break;
    default: std::memcpy(p, &v, 4); break;
  }
}
}  // namespace

void Script_RunPathRead(ScriptContext* ctx) {
  PathOperand o = ReadOperand(ctx, true);
  uint32_t type = 0;
  TAddr a = Element(ctx, o, &type);
  if (!a) return;
  uint32_t value = LoadElement(a, type);
  Script_PushTyped(ctx, type & ST_ATTR_CLEAR, value);
  if (o.postfix) {
    int32_t d = o.postfix == 0x21 ? 1 : -1;
    if ((type & ST_ATTR_CLEAR) == STC_FLOAT)
      StoreElement(a, type, Script_FloatToBits(Script_BitsToFloat(value) + float(d)));
    else
      StoreElement(a, type, value + uint32_t(d));
  }
}

void Script_RunPathWrite(ScriptContext* ctx) {
  PathOperand o = ReadOperand(ctx, false);
  uint32_t type = 0;
  TAddr a = Element(ctx, o, &type);
  if (!a) return;
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top) return void(Script_Error(ctx, 101));
  ScriptValue converted = top->v;
  converted.type &= ST_ATTR_CLEAR;
  if ((type & ST_ATTR_CLEAR) == STC_FLOAT)
    converted.value = Script_FloatToBits(Script_ValueToFloat(&top->v));
  else
    converted.value = uint32_t(Script_ValueToInt(&top->v));
  StoreElement(a, type, converted.value);
  ctx->globalsChanged = 1;
  Script_Pop(ctx);
}
