// The display interpreter's received-frame function ("crx").
#pragma once
#include <cstdint>

int32_t CalcCrx(uint8_t flags);
void Crx_ClearBuffers();
