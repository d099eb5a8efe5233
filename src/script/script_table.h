// The script type tTable on the display's table record (display/disp_table.h):
// its life-cycle hook and its RedrawFlags member.
#pragma once
#include <cstdint>

#include "model/terminal_script_types.h"

struct ScriptContext;

// Life-cycle hook of the tTable type: 1 created (owner = the variable), 2 released.
int TABLE_TypeHook(ScriptTypeDesc* desc, int op, int32_t owner, TAddr data);
// Member access of RedrawFlags (mode 0 read, 1 write, 2 address); 0, 11, 49.
int TABLE_RedrawFlagsMember(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type);
