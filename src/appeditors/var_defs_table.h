// The main window's variable definitions table.
#pragma once
#include <cstdint>

// Rebuilds the variables grid of the main window from the variable definitions.
void RefreshVariablesGrid();
