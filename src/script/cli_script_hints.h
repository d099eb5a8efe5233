// Editor hints of the script language: the one-line description of a name,
// the dotted expression under the cursor and the class of the next token of
// a source line for the syntax colouring. They only read the compiled tables.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"

// Token class flags of Script_ClassifyToken.
constexpr int STK_COMMENT_OR_STRING = 0x001;
constexpr int STK_UNKNOWN = 0x002;
constexpr int STK_KEYWORD = 0x004;
constexpr int STK_VARIABLE = 0x008;
constexpr int STK_CALLABLE = 0x020;
constexpr int STK_CONSTANT = 0x040;
constexpr int STK_TYPE = 0x080;
constexpr int STK_PREPROCESSOR = 0x200;
constexpr int STK_INCLUDE = 0x400;
constexpr int STK_STALE_INCLUDE = 0x800;

// Describes name into buffer (size 80 or more): 1 when described, else 0 with
// an empty buffer. The symbol found (or null) and whether the name is a
// keyword or type are stored when asked for. The host's error code is kept.
int Script_DescribeSymbol(ScriptHost* host, int32_t line, int32_t column, ScriptSymbol** symbolOut,
                          int* keywordOrTypeOut, int size, char* buffer, const char* name);
// Start of the expression that ends at text + length.
const char* Script_FindExpressionStart(const char* text, int length, int* memberOut);
// Copies the outer-level names of the expression from start up to the member
// at column into buffer ("a.b" for the b of a[i].b.c); returns the end.
const char* Script_ExpressionAtColumn(const char* start, int member, int column, int size, char* buffer);
// Copies a name and a colon right behind it; the cursor moves past them.
int Script_CopyIdentifierWithColon(const char** cursor, char* buffer, int maximum);
// The class flags of the token at tokenText; consumedOut receives its length
// (0: the caller copies up to the next delimiter itself). Options bit 0 keeps
// leading blanks. The host's source cursor and error code are kept.
int Script_ClassifyToken(ScriptHost* host, int32_t lineIndex, int32_t spare, int32_t* definitionLineOut, int options,
                         int* consumedOut, const char* tokenText, const char* lineText);
