// Placeholder: the received-frame function of the terminal protocol.
#pragma once
#include <cstdint>

int32_t CalcCrx(uint8_t flags);
