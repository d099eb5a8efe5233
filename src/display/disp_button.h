// Button ("\btn(") and bargraph ("\bar(") elements of display lines: their
// records, definition parsing, drawing, and the touch that sets a bargraph's value.
#pragma once
#include <cstdint>

struct LineValue;

struct ButtonElement {
  int16_t* geometry;   // the line's xp, yp, wp, hp, followed by the rest of its definition
  uint32_t text_colour, fill_colour, fill2_colour;
  uint8_t style;       // 0 plain, 1 framed, 2 3D, 3 rounded
  uint8_t group;       // button group, also the button's hot key
  char reaction[128];
  char text[81];
  char last_text[81];
  int32_t redraw;
  const char* arg_pos;   // where the label argument begins
};

struct BargraphElement {
  int32_t x, y, width, height;
  uint8_t orientation;   // 0 horizontal, 1 vertical, 2 and 3 no bar; +4 flipped
  uint8_t frame_style;   // 0 none, 1 inner, 2 outer, 3 both
  uint8_t tick_style;    // bit 0 bottom or right, bit 1 top or left
  uint8_t range_source;  // 0 the variable's range, else the min and max arguments
  uint8_t label_size;    // 0 none, 1 small, 2 medium, 3 large
  uint8_t origin_mode;   // 0 left or bottom edge, 1 right or top edge, 2 the origin value
  uint8_t graph_type;    // 0 bar, 1 needle, 2 stripe, 3 block
  int32_t tick_count;
  uint16_t fill_pattern, erase_pattern, indicator_pattern;   // low byte even rows, high byte odd rows
  uint8_t indicator;     // bits 0..1 style; 4 the maximum, 8 the minimum, 0 the target value
  float minimum, maximum, origin_value, target_value;
  int16_t* geometry;     // null without a line
  int32_t redraw;
};

extern ButtonElement DISP_LineButtons[100];
extern BargraphElement DISP_LineBargraphs[100];
// The active button group (0 none).
extern uint8_t DISP_ActiveButtonGroup;

// Clears the record and points it at the line's geometry; style 1, redraw 1.
void BTN_Init(ButtonElement* element, int16_t* geometry);
// Parses "\btn(" [width, height,] style, label [, group, reaction] ")" at the
// display interpreter's scan cursor; 1 when the separators were all there.
int BTN_ParseArgs(ButtonElement* element);
void BTN_Draw(int line, ButtonElement* element);

void BAR_Init(BargraphElement* element, int16_t* geometry);
// Parses "\bar(" [width, height,] style, ticks, fill, erase [,o origin]
// [, indicator] [, min, max] ")" at the scan cursor; 1 when the separators were all there.
int BAR_ParseArgs(BargraphElement* element);
// Draws the bargraph for a line's value record (current value and its peaks).
void BAR_Draw(BargraphElement* element, const LineValue* value);
// The frame of a border style (1 framed, 2 3D, 3 rounded) around box (x1, y1, x2,
// y2), which becomes the area inside. element: the table's and meter's frames,
// which keep one pixel more at the bottom of a 3D or large rounded frame. draw 0
// only computes the area inside.
void BTN_DrawBorder(int box[4], int style, int element, int draw);
// One-pixel outline, x2 and y2 limited to the display.
void BAR_DrawFrame(int x1, int y1, int x2, int y2);
// The pixel of a value in the bar area drawn last, and the value of a touch at
// an offset from the element's corner.
int BAR_ValueToPixel(const BargraphElement* element, double value);
float BAR_PixelToValue(const BargraphElement* element, int dx, int dy);
// A touch at (dx, dy) from the element's corner assigns its value to the line's
// variable; event 2 (pen released) first removes a shown pen trace.
void BAR_SetValueFromTouch(BargraphElement* element, int event, int dx, int dy);

// What the runtime's touch and key handling asks of a line's element.
struct DispButtonRect {
  int32_t x, y, w, h;
};
int DISP_ButtonRect(int line, DispButtonRect* out);
uint8_t DISP_ButtonHotKey(int line);
const char* DISP_ButtonCommand(int line);
void DISP_SetButtonHotKeyTriggered(int line);
int DISP_ButtonHotKeyTriggered(int line);
int DISP_BarTouchable(int line);

// Every button and bargraph record back to its start state, no active group.
void DISP_ResetButtons();
