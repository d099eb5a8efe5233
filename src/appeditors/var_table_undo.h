// The variables tab's undo copy of the variable definitions and its flag of
// edits that are not applied yet.
#pragma once
#include <cstdint>

struct EEP_VarDef;

// Copies the variable definitions into the undo copy.
void BackupVariableTable();
// The undo copy (MAX_NR_OF_VARIABLES entries; all empty before the first backup).
const EEP_VarDef* VariableTableBackup();
// The variable table has edits that are not applied yet.
extern int32_t VarTableEditsPending;
