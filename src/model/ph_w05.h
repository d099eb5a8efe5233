// Stand-ins for the application file reader and the file password check that
// the application reset calls.
#pragma once
#include <cstdint>

struct ProgramHeaderInfo;
using ProgramHeaderCallback = int (*)(const ProgramHeaderInfo* info);
// 1 when the application was loaded (the stand-in loads nothing and succeeds).
int LoadPages(int32_t source, const char* path, ProgramHeaderCallback callback, int32_t loadFlags);
// Fills the tables in place of a file (tests); its result is the load's.
extern int (*LoadPages_StubHook)(const char* path);
// 1 no password, 2 remembered, 3 entered; the stand-in: 1.
int CheckProgramFilePassword(const char* path, char* remembered);
int BeginProgramImport();
int FinishProgramImport();
