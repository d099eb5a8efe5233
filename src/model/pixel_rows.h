// Conversion of 32-bit pixel rows (blue, green, red, unused) into the display's
// 16-bit RGB565 and 8-bit BBGGGRRR formats.
#pragma once
#include <cstdint>

void Rgb888ToRgb565Row(const uint8_t* source, int count, uint16_t* destination);
void Rgb888ToRgb332Row(const uint8_t* source, int count, uint8_t* destination);
