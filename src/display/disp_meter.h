// The meter element ("\meter(").
#pragma once
#include <cstdint>

struct MeterElement {
  int32_t x, y, width, height;
  int32_t redraw;
};
// Defaults; the position and size from the line's geometry (none: 0, 0, 100 x 100).
void METER_Init(MeterElement* meter, const int16_t* geometry);
int METER_ParseArgs(const char** cursor, MeterElement* meter);
void METER_Draw(MeterElement* meter, float value);
// "\meter(" and the definition's keys, at most size - 1 characters.
void METER_WriteDefinition(const MeterElement* meter, char* output, int size);
