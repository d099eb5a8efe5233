#include "appeditors/var_defs_table.h"

// No grid yet: nothing to rebuild.
void RefreshVariablesGrid() {}
