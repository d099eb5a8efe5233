/*
 * Passes the path of a page load to a hook when one is set; everything else answers 1.
 */
#include "model/ph_w05.h"

int (*LoadPages_StubHook)(const char* path) = nullptr;

int LoadPages(int32_t, const char* path, ProgramHeaderCallback, int32_t) {
  return LoadPages_StubHook ? LoadPages_StubHook(path) : 1;
}
int CheckProgramFilePassword(const char*, char*) { return 1; }
int BeginProgramImport() { return 1; }
int FinishProgramImport() { return 1; }
