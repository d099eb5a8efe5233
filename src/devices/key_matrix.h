// The simulated terminal's input hardware: the key matrix with its layouts, the
// scan with auto-repeat, the key buffer, the rotary encoder, the joystick and the
// touch screen. PC keys and background hotspots press matrix bits; the 10 ms tick
// scans the matrix and posts key messages.
//
// The scan may run on the transfer thread while the graphical thread changes
// matrix bits and reads keys: the rows and the key-buffer indexes are atomics.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int KEY_ROWS = 6;
constexpr int KEY_COUNT = 48;

extern std::atomic<uint8_t> KEY_Matrix[KEY_ROWS];
extern uint8_t KEY_BaseLayout[KEY_COUNT + 1];
extern uint8_t KEY_Layer1[KEY_COUNT + 1];
extern uint8_t KEY_Layer2[KEY_COUNT + 1];
extern int32_t KEY_TableSelect;

struct KeyPcEntry {
  uint8_t row;  // 255 = none
  uint8_t mask;
};
extern KeyPcEntry KEY_PcKeyTable[256];

extern uint8_t KEY_RepeatDelay;     // ticks; 0 switches repeat off
extern uint8_t KEY_RepeatInterval;  // ticks
extern uint16_t KEY_SecCountdown;
extern uint16_t KEY_SecReload;

struct JoystickState {
  int32_t x, y;                 // -511..511, 0 = centre
  int32_t latched_x, latched_y;
  int32_t state_word;           // the joystick state word ("jc")
};
extern JoystickState KEY_Joystick;

void KEY_Init();
void KEY_LoadDefaultLayout();
void KEY_ResetTables();
void KEY_BuildPcKeyMap();
uint8_t KEY_VirtualKeyToChar(int v);
int KEY_PcKeyEvent(int down, uint16_t v);
int KEY_HotspotKey(int down, uint8_t code);
void KEY_SetJoystick(int32_t x, int32_t y);
void KEY_ScanMatrix();
void KEY_PostKeyEvent(int32_t type, uint8_t code);
void KEY_ReleaseLastKey();
void KEY_PutKey(uint8_t code);
int KEY_KeyHit();
uint8_t KEY_GetKey();
uint16_t KEY_GetMatrixWidth();
uint16_t KEY_ReadMatrix();

// Rotary encoder.
void KEY_EncoderEvent(int steps, uint8_t button);
void KEY_SetEncoderMode(uint8_t mode);
uint8_t KEY_GetEncoderMode();
int16_t KEY_GetEncoderPosition();
uint8_t KEY_GetEncoderButton();  // bit 0 set while the push button is pressed
// What "rot.p=" adds to the encoder position when the interpreter reads it.
extern int32_t KEY_EncoderOffset;

// Touch screen.
struct TouchState {
  int32_t pen_down;
  int32_t x, y;
  int32_t raw_x, raw_y;
};
struct TouchCalibration {
  int32_t raw_x_min, raw_x_max;
  int32_t raw_y_min, raw_y_max;
};
struct TouchReadings {
  int32_t calibrated_x, calibrated_y;
  int32_t z1, z2, pressure;
};
extern TouchCalibration TOUCH_Calibration;
extern TouchReadings TOUCH_Readings;

void TOUCH_Reset();
void TOUCH_SetDefaultCalibration();
void TOUCH_PenEvent(int down, int x, int y);
int TOUCH_GetState(TouchState* state);
void TOUCH_Service();

// Everything back to program start, encoder and joystick included (tests).
void KEY_ResetModule();

// The OR of the key-matrix rows: non-zero while any key is down.
uint8_t KEY_StateByte();
// The key byte of the main loop's last pass.
void KEY_SetMainLoopKey(uint8_t key);
// The device profile has a touch screen.
int TOUCH_Active();
