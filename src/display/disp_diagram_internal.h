// What the diagram's drawing, curve and touch files share: value mapping, the
// time axis, strips and the painting helpers over the LCD driver.
#pragma once
#include <cstdint>

#include "display/disp_diagram.h"

struct DiagramScale;

// Horizontal scales and the X axis map from x, all others from y.
int DIA_ValueToScalePos(const DiagramScale& s, float value, bool* outside);
float DIA_ScalePosToValue(const DiagramScale& s, int pos);
// Curve mapping inside a rectangle: the offset clamped to +-32767 and, when
// clamp is set, to the rectangle; an empty range maps to the start.
int DIA_ValueToX(const DiagramRect& r, float value, float min, float max, bool clamp);
int DIA_ValueToY(const DiagramRect& r, float value, float min, float max, bool clamp);
// The time axis range in seconds by the time label mode.
void DIA_TimeAxisRange(const DiagramElement* d, float* min, float* max);
void DIA_ZoomedScaleRange(const DiagramElement* d, const DiagramScale& s, float* min, float* max);
// Base seconds of the terminal's time stamps (Unix second at tick zero).
double DIA_BaseSeconds();
// Time of the left edge of the plot, ticks.
uint64_t DIA_LeftEdgeTime(const DiagramElement* d);

// A channel that shows a script array.
bool DIA_IsArrayChannel(const DaqChannel& ch);
// Seconds as 40 kHz ticks, rounded.
int32_t DIA_SecondsToTicks(float seconds);

// Strips: their number and the strip a channel is drawn in.
int DIA_StripCount(const DiagramElement* d);
int DIA_StripOfChannel(const DiagramElement* d, int channel);
// Sample of a ring for a time, false when the ring has none.
bool DIA_RingValueAtTime(const DiagramChannelRing& r, uint64_t t, float* value);

void DIA_DrawTimeCurves(DiagramElement* d, const DaqChannel* channels);
// Only the columns a sweep reached since it was last drawn; 0 when the whole
// diagram must be drawn instead.
int DIA_DrawSweepIncrement(DiagramElement* d, const DaqChannel* channels);
// One plot column back to the background with its grid.
void DIA_EraseColumn(DiagramElement* d, int x, uint16_t background);
void DIA_DrawXYCurves(DiagramElement* d, const DaqChannel* channels);
void DIA_DrawPolylines(DiagramElement* d, const DaqChannel* channels, int strip);

// Painting in absolute pixels.
void DIA_FillRect(int x1, int y1, int x2, int y2, uint16_t colour);
uint16_t DIA_Colour(uint32_t displayColor);
