// Boxes on the display: the page-number box, the message box (with buttons and
// a modal form), the info box behind "popup" with its output stream, and the
// card-status box; beside them the status icons, the pen-trace overlay, the
// input keys with their shift keys, the input-activity test and the "vkey"
// object. The box countdowns are the runtime tick's (ApplTick).
#pragma once
#include <cstdint>

#include "display/lcd/lcd_driver.h"
#include "model/display_requests.h"

struct SysMessage;

// Buttons of the message box.
enum : int32_t { BOX_OK = 1, BOX_CANCEL = 2, BOX_YES = 4, BOX_NO = 8 };

struct BoxButton {
  int32_t x1, y1, x2, y2, bit;
};

struct DisplayBoxes {
  uint32_t textColour, backColour;   // DisplayColor codes
  DisplayRect box;                   // the rectangle of the box being drawn
  DisplayRect popupRect;
  // page-number box
  int32_t pageShown;
  char pageText[44];
  // message box
  int32_t messageShown;
  char messageText[81];
  int32_t messageWidth, messageHeight, messageStyle;
  int32_t modal;
  int32_t buttons, selected, chosen;
  BoxButton buttonRects[8];
  int32_t touchX, touchY;
  // info box
  int32_t infoShown;
  char infoText[1001];
  uint16_t infoLength;
  uint8_t infoStyle;
  int32_t infoCloseRequest;
  int32_t popupId, popupKey, keyRead;
  int32_t streamState;
  char streamColour;
  // card-status box
  int32_t cardShown;
  char cardText[20];
  int32_t cardStyle;
};
extern DisplayBoxes DISP_Boxes;

// The input keys: 0..7 from the low matrix bits (or F1..F8 taken by the main
// loop), 8..15 from the shifted or high bits. The interpreter reads the states
// and reads and clears the flags.
struct InputKeys {
  int32_t state[16], pressed[16], released[16];
};
extern InputKeys DISP_InputKeys;
// Keyboard settings: 1-based key-matrix bit of shift key 1 and 2, 0 none.
extern int32_t DISP_ShiftKey1, DISP_ShiftKey2;


void DISP_SetBoxSize(int width, int height);
void DISP_DrawTextBox(const char* text, int style);
void DISP_MeasureBoxText(const char* text, int columns, int* longest, int* lines);
// The button row text and each button's column range; the row's length.
int DISP_BuildButtonRow(char* buffer, int limit);
void DISP_ShowPageNumberBox();
void DISP_ShowInfoBox();
void DISP_ShowMessageBox();
// A formatted message for a number of seconds (at most 80 characters).
void DISP_MessageBoxPrintf(int32_t seconds, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DISP_ShowCardStatusBox();
void DISP_CloseInfoBox();
void DISP_CloseMessageBox();
void DISP_CloseCardStatusBox();
void DISP_RequestFullRedraw();
void DISP_CloseTextBoxes();
void DISP_ServiceTextBoxes();
int DISP_MessageBoxTouch(const SysMessage* message);
// Shows a box with buttons and keeps the terminal working until one is chosen:
// its bit, or 0 when the firmware stops, a transfer runs or the simulator stops.
int32_t DISP_ShowModalMessageBox(const char* text, int32_t buttons);
void DISP_InfoBoxWrite(const char* data, int length);
inline int DISP_MessageBoxShown() { return DISP_Boxes.messageShown; }
inline int DISP_InfoBoxOpen() { return DISP_Boxes.infoShown; }
inline int DISP_PageNumberBoxShown() { return DISP_Boxes.pageShown; }
// A key the main loop read while the info box is shown: 1 when the popup keeps it
// from the page.
int DISP_InfoBoxTakesKey(uint8_t key);

// The display interpreter's "popup" and "vkey" objects (flag 0x40: a command).
int32_t DISP_PopupComponent(uint8_t flags);
int32_t DISP_VirtualKeyboardComponent(uint8_t flags);

int DISP_StatusIconsOn();
void DISP_DrawStatusIcons();
// The icon of a mask bit as it is now (16 x 16, 8 bits per pixel).
const uint8_t* DISP_StatusIcon(int bit);

// Pen trace: a pen message went to the gesture recogniser (recognised: its code);
// marks the trace shown or removes it.
void DISP_TrackPenTrace(uint32_t gesture);
inline int DISP_PenTraceShown() { return DISP_PenTrace.shown; }
void DISP_DrawPenTrace();

void DISP_PollInputKeys();
// F1..F8 (codes 59..66) read by the main loop: state and pressed flag of key 0..7.
void DISP_LatchFunctionKey(uint8_t code);
int DISP_CheckInputActivity();
// Watch bits of the last event cycle (1, 2, 4, 8 for the encoder markers).
extern int32_t DISP_InputActivityMask;

// Boxes closed and their texts cleared (the display engine's full reset).
void DISP_ResetBoxes(int full);
void DISP_ResetBoxModule();
