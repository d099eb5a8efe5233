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
