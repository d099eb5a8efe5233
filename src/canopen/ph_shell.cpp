#include "canopen/ph_shell.h"

int32_t CdrvPollReceive() { return 0; }
