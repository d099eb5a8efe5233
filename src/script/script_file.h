// The script's file and directory libraries.
#pragma once

void ScriptFile_Init();
void ScriptFile_CloseAll();
