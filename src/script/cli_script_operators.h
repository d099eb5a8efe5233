// Script language: run operations of variable access, operators, conversions
// and the simple built-in functions.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// Variables: globals, frame slots, addresses, increment and decrement.
void Script_RunPushGlobal16(ScriptContext* ctx);
void Script_RunPushGlobal8(ScriptContext* ctx);
void Script_RunAssignGlobal16(ScriptContext* ctx);
void Script_RunAssignGlobal8(ScriptContext* ctx);
void Script_RunPushGlobalAddress(ScriptContext* ctx);
void Script_RunPushFrameAddress(ScriptContext* ctx);
void Script_RunPushFrameSlot(ScriptContext* ctx);  // 0x40..0x43, 0x4A, 0x4B
void Script_RunPopFrameSlot(ScriptContext* ctx);   // 0x44..0x47, 0x4C, 0x4D
void Script_RunIncDec(ScriptContext* ctx);         // 0x21, 0x22

// Component paths (READ 0x17, WRITE 0x18): indices into arrays of numbers.

// Operators.
void Script_RunAdd(ScriptContext* ctx);
void Script_RunSubtract(ScriptContext* ctx);
void Script_RunMultiply(ScriptContext* ctx);
void Script_RunDivide(ScriptContext* ctx);
void Script_RunModulo(ScriptContext* ctx);
void Script_RunCompare(ScriptContext* ctx);  // 0x29..0x2E
void Script_RunBoolean(ScriptContext* ctx);  // 0x2F, 0x30
void Script_RunBitwise(ScriptContext* ctx);  // 0x31..0x35
void Script_RunNot(ScriptContext* ctx);
void Script_RunBitNot(ScriptContext* ctx);
void Script_RunUnaryMinus(ScriptContext* ctx);
void Script_RunConvert(ScriptContext* ctx);  // 0x50..0x56

// Built-in functions.
void Script_RunBuiltin(ScriptContext* ctx);  // isin, random, chr, hex, strlen ...
void Script_RunTextFunction(ScriptContext* ctx);  // opcode 0xAD
// Whether member sub of opcode 0xAD gives a number (atoi, atof, the strpos kinds, the Parse functions).
inline bool Script_TextNumberMember(int sub) {
  return sub == 0 || sub == 2 || (sub >= 4 && sub <= 8) || (sub >= 10 && sub <= 13);
}
// That member's number of its arguments a, b, c into r as its run operation computes it (writing
// the variable a reference c designates); false where a string argument is no string, or
// (inPlace: read where it lies, not a copy its push made) longer than such a copy keeps.
bool Script_TextNumber(int sub, const ScriptValue* a, const ScriptValue* b, const ScriptValue* c, ScriptValue* r,
                       bool inPlace);

// Integer normalisation of a stack entry (type 4..8, 12, 13, float, string, double).
void Script_ValueToIntInPlace(ScriptValueSlot* e);
// -1, 0 or 1 comparing the two top entries, popping both; 2 and IE_TYPE_CONFLICT when they do
// not compare.
int Script_CompareTop(ScriptContext* ctx);
// Integer sine: 1024 steps per turn, amplitude 32767.
int32_t Script_IntSine(int32_t index);
// CONV type,n: converts the entry n places below the top, then drops the n above it.
void Script_RunConvertWithArguments(ScriptContext* ctx);
