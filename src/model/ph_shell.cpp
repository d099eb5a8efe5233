/*
 * Answers each page number with an empty name.
 */
#include "model/ph_shell.h"

const char* APPL_GetPageName(int32_t) { return ""; }
