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

// Run halves of the component instructions (program counter on the operand).
void Script_OpRead(ScriptContext* ctx);
void WriteArray(ScriptContext* ctx);
void Script_OpGetAddr(ScriptContext* ctx);
void Script_OpCallComponent(ScriptContext* ctx);
void ReadConst(ScriptContext* ctx);
