// Script language: typed values to and from plain little-endian bytes: scalar
// converters and readers, bit fields, values in memory, array element addresses
// and the components of records held in byte buffers.
#pragma once
#include <cstdint>

#include "script/cli_script_types.h"

// Converters: source type code and bytes into the destination's bytes; 0,
// IE_TYPE_CONFLICT for an untyped or string source, IE_NOT_IMPLEMENTED for other sources.
int Script_StoreInt32Bytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest);
int Script_StoreInt16Bytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest);
int Script_StoreInt8Bytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest);
int Script_StoreFloatBytes(uint32_t sourceType, const uint8_t* source, uint8_t* dest);

int32_t Script_ReadInt32(const uint8_t* p);
uint32_t Script_ReadUInt8(const uint8_t* p);
uint32_t Script_ReadUInt16(const uint8_t* p);
int32_t Script_ReadInt16(const uint8_t* p);
float Script_ReadFloat(const uint8_t* p);
void Script_Copy8Bytes(uint8_t* dest, const uint8_t* source);

// Bit fields, little-endian: n bits from bit position p. Flags bit 0 signed,
// bit 1 big-endian order (not supported: reads give 0, writes do nothing).
int32_t Script_ReadBits(const uint8_t* data, int32_t count, int32_t position, int32_t flags);
void Script_WriteBits(uint32_t value, uint8_t* data, int32_t count, int32_t flags, int32_t position);

// Makes dest hold the value of the given type read from source (null: int 0); 0 or an error code.
int Script_LoadValueFromMemory(uint32_t type, int32_t size, const uint8_t* source, ScriptValue* dest, int32_t owner);
// Writes the value as bytes of the target type into at most room bytes; 0 or an error code.
int Script_StoreValueAs(const ScriptValue* value, uint32_t target, int32_t room, uint8_t* dest);

// Element address of an array; null out of range or for an untyped array.
uint8_t* Script_ArrayElementPtr(ScriptArrayHeader* header, int32_t i, int32_t j, int32_t k);
double Script_ArrayElementAsDouble(ScriptArrayHeader* header, int32_t i, int32_t j, int32_t k);

// One scalar component of a record held in a byte buffer; 0 or an error code.
int Script_StoreComponentBytes(const ScriptTypeComponent* component, const ScriptValue* value, uint8_t* buffer);
int Script_LoadComponentBytes(const ScriptTypeComponent* component, const uint8_t* buffer, ScriptValue* dest);
