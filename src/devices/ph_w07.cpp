#include "devices/ph_w07.h"

#include "display/lcd_driver.h"

namespace {
uint8_t g_analogOutput;
}

void ADC_PollChannels() {}

void ADC_SetAnalogOutput(uint8_t value) { g_analogOutput = value; }


void CONTRAST_LoadTable() {}

void TIM_SystemTick() {
  if (LCD_Screen.blinkCountdown) --LCD_Screen.blinkCountdown;
}
