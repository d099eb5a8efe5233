/*
 * Defines the one shared SysValues record, zeroed except MenuRequest, which starts at -1.
 */
#include "model/sys_value_state.h"

SysValueState SysValues{};
