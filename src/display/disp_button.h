// Button and bargraph elements of display lines: their records, definition
// parsing, drawing and touch.
#pragma once
#include <cstdint>

struct LineValue;

struct ButtonElement {
  int16_t* geometry;   // the line's xp, yp, wp, hp
  uint32_t text_colour, fill_colour, fill2_colour;
  uint8_t style, group;
  char reaction[128];
  char text[81];
  char last_text[81];
  int32_t redraw;
  const char* arg_pos;
};
struct BargraphElement {
  int32_t x, y, width, height;
  uint8_t orientation, frame_style, tick_style, range_source;
  float minimum, maximum;
  int16_t* geometry;
  int32_t redraw;
};
extern ButtonElement DISP_LineButtons[100];
extern BargraphElement DISP_LineBargraphs[100];
// The active button group (0 none).
extern uint8_t DISP_ActiveButtonGroup;

// Clears the record and points it at the line's geometry; style 1, redraw 1.
void BTN_Init(ButtonElement* element, int16_t* geometry);
// Parses "\btn" and its arguments at the display interpreter's scan cursor:
// ([width, height,] style, "text"[, group[, reaction]]); without a quoted text
// the label is the rest of the line. 1 when parsed.
int BTN_ParseArgs(ButtonElement* element);
void BTN_Draw(int line, ButtonElement* element);
void BAR_Init(BargraphElement* element, int16_t* geometry);
int BAR_ParseArgs(BargraphElement* element);
void BAR_Draw(BargraphElement* element, const LineValue* value);

// Touch and hot keys of button and bargraph lines.
struct DispButtonRect {
  int32_t x, y, w, h;
};
int DISP_ButtonRect(int line, DispButtonRect* out);
uint8_t DISP_ButtonHotKey(int line);
const char* DISP_ButtonCommand(int line);
void DISP_SetButtonHotKeyTriggered(int line);
int DISP_BarTouchable(int line);
void BAR_SetValueFromTouch(int line, int offsetX, int offsetY);

// Every button and bargraph record back to its start state, no active group.
void DISP_ResetButtons();
