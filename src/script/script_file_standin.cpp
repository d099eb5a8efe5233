/*
 * Initialising and closing do nothing here, so the slots stay untouched.
 */
#include "script/script_file.h"

void ScriptFile_Init() {}
void ScriptFile_CloseAll() {}
