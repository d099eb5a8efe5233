// Script language: small scanning operations at a text cursor and at the
// compiler cursor: identifiers and words, word tables, type names, source lines,
// jump targets, and the compiler's block stack.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_keywords.h"

char Script_SkipBlanksAndTabs(const char** cursor);
void Script_TrimTrailingBlanks(char* text);
int Script_SkipIdentifier(const char** cursor);
int Script_ReadIdentifierAt(const char** cursor, char* buffer, int size);
int Script_ReadName(ScriptHost* cursor, char* buffer, int size);
int Script_AcceptWord(const char** cursor, const char* word);
int Script_LowerAscii(int c);
int32_t Script_ParseEnumName(const char** cursor, const ScriptWord* words);
const char* Script_EnumValueToName(int32_t value, const ScriptWord* words);
int32_t Script_ParseTypeName(ScriptHost* cursor, ScriptTypeDesc** descOut);

int Script_SkipLine(const char** cursor, int32_t* remaining, int* lineEndOut);
const char* Script_FindLine(int32_t line, const char* text, int32_t length);
int32_t Script_FindNumberedLine(ScriptHost* cursor, uint32_t number);
int32_t Script_FindLabelLine(ScriptHost* cursor, int quiet, const char* label);
int32_t Script_ParseJumpTarget(ScriptHost* cursor);
// Forgets the label and line-number index; the next lookup indexes the source once.
void Script_ResetLabelIndex();

int Script_CompilePush(ScriptHost* cursor, int32_t word1, int32_t word2);
int Script_CompilePop(ScriptHost* cursor, int32_t* word1, int32_t* word2);
