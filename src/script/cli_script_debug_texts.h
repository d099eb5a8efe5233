// Texts of the script debugger: type names, value and structure texts, the
// text-cursor appends they use, memory counts and the change checksums the
// debugger views and the web server's script inspector poll.
#pragma once
#include <cstdint>

#include "script/cli_script_types.h"
#include "script/cli_script_values.h"  // the type names

struct ScriptContext;

// Script_TypeName, Script_TypeShortName: script/cli_script_values.h.
// Text of a value in one static 80-character buffer (quoted escapes,
// Windows-1252, braces around structure components).
const char* Script_ValueToText(const ScriptValue* value);

// Text cursor appends: each keeps the text terminated, never writes at or
// beyond end, advances the cursor and returns the characters written.
int Script_TextAppend(char** cursor, char* end, const char* text);
int Script_TextAppendChar(char** cursor, char* end, char c);
int Script_TextAppendInt(char** cursor, char* end, int32_t value, int width);
int Script_TextAppendUnsigned(char** cursor, char* end, uint32_t value, int width);
void Script_TextSkipToEnd(char** cursor, char* end);

// The components of a structure by its descriptor (flags as Script_FormatValue's,
// plus bit 3 JSON style, bit 4 braces, bit 5 names): 1, or 0 when fewer than 40
// bytes of room remain.
int Script_FormatStructValue(char** cursor, char* end, TAddr data, ScriptTypeDesc* desc, int flags);
// Text of the value at address of a reference type word (dims: the
// dimension record {base, d1, d2, d3} of an array, or null).
void Script_FormatReferencedValue(char** cursor, char* end, const int32_t* dims, uint32_t type, TAddr address,
                                  int flags);

// Used and maximum global variable records.
void Script_CountGlobals(int* used, int* maximum);
// Used heap blocks, the total and the peak; each output optional.
void Script_CountHeapBlocks(int* used, int* total, int* peak);
// Scope number on top of the context's scope stack, 0 when empty.
int32_t Script_CurrentScope(ScriptContext* ctx);

// Change indicators: of the global variables' values, of the evaluation stack,
// and a sum of the sizes in use.
uint32_t Script_GlobalsChecksum();
uint32_t Script_StackChecksum(ScriptContext* ctx);
uint32_t Script_LayoutChecksum(ScriptContext* ctx);
