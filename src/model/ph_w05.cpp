#include "model/ph_w05.h"

int LoadPages(int32_t, const char*, ProgramHeaderCallback, int32_t) { return 1; }
int CheckProgramFilePassword(const char*, char*) { return 1; }
int BeginProgramImport() { return 1; }
int FinishProgramImport() { return 1; }
