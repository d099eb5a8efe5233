// Stand-ins for the button and meter elements' definition parsing and writing
// that the page check and the new-line templates use, until those elements exist.
#pragma once
#include <cstdint>

// The arguments of a "\btn(" definition.
struct ButtonRecord {
  int32_t width, height, style;
  char text[81];
  int32_t group;
  char reaction[129];
};
void BTN_Init(ButtonRecord* button);
// Parses the arguments behind "\btn(": [width, height,] style, "text"[, group[, reaction]]. 1 when the text was found.
int BTN_ParseArgs(ButtonRecord* button, const char* definition);

struct MeterRecord {
  int32_t x, y, width, height;
};
// Defaults: 100 x 100.
void METER_Init(MeterRecord* meter);
// "\meter(" and the definition's keys, at most size - 1 characters (the stand-in writes no keys).
void METER_WriteDefinition(const MeterRecord* meter, char* output, int size);
