#include "model/ph_w12.h"

#include "devices/lcd_sim_hotspots.h"
#include "devices/tim_timebase.h"
#include "display/lcd_driver.h"
#include "runtime/ph_w12.h"

int BFILE_Open(BufferedFile* bf, const char* path, int) {
  if (!bf) return 0;
  bf->file = path ? std::fopen(path, "rb") : nullptr;
  return bf->file != nullptr;
}

int BFILE_ReadLine(BufferedFile* bf, char* buffer, int maxLength) {
  if (!bf || !bf->file || !buffer || maxLength <= 0) return -1;
  int n = 0, c = std::fgetc(bf->file);
  if (c == EOF) return -1;
  while (c != EOF && c != '\n' && c != '\r') {
    if (n < maxLength - 1) buffer[n++] = char(c);
    c = std::fgetc(bf->file);
  }
  if (c == '\r') {
    int d = std::fgetc(bf->file);
    if (d != '\n' && d != EOF) std::ungetc(d, bf->file);
  }
  buffer[n] = 0;
  return n;
}

void BFILE_Close(BufferedFile* bf) {
  if (bf && bf->file) std::fclose(bf->file);
  if (bf) bf->file = nullptr;
}

uint32_t GetLedColour(int led, uint32_t defaultColour) {
  constexpr uint32_t kLedOff = 0x00303030;
  if (led < 0 || led > 15) return defaultColour;
  int phase = (uint16_t(TIM_Ticks16) / 10) % 8;
  const uint8_t* s = SimulatedLeds[led];
  bool on = (s[0] >> phase) & 1;
  const LedArea& a = LcdSim_LedAreas[led];
  if ((a.colours[1] & 0xFF) == ((a.colours[1] >> 8) & 0xFF))
    return on ? (uint32_t(s[1]) | uint32_t(s[2]) << 8 | uint32_t(s[3]) << 16) : kLedOff;
  return on ? a.colours[1] : a.colours[0];
}

uint8_t* GetLcdViewBuffer() { return LCD_ShownBuffer(); }
