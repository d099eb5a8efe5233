// Script language: component paths of the READ, WRITE, GET_ADDR, CALL and
// RCONST instructions: resolution to an address, loading the scalar found there,
// the array member functions and the access functions of built-in components.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// Stack entries GET_ADDR pushes: a text component's row (below its data
// reference) and a partial array as a copy of its header.
constexpr uint32_t STC_TEXTCOMPONENT = 0x42A;
constexpr uint32_t STC_ARRAYSLICE = 0x42B;
