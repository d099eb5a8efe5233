#include "script/cli_script_debug_texts.h"

#include <cstdio>
#include <cstring>

#include "model/common_text.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"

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

void Script_CountHeapBlocks(int* used, int* total, int* peak) {
  if (used) *used = Script_UsedBlocks();
  if (total) *total = SCRIPT_HEAP_BLOCKS;
  if (peak) *peak = Script_PeakBlocks();
}
