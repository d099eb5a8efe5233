// Display variables: definitions, run-time values and the update cycle.
#pragma once
#include <cstdint>

// The variable count becomes the highest used slot + 1; every run-time value
// takes its default.
void APPL_RecountVariables();
