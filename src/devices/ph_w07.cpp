#include "devices/ph_w07.h"

#include "devices/ph_w05.h"
#include "display/lcd_driver.h"
#include "runtime/appl_tick.h"

namespace {
uint8_t g_analogOutput;
}

void ADC_PollChannels() {}

void ADC_SetAnalogOutput(uint8_t value) { g_analogOutput = value; }


void CONTRAST_LoadTable() {}

void TIM_SystemTick() {
  TIM_Ticks16.fetch_add(1);
  if (LCD_Screen.blinkCountdown) --LCD_Screen.blinkCountdown;
  APPL_TimerTick();
}
