// The display interpreter's SDO and object-dictionary functions ("sdo", "obd").
#pragma once
#include <cstdint>

int32_t CalcSdo(uint8_t flags);
int32_t CalcObd(uint8_t flags);
// Frees the interpreter's SDO request slots.
void CliSdoResetSlots();
