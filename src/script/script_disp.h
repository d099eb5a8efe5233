// The script's "display" library: pause, page switching, redraw, commands,
// page and display facts, menu selection, night mode, the edit limits, display
// variable definitions and the diagram update (opcode 0xD8). Elements, page
// properties, display variables and the page diagram compile to opcode 0xD9.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

struct DisplayPage;
struct FloatArray3;

// Set by display.pause: while it is set the terminal's main loop runs neither
// the event-reaction cycle nor the page update.
extern int32_t Script_DisplayPaused;

// Compile operation of the namespace (it writes the 0xD9 forms too) and the run
// operation of opcode 0xD8.
int ScriptDisp_Compile(ScriptHost* cursor);
void ScriptDisp_Run(ScriptContext* ctx);

// Run operation of opcode 0xD9: a length byte L, a sub-code and its operands;
// the next instruction begins L bytes after the length byte.
void ScriptDisp_ObjectRun(ScriptContext* ctx);
// The field of a display line that a two-letter property code reaches: its
// width in bytes, its address and its script type. 1 when the line is 0..99,
// the code is known and the line is a display element; a known code always
// sets width and type (a line outside 0..99 describes line 0 and gives 0); a
// line that is no element gives 0 without the field.
int ScriptDisp_ElementField(DisplayPage* page, int line, const char* code, int32_t* width, uint8_t** field,
                            uint32_t* type);
// Sub-code 27: the text evaluated by the display interpreter, its value
// pushed (the interpreter's error reported on failure); sub-code 28 (an
// assignment) drops the value and reports 91. The error code, 0 on success.
int ScriptDisp_VarByText(ScriptContext* ctx, uint8_t sub, const char* text);
// The display.dia members; instruction points at the opcode 0xD9.
void ScriptDisp_DiagramRun(ScriptContext* ctx, const uint8_t* instruction);
// display.dia.poly[index].draw with its counted arguments on the stack: flags,
// label, colour and two-dimensional point arrays (an integer behind an array
// is its point count). 1 when the polygon or its points changed.
int ScriptDisp_DrawPolygon(ScriptContext* ctx, int32_t index);
// Grows the point store (polygon, point, component; at most 4000 cells) to hold
// at least the given sizes (0 leaves a dimension); the points already stored
// keep their places where the new shape still has them. 0 when it cannot.
int ScriptDisp_FitPolygonStore(FloatArray3* store, int32_t polygons, int32_t points, int32_t components);

// Colour codes of display lines and RGB565 colours of scripts; the transparent
// code passes both ways unchanged.
uint32_t ScriptDisp_ColorToScript(uint32_t code);
uint32_t ScriptDisp_ColorFromScript(uint32_t rgb565);

// Clears the count of warnings about over-long element names (script reset).
void ScriptDisp_ResetNameWarnings();
