/*
 * Defines the undo copy as a no-op and pending edits as 0.
 */
#include "appeditors/ph_shell.h"

void BackupVariableTable() {}
int32_t VarTableEditsPending = 0;
