/*
 * Looks up the script's constants and variables by name and reads their values for the
 * interpreter. Two of the lookups serve callers that want raw type and value words or a list of
 * names, and they answer only while compiled code exists. The others work on the interpreter
 * state: the result type and floating value go to ArgRes, text goes to the string buffer, and the
 * integer or address is returned. Subscripts and component names are taken from the scan cursor,
 * which must stand right behind the variable's name when a read begins.
 */
#include "runtime/interp_script_query.h"

#include <cstring>

#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/terminal_memory.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_eval.h"
#include "script/cli_script_context.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"

namespace {
ScriptContext* CompiledScript() {
  ScriptContext* ctx = Script_HostContext();
  // A context without code counts as no script, so Interp_GetScriptVarValue and
  // Interp_ScriptConstantNames find nothing until something is compiled.
  return ctx && ctx->codeLength > 0 ? ctx : nullptr;
}

// Keeps only the base type and reports STC_INT as 1; other base types pass through with their own
// number.
int32_t TypeWord(uint32_t type) {
  const uint32_t base = type & ST_BASE_MASK;
  return base == STC_INT ? 1 : int32_t(base);
}

inline unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }

template <typename T>
T ReadAt(uint32_t address) {
  T v{};
  // When no pointer comes back for the address, v keeps its zero value. Copying bytes also avoids
  // an alignment requirement.
  if (const void* p = TA_ToPtr(address, sizeof(T))) std::memcpy(&v, p, sizeof(T));
  return v;
}

float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The text of a script string value into the string buffer (128 characters).
void CopyScriptTextOf(const ScriptValue* value) {
  const char* text = value ? Script_TextOf(value) : nullptr;
  StrCopyBounded(Intp->StringBuf, text ? text : "", 129);
}

// Reads an array element of a script array variable; returns 1 when handled.
int ReadArrayElement(const ScriptVariable* var, int reference, int32_t* result) {
  const uint32_t arrayBits = var->value.type & ST_ARRAY_MASK;
  // Three conditions make an array readable: the kind, at least one dimension bit and a valid data
  // address. If one fails, the caller tries the other forms of variable.
  if (var->kind != SVK_ARRAY || !arrayBits || !Script_IsValidPointer(var->value.value)) return 0;
  const int dims = !!(arrayBits & ST_ARRAY1) + !!(arrayBits & ST_ARRAY2) + !!(arrayBits & ST_ARRAY3);
  int32_t index[3] = {0, 0, 0};
  for (int d = 0; d < dims; ++d) {
    // Both brackets are optional to the scanner; a dimension without one uses index 0.
    if (Scan_AcceptChar('[')) {
      index[d] = CalcSum(0);
      Scan_AcceptChar(']');
    }
  }
  uint32_t et = 0;
  const TAddr address = Script_GetArrayElement(&var->value, index, dims, &et);
  if (!address) return 0;
  et &= ~uint32_t(VT_ELEMENT_REF);
  // For a reference the element is not read: its address is the result and ArgRes carries the
  // element type.
  if (reference) {
    Intp->ArgRes = {int32_t(et) | VT_ELEMENT_REF, 0.0};
    *result = int32_t(address);
    return 1;
  }
  // The width and sign of the read follow the element code: a byte 0xFF gives 255 under code 4 and
  // -1 under code 13, and 0xFFFF gives 65535 under code 5 and -1 under code 7.
  switch (et & VT_CODE_MASK) {
    case 1: case 6: case 8: case 12: *result = Interp_IntResult(ReadAt<int32_t>(address)); return 1;
    case 2: *result = Interp_FloatResult(VT_FLOAT, ReadAt<float>(address)); return 1;
    case 3: {
      const ScriptValue* element = static_cast<const ScriptValue*>(TA_ToPtr(address, sizeof(ScriptValue)));
      CopyScriptTextOf(element);
      *result = Interp_IntResult(ParseDecimalValue(Intp->StringBuf));
      return 1;
    }
    case 4: *result = Interp_IntResult(ReadAt<uint8_t>(address)); return 1;
    case 5: *result = Interp_IntResult(ReadAt<uint16_t>(address)); return 1;
    case 7: *result = Interp_IntResult(ReadAt<int16_t>(address)); return 1;
    case 10: *result = Interp_FloatResult(VT_DOUBLE, ReadAt<double>(address)); return 1;
    case 13: *result = Interp_IntResult(ReadAt<int8_t>(address)); return 1;
    default: return 0;
  }
}

int32_t ReadComponent(const ScriptVariable* var, int reference) {
  const ScriptTypeComponent* component = nullptr;
  uint32_t address = 0;
  // Moves the scan cursor over the component names, so the caller continues behind the last one.
  int err = Interp_ResolveScriptComponent(var, &component, &address);
  if (err) {
    Interp_SetError(uint8_t(err));
    return 0;
  }
  int32_t ct = int32_t(component->type);
  if (reference) {
    Intp->ArgRes = {ct | VT_ELEMENT_REF, 0.0};
    return int32_t(address);
  }
  bool aligned4 = (address & 3u) == 0, aligned8 = (address & 7u) == 0;
  switch ((ct & ~VT_ELEMENT_REF) & VT_CODE_MASK) {
    case 1: case 6: return Interp_IntResult(aligned4 ? ReadAt<int32_t>(address) : 0);
    case 2: return Interp_FloatResult(VT_FLOAT, aligned4 ? ReadAt<float>(address) : 0.0f);
    case 3:
      Intp->StringBuf[0] = 0;
      Intp->ArgRes = {VT_STRING, 0.0};
      return 0;
    case 8: return Interp_IntResult(aligned4 ? ReadAt<int32_t>(address) : ReadAt<uint8_t>(address));
    // The 8-byte value is delivered with type VT_FLOAT, unlike a double array element, which keeps
    // VT_DOUBLE.
    case 10: return Interp_FloatResult(VT_FLOAT, aligned8 ? ReadAt<double>(address) : 0.0);
    case 12: {
      int32_t v = aligned4 ? ReadAt<int32_t>(address) : 0;
      Intp->ArgRes = {VT_INTVAR, double(v)};
      return v;
    }
    default: Interp_SetError(IE_TYPE_CONFLICT); return 0;
  }
}
}  // namespace

int Interp_GetScriptVarValue(const char* name, int32_t* typeWord, int32_t* value) {
  if (typeWord) *typeWord = 0;
  if (value) *value = 0;
  ScriptContext* ctx = CompiledScript();
  if (!ctx || !name || !name[0]) return 0;
  ScriptValue constant{};
  // Constants are tried before variables, so a constant wins if both lookups know the name.
  if (Script_LookupConstant(ctx, name, &constant, nullptr)) {
    if (typeWord) *typeWord = TypeWord(constant.type);
    // This is the raw word, not a converted number: a float constant 1.5 comes back as 0x3FC00000,
    // and the caller needs the type word to interpret it.
    if (value) *value = int32_t(constant.value);
    return 1;
  }
  if (ScriptVariable* var = Script_FindVariable(ctx, 0, name)) {
    if (typeWord) *typeWord = TypeWord(var->value.type);
    if (value) *value = int32_t(var->value.value);
    return 1;
  }
  // A name that is only a symbol still returns 1, with type and value left at 0. Callers must
  // therefore not take 1 as proof of a usable value.
  return Script_FindSymbol(ctx, 0, name) ? 1 : 0;
}

std::vector<std::string> Interp_ScriptConstantNames() {
  std::vector<std::string> names;
  if (!CompiledScript()) return names;
  // Holds the position of the walk; Script_NextSymbol advances it, and a null result ends the
  // loop. Only constants of scope 0 are collected.
  int index = 0;
  while (const ScriptSymbol* s = Script_NextSymbol(&index))
    if ((s->flags & SSYM_CONSTANT) && s->scope == 0) names.emplace_back(s->name);
  return names;
}

int Interp_GetScriptConstant(const char* name, int32_t* type, int32_t* intValue, double* doubleValue, char* text,
                             int capacity) {
  if (type) *type = 0;
  if (intValue) *intValue = 0;
  if (doubleValue) *doubleValue = 0.0;
  if (text && capacity > 0) text[0] = 0;
  ScriptValue value{};
  if (!Script_LookupConstant(Script_HostContext(), name, &value, nullptr)) return 0;
  if (type) *type = int32_t(value.type);
  // Integers fill only intValue, floats and doubles fill both numbers, strings fill only the text.
  // Any other type still returns 1, with just its type word set.
  switch (VT_Code(int32_t(value.type))) {
    case VT_INT: case 8: case VT_INTVAR:
      if (intValue) *intValue = int32_t(value.value);
      break;
    case VT_FLOAT: case VT_DOUBLE: {
      double d = VT_Code(int32_t(value.type)) == VT_DOUBLE ? Script_DoubleAt(value.value) : FloatFromBits(value.value);
      if (doubleValue) *doubleValue = d;
      // Lets callers that need a whole number use a floating constant without checking its type.
      if (intValue) *intValue = DoubleToInt32(d);
      break;
    }
    case VT_STRING:
      if (text && capacity > 0) {
        const char* src = Script_TextOf(&value);
        StrCopyBounded(text, src ? src : "", capacity);
      }
      break;
    default: break;
  }
  return 1;
}

int32_t Interp_ReadScriptVariable(const ScriptVariable* var, int reference) {
  InterpState& s = *Intp;
  // Emptied up front, so text from an earlier expression cannot pass for this variable's value.
  s.StringBuf[0] = 0;
  if (!var) return Interp_FailResult(IE_TYPE_CONFLICT);
  int32_t result = 0;
  // Comes first because an array's value word is the address of its data and must not be returned
  // as a plain number.
  if (ReadArrayElement(var, reference, &result)) return result;
  int32_t tw = int32_t(var->value.type);
  const uint32_t word = var->value.value;
  uint32_t recordAddr = TA_FromPtr(var);
  uint32_t valueAddr = TA_FromPtr(&var->value.value);
  s.ArgRes = {tw, 0.0};
  if (tw & VT_VAR_ADDR) {
    if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(valueAddr);
    return int32_t(word);
  }
  switch (VT_Code(tw)) {
    case VT_INT: case 8: case VT_INTVAR:
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(recordAddr);
      s.ArgRes.Value = double(int32_t(word));
      return int32_t(word);
    case VT_FLOAT:
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(valueAddr);
      return Interp_FloatResult(VT_FLOAT, FloatFromBits(word));
    case VT_DOUBLE:
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(word);
      // A double is held by address; a zero word means there is none and reads as 0.0.
      return Interp_FloatResult(VT_DOUBLE, word ? Script_DoubleAt(word) : 0.0);
    case VT_STRING:
      if (reference) return s.ArgRes.Type = VT_VAR_ADDR, int32_t(word);
      CopyScriptTextOf(&var->value);
      return 0;
    default: break;
  }
  // Reached only by types the switch does not handle, so a "." after an integer, float, double or
  // string variable is left for the caller.
  if (*s.ScanPtr == '.') return ReadComponent(var, reference);
  if (reference && tw >= 64 && tw <= 255) {
    s.ArgRes.Type = VT_VAR_ADDR;
    return int32_t(recordAddr);
  }
  Interp_SetError(IE_TYPE_CONFLICT);
  return 0;
}

int Interp_ResolveScriptComponent(const ScriptVariable* var, const ScriptTypeComponent** component, uint32_t* address) {
  ScriptTypeDesc* desc = var ? Script_GetTypeDescriptor(var->value.type & VT_CODE_MASK) : nullptr;
  if (!desc || desc->count == 0) return IE_TYPE_CONFLICT;
  uint32_t addr = var->value.value;
  for (;;) {
    if (!Script_IsValidPointer(addr)) return IE_TYPE_CONFLICT;
    const char* p = Intp->ScanPtr;
    // Skips the separator, both before the first name and between nested ones.
    if (*p == '.') ++p;
    if (!Scan_IsLetter(At(p))) return IE_MISSING_COMPONENT;
    char name[48];
    int n = 0;
    while ((Scan_IsAlnum(At(p + n)) || p[n] == '_') && n < 47) name[n] = p[n], ++n;
    name[n] = 0;
    const ScriptTypeComponent* found = Script_FindComponent(desc, name);
    if (!found) return IE_UNKNOWN_COMPONENT;
    // The cursor advances after each resolved name, so on an error it stands behind the last
    // component that was found.
    Intp->ScanPtr = p + n;
    addr += found->offset;
    if (*Intp->ScanPtr != '.') {
      *component = found;
      *address = addr;
      return 0;
    }
    // A further "." requires the component just found to be a record itself; a type without
    // components ends in a type conflict.
    desc = Script_GetTypeDescriptor(found->type & ~uint32_t(VT_ELEMENT_REF));
    if (!desc || desc->count == 0) return IE_TYPE_CONFLICT;
  }
}

int Interp_ReadScriptScalar(const char* name, int reference, int32_t* value) {
  const ScriptVariable* var = Script_FindVariable(Script_HostContext(), 0, name);
  // Arrays and other kinds count as not found, and the output stays untouched.
  if (!var || var->kind != SVK_SCALAR) return 0;
  Intp->Dynamic = 1;
  *value = Interp_ReadScriptVariable(var, reference);
  // Says that the variable exists, not that reading it worked; a read error is reported through
  // the interpreter's error state.
  return 1;
}
