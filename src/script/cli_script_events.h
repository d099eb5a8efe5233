// The script event table: event codes, their names and the signature a
// handler function must have.
#pragma once
#include <cstdint>

#include "model/terminal_script_types.h"  // event codes

struct ScriptSymbol;

// One event with a fixed handler signature: its code, the number of arguments,
// their exact type words and their names (for editors and hints; null where
// the argument has none). The table ends with a row whose code is 0 or less.
struct ScriptEventSignature {
  int32_t code;
  int32_t argCount;
  uint32_t argTypes[4];
  const char* argNames[4];
};
static_assert(sizeof(ScriptEventSignature) == 24 + 4 * sizeof(const char*));

extern const ScriptEventSignature kScriptEventSignatures[];

// Name of an event code ("" for 0, "??" for 31, negative codes and above).
const char* Script_EventName(int code);
// The code whose name equals the text exactly (case-sensitive), 0 when none.
int Script_EventCodeByName(const char* name);
// The first signature row of the code, null when the event has none.
const ScriptEventSignature* Script_FindEventSignature(int code);
// 1 when the function may handle the event: a function returning a value whose
// argument count and type words (attribute bits included) equal the row's.
int Script_FunctionMatchesEvent(const ScriptSymbol* function, int code);
