// The system menu's screens: contrast table and curve, the test screens, the
// clock and the diagnostic lists.
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "python_lines.h"
#include "devices/adc_beeper.h"
#include "devices/audio.h"
#include "devices/contrast.h"
#include "devices/storage.h"
#include "canopen/cop_slave.h"
#include "canopen/sdoc.h"
#include "display/disp_boxes.h"
#include "devices/sys_menu.h"
#include "devices/sys_services.h"
#include "gui_fixture.h"
#include "model/appl_data.h"
#include "runtime/sys_values.h"
#include "script/script_sys.h"
#include "screen_rows.h"
#include "base/trace.h"
#include "test_screen.h"

namespace {

// A row of a built-in font, white on black, as the screens draw it.
::testing::AssertionResult FontRowShows(int font, int row, const std::string& text) {
  // The font must be set before RowShows takes its copy of the row, because the cell height
  // decides which screen lines belong to it. Font and colours stay set after the check.
  LCD_SetFont(FONT_BuiltinBitmap[font]);
  LCD_SetFgColor(0xFFFF);
  LCD_SetBgColor(0);
  return RowShows(row, text);
}
// The error list and the trace draw with the large font, the lists with the 6 x 8 one.
::testing::AssertionResult LargeRowShows(int row, const std::string& text) { return FontRowShows(FONT_16x32, row, text); }
::testing::AssertionResult SmallRowShows(int row, const std::string& text) { return FontRowShows(FONT_6x8, row, text); }

// Fixture for the screen tests. A screen function is called once per pass and returns 1 while it
// stays open and 0 when it has ended, so the tests queue keys and then make as many passes as are
// needed to read them and redraw.
class ScreensTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    SYS_InitServices();
    CONTRAST_ResetModule();
    SysMenu_ResetModule();
    AUDIO_ResetModule();
    ADC_BoardTemperature = 250;
    // Some tests end with a break still requested; without this reset the screens of the next test
    // would leave at once.
    BreakRequest = 0;
  }
  void TearDown() override {
    AUDIO_ResetModule();
    GuiTest::TearDown();
  }
  // Queues keys for later passes. The codes used below are 59 to 62 for F1 to F4, 72 and 80 for up
  // and down, 75 and 77 for left and right, 13 for Enter and 27 for Escape.
  static void Keys(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) KEY_PutKey(k);
  }
};

// ---- contrast ---------------------------------------------------------------

TEST_F(ScreensTest, ContrastTableArithmetic) {
  // Outside the points the end segments are extended. From -200 to -190 the value rises by 35, or
  // 3.5 per unit, so -250 gives 770 - 175 = 595, and -185 gives 822.5, cut to 822.
  struct {
    int32_t t, below, nearest, pwm;
  } cases[] = {
      {-250, 0, 0, 595}, {-200, 0, 0, 770},  {-190, 0, 0, 805},  {-185, 0, 1, 822},
      {0, 4, 4, 1420},   {700, 11, 11, 3670}, {750, 11, 11, 3845}, {55, 4, 5, 1590},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CONTRAST_PointBelow(c.t), c.below) << c.t;
    EXPECT_EQ(CONTRAST_NearestPoint(c.t), c.nearest) << c.t;
    EXPECT_EQ(CONTRAST_PwmForTemperature(c.t), c.pwm) << c.t;
  }
  // A point number outside 0 to 11 is limited to the nearest end of the table.
  EXPECT_EQ(CONTRAST_PointTemperature(-3), -200);
  EXPECT_EQ(CONTRAST_PointTemperature(40), 700);
  // The last segment now climbs from 100 to 4095, so at 2000 its extension lies far above the
  // upper limit. With 10 as its end it falls instead and is stopped at 0.
  CONTRAST_Table.pwm[11] = 4095;
  CONTRAST_Table.pwm[10] = 100;
  EXPECT_EQ(CONTRAST_PwmForTemperature(2000), 4095) << "extrapolation is limited";
  CONTRAST_Table.pwm[11] = 10;
  EXPECT_EQ(CONTRAST_PwmForTemperature(2000), 0);
}

TEST_F(ScreensTest, ContrastTableIsSavedAsTwentyFourBytesAt32) {
  // The first argument is a temperature, not an index: 0 belongs to point 4, whose two bytes lie
  // at 32 + 2 * 4.
  CONTRAST_SetPoint(0, 1234);
  EXPECT_TRUE(CONTRAST_IsChanged());
  ASSERT_EQ(CONTRAST_SaveTable(), 1);
  EXPECT_FALSE(CONTRAST_IsChanged());
  EXPECT_EQ(EEP_ReadByte(32 + 8), 1234 & 0xFF);
  EXPECT_EQ(EEP_ReadByte(32 + 9), 1234 >> 8);
  EXPECT_EQ(EEP_ReadByte(32), 770 & 0xFF) << "point 0, low byte first";
  EXPECT_EQ(EEP_ReadByte(32 + 23), 3670 >> 8);
  EXPECT_EQ(EEP_ReadByte(32 + 24), 0xFF) << "nothing beyond the 24 bytes";
  // The table in memory is reset first, so the 1234 found after loading can only come from the
  // EEPROM.
  CONTRAST_ResetModule();
  CONTRAST_LoadTable();
  EXPECT_EQ(CONTRAST_Table.pwm[4], 1234) << "loaded back";
  // This is the high byte of point 11: 0x10 there makes the value at least 0x1000 = 4096. One
  // value out of range discards the whole table, so point 4 loses its 1234 too.
  EEP_WriteByte(32 + 23, 0x10);  // point 11 now above 4095
  CONTRAST_LoadTable();
  EXPECT_EQ(CONTRAST_Table.pwm[4], 1420) << "a bad value gives the default table";
  EXPECT_FALSE(CONTRAST_IsChanged());
  // A negative address means there is no place to save to, and the call reports 0.
  CONTRAST_Table.address = -1;
  EXPECT_EQ(CONTRAST_SaveTable(), 0);
}

TEST_F(ScreensTest, ContrastScreenKeysOnA320By240Display) {
  UseTestScreen();  // the curve's fixed geometry reaches far beyond it: all of it clipped
  // Temperature 0 makes the screen start on point 4. One F1 here and three in the loop lead down
  // to point 0.
  ADC_BoardTemperature = 0;
  EXPECT_EQ(SysMenu_ContrastScreen(6), 1);
  EXPECT_EQ(CONTRAST_NearestPoint(0), 4);
  Keys({59});  // F1: the point before
  EXPECT_EQ(SysMenu_ContrastScreen(4), 1);
  for (int i = 0; i < 3; ++i) {
    Keys({59});
    SysMenu_ContrastScreen(4);
  }
  Keys({59});
  SysMenu_ContrastScreen(4);  // point 0, then 11
  Keys({72});                 // up by the step 10 on point 11
  SysMenu_ContrastScreen(4);
  EXPECT_EQ(CONTRAST_Table.pwm[11], 3680) << "F1 on point 0 selects point 11";
  // Enter steps 10 -> 100 -> 1 -> 10.
  for (int32_t step : {100, 1, 10}) {
    Keys({13});
    SysMenu_ContrastScreen(4);
    const int32_t before = CONTRAST_Table.pwm[11];
    Keys({72});
    SysMenu_ContrastScreen(4);
    EXPECT_EQ(CONTRAST_Table.pwm[11] - before, step);
  }
  // 4090 + 10 would be 4100; the step is limited to 4095 instead of being refused.
  CONTRAST_Table.pwm[11] = 4090;
  Keys({72});
  SysMenu_ContrastScreen(4);
  EXPECT_EQ(CONTRAST_Table.pwm[11], 4095);
  Keys({72});
  SysMenu_ContrastScreen(4);
  EXPECT_EQ(CONTRAST_Table.pwm[11], 4095) << "up at 4095 stays";
  // F3 pages to the exit choices; F1 there saves and leaves.
  Keys({61});
  EXPECT_EQ(SysMenu_ContrastScreen(4), 1);
  Keys({59});
  EXPECT_EQ(SysMenu_ContrastScreen(4), 0);
  // Point 11 is stored at 32 + 2 * 11, low byte first.
  EXPECT_EQ(EEP_ReadByte(32 + 22), 4095 & 0xFF);
  EXPECT_FALSE(CONTRAST_IsChanged());
  BreakRequest = 1;
  EXPECT_EQ(SysMenu_ContrastScreen(4), 0);
}

// ---- test screens -----------------------------------------------------------

TEST_F(ScreensTest, AudioTestBlock) {
  // The block holds one sine period in 16 unsigned samples around 127, so sample 4 is the peak and
  // sample 12 the trough. Volume 127 swings the full 127 either way.
  uint8_t block[16];
  SysMenu_AudioTestBlock(0, block);
  for (uint8_t b : block) EXPECT_EQ(b, 127) << "volume 0 is flat";
  SysMenu_AudioTestBlock(127, block);
  EXPECT_EQ(block[0], 127);
  EXPECT_EQ(block[4], 254) << "a quarter period: the peak";
  EXPECT_LE(block[12], 1) << "the trough";
}

// Runs the audio test on the WAV-file back-end while a helper moves the clock,
// sends the keys one by one and, once three more seconds were played, Escape.
std::string RunAudioTest(const std::string& folder, std::vector<uint8_t> keys) {
  const std::string out = folder + "/tone.wav";
  // The back-end has to be chosen before the threads start, since they play into it.
  AUDIO_SetBackend(AUDIO_WavFileBackend(out.c_str(), nullptr));
  AUDIO_W32_StartThreads();
  // Set once the screen has returned, so that the helper does not run on to its limit when the
  // screen ends early.
  std::atomic<bool> done{false};
  std::thread helper([&] {
    // Bytes written to the WAV file so far; 0 while it does not exist yet.
    auto size = [&] {
      struct stat st{};
      return stat(out.c_str(), &st) == 0 ? long(st.st_size) : 0L;
    };
    size_t next = 0;
    long goal = -1;
    // At one millisecond or more per turn this allows at least 20 seconds of real time, so a
    // back-end that writes nothing cannot hang the test.
    for (int i = 0; i < 20000 && !done; ++i) {
      Clock_AdvanceMs(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // One key every 20 turns, which is 200 ms on the simulated clock, so that the keys arrive
      // one by one.
      if (next < keys.size() && i % 20 == 19) KEY_PutKey(keys[next++]);
      // Fixed once, after the last key: three seconds of 16-bit samples are 66150 bytes, and 32768
      // more serve as a margin.
      if (next == keys.size() && goal < 0) goal = size() + 2 * 3 * 11025 + 2 * 16384;
      if (goal >= 0 && size() > goal) break;
    }
    // Sent however the loop ended, because the screen call in the main thread returns on a key.
    KEY_PutKey(27);
  });
  SysMenu_AudioTestScreen();
  done = true;
  // The helper has to be finished before this function returns: it works on local variables
  // captured by reference.
  helper.join();
  AUDIO_W32_StopThreads();
  return out;
}

TEST_F(ScreensTest, AudioTestPlaysA689HzTone) {
  char pattern[] = "/tmp/xut-tone-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string out = RunAudioTest(pattern, {72, 72});  // volume 12
  auto info = PythonScriptLines("tests/devices/wav_tool.py", ("info " + out).c_str());
  ASSERT_EQ(info.size(), 1u);
  std::istringstream in(info[0]);
  int channels = 0, width = 0, rate = 0, frames = 0;
  in >> channels >> width >> rate >> frames;
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(width, 2) << "16 bits";
  EXPECT_EQ(rate, 11025);
  EXPECT_GE(frames, 3 * 11025);
  auto peak = PythonScriptLines("tests/devices/wav_tool.py", ("peak " + out).c_str());
  ASSERT_EQ(peak.size(), 1u);
  // One period is 16 samples, and 11025 / 16 = 689.06 Hz.
  EXPECT_NEAR(std::stoi(peak[0]), 689, 2) << peak[0];
  EXPECT_EQ(AUDIO_OutPending(), 0) << "the tone stopped with the test";

  // Two keys up gave volume 12, so the test starts at 10, and eleven keys down reach 0 with one to
  // spare. This run writes to the same path, so the checks on the first file come before it.
  const std::string flat = RunAudioTest(pattern, {80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80});
  auto range = PythonScriptLines("tests/devices/wav_tool.py", ("tail " + flat + " 22050").c_str());
  ASSERT_EQ(range.size(), 1u);
  std::istringstream p(range[0]);
  int lo = 0, hi = 0;
  p >> lo >> hi;
  // The 8-bit level 127 widened to a signed 16-bit sample: 32512 - 32768 = -256.
  EXPECT_EQ(lo, 127 * 256 - 32768) << "volume 0 plays one level only";
  EXPECT_EQ(hi, 127 * 256 - 32768);
  EXPECT_EQ(std::system(("rm -rf '" + std::string(pattern) + "'").c_str()), 0);
}

TEST_F(ScreensTest, LedTestCountsOncePerSecondAndFKeysSetThePattern) {
  TIM_Ticks16 = 0;
  EXPECT_EQ(SysMenu_LedTestScreen(), 1);
  // The clock runs at 100 ticks per second and is read in the middle of each second. The four LEDs
  // show the low four bits of the count: second 5 lights LEDs 0 and 2, and second 16 leaves all
  // four dark.
  for (int second = 0; second < 17; ++second) {
    TIM_Ticks16 = uint16_t(second * 100 + 50);
    EXPECT_EQ(SysMenu_LedTestScreen(), 1);
    for (int led = 0; led < 4; ++led)
      EXPECT_EQ(SIM_LedTable[led][0], ((second >> led) & 1) ? 255 : 0) << second << " " << led;
  }
  EXPECT_EQ(SIM_LedTable[5][1], 255) << "all LEDs were switched on at entry";
  Keys({61});  // F3: the count stops, LED3 on from all off
  EXPECT_EQ(SysMenu_LedTestScreen(), 1);
  EXPECT_EQ(SysMenu_LedTestScreen(), 1);
  EXPECT_EQ(SIM_LedTable[2][0], 255);
  EXPECT_EQ(SIM_LedTable[0][0], 0);
  Keys({'x'});
  EXPECT_EQ(SysMenu_LedTestScreen(), 0) << "any other key leaves";
}

TEST_F(ScreensTest, CalibrationArithmetic) {
  // An 800 x 480 window: targets at x 99 and 700, y 59 and 420.
  const int32_t W = 799, H = 479;
  CalTarget t[4] = {};
  t[0] = {99, 59, 29, 1000, 1200, 2};
  t[1] = {700, 59, 29, 3000, 1200, 2};
  t[2] = {99, 420, 29, 1000, 3000, 2};
  t[3] = {700, 420, 29, 3000, 3000, 2};
  CalResult r = SysMenu_ComputeCalibration(t, W, H);
  ASSERT_TRUE(r.valid);
  // Raw 1000 at x 99 and 3000 at x 700: x 0 lies near raw 668, x 799 near raw 3328.
  EXPECT_EQ(r.cx1, 668);
  EXPECT_EQ(r.cx2, 3328);
  EXPECT_EQ(r.cy1, 902);
  EXPECT_EQ(r.cy2, 3291);
  // The right-hand targets now read the same raw x as the left-hand ones, which leaves no span to
  // derive a scale from.
  t[1].rawX = t[3].rawX = 1000;
  EXPECT_FALSE(SysMenu_ComputeCalibration(t, W, H).valid) << "equal averages";
  t[1].rawX = t[3].rawX = 40000;
  EXPECT_FALSE(SysMenu_ComputeCalibration(t, W, H).valid) << "out of -1000..32766";
  // The screen sets the targets where the window puts them.
  EXPECT_EQ(SysMenu_TouchCalibrationScreen(), 1);
  // The targets lie an eighth of the window in from each edge: 799 / 8 = 99 and 799 - 99 = 700;
  // 479 / 8 = 59 and 479 - 59 = 420.
  EXPECT_EQ(SysMenu_CalTargets[0].x, 99);
  EXPECT_EQ(SysMenu_CalTargets[3].x, 700);
  EXPECT_EQ(SysMenu_CalTargets[0].y, 59);
  EXPECT_EQ(SysMenu_CalTargets[3].y, 420);
  EXPECT_EQ(SysMenu_CalTargets[0].radius, 29);
  Keys({13});
  // Copied before the pass that reads Enter, to show that leaving without measured targets keeps
  // the calibration in use.
  const TouchCalibration before = TOUCH_Calibration;
  EXPECT_EQ(SysMenu_TouchCalibrationScreen(), 0) << "Enter without a result leaves";
  EXPECT_EQ(TOUCH_Calibration.raw_x_min, before.raw_x_min);
}

TEST_F(ScreensTest, ClockFieldSteps) {
  // The results are those of an unsigned 32-bit remainder, with month modulo 13, day 32, hour 24,
  // minute and second 60. So -1 counts as 4294967295: modulo 24 that is 15, modulo 13 it is 8.
  // Going up, hour 20 + 10 = 30 gives 6.
  struct {
    int32_t field, change;
    int from, to;
  } cases[] = {{4, -1, 0, 15}, {2, -1, 0, 8}, {3, -1, 0, 31}, {5, -1, 0, 15},
               {6, 1, 59, 0},  {2, 1, 12, 0}, {4, 10, 20, 6}};
  for (const auto& c : cases) {
    // Cleared for each case, so a value left by the case before cannot pass for a result.
    RTC_Now = RtcDateTime{};
    switch (c.field) {
      case 2: RTC_Now.month = uint8_t(c.from); break;
      case 3: RTC_Now.day = uint8_t(c.from); break;
      case 4: RTC_Now.hour = uint8_t(c.from); break;
      case 5: RTC_Now.minute = uint8_t(c.from); break;
      case 6: RTC_Now.second = uint8_t(c.from); break;
    }
    SysMenu_StepClockField(c.field, c.change);
    const int got = c.field == 2 ? RTC_Now.month : c.field == 3 ? RTC_Now.day : c.field == 4 ? RTC_Now.hour
                  : c.field == 5 ? RTC_Now.minute : RTC_Now.second;
    EXPECT_EQ(got, c.to) << "field " << c.field << " from " << c.from << " by " << c.change;
  }
  RTC_Now.year = 2024;
  SysMenu_StepClockField(1, -3000);
  EXPECT_EQ(RTC_Now.year, -976) << "the year takes any value";
}

TEST_F(ScreensTest, ClockScreenDigitCursor) {
  // A fixed date, 17 May 2024, replaces the PC clock, so the year and month expected below do not
  // depend on the day of the run.
  RTC_ReadPcClock = [](PcDateTime* now) { *now = PcDateTime{2024, 5, 17, 8, 30, 15, 0}; };
  EXPECT_EQ(SysMenu_RtcScreen(0), 1);
  Keys({59});  // F1: edit the year
  SysMenu_RtcScreen(0);
  // The cursor starts on the units digit; left moves it to the tens, where up adds 10. A pass
  // handles one key, hence three passes for two keys and the display.
  Keys({75, 72});  // digit 1, up: + 10, shown on the pass after
  SysMenu_RtcScreen(0);
  SysMenu_RtcScreen(0);
  SysMenu_RtcScreen(0);
  EXPECT_EQ(RTC_Now.year, 2034);
  // From the tens, two keys reach the thousands and the third has no effect.
  Keys({75, 75, 75});  // past the leftmost digit: stays in the year
  SysMenu_RtcScreen(0);
  SysMenu_RtcScreen(0);
  SysMenu_RtcScreen(0);
  // Three keys lead back from the thousands to the units, and the fourth enters the month, where
  // up turns 5 into 6.
  Keys({77, 77, 77, 77});  // right past the rightmost digit: the month
  for (int i = 0; i < 4; ++i) SysMenu_RtcScreen(0);
  Keys({72});
  SysMenu_RtcScreen(0);
  SysMenu_RtcScreen(0);
  EXPECT_EQ(RTC_Now.month, 6);
  Keys({62});
  EXPECT_EQ(SysMenu_RtcScreen(0), 0) << "F4 leaves";
  BreakRequest = 1;
  EXPECT_EQ(SysMenu_RtcScreen(0), 0) << "so does a break of the simulated terminal";
}

// ---- diagnostic screens -----------------------------------------------------

TEST_F(ScreensTest, ErrorListClearsThenLeaves) {
  ErrList_Add("first message");
  ErrList_Add("second");
  EXPECT_EQ(SysMenu_ErrorListScreen(), 1);
  SysMenu_ErrorListScreen();  // the redraw that showing the soft key asked for
  EXPECT_TRUE(LargeRowShows(0, "2 msgs, F1=erase"));
  EXPECT_TRUE(LargeRowShows(1, "(01)first message"));
  // "second" has six letters, so a shift of seven leaves no text in that row but the mark for
  // hidden text on the left.
  for (int i = 0; i < 7; ++i) Keys({77});  // scrolled right past "second"
  for (int i = 0; i < 7; ++i) SysMenu_ErrorListScreen();
  SysMenu_ErrorListScreen();
  EXPECT_TRUE(LargeRowShows(2, "(02) <<"));
  // F1 works in two stages: with messages present it empties the list and the screen stays open,
  // and with an empty list it leaves.
  Keys({59});
  EXPECT_EQ(SysMenu_ErrorListScreen(), 1) << "F1 empties the list";
  EXPECT_EQ(SysMenu_ErrorListScreen(), 1);
  EXPECT_TRUE(LargeRowShows(0, "No messages, F1=quit"));
  Keys({59});
  EXPECT_EQ(SysMenu_ErrorListScreen(), 0) << "a second F1 leaves";
  EXPECT_EQ(SysMenu.screenState, 0);
}

TEST_F(ScreensTest, StructureSizesWrapThroughAnInvalidPage) {
  // The screen draws when this flag is set, so a test that calls it directly has to ask for the
  // first drawing.
  APPL_SystemScreenRedraw = 1;
  EXPECT_EQ(SysMenu_StructSizesScreen(), 1);
  EXPECT_TRUE(RowShows(0, "Dimensions & Struct Sizes (0)"));
  EXPECT_TRUE(RowShows(2, "  MAX_SDO_CLIENT_CHNLS  = 16"));
  // Up on page 0 steps to -1, which is drawn with that number for one pass before the page goes
  // back to 0.
  Keys({72});
  SysMenu_StructSizesScreen();
  SysMenu_StructSizesScreen();
  EXPECT_TRUE(RowShows(0, "Dimensions & Struct Sizes (-1)")) << "once";
  SysMenu_StructSizesScreen();
  EXPECT_TRUE(RowShows(0, "Dimensions & Struct Sizes (0)"));
  SysMenu_StructPage = 7;
  APPL_SystemScreenRedraw = 1;
  SysMenu_StructSizesScreen();
  EXPECT_TRUE(RowShows(1, " More RAM Structures"));
  // Down on page 7 runs past the end; the extra passes let the page number wrap to 0.
  Keys({80});
  SysMenu_StructSizesScreen();
  SysMenu_StructSizesScreen();
  SysMenu_StructSizesScreen();
  EXPECT_EQ(SysMenu_StructPage, 0);
  Keys({27});
  EXPECT_EQ(SysMenu_StructSizesScreen(), 0);
}

TEST_F(ScreensTest, TraceHeaderWithFewerEntriesThanRows) {
  Trace_ResetModule();
  Trace_AddText(1, "one");
  Trace_AddText(1, "two");
  EXPECT_EQ(SysMenu_TraceScreen(), 1);
  SysMenu_TraceScreen();
  // The rows below the header, taken after the screen has run because the character height follows
  // the font then in use. With 480 pixels and 32-pixel characters this is 448 / 32 - 1 = 13.
  const int rows = (LCD_GetWindowHeight() - 32) / LCD_GetCharHeight('0') - 1;
  char header[80];
  // The view starts at the empty slot before the oldest entry.
  std::snprintf(header, sizeof header, "Trace #%d .. %d of %d; F1=quit, F2=run ", 0, rows - 1, 2);
  EXPECT_TRUE(LargeRowShows(0, header));
  Keys({59});
  EXPECT_EQ(SysMenu_TraceScreen(), 0);
}

TEST_F(ScreensTest, PageListKeepsThePageInRange) {
  // Valid pages are 0 to 2. A number outside that range, below or above, is set to 0 before the
  // page is shown, while F1 and F2 simply stop at the ends.
  general_settings.nr_display_pages = 3;
  SysMenu_PageNumber = -5;
  APPL_SystemScreenRedraw = 1;
  EXPECT_EQ(SysMenu_PageListScreen(), 1);
  EXPECT_EQ(SysMenu_PageNumber, 0) << "a negative page is not read";
  SysMenu_PageNumber = 3;
  APPL_SystemScreenRedraw = 1;
  SysMenu_PageListScreen();
  EXPECT_EQ(SysMenu_PageNumber, 0) << "nor one at the count";
  Keys({59});  // F1 on page 0
  SysMenu_PageListScreen();
  EXPECT_EQ(SysMenu_PageNumber, 0);
  SysMenu_PageNumber = 2;
  Keys({60});  // F2 on the last display page
  SysMenu_PageListScreen();
  EXPECT_EQ(SysMenu_PageNumber, 2);
}

TEST_F(ScreensTest, PageBrowserWrapsAround) {
  MakePage(0, "First");
  MakePage(1, "Second");
  CountDefinedPages();
  SysMenu_PageNumber = 0;
  APPL_SystemScreenRedraw = 1;
  // The test enters the browser directly, so it starts the stopwatch that belongs to it by hand.
  TIM_StopwatchStart(&SysMenu_PageStopwatch);
  EXPECT_EQ(SysMenu_BrowsePages(), 1);
  Keys({75});  // left on page 0: the last defined page
  // The first pass reads the key, and the page change is complete after the second.
  SysMenu_BrowsePages();
  SysMenu_BrowsePages();
  EXPECT_EQ(SysMenu_PageNumber, nr_used_pages - 1);
  Keys({77});
  SysMenu_BrowsePages();
  SysMenu_BrowsePages();
  EXPECT_EQ(SysMenu_PageNumber, 0) << "right on the last page: page 0";
  Keys({13});
  EXPECT_EQ(SysMenu_BrowsePages(), 0);
}

}  // namespace

namespace {

TEST_F(ScreensTest, StorageDirectoryHeaderHidesEntryZero) {
  STOR_InitDirectory();
  APPL_SystemScreenRedraw = 1;
  EXPECT_EQ(SysMenu_DirectoryScreen(), 1);
  EXPECT_TRUE(FontRowShows(FONT_8x8, 0, "Nr Name Address  RamI FlshI I.Size Medium Offset"));
  char row[100];
  // Entry n stands in row n, and the title takes row 0, so entry 1 is the first one visible.
  const StorageDirEntry& e = STOR_Directory[1];
  // Built from the live directory, so the expected row follows the actual sizes. The last column
  // is the end of the item: its offset plus the stored count times the item size.
  std::snprintf(row, sizeof row, "01 %4s %08X %05d %05d %06ld %02d  $%06lX..$%06lX", STOR_ItemTypeName(1),
                unsigned(TA_FromPtr(e.address)), e.ramCount, e.storageCount, long(e.itemSize), e.medium,
                (unsigned long)e.offset, (unsigned long)(e.offset + uint32_t(e.storageCount) * e.itemSize));
  // The row can be wider than the screen; the part beyond the last column is not drawn and has to
  // be cut off before comparing.
  if (LCD_GetLastColumn() + 1 < int(sizeof row)) row[LCD_GetLastColumn() + 1] = 0;
  EXPECT_TRUE(FontRowShows(FONT_8x8, 1, row)) << row;
  Keys({'x'});
  EXPECT_EQ(SysMenu_DirectoryScreen(), 1);
  EXPECT_EQ(APPL_SystemScreenRedraw, 0) << "a key it does not use draws nothing";
  Keys({27});
  EXPECT_EQ(SysMenu_DirectoryScreen(), 0);
}

}  // namespace

namespace {


TEST_F(ScreensTest, PageListWritesEachSlotAsItsRecord) {
  general_settings.nr_display_pages = 2;
  EEP_PageDef& page = MakePage(1, "Second");
  SetEvent(page.cmd[0], "pe", "beep");
  // Slot n is shown in row n + 1. Kind 77 is unknown and is listed with its number, while kind 0
  // marks a slot without a command.
  page.cmd[1].kind = 77;
  page.cmd[2].kind = 0;
  SysMenu_PageNumber = 1;
  APPL_SystemScreenRedraw = 1;
  EXPECT_EQ(SysMenu_PageListScreen(), 1);
  EXPECT_TRUE(SmallRowShows(0, "Page1 F1=prev F2=next"));
  EXPECT_TRUE(SmallRowShows(2, "; line 1: type=77 ??"));
  EXPECT_TRUE(SmallRowShows(3, "; line 2: unused"));
  // Tests merely that the row is not blank; the wording of the record is left open.
  EXPECT_FALSE(SmallRowShows(1, "")) << "the event line is written as its record";
}

TEST_F(ScreensTest, ChannelListRowsAndLimits) {
  SdocResetModule();  // no SDO client table: every client row is empty
  COP_Mirror.Pdo[1].CanId = 0x181;
  COP_Mirror.Pdo[1].MsgCount = 7;
  COP_Mirror.Pdo[1].Data[0] = 0xAB;
  APPL_SystemScreenRedraw = 1;
  EXPECT_EQ(SysMenu_ChannelListScreen(), 1);
  EXPECT_TRUE(SmallRowShows(0, "Chann: 16*SDO, 6*PDO"));
  EXPECT_TRUE(SmallRowShows(1, "")) << "list row 0 is empty";
  EXPECT_TRUE(SmallRowShows(2, "St CurrObj  RxCnt TxCnt ErrorCode"));
  EXPECT_TRUE(SmallRowShows(3, "00 0000.00 00000 00000 $00000000")) << "an SDO client that never ran";
  // More keys than the list has steps: the first visible row advances by one per key and then
  // stays at 20.
  for (int i = 0; i < 30; ++i) {
    Keys({80});
    SysMenu_ChannelListScreen();
  }
  SysMenu_ChannelListScreen();
  char pdo[100];
  // The identifier is printed in decimal, so 0x181 appears as 00385. The count and the first data
  // byte come from the values set above, the flags and type from the channel table.
  std::snprintf(pdo, sizeof pdo, "%05d $%02X %03d $00 00000 00007 AB 00 00 00 00 00 00 00", 0x181, pdo_chnl[1].fl,
                pdo_chnl[1].tt);
  EXPECT_TRUE(SmallRowShows(0, "Chann: 16*SDO, 6*PDO"));
  EXPECT_TRUE(SmallRowShows(1, pdo)) << "the first row stops at 20: list row 20, PDO channel 1, right below the title";
}

TEST_F(ScreensTest, VersionBoxIgnoresF1AndEndsOnEnter) {
  // This box does not return between keys, so its keys must be queued before the call. F1 and x
  // are read and dropped.
  Keys({59, 'x', 13});
  SysMenu_ShowVersionInfo();
  EXPECT_FALSE(KEY_KeyHit()) << "all three keys were read, the box ended on Enter";
  Keys({27});
  SysMenu_ShowVersionInfo();
  // No key is queued for the next call, so the break alone has to end the box.
  BreakRequest = 1;
  SysMenu_ShowVersionInfo();  // a stop of the simulated terminal ends it too
}

TEST_F(ScreensTest, TouchTestRestoresTheOptionBitOnlyWhenItWasSet) {
  // Runs once with the option bit set and once without: the screen must remember the state it
  // found, not simply set the bit on leaving.
  for (uint32_t before : {0x10u, 0x00u}) {
    // State 0 makes the next call enter the screen afresh, so it notes the option bit again.
    SysMenu.screenState = 0;
    user_settings.option_word = int32_t(before | 1);
    DISP_PenTrace.enabled = 1;
    EXPECT_EQ(SysMenu_TouchTestScreen(), 1);
    EXPECT_EQ(user_settings.option_word & 0x10, 0) << "cleared while the test runs";
    EXPECT_EQ(DISP_PenTrace.enabled, 0);
    Keys({59});
    EXPECT_EQ(SysMenu_TouchTestScreen(), 1);
    EXPECT_EQ(APPL_SystemScreenRedraw, 1) << "F1 wipes the drawing on the next pass";
    Keys({13});
    EXPECT_EQ(SysMenu_TouchTestScreen(), 0);
    EXPECT_EQ(uint32_t(user_settings.option_word) & 0x10u, before);
    EXPECT_EQ(DISP_PenTrace.enabled, 0);
  }
}

TEST_F(ScreensTest, TraceLiveModeFollowsTheRingAndPageUpStopsIt) {
  Trace_ResetModule();
  for (int i = 0; i < 40; ++i) Trace_Printf(1, "entry %d", i);
  SysMenu_TraceScreen();
  SysMenu_TraceScreen();
  Keys({60});  // F2: live
  SysMenu_TraceScreen();
  SysMenu_TraceScreen();
  Trace_Printf(1, "newest");
  EXPECT_EQ(SysMenu_TraceScreen(), 1);
  const int rows = (LCD_GetWindowHeight() - 32) / LCD_GetCharHeight('0') - 1;
  char line[TRACE_TEXT_SIZE + 1];
  // The head is the slot for the next entry. Adding 255 modulo 256 steps back by one in the ring
  // of 256, even from slot 0, which gives 255.
  Trace_EntryToText((Trace_GetHeadSlot() + 255) % 256, line, sizeof line);
  EXPECT_TRUE(LargeRowShows(rows, std::string(line).substr(0, size_t(LCD_GetLastColumn() + 1))))
      << "the newest entry in the last row";
  char header[80];
  // 40 entries and the newest make 41. With 13 rows the header reads 29 .. 41.
  std::snprintf(header, sizeof header, "Trace #%d .. %d of %d; F1=quit, F2=stop", 41 - rows + 1, 41, 41);
  EXPECT_TRUE(LargeRowShows(0, header));
  Keys({24});  // PgUP
  SysMenu_TraceScreen();
  SysMenu_TraceScreen();
  // A page is one row less than the screen holds, so one entry stays visible: with 13 rows, 29 ..
  // 41 becomes 17 .. 29. The blank after "run" makes it as long as "stop".
  std::snprintf(header, sizeof header, "Trace #%d .. %d of %d; F1=quit, F2=run ", 41 - rows + 1 - (rows - 1),
                41 - (rows - 1), 41);
  EXPECT_TRUE(LargeRowShows(0, header)) << "one page back, live mode off";
  Keys({61});  // Menu: the options table
  EXPECT_EQ(SysMenu_TraceScreen(), 1);
  EXPECT_EQ(SysMenu_TraceScreen(), 1);
  EXPECT_STREQ(MENU_State.titleText, "Trace History Options");
  Keys({27});
  Trace_ResetModule();
}

}  // namespace

namespace {

TEST_F(ScreensTest, ScriptVariableAndResourceTables) {
  // The endless loop at the end keeps the script running, so its variables hold their values while
  // the tables are built.
  CompileScript("var\nint alpha;\nstring beta;\nendvar\nfunc F()\nendfunc\nalpha = 42\nbeta = \"hi\"\nwhile 1\nwait_ms(10)\nendwhile\n");
  APPL_SetRunMode(1);
  APPL_MainLoop();
  SysMenu_BuildScriptVarMenu();
  const MenuItem* t = SysMenu_TableOfState(43);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t[0].text, "Script variables");
  EXPECT_STREQ(t[1].text, "EXIT !");
  EXPECT_EQ(t[1].command, 210);
  std::vector<std::string> rows;
  // Rows 0 and 1 are the title and the exit line; the variables start at 2, and an item with flags
  // 0 ends the table.
  for (int i = 2; t[i].flags; ++i) rows.push_back(t[i].text);
  ASSERT_EQ(rows.size(), 2u) << "the two variables, not the function";
  EXPECT_EQ(rows[0].substr(0, 5), "alpha");
  EXPECT_NE(rows[0].find("42"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("hi"), std::string::npos) << rows[1];
  // The table has to be filled by this call before its rows are read.
  SysMenu_ShowScriptResources();
  t = SysMenu_TableOfState(44);
  EXPECT_STREQ(t[0].text, "Script Resources");
  EXPECT_EQ(std::string(t[2].text).substr(0, 14), "Sourcecode  : ");
  EXPECT_NE(std::string(t[4].text).find("of 1024 entries"), std::string::npos);
  char state[80];
  SysMenu_GetScriptState(state, sizeof state);
  EXPECT_EQ(std::string(state).substr(0, 8), "Script: ");
}

}  // namespace
