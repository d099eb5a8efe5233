// Colour names and texts of the DisplayColor codes, palette conversions, the
// event-state colours and the simulator's LED colours.
#pragma once
#include <cstdint>

struct EEP_DisplDef;

// Standard colours 0..15 as the 8-bit code 0x10000 | BBGGGRRR; other values unchanged.
uint32_t PaletteIndexToRgbCode(uint32_t index);
// An 8-bit colour (bit 16 set) whose code is one of the 16 standard colours
// becomes that palette index; anything else is left as it is.
void ColourToNearestPaletteIndex(uint32_t* colour);
// "-1" default, "-2" transparent, "#" and three digits for an 8-bit colour that is
// no standard colour, else "%d" of the low byte; one static buffer.
const char* ColourToText(uint32_t colour);
// A colour text: "#" and up to three digits (red, green, blue) as an 8-bit colour,
// or -2 (transparent), -1 (default), 0..255; anything else gives defaultColour.
// *end (when given) is set behind what was read.
uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour);
// The name of 0..15, "Transparent", "Default", else ColourToText; one static buffer.
const char* PaletteIndexToName(uint32_t colour);
// A name (case ignored, a text that begins with a name matches it), "Default",
// "Transparent", or else what TextToColour reads.
uint32_t ColourNameToPaletteIndex(const char* text, uint32_t defaultColour);
// Windows colour 0x00BBGGRR of a standard or 8-bit colour; white for anything else.
uint32_t PaletteIndexToWindowsColour(uint32_t colour);

// Cell colour (0x00BBGGRR) of an event line's state: 0 white, 1 green, 2 blue, else red.
uint32_t EventStateToColour(int state);

// Copies an element's text, background and second background colour into the
// line, writing default for a colour that equals what the line would take anyway
// (the current page's colours, and the background for the second background).
void SetElementColoursFromPage(const uint32_t colours[3], EEP_DisplDef* line);

// Windows colour 0x00BBGGRR of LED 0..15 now; the default outside 0..15.
uint32_t GetLedColour(int led, uint32_t defaultColour);
