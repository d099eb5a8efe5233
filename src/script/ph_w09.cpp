#include "script/ph_w09.h"

#include <cstdio>
#include <cstring>

#include "model/common_text.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"

int Script_LineFromCodeAddress(int32_t offset) {
  const ScriptLineInfo* lines = Script_LineTable();
  int found = -1;
  for (int i = 0; i < SCRIPT_MAX_LINES - 1; ++i)
    if (lines[i].codeStart >= 0 && lines[i].codeStart <= offset) found = i;
  return found;
}

const char* Script_TypeName(uint32_t type) {
  static char buf[48];
  ScriptTypeDesc* d = Script_GetTypeDescriptor(type);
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
