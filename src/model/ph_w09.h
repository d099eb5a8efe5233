// Stand-ins for the common text routines (encodings and comparison) that this
// folder's own modules will provide.
#pragma once
#include <cstdint>

// Encodings: 0 and 1 code page 850, 2 Windows-1252, 3 UTF-8, 4 32-bit little-endian units.
int DecodeText(const char* text, int encoding, uint32_t* codePoints, int* bytesUsed, int capacity);
int EncodeText(const uint32_t* codePoints, int count, int encoding, char* output, int size);
uint8_t Cp1252ToCp850Char(uint8_t c);
int CompareNoCaseN(const char* a, const char* b, int n);
int CompareNoCase(const char* a, const char* b);

#include "model/terminal_memory.h"
// Terminal addresses of the 255 display-variable definitions (100 bytes each)
// and of their 255 run-time records (72 bytes each).
TAddr APPL_VarDefTableAddr();
TAddr APPL_VarValsTableAddr();
// Number of UTF-8 characters that begin in the first n bytes, stopping at the terminator.
int Utf8CharCount(const char* text, int n);
