/*
 * Holds the page-switch trace flag, which starts switched on.
 */
#include "shell/ph_w08.h"

int32_t ShowPageSwitchTrace = 1;
