/*
 * Provides a table load that leaves the contrast table untouched.
 */
#include "devices/contrast.h"

void CONTRAST_LoadTable() {}
