// Colour rows of 24-bit pixels converted to the display formats.
#include <cstdint>

#include <gtest/gtest.h>

#include "model/pixel_rows.h"

TEST(PixelRows, Rgb888ToDisplayFormats) {
  // blue, green, red, unused
  const uint8_t src[] = {0xFF, 0x00, 0x00, 0x55, 0x00, 0xFF, 0x00, 0x55, 0x00, 0x00, 0xFF, 0x55, 0x12, 0x34, 0x56, 0};
  uint16_t rgb565[4];
  Rgb888ToRgb565Row(src, 4, rgb565);
  EXPECT_EQ(rgb565[0], 0x001F);
  EXPECT_EQ(rgb565[1], 0x07E0);
  EXPECT_EQ(rgb565[2], 0xF800);
  EXPECT_EQ(rgb565[3], (0x56 >> 3) << 11 | (0x34 >> 2) << 5 | (0x12 >> 3));
  uint8_t rgb332[4];
  Rgb888ToRgb332Row(src, 4, rgb332);
  EXPECT_EQ(rgb332[0], 0xC0);
  EXPECT_EQ(rgb332[1], 0x38);
  EXPECT_EQ(rgb332[2], 0x07);
  EXPECT_EQ(rgb332[3], (0x12 >> 6) << 6 | (0x34 >> 5) << 3 | (0x56 >> 5));
}
