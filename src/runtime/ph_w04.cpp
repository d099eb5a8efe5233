#include "runtime/ph_w04.h"

int32_t CanDbRxTimeoutSetting = 0;
int32_t InterpGeneratingPreview = 0;
