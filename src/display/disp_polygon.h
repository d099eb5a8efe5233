// Polygon and line elements ("\li(").
#pragma once
#include <cstdint>

struct PolygonRecord {
  int32_t origin_x, origin_y, box_w, box_h;
  int32_t count;
  int32_t x[64], y[64];
};
// Parses a "\li(" definition; the position after the closing parenthesis through end.
int DISP_ParsePolygonArgs(const char* text, const char** end, PolygonRecord* record, int keepEvaluatedWidths);
void DISP_DrawPolygon(const PolygonRecord* record, uint16_t lineColour, uint16_t fillColour);
void DISP_ScalePolygon(PolygonRecord* record, float factorX, float factorY);
// Writes the definition back into buffer; the characters written.
int DISP_WritePolygonDefinition(const PolygonRecord* record, int markedPoint, int mode, int room, char* buffer);
