// The meter element ("\meter("): a round instrument with a scale arc, small and
// large ticks with labels, up to three needles, in a rectangular or round body.
#pragma once
#include <cstdint>

constexpr uint32_t METER_TAG = 0x4D657472;  // "Metr"

struct MeterElement {
  uint32_t tag;
  int16_t* geometry;           // the line's xp, yp, wp, hp; null without a line
  int32_t redraw;
  int32_t x, y, width, height;
  int32_t outerShape;          // 0 rect, 1 round
  int32_t needleTypes[3];      // 0 none, 1 thin_line, 2 thick_line, 3 short_line, 4 pointer, 5 triangle
  uint32_t needleColours[3];
  int32_t lineWidth;
  int32_t scaleFrame;          // 0 none, 1 inner, 2 outer, 3 both
  int32_t borderStyle;         // 0 none, 1 framed, 2 3D, 3 rounded
  int32_t startAngle, endAngle;  // degrees, 0 up, clockwise
  float scaleStart, scaleEnd;
  float smallTicks, largeTicks;
  char unit[40];
  char needleValues[2][44];    // expressions of needles 2 and 3
  int32_t checksum;
  int32_t labelRadius;
  int32_t centreX, centreY, radius;
  float sine, cosine;
};

void METER_Init(MeterElement* meter, int16_t* geometry);
// Parses the key list behind "\meter(" (a cursor of its own); 1 when any key was
// accepted, 0 without a meter or geometry.
int METER_ParseArgs(const char** cursor, MeterElement* meter);
// 1 accepted, 0 unknown key or bad value, 34 when "=" is missing.
int METER_ParseKey(const char** cursor, MeterElement* meter, int apply);
// "\meter(" with the short keys; 1, or 0 for a buffer below 80 bytes.
int METER_WriteDefinition(const MeterElement* meter, char* buffer, int size);
void METER_Draw(MeterElement* meter, float value);

double METER_NormalizeAngle(double angle);
void METER_SetAngle(MeterElement* meter, double angle);
double METER_ValueToAngle(const MeterElement* meter, double value);
void METER_SetValueAngle(MeterElement* meter, double value);
void METER_Rotate(const MeterElement* meter, int* x, int* y);
void METER_DrawArcByValue(MeterElement* meter, int radius, int width, double to, double from);
void METER_DrawArcByAngle(MeterElement* meter, int radius, int width, double to, double from);
int METER_DrawRadialLine(MeterElement* meter, int r1, int r2, double value);
int METER_LabelInset(int width, int height, int angle, int radius);
void METER_FitScale(MeterElement* meter, int x1, int y1, int x2, int y2);
// Most ticks of one kind drawn in one pass (a tiny step stops there).
constexpr int METER_MAX_TICKS = 3600;
