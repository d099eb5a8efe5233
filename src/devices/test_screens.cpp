// The system menu's test and setup screens: LEDs, audio, touch test, touch
// calibration, date and time.
#include <cstdio>
#include <cstring>

#include "devices/adc_beeper.h"
#include "devices/audio.h"
#include "devices/key_matrix.h"
#include "devices/sys_menu.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "devices/vkbd.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "model/display_requests.h"
#include "model/appl_loop_state.h"
#include "model/appl_calls.h"
#include "model/appl_run_state.h"
#include "model/terminal_leds.h"
#include "base/tool_state.h"

// Index bit 0 picks the right column and bit 1 the bottom row, so 0 is top left, 1 top right, 2
// bottom left and 3 bottom right. SysMenu_ComputeCalibration pairs the targets by this order.
CalTarget SysMenu_CalTargets[4];

namespace {

enum : uint8_t { kEnter = 13, kEscape = 27, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62 };
enum : uint8_t { kUp = 72, kLeft = 75, kRight = 77, kDown = 80 };

void Font(int number) { LCD_SetFont(FONT_BuiltinBitmap[number]); }
void CancelKey() { APPL_ShowSoftkeyButton(0, -1, -1, "Cancel", 27, 0, -1); }

// LED test.
struct LedTest {
  // Stays 1 until F1..F4 is first pressed; after that the manual pattern holds until the screen is
  // entered again.
  int32_t automatic = 1;
  // Bit i stands for LED i + 1.
  uint8_t manual = 0;
};
LedTest g_led;

// Touch test.
struct TouchTest {
  // Pen state of the previous pass; it decides between a first pixel and a joined line.
  int32_t penWasDown = 0;
  int32_t x = 0, y = 0;
  // Bit 0x10 of user_settings.option_word as found on entry, put back on exit.
  int32_t savedBit = 0;
};
TouchTest g_touch;

// Calibration.
struct Calibration {
  // Target that receives the next sample, 0..3; it becomes 4 once the last one is released, and
  // then no target is framed.
  int32_t current = 0;
  // 0: no sample yet; 1: sample taken, pen still down; 2: pen lifted and the next target selected.
  // The next sample sets it back to 1.
  int32_t done = 0;
  // Uptime tick of the first contact, from which the holding time is measured.
  uint32_t pressStart = 0;
  int32_t penWasDown = 0;
  int32_t x = 0, y = 0;
  int32_t targetsRedraw = 1;
  int32_t column = 0, row = 0;
  CalResult result{};
};
Calibration g_cal;

// Clock screen.
struct Clock {
  // 0 means not editing; 1..6 are year, month, day, hour, minute and second. 7 exists only between
  // two passes and wraps to 1.
  int32_t field = 0;
  // Counted from the right, 0 being the ones, so it also indexes kDigitSteps.
  uint8_t digit = 0;
  uint8_t width = 0;
  // Signed step left by a key, applied and cleared by the next pass of SysMenu_RtcScreen.
  int32_t change = 0;
  int32_t dateRow = 0, timeRow = 0;
};
Clock g_clock;
const int32_t kDigitSteps[4] = {1, 10, 100, 1000};

// A product shifted right by 14, rounding toward 0.
int32_t Shift14(int64_t v) { return int32_t((v < 0 ? v + 0x3FFF : v) >> 14); }

// Fits pixel = offset + slope * raw through two measured points, then solves it for the raw values
// at pixel 0 (c1) and pixel full (c2). The slope has 14 fraction bits. With low 40, high 280,
// rawLow 400, rawHigh 2320 and full 320, the slope is 2048 (one eighth), the offset 40 - 50 = -10,
// c1 = 80 and c2 = 2640. On false, c1 and c2 are left untouched.
bool Axis(int32_t low, int32_t high, int32_t rawLow, int32_t rawHigh, int32_t full, int32_t* c1, int32_t* c2) {
  if (rawLow == rawHigh) return false;
  // Widened to 64 bits before the shift. The slope is negative when the raw axis runs against the
  // pixel axis, which the formulas below handle as well.
  const int32_t slope = int32_t((int64_t(low - high) << 14) / (rawLow - rawHigh));
  // A raw span very much larger than the pixel span truncates to 0, which would divide by zero
  // below.
  if (slope == 0) return false;
  const int32_t offset = low - Shift14(int64_t(slope) * rawLow);
  *c1 = int32_t((-int64_t(offset) << 14) / slope);
  *c2 = int32_t((int64_t(full - offset) << 14) / slope);
  return true;
}

// Puts the centres one eighth in from each edge: W = 319 gives x = 39 and 280.
// SysMenu_ComputeCalibration assumes the same positions, so both must change together.
void CalTargetCentres(int32_t W, int32_t H) {
  const int32_t xs[2] = {W / 8, W - W / 8}, ys[2] = {H / 8, H - H / 8};
  for (int i = 0; i < 4; ++i) {
    SysMenu_CalTargets[i].x = xs[i & 1];
    SysMenu_CalTargets[i].y = ys[i >> 1];
  }
}

}  // namespace

// ---- LED test -------------------------------------------------------------

int SysMenu_LedTestScreen() {
  // Does one pass and returns 1 to stay on the screen; the other test screens called pass by pass
  // work the same way.
  SysMenu_SelectLargeFont();
  if (SysMenu.screenState != 213) {
    // Marks the screen as entered, so the LED state is reset once and not on each pass.
    SysMenu.screenState = 213;
    g_led = LedTest{};
    std::memset(SIM_LedTable, 255, 16 * sizeof SIM_LedTable[0]);
  }
  if (APPL_SystemScreenRedraw) {
    LCD_ClearScreen();
    APPL_SystemScreenRedraw = 0;
    CancelKey();
  }
  SYS_YieldToGui("TestLeds");
  APPL_ProcessMessages(3);
  MENU_GotoXY(0, 0);
  MENU_Printf("LED-Test..");
  MENU_Printf("\r\nF1..F4: manual set");
  MENU_GotoXY(0, 2);
  // The automatic pattern is a binary counter that advances every 100 ticks: tick 500 gives 5,
  // binary 0101, so LED1 and LED3 are on.
  const uint8_t pattern = g_led.automatic ? uint8_t(TIM_Ticks16.load() / 100) : g_led.manual;
  static const char* const kColours[4] = {" (green)", " (red)", "", ""};
  for (int i = 0; i < 4; ++i) {
    const bool on = (pattern >> i) & 1;
    // Both texts are equally long, so a changed state overwrites the old one without clearing the
    // row.
    MENU_Printf(on ? "\r\n LED%d ON " : "\r\n LED%d off", i + 1);
    MENU_Printf("%s", kColours[i]);
    SIM_LedTable[i][0] = on ? 255 : 0;
  }
  SysMenu_Refresh();
  if (!KEY_KeyHit()) return 1;
  const uint8_t key = KEY_GetKey();
  if (key >= kF1 && key <= kF4) {
    // F3 gives 61 - 59 = 2 and toggles mask 4, which is LED3. The manual pattern starts from all
    // off, not from the automatic pattern last shown.
    g_led.manual ^= uint8_t(1 << (key - kF1));
    g_led.automatic = 0;
    return 1;
  }
  // Any key other than F1..F4 leaves the screen, not just Cancel.
  return SysMenu_ExitScreen();
}

// ---- audio test -----------------------------------------------------------

void SysMenu_AudioTestBlock(int32_t volume, uint8_t block[16]) {
  // The block is played in a loop, so it has to hold whole periods or the seam would be heard. At
  // 11025 samples per second, 16 samples repeat 689 times a second, the frequency named on the
  // screen.
  for (int i = 0; i < 16; ++i) {
    // 127 is the middle of the unsigned 8-bit range; a swing of 127 gives 0..254, and the clamp
    // below catches anything outside a byte.
    int32_t v = LCD_SinScaled(i * 64, volume) + 127;
    block[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// Keeps control in its own loop until the test ends, unlike the screens that do one pass per call,
// so it has to yield and process messages itself.
void SysMenu_AudioTestScreen() {
  uint8_t block[16] = {};
  AUDIO_SetSampleRate(11025);
  CancelKey();
  LCD_ClearScreen();
  int32_t volume = 10;
  // Set at the start so that the first pass without a key starts the tone.
  bool changed = true;
  // Besides a key, a stop of the simulated terminal ends the test (its tone stops).
  while (APPL_KeepRunning() && !BreakRequest) {
    SYS_YieldToGui("AudioIO");
    if (SysMenu_RefreshDue(500)) {
      SysMenu_ScreenReset();
      LCD_SetDrawMode(6);
      MENU_Printf("AUDIO I/O TEST");
      LCD_SetDrawMode(0);
      MENU_Printf("\r\n\r\n There must be no audible\r\n distortion of the 689 Hz\r\n wave, even at max volume.");
      MENU_Printf("\r\n Volume = %d [0..127; UP/DOWN]  ", int(volume));
      const double rate = AUDIO_MeasuredInputRate();
      MENU_Printf("\r\n Audio SR : %5.2f Hz (calc'd)", rate > 0 ? rate : 0.0);
      APPL_SystemScreenRedraw = 0;
    }
    APPL_ProcessMessages(1);
    if (KEY_KeyHit()) {
      APPL_SystemScreenRedraw = 1;
      const uint8_t key = KEY_GetKey();
      if (key == kUp || key == kLeft) {
        // Only a real change asks for a new block, so pressing on at the limit 127 does not
        // restart the tone.
        if (volume < 127) ++volume, changed = true;
      } else if (key == kRight || key == kDown) {
        if (volume > 0) --volume, changed = true;
      } else {
        break;
      }
      // Waiting keys are taken first, so several quick steps lead to one rebuilt block with the
      // final volume.
      continue;
    }
    if (changed) {
      SysMenu_AudioTestBlock(volume, block);
      AUDIO_OutRingLoop8(block, 16);
      changed = false;
    }
    SysMenu_Refresh();
  }
  // Both ways out of the loop, a key and a stop of the terminal, pass here, so the tone does not
  // outlast the screen.
  AUDIO_OutRingStop();
  APPL_HideSoftkeyButtons();
}

// ---- touch test -----------------------------------------------------------

int SysMenu_TouchTestScreen() {
  if (SysMenu.screenState != 211) {
    APPL_SystemScreenRedraw = 1;
    SysMenu.screenState = 211;
    g_touch = TouchTest{};
    // Must follow the reset of g_touch, which would wipe the saved bit, and precede the clearing
    // of the option.
    g_touch.savedBit = user_settings.option_word & 0x10;
    user_settings.option_word &= ~0x10;
    DISP_PenTrace.enabled = 0;
    DISP_ClearPenTrace();
    CancelKey();
  }
  // Polled before TOUCH_GetState so that the pass works with new readings.
  ADC_PollChannels();
  Font(FONT_6x8);
  if (APPL_SystemScreenRedraw) {
    LCD_ClearScreen();
    APPL_SystemScreenRedraw = 0;
  }
  LCD_SetFgColor(0xFFFF);
  MENU_GotoXY(0, 0);
  const TouchReadings& r = TOUCH_Readings;
  TouchState pen{};
  TOUCH_GetState(&pen);
  MENU_Printf("Touchscreen Test");
  MENU_Printf("\r\n RawX=%4d RawY=%4d CalX=%3d CalY=%3d \r\n PenZ1=%05d PenZ2=%05d \r\n Pen Pressure=%05d ",
              int(pen.raw_x), int(pen.raw_y), int(r.calibrated_x), int(r.calibrated_y), int(r.z1), int(r.z2),
              int(r.pressure));
  // The first contact sets a single pixel; later passes join the previous point to the new one, so
  // a fast stroke has no gaps.
  if (pen.pen_down) {
    if (g_touch.penWasDown) LCD_DrawLine(g_touch.x, g_touch.y, pen.x, pen.y, 1, 0xFFFF, 0);
    else LCD_SetPixel(pen.x, pen.y);
    g_touch.penWasDown = 1;
  } else {
    g_touch.penWasDown = 0;
  }
  // Stored with the pen up too, but used as a line start only if the pen was already down.
  g_touch.x = pen.x;
  g_touch.y = pen.y;
  SYS_YieldToGui("IOexpT");
  APPL_ProcessMessages(1);
  if (!KEY_KeyHit()) return 1;
  const uint8_t key = KEY_GetKey();
  if (key == kEnter || key == kEscape || key == kF3) {
    // The option is set again only if it was set on entry; otherwise it simply stays cleared.
    if (g_touch.savedBit) {
      user_settings.option_word |= 0x10;
      DISP_PenTrace.enabled = 0;
    }
    return SysMenu_ExitScreen();
  }
  // F1 wipes the drawn traces on the next pass; other keys are ignored here.
  if (key == kF1) APPL_SystemScreenRedraw = 1;
  return 1;
}

// ---- touch calibration ----------------------------------------------------

CalResult SysMenu_ComputeCalibration(const CalTarget t[4], int32_t W, int32_t H) {
  // The two targets on the same edge are averaged to even out a slightly skewed touch: raw X of
  // 410 at the top left and 390 at the bottom left give 400. If an axis cannot be solved, the
  // result goes back with valid still zero.
  CalResult r{};
  const int32_t left = (t[0].rawX + t[2].rawX) / 2, right = (t[1].rawX + t[3].rawX) / 2;
  const int32_t top = (t[0].rawY + t[1].rawY) / 2, bottom = (t[2].rawY + t[3].rawY) / 2;
  if (!Axis(W / 8, W - W / 8, left, right, W, &r.cx1, &r.cx2)) return r;
  if (!Axis(H / 8, H - H / 8, top, bottom, H, &r.cy1, &r.cy2)) return r;
  // The results are extrapolated from the targets out to the screen edge, so slightly negative
  // values are accepted; values outside -1000..32766 make the whole result invalid.
  auto ok = [](int32_t v) { return v >= -1000 && v <= 32766; };
  r.valid = ok(r.cx1) && ok(r.cx2) && ok(r.cy1) && ok(r.cy2);
  return r;
}

// Starts the sampling over but leaves the centres, the old raw values and TOUCH_Calibration alone.
// The old raw values do no harm, since the result is computed only after all four states are 2
// again.
void SysMenu_ResetCalibration() {
  // The window height is already the last row, so 239 gives a radius of 238 / 16 = 14.
  const int32_t radius = (LCD_GetWindowHeight() - 1) / 16;
  for (CalTarget& t : SysMenu_CalTargets) {
    t.state = 0;
    t.radius = radius;
  }
  g_cal.current = 0;
  g_cal.done = 0;
  g_cal.targetsRedraw = 1;
  g_cal.pressStart = TIM_UptimeTicks.load();
  g_cal.result = CalResult{};
}

// Red is waiting, yellow is touched but not held long enough, green is sampled; another state
// shows blue. The current target also gets a white frame 3 pixels outside its circle.
void SysMenu_DrawCalTarget(const CalTarget* t, int current) {
  static const uint16_t kColours[3] = {0xF800, 0xFFE0, 0x07E0};
  LCD_SetFgColor(t->state >= 0 && t->state <= 2 ? kColours[t->state] : 0x001F);
  LCD_DrawEllipse(t->x - t->radius, t->y - t->radius, t->x + t->radius, t->y + t->radius, 4);
  LCD_DrawLine(t->x - 2, t->y, t->x + 2, t->y, 1, 0xFFFF, 0);
  LCD_DrawLine(t->x, t->y - 2, t->x, t->y + 2, 1, 0xFFFF, 0);
  if (!current) return;
  LCD_SetFgColor(0xFFFF);
  const int x1 = t->x - t->radius - 3, y1 = t->y - t->radius - 3, x2 = t->x + t->radius + 3, y2 = t->y + t->radius + 3;
  LCD_DrawLine(x1, y1, x2, y1, 3, 0xFFFF, 0);
  LCD_DrawLine(x2, y1, x2, y2, 3, 0xFFFF, 0);
  LCD_DrawLine(x2, y2, x1, y2, 3, 0xFFFF, 0);
  LCD_DrawLine(x1, y2, x1, y1, 3, 0xFFFF, 0);
}

int SysMenu_TouchCalibrationScreen() {
  LCD_SetClipWindow(nullptr, 0);
  // The window's last column and row: its width and height minus one.
  const int32_t W = LCD_GetWindowWidth(), H = LCD_GetWindowHeight();
  if (SysMenu.screenState != 225) {
    APPL_SystemScreenRedraw = 1;
    SysMenu.screenState = 225;
    // The reset sets states and radius, the next call the centres; both are needed before the
    // first drawing.
    SysMenu_ResetCalibration();
    CalTargetCentres(W, H);
    CancelKey();
  }
  ADC_PollChannels();
  Font(FONT_6x8);
  if (APPL_SystemScreenRedraw) {
    LCD_ClearScreen();
    LCD_SetClipWindow(nullptr, 0);
    // Centres a text block about 26 columns wide and 5 rows high: a last column of 52 gives column
    // 13.
    g_cal.column = (LCD_GetLastColumn() - 26) / 2;
    g_cal.row = (LCD_GetLastRow() - 5) / 2;
    // Clearing the screen has also erased the targets.
    g_cal.targetsRedraw = 1;
  }
  TouchState pen{};
  TOUCH_GetState(&pen);
  LCD_SetFgColor(0xFFFF);
  MENU_GotoXY(g_cal.column, g_cal.row);
  MENU_Printf("Touchscreen Calibration");
  MENU_GotoXY(g_cal.column, g_cal.row + 1);
  MENU_Printf("RX=%05d RY=%05d PR=%05d", int(pen.raw_x), int(pen.raw_y), int(TOUCH_Readings.pressure));
  MENU_GotoXY(g_cal.column, g_cal.row + 2);
  MENU_Printf("CX1=%05d CX2=%05d", int(TOUCH_Calibration.raw_x_min), int(TOUCH_Calibration.raw_x_max));
  MENU_GotoXY(g_cal.column, g_cal.row + 3);
  MENU_Printf("CY1=%05d CY2=%05d", int(TOUCH_Calibration.raw_y_min), int(TOUCH_Calibration.raw_y_max));
  MENU_GotoXY(g_cal.column, g_cal.row + 5);
  MENU_Printf("F2,C : Clear calibration, try again");
  if (g_cal.result.valid) {
    MENU_GotoXY(g_cal.column, g_cal.row + 4);
    MENU_Printf("Press ENTER/OK to continue");
  }
  if (g_cal.targetsRedraw) {
    for (int i = 0; i < 4; ++i) SysMenu_DrawCalTarget(&SysMenu_CalTargets[i], i == g_cal.current);
    g_cal.targetsRedraw = 0;
  }
  APPL_SystemScreenRedraw = 0;
  const uint32_t now = TIM_UptimeTicks.load();
  if (pen.pen_down) {
    // Taken only at first contact; renewing it on each pass would keep the holding time at zero.
    if (!g_cal.penWasDown) g_cal.pressStart = now;
    LCD_SetFgColor(0xFFFF);
    if (g_cal.penWasDown) LCD_DrawLine(g_cal.x, g_cal.y, pen.x, pen.y, 1, 0xFFFF, 0);
    else LCD_SetPixel(pen.x, pen.y);
    g_cal.x = pen.x;
    g_cal.y = pen.y;
    // The hit only opens the way for a sample, which is stored in the current target whichever box
    // was touched. The box reaches 30 pixels each way: with a centre at x = 39, a pen at 69 hits
    // and one at 70 misses.
    int hit = -1;
    for (int i = 0; i < 4 && hit < 0; ++i) {
      const int32_t dx = pen.x - SysMenu_CalTargets[i].x, dy = pen.y - SysMenu_CalTargets[i].y;
      if (dx >= -30 && dx <= 30 && dy >= -30 && dy <= 30) hit = i;
    }
    if (hit >= 0 && g_cal.current >= 0 && g_cal.current <= 3) {
      CalTarget& t = SysMenu_CalTargets[g_cal.current];
      // The unsigned difference stays right when the tick counter wraps. Exactly 100 ticks is
      // still too short; 101 completes the sample.
      const int32_t state = now - g_cal.pressStart > 100 ? 2 : 1;
      if (state == 2) {
        // Overwritten on every pass while the pen is held, so the last reading before release
        // counts.
        t.rawX = pen.raw_x;
        t.rawY = pen.raw_y;
        g_cal.done = 1;
      }
      // Redraws only on a change of colour, not on each pass of a long press.
      if (t.state != state) g_cal.targetsRedraw = 1;
      t.state = state;
      bool all = true;
      for (const CalTarget& c : SysMenu_CalTargets) all = all && c.state == 2;
      // While the fourth target is held this runs again with each new sample, so the result
      // matches the final readings.
      if (all) {
        g_cal.result = SysMenu_ComputeCalibration(SysMenu_CalTargets, W, H);
        if (g_cal.result.valid) APPL_ShowSoftkeyButton(0, -1, -1, "OK", 13, 0, -1);
      }
    }
    g_cal.penWasDown = 1;
  } else {
    if (g_cal.penWasDown) {
      g_cal.pressStart = now;
      // Advances only after a completed sample. A press that was too short leaves done unchanged
      // and the same target current, ready for another try.
      if (g_cal.done == 1) {
        g_cal.done = 2;
        ++g_cal.current;
        // The full redraw also removes the pen trace and moves the frame to the next target.
        APPL_SystemScreenRedraw = 1;
      }
    }
    g_cal.penWasDown = 0;
  }
  SYS_YieldToGui("TSCal");
  APPL_ProcessMessages(1);
  if (!KEY_KeyHit()) return 1;
  const uint8_t key = KEY_GetKey();
  switch (key) {
    case kEnter:
      if (g_cal.result.valid) {
        // The four values are replaced together under the lock, so a reader holding the same lock
        // does not see a mix of old and new limits.
        SYS_EnterLock(1);
        TOUCH_Calibration = {g_cal.result.cx1, g_cal.result.cx2, g_cal.result.cy1, g_cal.result.cy2};
        SYS_LeaveLock(1);
      }
      // Enter leaves the screen even without a valid result; the calibration in use then stays as
      // it was.
      return SysMenu_ExitScreen();
    case kEscape:
    case kF3: return SysMenu_ExitScreen();
    case kF1: APPL_SystemScreenRedraw = 1; return 1;
    case kF2:
    case 'C':
    case 'c':
      // Drops the calibration in use as well as the samples, and this stays in force if the user
      // then quits.
      TOUCH_SetDefaultCalibration();
      SysMenu_ResetCalibration();
      return 1;
    default: return 1;
  }
}

// ---- date and time --------------------------------------------------------

void SysMenu_UnbindKeyboard() { VKBD_EditText(&VKBD_Keyboard, nullptr, nullptr, 0, nullptr); }

void SysMenu_ResetEditState() {
  g_clock.field = 0;
  g_clock.digit = 0;
  g_clock.width = 0;
  g_clock.change = 0;
  SysMenu_UnbindKeyboard();
}

void SysMenu_SetClock() {
  MENU_GotoXY(0, 0);
  MENU_Printf("Setting...    ");
  // Brings the message to the display before the clock is set; the redraw requested below removes
  // it again.
  LCD_Update();
  RTC_SetDateTime();
  RTC_GetDate(1);
  APPL_SystemScreenRedraw = 1;
}

// Edits RTC_Now in place; the clock itself is set later by SysMenu_SetClock. A change of 0, as on
// a pass without a key, leaves a field that is in range as it is.
void SysMenu_StepClockField(int32_t field, int32_t change) {
  RtcDateTime& n = RTC_Now;
  switch (field) {
    // No wrap here: Up on digit 2 adds 100 and turns 2024 into 2124.
    case 1: n.year += change; break;
    case 2: n.month = uint8_t(uint8_t(n.month + change) % 13); break;
    // The remainder of a negative number is negative, so 32 is added before the second one: 5 - 10
    // = -5 becomes 27.
    case 3: n.day = uint8_t(((n.day + change) % 32 + 32) % 32); break;
    case 4: n.hour = uint8_t(uint8_t(n.hour + change) % 24); break;
    case 5: n.minute = uint8_t(uint8_t(n.minute + change) % 60); break;
    case 6: n.second = uint8_t(uint8_t(n.second + change) % 60); break;
    default: break;
  }
}

int SysMenu_RtcScreen(int32_t) {
  if (SysMenu.rtcEntered != 1) {
    SysMenu.rtcEntered = 1;
    SysMenu_ResetEditState();
    g_clock.change = 0;
    APPL_HideSoftkeyButtons();
    APPL_SystemScreenRedraw = 1;
  }
  const bool tall = LCD_GetHeight() > 128;
  SysMenu_ScreenReset();
  LCD_SetDrawMode(6);
  MENU_Printf(" Real Time Clock ");
  LCD_SetDrawMode(0);
  if (tall) MENU_Printf("\r\nUse ISO8601 date/time format!");
  MENU_Printf("\r\n");
  // A snapshot taken before SysMenu_StepClockField changes RTC_Now, so a step becomes visible on
  // the next pass.
  const RtcDateTime n = RTC_Now;
  char date[24], time[24];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", int(n.year), n.month, n.day);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d.%02d", n.hour, n.minute, n.second, n.hundredths);
  if (tall) Font(FONT_8x16);
  // Kept because the row depends on the fonts and zoom in use; the highlighted field is drawn over
  // the same place below.
  g_clock.dateRow = LCD_GetCursorY();
  if (tall) LCD_SetZoom(2, 3);
  LCD_GotoXY(16, g_clock.dateRow);
  MENU_Printf("%s\r\n", date);
  if (tall) LCD_SetZoom(2, 1);
  MENU_Printf("(YYYY-MM-DD)\r\n\n");
  g_clock.timeRow = LCD_GetCursorY();
  if (tall) LCD_SetZoom(2, 3);
  LCD_GotoXY(16, g_clock.timeRow);
  MENU_Printf("%s\r\n", time);
  if (tall) LCD_SetZoom(2, 1);
  MENU_Printf("(hh:mm:ss)");
  if (g_clock.field >= 1 && g_clock.field <= 7) {
    LCD_SetDrawMode(7);
    if (tall) LCD_SetZoom(2, 3);
    if (g_clock.field == 7) {
      g_clock.field = 1;
      g_clock.width = 2;
    }
    SysMenu_StepClockField(g_clock.field, g_clock.change);
    const int cell = LCD_GetCharWidth('0');
    struct Place {
      int x, y, offset, width;
    };
    // Entry 0 is a filler so that the field number is the index. The offset counts characters in
    // the text: the day begins at offset 8 of "2024-05-17", hence x = 16 + 8 * cell.
    const Place places[7] = {{0, 0, 0, 0},
                             {16, g_clock.dateRow, 0, 4},
                             {16 + 5 * cell, g_clock.dateRow, 5, 2},
                             {16 + 8 * cell, g_clock.dateRow, 8, 2},
                             {16, g_clock.timeRow, 0, 2},
                             {16 + 3 * cell, g_clock.timeRow, 3, 2},
                             {16 + 6 * cell, g_clock.timeRow, 6, 2}};
    const Place& p = places[g_clock.field];
    g_clock.width = uint8_t(p.width);
    // A digit left over from a wider field would make pos negative below.
    if (g_clock.digit > g_clock.width - 1) g_clock.digit = uint8_t(g_clock.width - 1);
    const char* text = g_clock.field <= 3 ? date : time;
    // Digit 0 highlights the whole field, a higher digit just its own character: digit 2 of the
    // year gives pos = 4 - 1 - 2 = 1, the second character.
    if (g_clock.digit == 0) {
      LCD_GotoXY(p.x, p.y);
      for (int i = 0; i < p.width; ++i) LCD_PutChar(uint8_t(text[p.offset + i]));
    } else {
      const int pos = g_clock.width - 1 - g_clock.digit;
      LCD_GotoXY(p.x + pos * cell, p.y);
      LCD_PutChar(uint8_t(text[p.offset + pos]));
    }
    // Consumed, so that one key press makes one step.
    g_clock.change = 0;
  }
  LCD_SetDrawMode(0);
  LCD_SetZoom(1, 1);
  MENU_GotoXY(0, LCD_GetLastRow());
  // The clock is read only outside editing, as a new reading would overwrite the values being
  // edited in RTC_Now.
  if (g_clock.field == 0) {
    RTC_GetDate(1);
    RTC_GetTime(0);
  }
  MENU_Printf("F1=%s", g_clock.field ? "Ok!" : "Set");
  MENU_Printf(" F4=Quit");
  if (SYS_ConfigMemStatus.bus_error) {
    MENU_GotoXY(0, LCD_GetLastRow() - 1);
    MENU_Printf("I2C-error: %X ", SYS_ConfigMemStatus.bus_error);
  } else if (SYS_ConfigMemStatus.error_flag) {
    MENU_GotoXY(0, LCD_GetLastRow() - 1);
    MENU_Printf("RTC-errors: %d ", SYS_ConfigMemStatus.error_flag);
  }
  LCD_SetDrawMode(0);
  LCD_SetZoom(1, 1);
  Font(FONT_8x16);
  APPL_SystemScreenRedraw = 0;
  if (KEY_KeyHit()) {
    const uint8_t key = KEY_GetKey();
    switch (key) {
      case kEnter:
      case kRight:
        if (key == kEnter && g_clock.field == 0) return SysMenu_ExitScreen();
        // Moves right through the digits first and then to the next field, which starts at digit
        // 0. Past the seconds, Enter sets the clock and ends editing, while Right leaves field 7,
        // which the next pass turns into the year.
        if (g_clock.digit > 0) {
          --g_clock.digit;
        } else if (g_clock.field) {
          ++g_clock.field;
          if (g_clock.field > 6 && key == kEnter) {
            SysMenu_SetClock();
            g_clock.field = 0;
          }
          g_clock.digit = 0;
        }
        break;
      case kLeft:
        // Climbs to the higher digits before going back a field, and stops at the top digit of the
        // year.
        if (g_clock.digit < g_clock.width - 1) {
          ++g_clock.digit;
        } else if (g_clock.field > 1) {
          --g_clock.field;
          g_clock.digit = 0;
        }
        break;
      case kUp: g_clock.change = kDigitSteps[g_clock.digit & 3]; break;
      case kDown: g_clock.change = -kDigitSteps[g_clock.digit & 3]; break;
      case kF1:
        // F1 finishes from any field, without stepping through the rest as Enter does.
        if (g_clock.field) {
          SysMenu_SetClock();
          g_clock.field = 0;
        } else {
          g_clock.field = 1;
          // Drops a step that Up or Down left while no field was being edited.
          g_clock.change = 0;
        }
        break;
      case kEscape:
      case kF3:
      case kF4: return SysMenu_ExitScreen();
      default: break;
    }
  }
  SYS_YieldToGui("TestDate");
  APPL_ProcessMessages(1);
  if (BreakRequest || !APPL_KeepRunning()) return SysMenu_ExitScreen();
  return 1;
}
