// Conditional text lists such as (x>5)?"hi":"lo" or (x)?1?"a":2?"b":"c", the
// eval() built-in that reads a number out of a text, and data-type names.
#pragma once
#include <cstdint>

struct CondTextList {
  char Expr[3][64];
  char Text[3][64];
  char Default[64];
};

int Interp_SelectConditionalText(char* output, int capacity, int flags);
int Interp_ParseConditionalTexts(CondTextList* list);
int Interp_BuildConditionalTexts(const CondTextList* list, char* output, int capacity);
int32_t CalcEval(uint8_t flags);
int Interp_ParseDataTypeName(const char** text);
const char* Interp_DataTypeShortName(int type);
