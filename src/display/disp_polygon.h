// Polygon and line elements ("\li("): polylines with width and dash pattern,
// closed outlines, filled polygons, stroke-font labels and rotation. The record
// is parsed from the definition text, drawn relative to its origin, scaled,
// written back as text and hit-tested.
#pragma once
#include <cstdint>

constexpr int POLY_MAX_POINTS = 256;
constexpr int POLY_EXPR_STORE_SIZE = 248;

// Point flags.
enum : uint8_t {
  POLY_JOINED = 0x01,      // joined to the previous point; on a group's first point: closed group
  POLY_OUTLINE = 0x02,     // opens a "polygon(" group
  POLY_FILLED = 0x04,      // opens a "polyfill(" group
  POLY_GROUP_END = 0x08,   // last point of a group
  POLY_KIND_MASK = 0xE0,
  POLY_LABEL_FONT1 = 0x80,  // label character in stroke font 21
  POLY_LABEL_FONT2 = 0xA0,  // label character in stroke font 22
  POLY_ROTATION = 0xC0,
};

// Kinds of kept expression texts.
enum : uint8_t { POLY_EXPR_WIDTH = 4, POLY_EXPR_FONT = 6, POLY_EXPR_ROTATION = 7 };

// A width given by an expression that was not evaluated.
constexpr uint8_t POLY_WIDTH_EXPRESSION = 254;

struct PolygonPoint {
  int32_t x, y;     // relative to the origin
  uint16_t value;   // dash pattern, label character code or rotation angle
  uint8_t width;    // line width in pixels, 0 draws nothing
  uint8_t flags;
};

struct PolygonElement {
  int32_t count;
  int32_t origin_x, origin_y;
  int32_t box_w, box_h;
  PolygonPoint points[POLY_MAX_POINTS];
  // Entries of {point index (LE16), kind, text length + 1, text, 0}.
  uint8_t expr_store[POLY_EXPR_STORE_SIZE];
  int32_t expr_used;
  int32_t rot_angle, rot_cx, rot_cy;
  float rot_sin, rot_cos;
};

// Parses a definition (an optional "\li(" and the tokens) into the record, whose
// origin and box the caller sets first and whose other fields it clears. The
// position after the definition goes to *end. With keepEvaluatedWidths 0 widths
// given by expressions are stored as POLY_WIDTH_EXPRESSION. 1 when "\li" or a
// token was recognised.
int DISP_ParsePolygonArgs(const char* text, const char** end, PolygonElement* record, int keepEvaluatedWidths);
// Draws the record; both colours are RGB565.
void DISP_DrawPolygon(PolygonElement* record, uint16_t lineColour, uint16_t fillColour);
void DISP_ScalePolygon(PolygonElement* record, float factorX, float factorY);
// Writes "\li(...)" into buffer (room bytes with the terminator). markedPoint -1
// for none; mode bit 0 rich text, bit 1 the mark is an insertion position.
// Returns the characters written.
int DISP_WritePolygonDefinition(const PolygonElement* record, int markedPoint, int mode, int room, char* buffer);
// Insertion index of the segment nearest to (x, y) (screen coordinates), its
// first point in *point and the distance in *distance; -1 without a segment.
int DISP_PolygonHitTest(const PolygonElement* record, int x, int y, int* point, int* distance);
// Distance from (px, py) to the segment (x1, y1)-(x2, y2); *t (when given) gets
// the projection's position along it (0 at (x1, y1), 1 at (x2, y2)), or -1 for a
// segment of zero length.
float PointToSegmentDistance(float* t, float x2, float y2, float x1, float y1, float px, float py);

// Kept source texts of expressions.
int DISP_AddPolyExprText(PolygonElement* record, int pointIndex, int kind, int length, const char* text);
int DISP_FindPolyExprText(const PolygonElement* record, int pointIndex, int kind, int room, char* buffer);

// Steps of the drawing.
void DISP_SetPolygonRotation(PolygonElement* record, int angle);
void DISP_RotatePolygonPoint(const PolygonElement* record, float* x, float* y, float cx, float cy);
// Fills the polygon of corners first..last (the last joined back to the first),
// scan line by scan line inside (x1, y1)..(x2, y2); 8 and 16 bits per pixel.
void DISP_FillPolygon(const PolygonElement* record, int first, int last, int x1, int y1, int x2, int y2,
                      uint16_t colour);
int DISP_RoundToInt(float value);
