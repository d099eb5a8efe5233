// Stand-in for the variables tab's undo copy.
#pragma once

// Copies the variable definitions into the undo copy of the variables tab.
void BackupVariableTable();
