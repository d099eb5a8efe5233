// Script language: value primitives, strings and their encodings, conversions,
// assignment, arrays, the type table and variables by name.
#pragma once
#include <cstdint>
#include <cstring>

#include "model/script_strings.h"  // quoting and code-page copies of texts
#include "script/cli_script_context.h"
#include "script/cli_script_types.h"

// ---- types -------------------------------------------------------------------
typedef int (*ScriptTypeHookFn)(ScriptTypeDesc* desc, int op, int32_t owner, TAddr data);
constexpr uint32_t SHOOK_ID_CANVAS = 1;
constexpr uint32_t SHOOK_ID_TABLE = 2;
constexpr uint32_t SACCESS_VARIANT_TYPE = 1;
constexpr uint32_t SACCESS_VARIANT_VALUE = 2;
constexpr uint32_t SACCESS_ARRAY_HEADER = 3;
constexpr uint32_t SACCESS_CAN_BITFIELD = 4;
constexpr uint32_t SACCESS_CANVAS_PIXEL = 5;
constexpr uint32_t SACCESS_CANVAS_RECT = 6;
constexpr uint32_t SACCESS_CANVAS_VSCROLL = 7;
constexpr uint32_t SACCESS_CANVAS_HSCROLL = 8;
constexpr uint32_t SACCESS_CANVAS_DRAW_IMAGE = 9;
constexpr uint32_t SACCESS_TABLE_REDRAW = 10;

void Script_RegisterTypes();
ScriptTypeDesc* Script_GetTypeDescriptor(uint32_t type);
ScriptTypeDesc* Script_FindTypeByName(ScriptContext* ctx, const char* name);
ScriptTypeComponent* Script_FindComponent(ScriptTypeDesc* desc, const char* name, int* indexOut = nullptr);
const char* Script_DescName(const ScriptTypeDesc* desc);  // "" when none
// Long name of a type word ("integer", "array of int", "RAW ptr to int" ...),
// in one static buffer for the composed names.
const char* Script_TypeName(uint32_t type);
// Short name of a type word ("int", "*str", "tTimer[]", "func" ...), one of
// four buffers used in turn.
const char* Script_TypeShortName(uint32_t type);
// Calls the descriptor's hook when it has one.
void Script_CallTypeHook(ScriptTypeDesc* desc, int op, int32_t owner, TAddr data);
// Structure types whose storage a hook manages cannot be copied byte for byte.
bool Script_TypeHasHook(uint32_t type);
// Runs the component's access function (SACCESS_; mode 0 read, 1 write, 2
// call); argCount: the arguments a CALL instruction carries (drawImage takes a
// variable number). 0 or an interpreter error code.
int Script_CallAccess(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type,
                      int argCount = 0);

// ---- value primitives ----------------------------------------------------------
// Script_FloatToBits, Script_BitsToFloat, Script_TextOf, Script_IsIntegerType:
// model/terminal_script_types.h.
int32_t* Script_AssignmentChangedFlag();
// A string value itself (no reference or pointer to one).
inline bool Script_IsPlainString(const ScriptValue& v) {
  return (v.type & ST_ATTR_CLEAR) == STC_STRING && !(v.type & (ST_REF | ST_PTR));
}
// The double stored at a script address (0 where there is none), and a store.
inline double Script_DoubleAt(TAddr a) {
  double d = 0;
  if (const void* p = TA_ToPtr(a, 8)) std::memcpy(&d, p, 8);
  return d;
}
inline void Script_StoreDoubleAt(TAddr a, double d) {
  if (void* p = TA_ToPtr(a, 8)) std::memcpy(p, &d, 8);
}

void Script_InitValue(ScriptValue* v, uint32_t type);
void Script_FreeValue(ScriptValue* v);
void Script_ReleaseValue(ScriptValue* v);
void Script_ReleaseValueEx(ScriptValue* v, int32_t* ownerOut);
void Script_SetInt(ScriptValue* v, int32_t n);
void Script_SetColor(ScriptValue* v, uint32_t c);
void Script_SetFloat(ScriptValue* v, uint32_t floatBits);
void Script_SetDouble(ScriptValue* v, double d);
int Script_EnsureDoubleStorage(ScriptValue* v, int32_t owner);
int Script_StoreIntKeepType(ScriptValue* v, int32_t n);
int Script_TypeIsIndirect(uint32_t type);
int Script_ChangeValueType(ScriptValue* v, uint32_t type, int32_t owner);
int Script_CopyValue(const ScriptValue* src, ScriptValue* dst, int32_t owner);
int Script_AssignValue(const ScriptValue* src, ScriptValue* dst, int32_t owner);
int Script_CopyStructData(TAddr src, TAddr dst, ScriptTypeDesc* desc);
void Script_ReleaseStructComponents(TAddr data, ScriptTypeDesc* desc);
int Script_ValuesDiffer(const ScriptValue* a, const ScriptValue* b);

// ---- conversions ---------------------------------------------------------------
int32_t Script_ValueToInt(const ScriptValue* v);
float Script_ValueToFloat(const ScriptValue* v);
double Script_ValueToDouble(const ScriptValue* v);
// Unsigned decimal digits, a fraction ("." not followed by ".") and an exponent of
// any size, in double precision; the end of the number, or null without digits.
const char* Script_ScanDecimal(const char* p, double* value, bool* isFloat);
// Decimal text to a number; 3e37 and the cursor unmoved when the limit was passed.
float Script_ParseFloatText(const char** cursor, int limit);
double Script_ParseDoubleText(const char** cursor, int limit);

// ---- strings -------------------------------------------------------------------
constexpr int32_t SCRIPT_MAX_TEXT = 32767;  // the longest text a string holds
int Script_SetString(ScriptValue* v, const char* text, uint32_t encodingBits, int32_t owner);
int Script_SetStringN(ScriptValue* v, const char* text, uint32_t encodingBits, int32_t owner, int maxLength);
int Script_PrepareString(ScriptValue* v, int32_t capacity, int32_t owner);
uint8_t* Script_PrepareByteArray(ScriptValue* v, int32_t count, int32_t owner);
int Script_ConvertStringEncoding(const ScriptValue* src, ScriptValue* dst, uint32_t targetType);
int Script_ConcatStrings(ScriptValue* a, const ScriptValue* b);
// What strlen gives for a string value: its characters (UTF-8) or bytes, at most 32,767.
int32_t Script_StringLength(const ScriptValue* v);

// ---- arrays --------------------------------------------------------------------
int Script_CreateArray(ScriptContext* ctx, ScriptValue* v, uint32_t elementType, int32_t owner, int placement,
                       const int32_t dims[3]);
TAddr Script_GetArrayElement(const ScriptValue* v, const int32_t* indices, int count, uint32_t* typeOut = nullptr);
int Script_CopyArray(const ScriptValue* src, ScriptValue* dst, int32_t owner);
int32_t Script_ElementSize(uint32_t elementType);

// ---- variables -----------------------------------------------------------------
ScriptVariable* Script_FindVariable(ScriptContext* ctx, int32_t scope, const char* name, int32_t* indexOut = nullptr);
ScriptVariable* Script_AllocGlobalRecord(ScriptContext* ctx, int32_t* indexOut = nullptr);
ScriptVariable* Script_DefineGlobal(ScriptContext* ctx, int32_t scope, const char* name, int32_t* indexOut = nullptr);
int Script_DeclareGlobal(ScriptContext* ctx, const ScriptDeclaration* decl);
int Script_SetVariableType(ScriptContext* ctx, ScriptVariable* var, uint32_t type, int32_t owner);
int Script_CreateArrayVariable(ScriptContext* ctx, ScriptVariable* var, const ScriptDeclaration* decl, int32_t owner);
ScriptVariable* Script_SetVariableFromValue(ScriptContext* ctx, ScriptVariable* var, const ScriptValue* value,
                                            int32_t owner);
ScriptDeclaration* Script_FindDeclaredVariable(ScriptContext* ctx, int32_t codePosition, const char* name);

// ---- texts of values ---------------------------------------------------------
// Text of a scalar; 0 with "??" for other types. Flags bit 0 quotes characters.
int Script_FormatSimpleValue(const ScriptValue* v, char* buffer, int size, int flags);
// Text of a value (null context: the host's); encodingOut receives the text's
// encoding bits. Flags: bit 0 quote, bit 1 code page 850, bit 2 Windows-1252,
// bit 5 pointers to variables by name.
// 0 for an invalid pointer, an untyped value, a too small buffer or a type
// without text.
int Script_FormatValue(ScriptContext* ctx, const ScriptValue* value, char* buffer, uint32_t* encodingOut, int flags,
                       int size);
// Appends "[i]", "[i][j]" or "[i][j][k]" and ".component" for a byte offset into
// the variable's data (room 20 or more).
int Script_FormatArrayIndices(ScriptContext* ctx, uint32_t pointerType, const ScriptVariable* var, int room,
                              char* buffer, int32_t offset);
// Describes where a pointer or reference points; 1 when it could (room 40 or more).
int Script_FormatPointer(ScriptContext* ctx, const ScriptValue* value, int room, char* buffer);
// A code offset as "&function", a return into a line (style 0 "return_to_%d",
// 1 "return to line %d", 2 the same as RTF) or "c:%05lX"; 0 for an offset
// outside 0..0x20000 or room below 40.
int Script_FormatReturnAddress(ScriptContext* ctx, int32_t offset, int style, int room, char* buffer);
