#include "model/ph_w14.h"

#include <cstdlib>

uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour) {
  const char* p = text ? text : "";
  while (*p == ' ') ++p;
  uint32_t colour = defaultColour;
  if (*p == '#') {
    ++p;
    uint32_t digits[3] = {0, 0, 0};
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i, ++p) digits[i] = uint32_t(*p - '0') > 7 ? 7 : uint32_t(*p - '0');
    colour = 0x10000 | digits[0] | (digits[1] << 3) | (((3 * digits[2] + 3) / 7) << 6);
  } else {
    char* stop = nullptr;
    long n = std::strtol(p, &stop, 10);
    if (stop != p) {
      p = stop;
      if (n == -2) colour = 0x400000FE;
      else if (n == -1) colour = 0x400000FF;
      else if (n >= 0 && n <= 255) colour = uint32_t(n);
    }
  }
  if (end) *end = p;
  return colour;
}
