/*
 * Computes the 256-colour table at compile time, so it needs no start-up call, and checks three
 * entries while compiling.
 */
#include "display/lcd/color_tables.h"

const uint16_t DISP_StandardColors[16] = {0x0000, 0x001F, 0x07E0, 0x07FF, 0xF800, 0xF81F, 0xFFE0, 0xFFFF,
                                          0x528A, 0x7BFF, 0x7FEF, 0x7FFF, 0xFBEF, 0xFBFF, 0xA1E0, 0xA514};

namespace {
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const int r8 = (i & 7) * 255 / 7, g8 = ((i >> 3) & 7) * 255 / 7, b8 = ((i >> 6) & 3) * 255 / 3;
    // Divisions truncate: index 1 gives r8 = 36, then 36 * 31 / 255 = 4, and 4 << 11 = 0x2000.
    t[i] = uint16_t((r8 * 31 / 255) << 11 | (g8 * 63 / 255) << 5 | b8 * 31 / 255);
  }
  return t;
}
static_assert(MakeTable()[1] == 0x2000 && MakeTable()[8] == 0x0100 && MakeTable()[255] == 0xFFFF);
}  // namespace

constexpr std::array<uint16_t, 256> DISP_ColorTable256 = MakeTable();
