// Fixed colour tables of the display: the 16 standard colours and the 256-entry
// table that maps an 8-bit BBGGGRRR colour to its RGB565 word.
#pragma once
#include <array>
#include <cstdint>

extern const uint16_t DISP_StandardColors[16];
extern const std::array<uint16_t, 256> DISP_ColorTable256;
