/*
 * Answers each query with a constant zero and keeps no state.
 */
#include "canopen/ph_shell.h"

int32_t CdrvPollReceive() { return 0; }
int32_t COP_GetOwnNmtState() { return 0; }
int32_t COP_GetNmtTime() { return 0; }
