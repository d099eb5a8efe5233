/*
 * Defines the invalidation call with an empty body, so calling it changes nothing.
 */
#include "script/cli_script_driver.h"

void Script_InvalidatePreviousCompilation() {}
