/*
 * Holds the shared update counter, which starts at 0 so change handlers run.
 */
#include "platform/guards.h"

int32_t UiUpdateCounter = 0;
