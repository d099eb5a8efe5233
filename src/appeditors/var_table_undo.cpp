/*
 * Keeps one static snapshot of the variable definitions; each new backup overwrites the previous
 * one.
 */
#include "appeditors/var_table_undo.h"

#include <cstring>

#include "model/appl_data.h"

int32_t VarTableEditsPending = 0;

namespace {
EEP_VarDef g_backup[MAX_NR_OF_VARIABLES];
}

void BackupVariableTable() { std::memcpy(g_backup, APPL_VarDefs(), sizeof g_backup); }

const EEP_VarDef* VariableTableBackup() { return g_backup; }
