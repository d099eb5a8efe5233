/*
 * Checks the conversions between the colour codes of a display page, their texts and names, and
 * RGB values with red in the lowest byte. Three kinds of code run through the tests: a palette
 * index from 0 to 15, 0x10000 plus an 8-bit colour, and 0x400000FF or 0x400000FE for default and
 * transparent. The 8-bit colour keeps red in bits 0 to 2, green in bits 3 to 5 and blue in bits 6
 * and 7. The last two tests first fill global state, the shown page and the LED tables, which the
 * tested functions then read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "appl_test_hooks.h"
#include "devices/lcd_sim_hotspots.h"
#include "devices/tim_timebase.h"
#include "display/disp_colors.h"
#include "model/appl_data.h"
#include "project/colour_names.h"
#include "script/script_sys.h"

namespace {

TEST(ColourNames, TextsOfColourCodes) {
  // The digits after # are red, green and blue. Blue has only two bits but is written on the same
  // scale: 0xAD is red 5, green 5, blue 2, hence "#554". Of 0x20045 only the low byte 0x45 is
  // written, as 69.
  const struct {
    uint32_t colour;
    const char* text;
  } cases[] = {{0x10007, "4"},     {0x10001, "#100"}, {0x100C0, "1"},      {0x100A4, "15"},
               {0x1001B, "#330"}, {0x100AD, "#554"}, {0x400000FF, "-1"}, {0x400000FE, "-2"},
               {7, "7"},           {0x20045, "69"}};
  for (const auto& c : cases) EXPECT_STREQ(ColourToText(c.colour), c.text) << std::hex << c.colour;
  // This is no mirror of the texts above: 0x100A4 is written as "15", yet index 15 gives 0x100AD.
  // 16 lies past the palette and comes back unchanged.
  EXPECT_EQ(PaletteIndexToRgbCode(15), 0x100ADu);
  EXPECT_EQ(PaletteIndexToRgbCode(14), 0x1001Bu);
  EXPECT_EQ(PaletteIndexToRgbCode(16), 16u);
}

TEST(ColourNames, ColourTextsAreRead) {
  // Leading blanks count as consumed. The digit 9 is limited to 7, and reading stops after three
  // digits: "#1234" gives red 1, green 2 and blue 3 >> 1 = 1, which is 0x51.
  const struct {
    const char* text;
    uint32_t colour;
    int consumed;
  } cases[] = {{"#007", 0x100C0, 4}, {"#9", 0x10007, 2},    {"300", 0x400000FF, 3}, {"-2", 0x400000FE, 2},
               {"-1", 0x400000FF, 2}, {"  12x", 12, 4},      {"abc", 0x400000FF, 0}, {"#", 0x10000, 1},
               {"#777", 0x100FF, 4},  {"#1234", 0x10051, 4}};
  for (const auto& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(TextToColour(c.text, &end, 0x400000FF), c.colour) << c.text;
    EXPECT_EQ(end - c.text, c.consumed) << c.text;
  }
}

// Every 8-bit colour and every palette number comes back from its text, a
// standard colour as its palette index.
TEST(ColourNames, EveryColourTextReadsBack) {
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t eightBit = 0x10000 | b;
    uint32_t expected = eightBit;
    // Converts in place: 0x10007 becomes 4, while a colour without a palette entry, such as
    // 0x10001, keeps its code.
    ColourToNearestPaletteIndex(&expected);
    EXPECT_EQ(TextToColour(ColourToText(eightBit), nullptr, 0x400000FF), expected) << b;
    EXPECT_EQ(TextToColour(ColourToText(b), nullptr, 0x400000FF), b) << b;
  }
}

TEST(ColourNames, NamesAndWindowsColours) {
  EXPECT_EQ(ColourNameToPaletteIndex("lightgray", 0), 15u);
  EXPECT_EQ(ColourNameToPaletteIndex("Redish", 0), 4u);
  EXPECT_EQ(ColourNameToPaletteIndex("DEFAULT", 0), 0x400000FFu);
  EXPECT_EQ(ColourNameToPaletteIndex("transparent", 0), 0x400000FEu);
  EXPECT_EQ(ColourNameToPaletteIndex("#700", 0), 0x10007u);
  EXPECT_EQ(ColourNameToPaletteIndex("pink", 3), 3u);
  EXPECT_STREQ(PaletteIndexToName(9), "Lightblue");
  EXPECT_STREQ(PaletteIndexToName(0x400000FE), "Transparent");
  EXPECT_STREQ(PaletteIndexToName(0x400000FF), "Default");
  EXPECT_STREQ(PaletteIndexToName(0x10001), "#100");
  // The fallback 99 is no palette index, so a name that is not found cannot pass by chance.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(ColourNameToPaletteIndex(PaletteIndexToName(i), 99), i);
  EXPECT_EQ(PaletteIndexToWindowsColour(14), 0x007FFFu);
  EXPECT_EQ(PaletteIndexToWindowsColour(0x100C7), 0xFF0000u | 0x0000FFu);   // blue 3, red 7
  // Red and green are both 2 of 7, and 2 * 255 / 7 is 72 in integer arithmetic, so the value is
  // 0x004848.
  EXPECT_EQ(PaletteIndexToWindowsColour(0x10012), 0x000000u | (2 * 255 / 7 << 8) | (2 * 255 / 7));
  EXPECT_EQ(PaletteIndexToWindowsColour(0x400000FF), 0xFFFFFFu);
}

TEST(ColourNames, EventStates) {
  EXPECT_EQ(EventStateToColour(0), 0xFFFFFFu);
  EXPECT_EQ(EventStateToColour(1), 0x00FF00u);
  EXPECT_EQ(EventStateToColour(2), 0xFF0000u);
  EXPECT_EQ(EventStateToColour(9), 0x0000FFu);
}

TEST(ColourNames, ElementColoursEqualToThePageBecomeDefault) {
  TestAppl_Clear();
  display_page.hdr.fc = 0;
  display_page.hdr.bc = 7;
  EEP_DisplDef line{};
  const uint32_t same[3] = {0, 7, 7};
  SetElementColoursFromPage(same, &line);
  EXPECT_EQ(line.fc, 0x400000FFu);
  EXPECT_EQ(line.bc, 0x400000FFu);
  EXPECT_EQ(line.b2, 0x400000FFu);
  const uint32_t own[3] = {4, 2, 3};
  SetElementColoursFromPage(own, &line);
  EXPECT_EQ(line.fc, 4u);
  EXPECT_EQ(line.bc, 2u);
  EXPECT_EQ(line.b2, 3u);
}

TEST(ColourNames, LedColourFollowsTheBlinkPatternAndTheArea) {
  std::memset(SIM_LedTable, 0, sizeof SIM_LedTable);
  std::memset(LcdSim_LedAreas, 0, sizeof LcdSim_LedAreas);
  SIM_LedTable[2][0] = 0x01;                        // lit in phase 0 only
  SIM_LedTable[2][1] = 0x10, SIM_LedTable[2][2] = 0x20, SIM_LedTable[2][3] = 0x30;
  SIM_LedTable[16][1] = 0x05;                       // the dark colour
  LcdSim_LedAreas[2].colours[1] = 0x004242;          // low bytes equal: colours from the state
  // Entry 0 is the dark colour and entry 1 the lit one. The low bytes of entry 1 differ, so the
  // area's own colours win over the table.
  LcdSim_LedAreas[3].colours[0] = 0x111111, LcdSim_LedAreas[3].colours[1] = 0x00FF00;
  SIM_LedTable[3][0] = 0xFF;
  // The tick counter is global, so it is put back at the end for the tests that follow.
  const uint32_t saved = TIM_UptimeTicks;
  TIM_UptimeTicks = 0;
  EXPECT_EQ(GetLedColour(2, 0), 0x302010u);
  EXPECT_EQ(GetLedColour(3, 0), 0x00FF00u);
  TIM_UptimeTicks = 10;   // phase 1
  EXPECT_EQ(GetLedColour(2, 0), 0x000005u);
  SIM_LedTable[3][0] = 0;
  EXPECT_EQ(GetLedColour(3, 0), 0x111111u);
  // Row 16 only supplies the dark colour; as an LED number 16 is out of range, like -1, and the
  // second argument is returned.
  EXPECT_EQ(GetLedColour(16, 0xABCDEF), 0xABCDEFu);
  EXPECT_EQ(GetLedColour(-1, 1), 1u);
  TIM_UptimeTicks = saved;
}

}  // namespace
