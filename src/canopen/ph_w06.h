// Placeholder: the CAN driver's receive counter, until the driver adapter exists.
#pragma once
#include <cstdint>

uint16_t CdrvGetRxCount();
