// Decimal number reader of the common text routines (stand-in).
#pragma once
#include <cstdint>

// Skips blanks, reads an optional sign and decimal digits; returns the number of
// characters consumed (0 for no text); value 0 when there are no digits.
int ParseDecimal(const char* text, int32_t* value);
