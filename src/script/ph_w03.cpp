#include "script/ph_w03.h"

#include <cstring>

#include "model/common_text.h"
#include "runtime/interp_state.h"

namespace ScriptPh {
namespace {
struct Constant {
  char Name[40];
  ScriptValue Value;
};
constexpr int kMax = 32;
Constant g_constants[kMax];
int g_constantCount = 0;
ScriptVarRecord* g_vars = TA_RegionPtr<ScriptVarRecord>("ph.script.vars", kMax);
int g_varCount = 0;
struct TypeEntry {
  int32_t Type;
  const ScriptTypeDescriptor* Descriptor;
};
TypeEntry g_types[8];
int g_typeCount = 0;

int ElementSize(int32_t type) {
  switch (type & 0xFF) {
    case 4:
    case 13: return 1;
    case 5:
    case 7: return 2;
    case 10: return 8;
    default: return 4;
  }
}
}  // namespace

int Script_LookupConstant(void*, const char* name, ScriptValue* value, int) {
  for (int i = 0; name && i < g_constantCount; ++i)
    if (std::strcmp(g_constants[i].Name, name) == 0) {
      if (value) *value = g_constants[i].Value;
      return 1;
    }
  return 0;
}

ScriptVarRecord* Script_FindVariable(void*, int, const char* name, void*) {
  for (int i = 0; name && i < g_varCount; ++i)
    if (std::strcmp(g_vars[i].Name, name) == 0) return &g_vars[i];
  return nullptr;
}

int Script_IsValidPointer(uint32_t address) { return TA_IsValid(address) ? 1 : 0; }

uint32_t Script_ArrayElementPtr(const ScriptArrayHeader* header, int i, int j, int k) {
  if (!header) return 0;
  int idx[3] = {i, j, k};
  uint32_t linear = 0;
  for (int d = 0; d < 3; ++d) {
    int size = header->Size[d] > 0 ? header->Size[d] : 1;
    if (idx[d] < 0 || idx[d] >= size) return 0;
    linear = linear * uint32_t(size) + uint32_t(idx[d]);
  }
  return TA_FromPtr(header) + uint32_t(sizeof(ScriptArrayHeader)) + linear * uint32_t(ElementSize(header->ElementType));
}

const ScriptTypeDescriptor* Script_GetTypeDescriptor(int32_t type) {
  static const ScriptTypeDescriptor basic = {0, nullptr};
  if (type > 0 && type < 64) return &basic;
  for (int i = 0; i < g_typeCount; ++i)
    if (g_types[i].Type == type) return g_types[i].Descriptor;
  return nullptr;
}


void ScriptPh_Clear() { g_constantCount = g_varCount = g_typeCount = 0; }

void ScriptPh_DefineConstant(const char* name, int32_t type, uint32_t value) {
  if (g_constantCount >= kMax) return;
  StrCopyBounded(g_constants[g_constantCount].Name, name, 40);
  g_constants[g_constantCount++].Value = {type, value};
}

ScriptVarRecord* ScriptPh_DefineVariable(const char* name, int32_t typeWord, uint32_t valueWord, int32_t kind) {
  if (g_varCount >= kMax || !g_vars) return nullptr;
  ScriptVarRecord& v = g_vars[g_varCount++];
  v = ScriptVarRecord{typeWord, valueWord, 0, kind, {}};
  StrCopyBounded(v.Name, name, 40);
  return &v;
}

void ScriptPh_DefineType(int32_t type, const ScriptTypeDescriptor* descriptor) {
  if (g_typeCount < 8) g_types[g_typeCount++] = {type, descriptor};
}
}  // namespace ScriptPh

int32_t Daq_ParseChannelArg(uint8_t) { return Interp_IntResult(0); }
