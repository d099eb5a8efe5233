// Script language: the lexical layer of the compiler. Names, numbers, character
// and string literals, operators and constant expressions are read at the
// compiler cursor (the ScriptHost); texts are compared across encodings.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_keywords.h"

// A cursor position with its line, to put a reader back after a failed attempt.
struct ScriptCursorMark {
  const char* source;
  int32_t line;
};
ScriptCursorMark Script_SaveCursor(const ScriptHost* cursor);
void Script_RestoreCursor(ScriptHost* cursor, const ScriptCursorMark& mark);

// Character classes.
bool Script_IsLetter(int c);
bool Script_IsNameStart(int c);
bool Script_IsNameChar(int c);
bool Script_IsOperatorChar(const char* p);
bool Script_IsStringStart(const char* p);
bool Script_IsDelimiter(int c, uint32_t classes);

// Blanks and single characters; each returns the next character.
char Script_SkipBlanks(ScriptHost* cursor);
char Script_SkipBlanksInLine(ScriptHost* cursor);
char Script_SkipBlanksMultiLine(ScriptHost* cursor);
int Script_AcceptChar(ScriptHost* cursor, char c);
int Script_AcceptComma(ScriptHost* cursor);
int Script_AcceptPointerMark(ScriptHost* cursor);

// Token helpers of the libraries, on a text cursor of their own.
int Script_CopyToken(const char** cursor, char* out, int size, uint32_t classes);
// Value of the word list entry that equals the token, cursor behind it; -32 when none.
int32_t Script_MatchWordExact(const char** cursor, const ScriptWord* words, uint32_t classes);

// Names and literals. The identifier buffer holds at least 44 bytes.
int Script_ReadIdentifier(ScriptHost* cursor, char* buffer, uint32_t* typeOut);
int Script_IdentifierLength(const char* text);
int Script_TypeSuffixToType(const char* text, uint32_t* typeOut);
int Script_ReadNumber(ScriptHost* cursor, ScriptValue* out);
int Script_ReadCharLiteral(ScriptHost* cursor, ScriptValue* out);
int Script_ReadStringLiteral(ScriptHost* cursor, char* buffer, int size, int* encodingInOut);
int Script_ReadStringConstant(ScriptHost* cursor, ScriptValue* out, int32_t owner);
int Script_ReadConstantOperand(ScriptHost* cursor, ScriptValue* out, int32_t owner);

// Constant expressions: operators apply strictly from left to right.
int Script_EvalConstExpression(ScriptHost* cursor, ScriptValue* out);
int32_t Script_ConstIntExpression(ScriptHost* cursor);
void Script_SkipOperand(ScriptHost* cursor);

// Operator token at the cursor and its kind (1 prefix, 2 binary, 4 increment or decrement), 0 when none.
int32_t Script_ScanOperator(ScriptHost* cursor, int binaryExpected, int* kindOut, uint32_t* castTypeOut);

// Constants.
int Script_LookupConstant(ScriptContext* ctx, const char* name, ScriptValue* out, TAddr* recordOut);
// Forgets the index of user constants by name; the first const block of a pass calls it.
void Script_ResetConstantIndex();
int32_t Script_ConstantAsInt(ScriptContext* ctx, const char* name);
const char* Script_ConstantName(uint32_t value, const char* prefix);

// Text comparison (-1, 0, 1) of two texts with their type words' encodings.
int Script_CompareText(const char* a, uint32_t typeA, const char* b, uint32_t typeB);
uint32_t Script_EncodingTypeBits(int encoding);
