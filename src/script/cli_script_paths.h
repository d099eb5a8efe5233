// Script language: component paths of the READ, WRITE, GET_ADDR, CALL and
// RCONST instructions: resolution to an address, loading the scalar found there,
// the array member functions and the access functions of built-in components.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// Stack entries GET_ADDR pushes: a text component's row (below its data
// reference) and a partial array as a copy of its header.
constexpr uint32_t STC_TEXTCOMPONENT = 0x42A;
constexpr uint32_t STC_ARRAYSLICE = 0x42B;

struct ScriptArrayHeader;
struct ScriptTypeComponent;

// Path byte of an index taken from the stack.
constexpr uint8_t SPATH_INDEX_BYTE = 254;

// Resolves a component path from a start value to an element address, type
// word (with the reference bit) and size; indices are popped in path order.
// 0 or the recorded error code (the address is then that of a zero word).
int Script_AccessComponent(ScriptContext* ctx, const ScriptValue* start, const uint8_t* path, int count, int write,
                           ScriptArrayHeader* slice, ScriptTypeComponent** row, int32_t* size, TAddr* address,
                           uint32_t* type);
// Loads the scalar at the address as a value and applies the increment (-1, 0, 1)
// to the stored element; 0 or an error code.
int Script_LoadComponentValue(uint32_t type, int increment, int32_t owner, ScriptValue* out, TAddr address,
                              const ScriptTypeComponent* row);
// Removes one array dimension from the type word; 0 when it had none.
int Script_ArrayIndexKind(uint32_t* type);
// Array bits for the number of non-zero dimension sizes.
uint32_t Script_DimensionFlags(int32_t d1, int32_t d2, int32_t d3);
// Copies typed data to an address (mode 1: at compile time into the code area); 1 or 0.
int Script_CopyToAddress(ScriptContext* ctx, uint32_t type, const uint8_t* source, int mode, TAddr dest);

// Access functions of built-in components: mode 0 read (pushes), 1 write (pops), 2 call.
int Script_AccessAnytypeType(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type);
int Script_AccessAnytypeValue(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type);
int Script_AccessArrayHeader(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type);
int Script_AccessCanBitfield(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type);

// Array member functions size and cap (one handler) and len; the target is
// the variable the instruction recorded as read or write target.
void Script_ArraySizeMember(ScriptContext* ctx);
void Script_ArrayLenMember(ScriptContext* ctx);

// Where the elements of a global one-dimensional array of 4-byte numbers
// are, for the fast forms: its data (all of it inside the address space),
// element count, used length and the variable's value as the record the
// debugger views show as read or written. Its header and storage stay as
// long as nothing assigns the variable.
struct ScriptArrayPlaces {
  uint32_t* data;
  int32_t size;
  int32_t* len;
  TAddr record;
};
// False where the general walk has work to do.
bool Script_SimpleArrayPlaces(ScriptContext* ctx, const ScriptValue& array, ScriptArrayPlaces* places);

// The bookkeeping of a read of an element there, and a store of a word into
// element index (inside it) of the array variable g, as the instructions do them.
inline void Script_NoteElementRead(ScriptContext* ctx, const ScriptArrayPlaces& places) {
  ctx->lastReadComponent = places.record;
  ctx->lastWrittenComponent = 0;
}
inline void Script_StoreElement(ScriptContext* ctx, const ScriptArrayPlaces& places, const ScriptVariable& g,
                                int32_t index, uint32_t word) {
  ctx->lastWrittenComponent = places.record;
  ctx->lastReadComponent = 0;
  if (*places.len <= index) {
    *places.len = index + 1;
    ctx->globalsChanged = 1;
  }
  uint32_t& element = places.data[index];
  if (element != word) {
    ctx->globalsChanged = 1;
    if (g.binding >= 0) ctx->boundChanged = 1;
  }
  element = word;
}

// Where the elements of a global array of ints or floats of two or three
// dimensions are (component < 0, n indices), or one int or float field of the
// elements of a global one-dimensional array of structures (component >= 0,
// n 1): the element at indices i0, i1, i2 (inside their sizes; 0 for an axis
// the array has not) is the word at data + ((i0 * size[1] + i1) * size[2] +
// i2) * stride. Found once by a loop: the header and storage stay as long as
// nothing assigns the variable.
struct ScriptElementPlaces {
  uint8_t* data;
  uint32_t size[3];  // 1 for an axis the array has not
  uint32_t stride;
  int32_t* len;      // the header's used lengths
  uint32_t type;     // of the element or field
  TAddr record;      // the variable's value, as the debugger views show it read or written
  int n;
};
// False where the general walk has work to do whatever the indices.
bool Script_ElementPlacesOf(ScriptContext* ctx, int32_t global, int n, int component, ScriptElementPlaces* places);
// Whether those elements or that field are ints by the global's type (its storage not looked at).
bool Script_IntElementsOf(int32_t global, int n, int component);

// READ and WRITE of a path of one index into a global one-dimensional array
// of ints or floats, the index on top (for WRITE the value below it): what
// the instructions do in that case, without the general walk. False, with
// nothing changed, for any other case.
bool Script_ReadGlobalElement(ScriptContext* ctx, int32_t global);
bool Script_WriteGlobalElement(ScriptContext* ctx, int32_t global);
// The same for a global array of ints or floats of two or three dimensions and
// as many indices, the first on top; false (nothing changed) where the general
// walk has work to do, an index outside its axis among it.
bool Script_ReadGlobalElementOf(ScriptContext* ctx, int32_t global, int indices);
bool Script_WriteGlobalElementOf(ScriptContext* ctx, int32_t global, int indices);
// READ and WRITE of "x[i].c", an int or float field of a global one-dimensional
// array of structures at the index on top; false (nothing changed) where the
// general walk has work to do.
bool Script_ReadGlobalField(ScriptContext* ctx, int32_t global, int component);
bool Script_WriteGlobalField(ScriptContext* ctx, int32_t global, int component);
// The field of that type at the index, its read noted; a store of the value
// there as the instructions do it. Null or false, nothing changed, where the
// general walk has work to do.
const uint32_t* Script_GlobalFieldToRead(ScriptContext* ctx, int32_t global, uint32_t fieldType, int component,
                                         int32_t index);
bool Script_StoreGlobalField(ScriptContext* ctx, int32_t global, int component, const ScriptValue& value,
                             int32_t index);
// The element at n indices (2 or 3, in axis order) of a global array of that
// element type and as many dimensions, its read noted; null where the general
// walk has work to do.
const uint32_t* Script_GlobalElementToReadOf(ScriptContext* ctx, int32_t global, uint32_t elementType, int n,
                                             const int32_t* idx);
// A store of the value there as the instructions do it; false, nothing changed,
// where the general walk has work to do.
bool Script_StoreGlobalElementOf(ScriptContext* ctx, int32_t global, const ScriptValue& value, int n,
                                 const int32_t* idx);
// The same for an index and a value already taken from the stack: the
// element's word read (recorded as the read target), or the value stored.
const uint32_t* Script_GlobalElementToRead(ScriptContext* ctx, int32_t global, uint32_t elementType, int32_t index);
bool Script_StoreGlobalElement(ScriptContext* ctx, int32_t global, const ScriptValue& value, int32_t index);

// Run halves of the component instructions (program counter on the operand).
void Script_OpRead(ScriptContext* ctx);
void WriteArray(ScriptContext* ctx);
void Script_OpGetAddr(ScriptContext* ctx);
void Script_OpCallComponent(ScriptContext* ctx);
void ReadConst(ScriptContext* ctx);
