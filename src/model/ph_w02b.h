// Stand-ins for common text routines and the terminal heap that the model needs
// before their own modules exist.
#pragma once
#include <cstdint>

// Case-insensitive comparison ('a'..'z' folded to upper case); n <= 0 compares whole texts.
int CompareNoCaseN(const char* a, const char* b, int n);
int CompareNoCase(const char* a, const char* b);
// Decimal number after blanks and an optional sign; returns characters used.
int ParseDecimal(const char* text, int32_t* value);
int32_t ParseDecimalValue(const char* text);

// Terminal heap: sets the allocator's range; start not below end clears it.
int MEM_Init(void* start, void* end, int reset);
