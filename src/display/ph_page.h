// Stand-ins for the display elements that display lines hand their drawing to
// (buttons, bargraphs, polygons, text panels, tables, meters, diagrams) until
// their own modules exist: records with the fields the line renderer and the
// page engine use, parsers that step over the definition, and the least drawing.
#pragma once
#include <cstdint>

struct LineValue;

// ---- buttons and bargraphs ----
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

void BTN_Init(ButtonElement* element, int16_t* geometry);
// Stand-in: the label is the rest of the text (an argument list in parentheses is stepped over).
int BTN_ParseArgs(ButtonElement* element);
// Stand-in: the box filled, a one-pixel frame and the label centred.
void BTN_Draw(int line, ButtonElement* element);
void BAR_Init(BargraphElement* element, int16_t* geometry);
// Stand-in: steps over the argument list.
int BAR_ParseArgs(BargraphElement* element);
// Stand-in: a frame and a horizontal bar for the current value.
void BAR_Draw(BargraphElement* element, const LineValue* value);

// ---- polygons ----
struct PolygonRecord {
  int32_t origin_x, origin_y, box_w, box_h;
  int32_t count;
  int32_t x[64], y[64];
};
// Stand-in: plain "x,y,x,y,..." points; the position after the closing parenthesis through end.
int DISP_ParsePolygonArgs(const char* text, const char** end, PolygonRecord* record, int keepEvaluatedWidths);
// Stand-in: the points joined by one-pixel lines.
void DISP_DrawPolygon(const PolygonRecord* record, uint16_t lineColour, uint16_t fillColour);
void DISP_ScalePolygon(PolygonRecord* record, float factorX, float factorY);
// Stand-in: writes nothing (returns 0), so the definition text stays as it is.
int DISP_WritePolygonDefinition(const PolygonRecord* record, int markedPoint, int mode, int room, char* buffer);

// ---- text panels ----
struct TextPanel {
  int32_t x1, y1, x2, y2;
  int32_t content_changed, full_redraw;
  int32_t outer_frame, inner_frame;
  int16_t visible_rows, visible_columns;
  int32_t cell_width, cell_height;
  int32_t scroll_column, scroll_row;
};
static_assert(sizeof(TextPanel) == 52, "panel record is 52 bytes");
extern TextPanel DISP_TextPanels[4];
// Stand-in: the panel box filled with the background.
void DISP_DrawTextPanel(TextPanel* panel);

// ---- tables and meters ----
struct TableElement {
  int32_t x, y, width, height;
  char name[32];
  int32_t relayout;
};
struct MeterElement {
  int32_t x, y, width, height;
  int32_t redraw;
};
void TABLE_Init(TableElement* table, const int16_t* geometry);
// Stand-in: steps over the key list; 1 when it was not empty.
int TABLE_ParseArgs(const char** cursor, TableElement* table, int apply);
// Stand-in: a one-pixel frame.
void TABLE_Draw(TableElement* table, int force);
void METER_Init(MeterElement* meter, const int16_t* geometry);
int METER_ParseArgs(const char** cursor, MeterElement* meter);
// Stand-in: a one-pixel frame.
void METER_Draw(MeterElement* meter, float value);

// ---- diagram ----
struct DiagramElement {
  int32_t x1, y1, x2, y2;
  int32_t defined, changed, full_redraw;
};
extern DiagramElement DISP_Diagram;
void DIA_InitDiagram(DiagramElement* record);
void DIA_ResetChannels(DiagramElement* record);
// Stand-in: the area from the cursor over the given size; steps over the definition; 1.
int DIA_ParseDefinition(DiagramElement* record, void* descriptors, int x, int valueType, const void* valueRef,
                        const char* variableText, int height, int width, int y);
// Stand-in: a one-pixel frame.
void DIA_Draw(DiagramElement* record, void* descriptors);

// ---- script canvases ----
struct GfxCanvas;
// Stand-in: keeps nothing.
void Canvas_SetVisibleSize(GfxCanvas* canvas, int width, int height);

// Everything back to the start state.
void DISP_ResetElementStandIns();
