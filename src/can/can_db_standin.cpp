/*
 * Defines the CAN database's receive time-out, initially 0, meaning off.
 */
#include "can/can_db.h"

int32_t CanDbRxTimeoutSetting = 0;
