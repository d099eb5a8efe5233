/*
 * Answers every page number with an empty text, never null.
 */
#include "model/appl_data.h"

const char* APPL_GetPageName(int32_t) { return ""; }
