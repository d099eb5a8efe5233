#include "appeditors/ph_shell.h"

void BackupVariableTable() {}
