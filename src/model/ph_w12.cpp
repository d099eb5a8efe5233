/*
 * Derives an LED's momentary colour from its blink pattern and hands out the display driver's
 * shown buffer.
 */
#include "model/ph_w12.h"

#include "devices/lcd_sim_hotspots.h"
#include "devices/tim_timebase.h"
#include "display/lcd_driver.h"
#include "runtime/ph_w12.h"

uint32_t GetLedColour(int led, uint32_t defaultColour) {
  constexpr uint32_t kLedOff = 0x00303030;
  if (led < 0 || led > 15) return defaultColour;
  // Each of the eight pattern bits lasts ten ticks: tick 35 gives phase 3, so bit 3 decides.
  int phase = (uint16_t(TIM_Ticks16) / 10) % 8;
  const uint8_t* s = SimulatedLeds[led];
  bool on = (s[0] >> phase) & 1;
  const LedArea& a = LcdSim_LedAreas[led];
  // Equal red and green in the area's on colour select the LED's own colour bytes instead.
  if ((a.colours[1] & 0xFF) == ((a.colours[1] >> 8) & 0xFF))
    return on ? (uint32_t(s[1]) | uint32_t(s[2]) << 8 | uint32_t(s[3]) << 16) : kLedOff;
  return on ? a.colours[1] : a.colours[0];
}

uint8_t* GetLcdViewBuffer() { return LCD_ShownBuffer(); }
