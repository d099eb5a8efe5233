// Stand-in for the variables tab's undo copy.
#pragma once
#include <cstdint>

// Copies the variable definitions into the undo copy of the variables tab.
void BackupVariableTable();
// The variable table has edits that are not applied yet.
extern int32_t VarTableEditsPending;
