// The CAN database's settings as the display variables read them.
#pragma once
#include <cstdint>

// CAN-database receive time-out in 100 ms units (0: off).
extern int32_t CanDbRxTimeoutSetting;
