// Script language: the compile driver (three passes over the source, include
// expansion, linking, event-handler binding), the statement compiler of one
// source line, the selector chain after a variable name and the line table.
#pragma once
#include <cstdint>

#include "script/cli_script_compiler.h"
#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"

constexpr int32_t SCRIPT_SOURCE_SIZE = 0x40000;

// Compiles source (length bytes, bounded to the source buffer) into bytecode:
// 0 or the host's first error code. The source is copied into the script's own
// source buffer, where include expansion works; ctx->sourceText and
// ctx->sourceLength give the compiled (expanded) text afterwards.
int Script_Compile(ScriptHost* host, ScriptContext* ctx, const char* source, void (*progress)(ScriptContext*),
                   int encoding, int length);

// One source line at the cursor; the cursor's error code.
int Script_CompileStatement(ScriptHost* cursor);
int Script_CompilePragma(ScriptHost* cursor);
int Script_ExpandInclude(ScriptHost* cursor);
// Indices, structure components, array functions after a variable name.
int Script_ParseSelectorChain(ScriptHost* cursor, uint32_t type, ScriptComponentPath* chain, uint32_t* finalType);

// "##begin_include \"name\"" or "##end_include \"name\"".
void Script_FormatIncludeMarker(const char* name, int begin, char* buffer, int size);
// Cuts the expanded block of name at the cursor (when remove is set); its line count, 0 when none.
int Script_RemoveIncludeBlock(ScriptHost* cursor, int remove, const char* name, uint32_t lineFlags);

// Line table.
void Script_SetLineCodeStart(int line, int32_t offset);
void Script_InsertLines(int line, int n, uint32_t flags);
void Script_DeleteLines(int line, int n);
int Script_LineFromCodeAddress(int32_t offset);
int Script_GetSourceLine(const char* text, int line, char* buffer, int size);
// Start of a source line, or null when the text ends before.
const char* Script_CountSourceLines(int line, const char* source, int length);

// The function bound to each event code 0..31, null when none.
ScriptSymbol* Script_EventHandler(int eventCode);

// Loading another application: the next compilation starts afresh.
void Script_InvalidatePreviousCompilation();
