/*
 * Turns PC keys, hotspot clicks, encoder steps and pen events into matrix bits and posted
 * messages. Key number k sits in row (k - 1) / 8, bit (k - 1) % 8, and both press paths and the
 * scan rely on that mapping. KEY_ScanMatrix compares the rows with its previous pass, decodes a
 * single held key through the selected layout and posts presses, repeats and releases. The ring
 * buffer is separate: KEY_PutKey fills it, KEY_GetKey empties it, and the scan only checks whether
 * it is full. KEY_Init fills the layouts and the PC-key table, which start as zeros.
 */
#include "devices/key_matrix.h"

#include <cstdlib>

#include "devices/msg_queue.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_bytes.h"
#include "model/device_types.h"
#include "model/appl_calls.h"
#include "base/tool_state.h"

std::atomic<uint8_t> KEY_Matrix[KEY_ROWS];
uint8_t KEY_BaseLayout[KEY_COUNT + 1];
uint8_t KEY_Layer1[KEY_COUNT + 1];
uint8_t KEY_Layer2[KEY_COUNT + 1];
int32_t KEY_TableSelect = 0;
KeyPcEntry KEY_PcKeyTable[256];
uint8_t KEY_RepeatDelay = 75;
uint8_t KEY_RepeatInterval = 20;
uint16_t KEY_SecCountdown = 300;
uint16_t KEY_SecReload = 300;
JoystickState KEY_Joystick = {};
int32_t KEY_EncoderOffset = 0;
TouchCalibration TOUCH_Calibration = {};
TouchReadings TOUCH_Readings = {};

namespace {
// Lies above KEY_ROWS, so the range check in KEY_PcKeyEvent skips keys without a matrix position.
constexpr uint8_t kNoRow = 255;
constexpr int kKeyBuffer = 8;

// Terminal key code of each key number 1..48 (index 0 holds no key).
constexpr uint8_t kDefaultLayout[KEY_COUNT + 1] = {
    0,  59, 60, 61, 62, 63, 64, 65, 66,                 // 1..8 F1..F8
    75, 77, 72, 80, 13, 27, 28, 29,                     // 9..16
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',   // 17..26
    '.', '+', 9, 12, 17, 8, '/', 17, 15, 9, 8,          // 27..37
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};         // 38..48

// Default PC-key table: virtual key, row, bit.
struct PcKeyDefault {
  uint8_t vkey, row, bit;
};
constexpr PcKeyDefault kDefaultPcKeys[] = {
    {112, 0, 0}, {113, 0, 1}, {114, 0, 2}, {115, 0, 3}, {116, 0, 4}, {117, 0, 5}, {118, 0, 6}, {119, 0, 7},
    {37, 1, 0},  {39, 1, 1},  {38, 1, 2},  {40, 1, 3},  {13, 1, 4},  {27, 1, 5},  {16, 1, 6},  {17, 1, 7},
    {48, 2, 0},  {49, 2, 1},  {50, 2, 2},  {51, 2, 3},  {52, 2, 4},  {53, 2, 5},  {54, 2, 6},  {55, 2, 7},
    {56, 3, 0},  {57, 3, 1},  {190, 3, 2}, {107, 3, 3}, {15, 3, 4},  {219, 3, 5}, {65, 3, 6},  {14, 3, 7},
};

// PC virtual key to terminal key code: single keys and ranges.
struct VkeyRange {
  uint8_t first, last, code;  // code 0xFF: first code of a run ('0'.., F1..)
  uint8_t runStart;
};
// The first matching range wins. In a run the code grows with the key: 105 gives '0' + (105 - 96)
// = '9', and 123 gives 59 + 11 = 70.
constexpr VkeyRange kVkeyToChar[] = {
    {13, 13, 13, 0},   {14, 14, 8, 0},    {15, 15, 9, 0},    {16, 16, 28, 0},  {27, 27, 27, 0},
    {32, 32, 32, 0},   {35, 35, 23, 0},   {36, 36, 22, 0},   {37, 37, 75, 0},  {38, 38, 72, 0},
    {39, 39, 77, 0},   {40, 40, 80, 0},   {46, 46, 21, 0},   {48, 57, 0xFF, '0'}, {96, 105, 0xFF, '0'},
    {26, 26, 113, 0},  {43, 43, 113, 0},  {65, 90, 113, 0},  {107, 107, '+', 0}, {187, 187, '+', 0},
    {109, 109, '-', 0}, {189, 189, '-', 0}, {110, 110, ',', 0}, {188, 188, ',', 0}, {190, 190, '.', 0},
    {112, 123, 0xFF, 59}, {219, 219, 12, 0},
};

uint8_t g_prevRows[4];
uint8_t g_keyBuffer[kKeyBuffer];
// Equal indexes mean an empty buffer. The writer changes only g_keyWrite and the reader only
// g_keyRead.
std::atomic<uint8_t> g_keyWrite{0};
std::atomic<uint8_t> g_keyRead{0};
uint8_t g_repeatTimer = 0;
uint8_t g_lastDecoded = 0;
// Code whose release is still owed, 0 for none. It can differ from g_lastDecoded, for example when
// a full buffer held back the press.
uint8_t g_lastPosted = 0;
int g_ctrlHeld = 0;
uint8_t g_pcButtonState = 0;
uint8_t g_encoderMode = 2;
int16_t g_encoderPosition = 0;
uint8_t g_encoderButton = 0;
TouchState g_touch = {0, 0, 0, -1, -1};
int32_t g_lastPenX = -1, g_lastPenY = -1;
uint8_t g_mainLoopKey = 0;

// One slot stays free to tell full from empty, so the 8 slots hold at most 7 keys.
bool KeyBufferFull() {
  return uint8_t((g_keyWrite.load(std::memory_order_acquire) + 1) % kKeyBuffer) ==
         g_keyRead.load(std::memory_order_acquire);
}

// Only decoding uses the selected layer. Hotspots and the PC-key map search the base layout, so a
// key keeps its matrix position when the layer changes.
const uint8_t* ActiveLayout() {
  switch (KEY_TableSelect) {
    case 1: return KEY_Layer1;
    case 2: return KEY_Layer2;
    default: return KEY_BaseLayout;
  }
}

// Atomic read-modify-write, so two threads changing different keys of one row do not lose each
// other's bits.
void SetMatrixBits(int row, uint8_t mask, int down) {
  if (down) KEY_Matrix[row].fetch_or(mask, std::memory_order_acq_rel);
  else KEY_Matrix[row].fetch_and(uint8_t(~mask), std::memory_order_acq_rel);
}

// The scan's decoded code: 0 for none or several keys.
uint8_t DecodeMatrix() {
  // A single held key whose layout entry is 0 also decodes to 0, just like no key.
  int first = 0, count = 0;
  for (int k = 1; k <= KEY_COUNT; ++k) {
    uint8_t row = KEY_Matrix[(k - 1) / 8].load(std::memory_order_acquire);
    if (row & (1u << ((k - 1) % 8))) {
      if (count++ == 0) first = k;
    }
  }
  return count == 1 ? ActiveLayout()[first] : 0;
}
}  // namespace

// KEY_Init leaves the encoder, joystick, touch data and the owed release alone, so they are
// cleared here. No key-up is posted for a key still marked as down.
void KEY_ResetModule() {
  KEY_Init();
  g_encoderMode = 2;
  g_encoderPosition = 0;
  g_encoderButton = 0;
  g_pcButtonState = 0;
  g_ctrlHeld = 0;
  g_lastPosted = 0;
  g_repeatTimer = 0;
  KEY_Joystick = {};
  KEY_EncoderOffset = 0;
  g_mainLoopKey = 0;
  TOUCH_Calibration = {};
  TOUCH_Readings = {};
  TOUCH_Reset();
}

void KEY_Init() {
  KEY_TableSelect = 0;
  KEY_LoadDefaultLayout();
  // Must follow KEY_LoadDefaultLayout, which builds a PC-key map from the layout; the fixed
  // default table replaces that map here.
  KEY_ResetTables();
  for (auto& row : KEY_Matrix) row.store(0);
  for (uint8_t& r : g_prevRows) r = 0;
  for (uint8_t& b : g_keyBuffer) b = 0;
  g_keyWrite = 0;
  g_keyRead = 0;
  KEY_RepeatDelay = 75;
  KEY_RepeatInterval = 20;
  g_lastDecoded = 0;
  KEY_SecReload = KEY_SecCountdown = 300;
}

void KEY_LoadDefaultLayout() {
  for (int k = 0; k <= KEY_COUNT; ++k) KEY_BaseLayout[k] = KEY_Layer1[k] = KEY_Layer2[k] = kDefaultLayout[k];
  KEY_BuildPcKeyMap();
}

void KEY_ResetTables() {
  for (KeyPcEntry& e : KEY_PcKeyTable) e = {kNoRow, 0};
  for (const PcKeyDefault& d : kDefaultPcKeys) KEY_PcKeyTable[d.vkey] = {d.row, uint8_t(1u << d.bit)};
}

// Rebuilds the PC-key table by finding each virtual key's code in the base layout. The inner loop
// does not stop at a match, so the highest key number wins: in the default layout code 9 is on
// keys 29 and 36, and virtual key 15 gets key 36, row 4, bit 3.
void KEY_BuildPcKeyMap() {
  for (int v = 0; v < 256; ++v) {
    KEY_PcKeyTable[v] = {kNoRow, 0};
    uint8_t c = KEY_VirtualKeyToChar(v);
    if (c == 0) continue;
    for (int k = 1; k <= KEY_COUNT; ++k)
      if (KEY_BaseLayout[k] == c) KEY_PcKeyTable[v] = {uint8_t((k - 1) / 8), uint8_t(1u << ((k - 1) % 8))};
  }
}

uint8_t KEY_VirtualKeyToChar(int v) {
  for (const VkeyRange& r : kVkeyToChar)
    if (v >= r.first && v <= r.last) return r.code == 0xFF ? uint8_t(r.runStart + (v - r.first)) : r.code;
  return 0;
}

// Returns 1 when the event touched the matrix or the encoder. Ctrl is noted before the table
// lookup, and with it held, pressing Up or Down turns the encoder by -1 or +1 instead of pressing
// a matrix key.
int KEY_PcKeyEvent(int down, uint16_t v16) {
  if (v16 == 17) g_ctrlHeld = down ? 1 : 0;
  uint8_t v = uint8_t(v16 & 0xFF);
  KeyPcEntry e = KEY_PcKeyTable[v];
  if (g_ctrlHeld && (v == 38 || v == 40)) e.mask = 0;
  int result = 0;
  if (e.row < KEY_ROWS) {
    SetMatrixBits(e.row, e.mask, down);
    result = e.mask != 0;
  }
  if (down) {
    if (v % 128 == 13) {
      // Virtual keys 13 and 141 both act as the push button. A repeated press leaves the byte
      // unchanged, so KEY_EncoderEvent posts the push once.
      g_pcButtonState |= 1;
      KEY_EncoderEvent(0, g_pcButtonState);
      result = 1;
    } else if (g_ctrlHeld && (v == 38 || v == 40)) {
      KEY_EncoderEvent(v == 38 ? -1 : 1, g_pcButtonState);
      result = 1;
    }
  } else if (v % 128 == 13) {
    g_pcButtonState &= uint8_t(~1u);
    KEY_EncoderEvent(0, g_pcButtonState);
    result = 1;
  }
  return result;
}

// Presses the first key of the base layout that carries the code; returns 0 for code 0 or when no
// key has it. Code 13 is posted directly because the scan posts no message for its first press.
int KEY_HotspotKey(int down, uint8_t code) {
  if (code == 0) return 0;
  if (code == 13) MSG_Post(MSG_ORIGIN_KEYS, down ? MSG_KEY_DOWN : MSG_KEY_UP, 13, 0);
  for (int k = 1; k <= KEY_COUNT; ++k) {
    if (KEY_BaseLayout[k] != code) continue;
    SetMatrixBits((k - 1) / 8, uint8_t(1u << ((k - 1) % 8)), down);
    return 1;
  }
  return 0;
}

void KEY_SetJoystick(int32_t x, int32_t y) {
  KEY_Joystick.x = KEY_Joystick.latched_x = x;
  KEY_Joystick.y = KEY_Joystick.latched_y = y;
}

void KEY_ScanMatrix() {
  uint8_t rows[4];
  for (int i = 0; i < 4; ++i) rows[i] = KEY_Matrix[i].load(std::memory_order_acquire);
  // Covers rows 0 to 3 only, the 32 bits that fit one message argument. Keys 33 to 48 still reach
  // DecodeMatrix below.
  if (GetLE32(rows) != GetLE32(g_prevRows)) {
    MSG_Post(MSG_ORIGIN_KEYS, MSG_KEY_MATRIX, GetLEInt32(g_prevRows), GetLEInt32(rows));
    for (int i = 0; i < 4; ++i) g_prevRows[i] = rows[i];
  }
  uint8_t code = DecodeMatrix();
  if (g_repeatTimer) --g_repeatTimer;
  if (code != g_lastDecoded) {
    g_lastDecoded = code;
    // With a delay of 75 and an interval of 20, a held key repeats 75 scans after its press and
    // then every 20 scans.
    g_repeatTimer = KEY_RepeatDelay;
    uint8_t first = code == 13 ? 0 : code;  // Enter comes through the push-button path
    if (first != 0) {
      if (!KeyBufferFull()) {
        KEY_PostKeyEvent(MSG_KEY_DOWN, first);
        // The new key's press goes out before the old key's release. g_lastPosted is set only
        // afterwards, because KEY_ReleaseLastKey clears it.
        KEY_ReleaseLastKey();
        g_lastPosted = first;
      }
    } else {
      KEY_ReleaseLastKey();
    }
  } else if (code != 0 && g_repeatTimer == 0 && KEY_RepeatDelay != 0) {
    g_repeatTimer = KEY_RepeatInterval;
    if (code != g_lastPosted) KEY_ReleaseLastKey();
    if (!KeyBufferFull()) KEY_PostKeyEvent(MSG_KEY_DOWN, code);
    g_lastPosted = code;
  }
}

void KEY_PostKeyEvent(int32_t type, uint8_t code) { MSG_Post(MSG_ORIGIN_KEYS, type, code, 0); }

void KEY_ReleaseLastKey() {
  if (!g_lastPosted) return;
  KEY_PostKeyEvent(MSG_KEY_UP, g_lastPosted);
  g_lastPosted = 0;
}

// Drops the key when the buffer is full. The byte is stored before the index is released, so a
// reader that sees the new index also sees the key. The relaxed load of the write index allows one
// writing thread only.
void KEY_PutKey(uint8_t code) {
  uint8_t w = g_keyWrite.load(std::memory_order_relaxed);
  uint8_t next = uint8_t((w + 1) % kKeyBuffer);
  if (next == g_keyRead.load(std::memory_order_acquire)) return;
  g_keyBuffer[w] = code;
  g_keyWrite.store(next, std::memory_order_release);
}

int KEY_KeyHit() {
  SYS_YieldToGui(nullptr);
  return g_keyWrite.load(std::memory_order_acquire) != g_keyRead.load(std::memory_order_acquire);
}

// Blocks until a key arrives, serving the display and messages meanwhile. BreakRequest is checked
// only while waiting, so a key already buffered is still returned first.
uint8_t KEY_GetKey() {
  SYS_YieldToGui(nullptr);
  while (g_keyWrite.load(std::memory_order_acquire) == g_keyRead.load(std::memory_order_acquire)) {
    SYS_Sleep1ms();
    LCD_Service();
    APPL_ProcessMessages(0);
    if (BreakRequest) return 0;
  }
  uint8_t r = g_keyRead.load(std::memory_order_relaxed);
  uint8_t code = g_keyBuffer[r];
  g_keyRead.store(uint8_t((r + 1) % kKeyBuffer), std::memory_order_release);
  return code;
}

uint16_t KEY_GetMatrixWidth() { return 12; }

// Joins rows 0 and 1 and cuts them to the matrix width. At width 12, rows 0x01 and 0xF2 give
// 0xF201 & 0x0FFF = 0x0201.
uint16_t KEY_ReadMatrix() {
  uint16_t width = KEY_GetMatrixWidth();
  uint16_t m = KEY_Matrix[0].load();
  if (width > 8) m = uint16_t(m | KEY_Matrix[1].load() << 8);
  if (width < 16) m = uint16_t(m & ((1u << width) - 1));
  return m;
}

// The position moves before the button message is posted, since that message carries it. A turn
// message carries the steps, not the position.
void KEY_EncoderEvent(int steps, uint8_t button) {
  if (steps != 0) g_encoderPosition = int16_t(g_encoderPosition + steps);
  if (button != g_encoderButton) {
    g_encoderButton = button;
    MSG_Post(MSG_ORIGIN_ENCODER, (button & 1) ? MSG_ENCODER_PUSH : MSG_ENCODER_RELEASE, g_encoderPosition, button);
  }
  if (steps != 0) MSG_Post(MSG_ORIGIN_ENCODER, MSG_ENCODER_TURN, steps, button);
}

void KEY_SetEncoderMode(uint8_t mode) { g_encoderMode = mode; }
uint8_t KEY_GetEncoderMode() { return g_encoderMode; }
int16_t KEY_GetEncoderPosition() { return g_encoderPosition; }
uint8_t KEY_GetEncoderButton() { return g_encoderButton; }

void TOUCH_Reset() {
  g_touch.pen_down = 0;
  g_lastPenX = g_lastPenY = -1;
  g_touch.raw_x = g_touch.raw_y = -1;
  g_touch.x = g_touch.y = 0;
  TOUCH_Readings.pressure = 0;
}

void TOUCH_SetDefaultCalibration() { TOUCH_Calibration = {800, 31752, 1600, 29900}; }

// Posts a move only at 3 or more pixels, counted as |dx| + |dy| from the last reported point: from
// (10,10), (11,11) is ignored and (12,11) is posted. Pen-up reports that last point, not the x and
// y passed in, and a pen-up without a pen-down posts nothing.
void TOUCH_PenEvent(int down, int x, int y) {
  if (down && !g_touch.pen_down) {
    g_lastPenX = x;
    g_lastPenY = y;
    g_touch.pen_down = 1;
    MSG_Post(MSG_ORIGIN_KEYS, MSG_PEN_DOWN, x, y);
  } else if (down) {
    if (std::abs(x - g_lastPenX) + std::abs(y - g_lastPenY) >= 3) {
      g_lastPenX = x;
      g_lastPenY = y;
      MSG_Post(MSG_ORIGIN_KEYS, MSG_PEN_MOVE, x, y);
    }
  } else if (g_touch.pen_down) {
    g_touch.pen_down = 0;
    MSG_Post(MSG_ORIGIN_KEYS, MSG_PEN_UP, g_lastPenX, g_lastPenY);
  }
}

// A null state is allowed for callers that want only the pen flag.
int TOUCH_GetState(TouchState* state) {
  if (state) *state = g_touch;
  return g_touch.pen_down;
}

void TOUCH_Service() {}

uint8_t KEY_StateByte() {
  uint8_t any = 0;
  for (const auto& row : KEY_Matrix) any |= row.load();
  return any;
}

void KEY_SetMainLoopKey(uint8_t key) { g_mainLoopKey = key; }

int TOUCH_Active() { return terminal_constants.touch_panel_s != 0; }
