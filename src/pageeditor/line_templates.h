// The templates of new display lines that the display-line table's insertion
// popup and the graphic page editor's insert modes make: text, menu, bargraph,
// diagram and icon lines, and where a run of new text lines goes.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

// The texts asked for new text and menu lines: presets that keep the text
// entered last for the rest of the run (not stored in the settings).
extern char TextLineTemplate[1024];
extern char MenuLineTemplate[1024];
void LineTemplates_Reset();

// The variable placeholders of a new line.
constexpr const char* kSelectMe = "<SelectMe>";
constexpr const char* kSelectVar = "<SelectVar>";

// A text line from a Windows-1252 text (converted to the terminal's code page,
// at most 511 characters); a "*" in the text gives the variable "<SelectMe>".
void BuildTextLine(EEP_Command* line, const char* ansiText);
// "\i"name"" (no conversion).
void BuildIconLine(EEP_Command* line, const char* name);
// The bargraph of the display-line table's popup, of width W display: with the
// short form (firmware feature 3) the size is in the line (40 or, from 256
// pixels, 120 x 16), else in the text; variable "<SelectVar>".
void BuildPopupBargraphLine(EEP_Command* line, int32_t W);
// The bargraph the graphic editor inserts at x: with the short form h 20 and
// w = W - x - 8 limited to 16..W, else the size in the text.
void BuildEditorBargraphLine(EEP_Command* line, int32_t W, int32_t x);
// A diagram's main line of size w x h (the area's rest, at least 80 x 30): the
// long form with the size in the text, or with longForm false and a firmware
// dated 20150602 or later the short form with the size in the line.
void BuildDiagramLine(EEP_Command* line, int32_t w, int32_t h, bool longForm);
// The two scale lines that follow a new diagram.
extern const char* const kNewDiagramScales[2];
// The area a new element of at least minW x minH gets at (x, y): the display's
// rest minus margin.
int32_t InsertionWidth(int32_t W, int32_t x, int32_t margin, int32_t minimum);

// The step between new text lines: 16 on a target 128 or more pixels high, else 8.
int32_t TextLineStep(int32_t targetHeight);
// y of each of a run of count new text lines from y0: a line that would pass the
// display's bottom starts again at 0.
void TextLineRun(int32_t count, int32_t y0, int32_t step, int32_t displayHeight, int32_t* ys);
