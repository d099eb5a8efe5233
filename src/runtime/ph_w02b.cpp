#include "runtime/ph_w02b.h"


int32_t APPL_RunMode = 0;

int32_t APPL_SetRunMode(int32_t mode) {
  int32_t old = APPL_RunMode;
  APPL_RunMode = mode;
  return old;
}

char PendingTestCommand[81] = "";
char PendingReaction[83] = "";
