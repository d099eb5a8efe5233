// The "sys." and "card." names of the display interpreter: values of the
// simulated terminal that expressions read and commands assign or trigger.
#pragma once
#include <cstdint>

#include "model/sys_value_state.h"

int32_t CalcSysName(uint8_t flags);
int32_t CalcCard(uint8_t flags);

// The values kept for these names (SysValues) are in model/sys_value_state.h.
void SysValues_ResetModule();

