// The terminal's window system on an 800 x 480 display at 16 bits per pixel,
// with the runtime's message pump on the test clock, and a probe window class
// whose procedure records what it receives.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "appl_fixture.h"
#include "devices/audio_recorder.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/text_menu.h"
#include "devices/tim_timebase.h"
#include "devices/vkbd.h"
#include "display/lcd/lcd_driver.h"

struct ProbeCall {
  GuiWindow* window;
  uint32_t message;
  GuiParam param1, param2;
};
inline std::vector<ProbeCall> g_probeCalls;
// Result of the probe for the messages it answers; -1 leaves them to the default.
inline int32_t g_probeResult = -1;

inline int32_t ProbeProc(GuiWindow* w, uint32_t message, GuiParam p1, GuiParam p2) {
  g_probeCalls.push_back({w, message, p1, p2});
  return g_probeResult;
}
inline const GuiWindowClass kProbeClass = {44, 0, ProbeProc, 0, 0, nullptr, 0xFFFF, 0, 8, 0, "Probe"};

class GuiTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    UseScreen(800, 480);
    MENU_ResetModule();
    ErrList_Clear();
    AudioRec_ResetModule();
    g_probeCalls.clear();
    g_probeResult = -1;
    TIM_UptimeTicks = 1000;
    GUI_Init();
    GUI_RegisterClass(&kProbeClass);
    MSG_ResetModule();
  }
  void TearDown() override {
    GUI_ResetModule();
    ApplTest::TearDown();
  }

  // A fresh display; the window system starts again on it.
  static void UseScreen(int width, int height) {
    GUI_ResetModule();
    LCD_ResetModule();
    LCD_Screen.width = uint16_t(width);
    LCD_Screen.height = uint16_t(height);
    LCD_Screen.bitsPerPixel = 16;
    LCD_Screen.secondBuffer = 0;
    LCD_Init();
  }

  static GuiWindow* Probe(GuiWindow* w, int x, int y, int width, int height, GuiWindow* parent = nullptr,
                          uint32_t style = GUI_WS_VISIBLE) {
    return GUI_CreateWindow(w, "Probe", "", style, nullptr, x, y, width, height, parent, 0);
  }

  // Messages a window received, in order.
  static std::vector<uint32_t> Received(const GuiWindow* w) {
    std::vector<uint32_t> out;
    for (const ProbeCall& c : g_probeCalls)
      if (c.window == w) out.push_back(c.message);
    return out;
  }
  static int Count(const GuiWindow* w, uint32_t message) {
    int n = 0;
    for (const ProbeCall& c : g_probeCalls) n += c.window == w && c.message == message;
    return n;
  }

  // A system message stamped with a tick of the test clock.
  static void Post(int32_t type, int32_t p1, int32_t p2, uint32_t tick) {
    TIM_UptimeTicks = tick;
    MSG_Post(MSG_ORIGIN_KEYS, type, p1, p2);
  }
  static void Pump() { APPL_ProcessMessages(1); }
  // A pen tap: down and up at one point, at a tick.
  static void Tap(int x, int y, uint32_t tick) {
    Post(MSG_PEN_DOWN, x, y, tick);
    Post(MSG_PEN_UP, x, y, tick);
    Pump();
  }
  static void Key(int32_t code) {
    Post(MSG_KEY_DOWN, code, 0, TIM_UptimeTicks);
    Post(MSG_KEY_UP, code, 0, TIM_UptimeTicks);
    Pump();
  }
  static std::vector<int> TakeKeys() {
    std::vector<int> keys;
    while (KEY_KeyHit()) keys.push_back(KEY_GetKey());
    return keys;
  }

  static uint16_t Pixel(int x, int y) {
    const uint8_t* p = LCD_Screen.bufferA + (size_t(y) * LCD_Screen.pixelsPerLine + size_t(x)) * 2;
    return uint16_t(p[0] | p[1] << 8);
  }
  // Screen centre of a keyboard key.
  static void KeyCentre(int row, int column, int* x, int* y) {
    VirtualKeyboard& kb = VKBD_Keyboard;
    VkbdLayoutRect r;
    VKBD_GetLayoutRect(&kb, &r);
    int ox = 0, oy = 0;
    GUI_ClientToScreen(kb.self, 0, 0, &oy, &ox);
    *x = ox + column * r.width / kb.columns + r.keyWidth / 2;
    *y = oy + r.top + row * r.height / kb.rows + r.keyHeight / 2;
  }
  static void TapKey(int row, int column) {
    int x = 0, y = 0;
    KeyCentre(row, column, &x, &y);
    TIM_UptimeTicks = TIM_UptimeTicks + 100;  // well apart, so no double taps
    Tap(x, y, TIM_UptimeTicks);
  }
};
