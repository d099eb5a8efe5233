// Text output of scripts: the text-screen write primitives, the keywords cls,
// clreol, setcolor, gotoxy, print, rgb and input, and the "tscreen" library
// (opcode 0xDD) that reads and writes cells, geometry, cursor and scrolling of
// the text screen the "\panel" lines show.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

struct TextScreenState;

// Each primitive returns 1 when a cell changed (the caller then invalidates the
// text panels), else 0.
// Cells from column x to the end of line y (and below cell 10,000) become blanks
// in the current colours; their flags, font and zoom stay.
int TScreen_ClearLine(TextScreenState* state, int32_t x, int32_t y);
// Lines 0..99 cleared, the cursor to column 0, line 0.
int TScreen_Clear(TextScreenState* state);
// Every line one up (a line is copied only when it differs), the last line cleared.
int TScreen_ScrollUp(TextScreenState* state);
// One character at the cursor: line feed, carriage return, or a cell in the
// current colours; auto-scroll at the end of the screen.
int TScreen_PutChar(TextScreenState* state, uint32_t character);

// Keywords: compile operations and run operations.
int ScriptText_CompileCls(ScriptHost* cursor);
void ScriptText_Cls(ScriptContext* ctx);
int ScriptText_CompileClrEol(ScriptHost* cursor);
void ScriptText_ClrEol(ScriptContext* ctx);
int ScriptText_CompileSetColor(ScriptHost* cursor);
void ScriptText_SetColor(ScriptContext* ctx);
int ScriptText_CompileGotoXY(ScriptHost* cursor);
void ScriptText_GotoXY(ScriptContext* ctx);
int ScriptText_CompilePrint(ScriptHost* cursor);
void ScriptText_Print(ScriptContext* ctx);
void ScriptText_Rgb(ScriptContext* ctx);
int ScriptText_CompileInput(ScriptHost* cursor);
void ScriptText_Input(ScriptContext* ctx);

// The tscreen library.
int ScriptTScreen_Compile(ScriptHost* cursor);
void ScriptTScreen_Run(ScriptContext* ctx);
