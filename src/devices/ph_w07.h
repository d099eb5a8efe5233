// Stand-ins for the simulated hardware services the LCD driver calls, with the
// least behaviour it needs until the devices modules exist.
#pragma once
#include <cstdint>

void ADC_PollChannels();                 // polls the simulated analog inputs: nothing for now
void ADC_SetAnalogOutput(uint8_t value); // emulated analog output register: stored only
void CONTRAST_LoadTable();               // LCD contrast table: nothing for now
void TIM_SystemTick();                   // 10 ms tick: counts the LCD blink countdown down
