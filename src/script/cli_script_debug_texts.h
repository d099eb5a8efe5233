// Texts of the script debugger: type names, heap usage.
#pragma once
#include <cstdint>

// Long name of a type word: the descriptor's name, "type#%d" without one.
const char* Script_TypeName(uint32_t type);
// Short name of a type word ("int", "*str", "tTimer[]", "func" ...), one of
// four buffers used in turn.
const char* Script_TypeShortName(uint32_t type);
// Used heap blocks, the total and the peak; each output optional.
void Script_CountHeapBlocks(int* used, int* total, int* peak);

struct ScriptContext;
// Change indicators the web server's script inspector polls: of the global
// variables' values, of the evaluation stack, and of the sizes in use.
uint32_t Script_GlobalsChecksum();
uint32_t Script_StackChecksum(ScriptContext* ctx);
uint32_t Script_LayoutChecksum(ScriptContext* ctx);
