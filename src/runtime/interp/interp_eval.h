// The display interpreter's evaluator: CalcSum (sums, comparisons, shifts and
// bit operators, all of one precedence, strictly left to right), CalcProd
// (products, division, remainder, AND and the conditional "?" ":") and CalcArg
// (primaries and built-in names). Each level reads at the scan cursor, stops at
// the first character it cannot use, returns its integer value and leaves type
// and double in its own result register of Intp.
#pragma once
#include <cstdint>

#include "runtime/interp/interp_state.h"

int32_t CalcSum(uint8_t flags);
int32_t CalcProd(uint8_t flags);
int32_t CalcProd_Fail(uint8_t code);
int32_t CalcArg(uint8_t flags);
double CalcSumAsFloat(uint8_t flags);

// Text of the most recent string-valued sum (one of four rotating buffers).
const char* Eval_SumText();

// Evaluates a sum at the cursor's text with its flags; value receives the
// integer, the float bits (types 2, 10) or the terminal address of the sum
// text (type 3). Returns 0 when the expression gave no value.
int Eval_SumAtCursor(EvalCursor* cursor, int32_t* type, int32_t* value);
int32_t Eval_SumIntAtCursor(EvalCursor* cursor);
int32_t Eval_SumIntAtPtr(const char** text);
int32_t Eval_SumIntAtPtrEx(const char** text, int32_t* dynamic);
double Eval_NumberAtPtr(const char** text);

uint32_t CalcColour(uint8_t flags);
uint32_t Eval_ColourAtPtr(const char** text);
// Text of a colour code that CalcColour reads back; one static buffer.
const char* Fmt_ColourValue(uint32_t colour);

// Key code of the key name at the cursor, or -1.
int Interp_KeyNameToCode(EvalCursor* cursor);

// Letter variables a..z.
extern int32_t Interp_LetterVars[26];

// Resets the evaluator's own state (sum buffers, letter variables, built-in markers).
void Eval_ResetModule();
