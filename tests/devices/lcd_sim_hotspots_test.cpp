/*
 * Checks how text lines describing key, joystick, display and LED areas turn into the tables of
 * the simulated LCD window, and the geometry worked out for that window. The first tests feed
 * lines to the parser directly or through a file, then read the resulting global tables and the
 * keyboard layout that key positions rewrite. Those tables are shared state, so the fixture
 * empties them before each test. The later tests call functions that get their input as arguments:
 * file names, joystick deflection, wheel steps, the display's place in a picture and the window
 * layout.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "devices/lcd_sim_hotspots.h"
#include "devices_fixture.h"

class HotspotTest : public DevicesTest {
 protected:
  void SetUp() override {
    DevicesTest::SetUp();
    LcdSim_ClearHotspots();
  }
};

TEST_F(HotspotTest, KeyAreasWithNamesPositionsAndWithout) {
  // Five lines give four areas: the last one lacks the underscore in its keyword and is dropped.
  // Blanks before or after a comma do not matter.
  LcdSim_ParseHotspotLine("key_area 10, 20, 30, 40, F2");
  LcdSim_ParseHotspotLine("key_area 1,2,3,4");
  LcdSim_ParseHotspotLine("key_area 5 ,6 , 7, 8 , 77");
  LcdSim_ParseHotspotLine("key_area 0, 0, 9, 9, a_name_that_is_far_too_long");
  LcdSim_ParseHotspotLine("keyarea 1, 1, 2, 2");
  ASSERT_EQ(LcdSim_KeyAreaCount, 4);
  EXPECT_EQ(LcdSim_KeyAreas[0].key_code, 60);
  EXPECT_STREQ(LcdSim_KeyAreas[0].name, "F2");
  EXPECT_EQ(LcdSim_KeyAreas[0].x2, 30);
  EXPECT_EQ(LcdSim_KeyAreas[1].key_code, 0);
  EXPECT_EQ(LcdSim_KeyAreas[2].key_code, 77);  // a decimal code
  EXPECT_EQ(LcdSim_KeyAreas[2].y2, 8);
  EXPECT_EQ(std::strlen(LcdSim_KeyAreas[3].name), 16u);
  EXPECT_EQ(KEY_BaseLayout[1], 59);  // no position given: the layout stays
}

TEST_F(HotspotTest, KeyPositionsReplaceTheLayoutAndTheFileRebuildsThePcKeys) {
  // The picture itself is not created here: the loader gets its name and reads the .txt file of
  // the same name beside it.
  std::string bg = std::string(::testing::TempDir()) + "hotspot_positions.bmp";
  std::string txt = std::string(::testing::TempDir()) + "hotspot_positions.txt";
  FILE* f = std::fopen(txt.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Position p fills layout entry p + 1: ENTER at 2 goes to entry 3, LEFT at 47 to entry 48. Both
  // CR LF and plain LF end a line.
  std::fputs("; comment\r\nkey_area 0,0,9,9,ENTER,2\r\nkey_area 10,0,19,9,F1,48\nkey_area 20,0,29,9,LEFT,47\n", f);
  std::fputs("joystick 100, 100, 160, 160, UP\nlcd_area 40,50,359,289\nled_area 2, 30, 40, 5, 0x00FF00, $0000FF, FF0000\n", f);
  std::fputs("led_area 16, 1, 1, 1\n", f);
  std::fclose(f);
  ASSERT_EQ(LcdSim_LoadHotspotFile(bg.c_str()), 1);
  EXPECT_EQ(KEY_BaseLayout[3], 13);
  EXPECT_EQ(KEY_BaseLayout[48], 75);
  EXPECT_EQ(KEY_BaseLayout[1], 0);  // cleared by the first position; 48 is ignored
  EXPECT_EQ(KEY_Layer1[1], 0);
  EXPECT_EQ(KEY_PcKeyTable[13].row, 0);  // Return now presses key number 3
  // Key number 3 is bit 2 of row 0, so the mask is 1 << 2 = 4.
  EXPECT_EQ(KEY_PcKeyTable[13].mask, 0x04);
  EXPECT_EQ(KEY_PcKeyTable[112].row, 255);  // F1 has no key any more
  ASSERT_NE(LcdSim_Joystick, nullptr);
  EXPECT_EQ(LcdSim_Joystick->key_code, 72);
  EXPECT_EQ(LcdSim_LcdArea.x1, 40);
  EXPECT_EQ(LcdSim_LcdArea.y2, 289);
  const LedArea& led = LcdSim_LedAreas[2];
  EXPECT_EQ(led.radius, 5);
  ASSERT_EQ(led.colour_count, 3);
  EXPECT_EQ(led.colours[0], 0x00FF00u);
  EXPECT_EQ(led.colours[1], 0x0000FFu);
  EXPECT_EQ(led.colours[2], 0xFF0000u);

  // A failed load empties the table as well: the key areas read above are gone.
  EXPECT_EQ(LcdSim_LoadHotspotFile("/nonexistent/background.bmp"), 0);
  EXPECT_EQ(LcdSim_KeyAreaCount, 0);
}

TEST_F(HotspotTest, AtMostThirtyTwoAreasAndTheFirstHitWins) {
  for (int i = 0; i < 40; ++i) LcdSim_ParseHotspotLine(("key_area " + std::to_string(i) + ",0,100,10,F1").c_str());
  EXPECT_EQ(LcdSim_KeyAreaCount, 32);
  // Areas 0 to 5 all contain x = 5, and the lowest index is returned. The next point, y = 11, lies
  // one pixel below the bottom edge 10.
  EXPECT_EQ(LcdSim_HotspotAt(5, 5), &LcdSim_KeyAreas[0]);
  EXPECT_EQ(LcdSim_HotspotAt(50, 11), nullptr);
  // With 32 areas stored there is no room for a joystick either, so its pointer stays null.
  LcdSim_ParseHotspotLine("joystick 0,0,10,10");
  EXPECT_EQ(LcdSim_Joystick, nullptr);
}

TEST_F(HotspotTest, ShippedBackgroundHasItsDisplayKeysAndJoystick) {
  std::string bg = std::string(XUT_SOURCE_DIR) + "/data/backgrounds/lcdsim_320_240.bmp";
  ASSERT_EQ(LcdSim_LoadHotspotFile(bg.c_str()), 1);
  // Both corners belong to the area, hence the + 1 in width and height.
  EXPECT_EQ(LcdSim_LcdArea.x2 - LcdSim_LcdArea.x1 + 1, 320);
  EXPECT_EQ(LcdSim_LcdArea.y2 - LcdSim_LcdArea.y1 + 1, 240);
  EXPECT_EQ(LcdSim_KeyAreaCount, 11);
  ASSERT_NE(LcdSim_Joystick, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_GT(LcdSim_LedAreas[i].radius, 0);
}

TEST_F(HotspotTest, FileNamesOfBackgroundsAndHotspots) {
  char out[64];
  // The dot in the folder name must not count as the start of an extension. A name without an
  // extension gets .txt appended.
  LcdSim_HotspotFileName("/a.b/pic.bmp", out, sizeof out);
  EXPECT_STREQ(out, "/a.b/pic.txt");
  LcdSim_HotspotFileName("/a.b/pic", out, sizeof out);
  EXPECT_STREQ(out, "/a.b/pic.txt");
  // Square sizes of 320, 128 and 480 map to the 320_240, 128_64 and 480_272 pictures; the other
  // two sizes go into the name unchanged.
  struct {
    int w, h;
    const char* name;
  } table[] = {{320, 320, "bg/lcdsim_320_240.bmp"}, {128, 128, "bg/lcdsim_128_64.bmp"},
               {480, 480, "bg/lcdsim_480_272.bmp"}, {800, 480, "bg/lcdsim_800_480.bmp"},
               {100, 100, "bg/lcdsim_100_100.bmp"}};
  for (auto& t : table) {
    LcdSim_DefaultBackgroundName("bg/", t.w, t.h, out, sizeof out);
    EXPECT_STREQ(out, t.name);
  }
}

TEST_F(HotspotTest, JoystickDeflectionAndWheelSteps) {
  HotspotArea a{};
  a.x1 = 100, a.y1 = 100, a.x2 = 160, a.y2 = 160;
  int32_t dx, dy;
  ASSERT_EQ(LcdSim_JoystickFromPoint(&a, 130, 130, &dx, &dy), 1);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  // The corner is 30 pixels left of and above the centre 130. Up counts as positive, so dy has the
  // opposite sign of the pixel distance.
  LcdSim_JoystickFromPoint(&a, 100, 100, &dx, &dy);
  EXPECT_EQ(dx, -511);  // -600 limited
  EXPECT_EQ(dy, 511);
  int32_t x, y;
  LcdSim_JoystickToPoint(&a, 0, 0, &x, &y);
  EXPECT_EQ(x, 130);
  EXPECT_EQ(y, 130);

  // One step is 120 units and the remainder is carried in rest: 60 + 60 gives one step, and 119 -
  // 239 = -120 gives one step back with nothing left.
  int32_t rest = 0;
  EXPECT_EQ(LcdSim_WheelSteps(&rest, 60), 0);
  EXPECT_EQ(LcdSim_WheelSteps(&rest, 60), 1);
  EXPECT_EQ(LcdSim_WheelSteps(&rest, -120), -1);
  EXPECT_EQ(LcdSim_WheelSteps(&rest, 119), 0);
  EXPECT_EQ(rest, 119);
  EXPECT_EQ(LcdSim_WheelSteps(&rest, -239), -1);
  EXPECT_EQ(rest, 0);
}

TEST_F(HotspotTest, DisplayOriginFoundFromThePictureCentre) {
  // The black rectangle covers x 40 to 299 and y 30 to 199 and contains the centre (160, 120); its
  // top left corner is the expected origin.
  std::vector<uint32_t> pic(320 * 240, 0x123456);
  for (int y = 30; y < 200; ++y)
    for (int x = 40; x < 300; ++x) pic[y * 320 + x] = 0;
  int32_t x, y;
  LcdSim_FindDisplayOrigin(pic.data(), 320, 320, 240, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  std::fill(pic.begin(), pic.end(), 7u);  // one colour: the origin is the corner
  LcdSim_FindDisplayOrigin(pic.data(), 320, 320, 240, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST_F(HotspotTest, LayoutScalesShrinkOrScrollAndFitSmallDisplays) {
  LcdSimLayoutInput in{};
  in.client_width = 262;  // narrower than the 520-pixel picture
  in.client_height = 1000;
  in.panel_height = 85;
  in.picture_width = 520, in.picture_height = 360;
  in.view_width = 320, in.view_height = 240;
  in.origin_x = 80, in.origin_y = 40;
  // Scales count sixteenths, so 16 is full size. At scale 8 the origin 80 becomes 80 * 8 / 16 = 40
  // and the view width 320 becomes 160.
  LcdSimLayout l = LcdSim_ComputeLayout(in);
  EXPECT_TRUE(l.use_background);
  EXPECT_EQ(l.scale_x, 8);  // 260 * 16 / 520
  EXPECT_EQ(l.scale_y, 8) << "one scale: the picture keeps its aspect";
  EXPECT_EQ(l.scrolling, 0);
  EXPECT_EQ(l.image_x, 40);
  EXPECT_EQ(l.image_y, 20);
  EXPECT_EQ(l.image_width, 160);
  EXPECT_EQ(l.background_width, 260);
  EXPECT_EQ(l.background_height, 180);

  // Wider than high: the height decides (the bundled picture in a 1000 x 400 window).
  in.client_width = 1002, in.client_height = 8 + 85 + 360 * 5 / 4;
  // The height leaves 543 - 85 - 8 = 450 pixels, which gives 450 * 16 / 360 = 20; the width would
  // allow 1000 * 16 / 520 = 30. The smaller scale wins.
  l = LcdSim_ComputeLayout(in);
  EXPECT_EQ(l.scale_x, 20);
  EXPECT_EQ(l.scale_y, 20);
  EXPECT_EQ(l.background_width, 650);
  EXPECT_EQ(l.background_height, 450);
  in.client_width = 262, in.client_height = 1000;

  in.scroll_when_too_large = 1;
  l = LcdSim_ComputeLayout(in);
  EXPECT_EQ(l.scale_x, 16);
  EXPECT_EQ(l.scrolling, 1);

  // The frame sizes are still 0 in this input, so the 18 and 45 pixels in the expected window size
  // are added by the layout itself.
  in.resize = 1;
  in.client_height = 453;
  l = LcdSim_ComputeLayout(in);
  EXPECT_EQ(l.window_width, 520 + 18);
  EXPECT_EQ(l.window_height, 360 + 45 + 85);

  // No usable background: the display alone; a small one is enlarged with fit.
  LcdSimLayoutInput small{};
  small.client_width = 40, small.client_height = 40;
  small.frame_width = 16, small.frame_height = 39;
  small.view_width = 48, small.view_height = 32;
  small.fit = 1, small.resize = 1;
  // The basis is 40 * 16 / 48 = 13. At 32 the view is doubled, from 48 x 32 to 96 x 64, and the
  // frame and 6 more pixels are added for the window.
  l = LcdSim_ComputeLayout(small);
  EXPECT_FALSE(l.use_background);
  EXPECT_EQ(l.scale_x, 32);  // basis 40 gives 13, raised by fit
  EXPECT_EQ(l.scale_y, 32);
  EXPECT_EQ(l.image_width, 96);
  EXPECT_EQ(l.window_width, 96 + 16 + 6);
  EXPECT_EQ(l.window_height, 64 + 39 + 6);
}
