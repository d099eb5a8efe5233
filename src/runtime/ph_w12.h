// Stand-ins for the runtime core's tick work, message processing, digital I/O,
// LEDs and start-up flags that the simulated devices use.
#pragma once
#include <cstdint>

// The application's own 10 ms work (user timers, beeper sequencer).
void APPL_TimerTick();
extern int32_t APPL_TimerTickCount;  // calls so far (tests read it)

// Drains the system message queue; the stand-in offers each message to MSG_DefaultHandler.
int APPL_ProcessMessages(int caller);

// Digital inputs and outputs (bit n = input or output n + 1).
extern uint32_t DigitalInputs;
extern uint32_t DigitalOutputs;

// 16 LEDs of four bytes: blink mask, then the colour.
extern uint8_t SimulatedLeds[16][4];

// Set at the end of the hardware start-up; cleared by the converter reset.
extern int32_t APPL_HardwareReady;

// Set once the application's pages are loaded into the simulated terminal.
extern int32_t APPL_PagesLoaded;
