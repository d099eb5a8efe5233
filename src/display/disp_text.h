// Display texts: the escape interpreter, the formatted-text writer, measuring,
// tags, decoded texts, frames, line-art symbols and scaled pictures.
#pragma once
#include <cstdint>

struct IconHeader;

struct DispTextExtents {
  int32_t minX, minY, maxX, maxY;
};
extern DispTextExtents DISP_TextExt;
extern int32_t DISP_RowWrapLimit;
extern int32_t DISP_BitmapMissing[100];

int DISP_DrawFormattedText(const char* text, int encoding, int line);
int DISP_RenderEscape(int measure, int line, int encoding, int highlighted);
int DISP_MeasureText(int line, int encoding, const char* text, int* height, int* width);
int DISP_ParseTag(int recogniseOnly);
void DISP_DrawDecodedText(int measure, int encoding, const char* text);
void DISP_DrawScriptLine(int line, int highlighted);
void DISP_DrawFrame(int originX, int originY, int width, uint16_t pattern);
void DISP_NewLine(int measure);
void DISP_DrawSymbolChar(uint32_t code);
int DISP_DrawScaledBitmap(const IconHeader* bitmap, const uint8_t* pixels, int left, int bottom, int right, int top);

// Draws (or, measuring, only advances over) one code-page-850 character at the
// text cursor when its cell meets the clip window; widens the extents.
void DISP_PutTextChar(int measure, uint32_t code);

void DISP_ResetTextState();
