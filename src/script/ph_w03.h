// Placeholder: what the display interpreter needs of the script language until
// its own modules exist. Records live in terminal memory; value words hold
// terminal addresses.
#pragma once
#include <cstdint>

#include "model/terminal_memory.h"

// The display interpreter reaches script symbols through these stand-ins until
// the bridge to the script core is written; they live in their own namespace so
// that they never mix with the script core's records.
namespace ScriptPh {
// A script value: type word and value word (the value itself for integers and
// floats, a terminal address for doubles, texts and arrays).
struct ScriptValue {
  int32_t Type;
  uint32_t Value;
};

// A global script variable: type word, value word, a reserved word, kind (1 simple, 3 array).
struct ScriptVarRecord {
  int32_t TypeWord;
  uint32_t ValueWord;
  int32_t Reserved;
  int32_t Kind;
  char Name[40];
};

// Array header: element type word, then the three dimension sizes (0 = unused).
struct ScriptArrayHeader {
  int32_t ElementType;
  int32_t Size[3];
};

struct ScriptTypeComponent {
  int32_t Type;
  int32_t Offset;
  char Name[32];
};
struct ScriptTypeDescriptor {
  int32_t Count;
  const ScriptTypeComponent* Components;
};

int Script_LookupConstant(void* symbolTable, const char* name, ScriptValue* value, int flags);
ScriptVarRecord* Script_FindVariable(void* context, int scope, const char* name, void* reference);
int Script_IsValidPointer(uint32_t address);
uint32_t Script_ArrayElementPtr(const ScriptArrayHeader* header, int i, int j, int k);
const ScriptTypeDescriptor* Script_GetTypeDescriptor(int32_t type);
// Test hooks of the placeholder: define constants, variables and structure types.
void ScriptPh_Clear();
void ScriptPh_DefineConstant(const char* name, int32_t type, uint32_t value);
ScriptVarRecord* ScriptPh_DefineVariable(const char* name, int32_t typeWord, uint32_t valueWord, int32_t kind);
void ScriptPh_DefineType(int32_t type, const ScriptTypeDescriptor* descriptor);
}  // namespace ScriptPh

int32_t Daq_ParseChannelArg(uint8_t flags);
