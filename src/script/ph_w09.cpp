/*
 * Gives script types a printable name; the remaining calls do nothing.
 */
#include "script/ph_w09.h"

#include <cstdio>
#include <cstring>

#include "model/common_text.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"

const char* Script_TypeName(uint32_t type) {
  static char buf[48];
  ScriptTypeDesc* d = Script_GetTypeDescriptor(type);
  // A missing descriptor and an empty name both fall back to the number, so type 7 reads "type#7".
  // The next call overwrites the text.
  const char* name = d ? static_cast<const char*>(TA_ToPtr(d->name)) : nullptr;
  if (name && name[0])
    StrCopyBounded(buf, name, sizeof buf);
  else
    std::snprintf(buf, sizeof buf, "type#%u", unsigned(type));
  return buf;
}

void ScriptDisp_ResetNameWarnings() {}
void ScriptFile_Init() {}
void Inet_Init() {}
