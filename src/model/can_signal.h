// Signals of a CAN message: bit fields inside its eight data bytes in Intel
// byte order (bit 0 is the lowest bit of byte 0, a field runs on into the
// following bytes).
#pragma once
#include <cstdint>

// Reads length (1..64) bits from startBit (0..63) into *valueOut, the field's
// first bit as bit 0; bits beyond the payload read as 0. 1 when read, 0 with
// *valueOut untouched for a start bit or length out of range. The sign type
// ('U') and byte order ('I') are accepted as the callers pass them.
int CanSignalExtract(const uint8_t payload[8], char signType, char byteOrder, uint64_t* valueOut, int16_t length,
                     int16_t startBit);
// Writes the low length bits of value into the field; the other bits of the
// touched bytes keep their values and bits beyond the payload are dropped.
// The index (0..7) of the highest byte written, 0 when nothing was written.
int CanSignalInsert(uint8_t payload[8], char signType, char byteOrder, int16_t length, int16_t startBit,
                    uint64_t value);
// The index of a symbolic CAN message name in the CAN database; there is no
// database, so always -1.
int LookupCanMessageByName(const char* name);
