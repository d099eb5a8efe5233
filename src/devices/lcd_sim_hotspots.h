// The simulator background's hotspots and the simulator window's layout
// arithmetic: key areas, joystick, LCD area and LEDs read from the hotspot text
// file beside the background picture; scales and placement of the background
// and the display image; joystick deflection and mouse-wheel steps.
#pragma once
#include <cstdint>

struct HotspotArea {
  int32_t kind;       // 0 key area, 1 joystick
  uint16_t key_code;  // 0 = none
  uint16_t spare;
  int32_t x1, y1, x2, y2;  // picture pixels, inclusive
  char name[20];           // at most 16 characters
};
static_assert(sizeof(HotspotArea) == 44, "HotspotArea is 44 bytes");

struct LedArea {
  int32_t x, y, radius;  // radius <= 0: not defined
  uint32_t colours[8];   // 0x00BBGGRR
  int32_t colour_count;
};
static_assert(sizeof(LedArea) == 48, "LedArea is 48 bytes");

constexpr int LCDSIM_MAX_AREAS = 32;
constexpr int LCDSIM_MAX_LEDS = 16;
constexpr int LCDSIM_NAME_MAX = 16;

extern HotspotArea LcdSim_KeyAreas[LCDSIM_MAX_AREAS];
extern int32_t LcdSim_KeyAreaCount;
extern HotspotArea LcdSim_LcdArea;
extern HotspotArea* LcdSim_Joystick;  // null without a valid joystick line
extern LedArea LcdSim_LedAreas[LCDSIM_MAX_LEDS];

// Request to rebuild the simulator window's layout at its next quarter tick (set
// when the target's display geometry changes).
extern int32_t LcdSimLayoutChanged;
// Keyboard layout drawn beside the display.
extern int32_t LcdSimKeyboardType;
// Set when a new application was loaded; the simulator window clears it.
extern int32_t LcdSimNewApplicationLoaded;
// The simulated beeper's sound switch: on exactly when the audio output is not off.
extern int32_t SIM_SoundSwitch;

void LcdSim_ClearHotspots();
// The hotspot file of a background: the part after the last "." becomes "txt".
void LcdSim_HotspotFileName(const char* background, char* out, int outSize);
// Reads the hotspot file of the background; 0 when there is none.
int LcdSim_LoadHotspotFile(const char* background);
// One line of a hotspot file (used by the loader; exposed for tests).
void LcdSim_ParseHotspotLine(const char* line);
// First key or joystick area that holds the picture point, or null.
HotspotArea* LcdSim_HotspotAt(int32_t x, int32_t y);

// Default background: folder + "lcdsim_" + width + "_" + height + ".bmp", with the
// typical height for a square view size.
void LcdSim_DefaultBackgroundName(const char* folder, int32_t width, int32_t height, char* out, int outSize);

// Joystick deflection (-511..511 each) of a picture point on the area; 0 for a degenerate area.
int LcdSim_JoystickFromPoint(const HotspotArea* area, int32_t x, int32_t y, int32_t* dx, int32_t* dy);
// Picture point of a deflection (for the marker's centre).
void LcdSim_JoystickToPoint(const HotspotArea* area, int32_t dx, int32_t dy, int32_t* x, int32_t* y);
// Adds a wheel delta (120 per notch, positive away from the user) to the remainder; returns whole steps.
int LcdSim_WheelSteps(int32_t* remainder, int32_t delta);

// The display's origin in a picture without an "lcd_area": from the centre left,
// then up, while the pixels have the centre's colour.
void LcdSim_FindDisplayOrigin(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t* x, int32_t* y);

struct LcdSimLayoutInput {
  int32_t client_width, client_height;
  int32_t frame_width, frame_height;  // window size minus client size
  int32_t panel_height;               // 0 while the bottom panel is hidden
  int32_t picture_width, picture_height;  // 0 without a usable background
  int32_t view_width, view_height;
  int32_t origin_x, origin_y;         // display origin in the picture
  int32_t fit, resize, scroll_when_too_large;
};
struct LcdSimLayout {
  int32_t use_background;
  int32_t scale_x, scale_y;  // 1/16 units
  int32_t scrolling;
  int32_t background_width, background_height;
  int32_t image_x, image_y, image_width, image_height;
  int32_t window_width, window_height;  // only with resize
};
LcdSimLayout LcdSim_ComputeLayout(const LcdSimLayoutInput& in);

// Mouse state of the simulator's display image, read by the main window's timer.
// Positions are display pixels (window coordinates x 16 / scale), except the
// screen position of the last right-button release.
struct LcdMouseStateRec {
  int32_t double_click;
  int32_t new_press;
  int32_t button_held;
  int32_t press_x, press_y;
  int32_t moved;
  int32_t x, y;
  int32_t right_release_count;
  int32_t right_screen_x, right_screen_y;
  int32_t right_x, right_y;
};
extern LcdMouseStateRec LcdMouseState;
