// Line and polygon presets for new "\li(" display lines, insertion and deletion
// of single points in a point list, and the distance of a point to a segment.
#pragma once
#include <cstdint>

#include "display/disp_polygon.h"  // PointToSegmentDistance

struct EEP_Command;
struct PolygonElement;
struct PolygonPoint;

// Builds preset 0..10 (text: the characters of presets 9 and 10) at (x, y) with a
// size. With a line, the line is set up and receives the definition; without,
// only the number of points is computed. Returns the number of points.
int BuildPolygonPreset(EEP_Command* line, int preset, int x, int y, int width, int height, int parserContext,
                       const char* text);

// Removes the point at index (a point of the list, else nothing happens).
void DeletePolygonPoint(PolygonElement* list, int index);
// Inserts a point at index, or appends one when index is negative or not below
// the count; the new point, or null when the list is full.
PolygonPoint* InsertPolygonPoint(PolygonElement* list, int index, int x, int y);
