#include "platform/guards.h"

int32_t UiUpdateCount = 0;
