// Colour names and texts, palette conversions and the simulator's LED colours.
#pragma once
#include <cstdint>

// A colour text: "#" and up to three digits (red, green, blue) as an 8-bit colour,
// or -2 (transparent), -1 (default), 0..255; anything else gives defaultColour.
// *end (when given) is set behind what was read.
uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour);
// An 8-bit colour (bit 16 set) whose code is one of the 16 standard colours
// becomes that palette index; anything else is left as it is.
void ColourToNearestPaletteIndex(uint32_t* colour);
// "-1" default, "-2" transparent, "#" and three digits for an 8-bit colour that is
// no standard colour, else "%d" of the low byte; one static buffer.
const char* ColourToText(uint32_t colour);
// Windows colour 0x00BBGGRR of LED 0..15 now; the default outside 0..15.
uint32_t GetLedColour(int led, uint32_t defaultColour);
