// Stand-ins for the LED colour and the view buffer that the simulator window uses.
#pragma once
#include <cstdint>

// Windows colour 0x00BBGGRR of LED 0..15 now; the default outside 0..15.
uint32_t GetLedColour(int led, uint32_t defaultColour);

// The frame buffer the simulator window shows (the stand-in: the LCD buffer shown
// now, not a copy taken at the end of a display update).
uint8_t* GetLcdViewBuffer();
