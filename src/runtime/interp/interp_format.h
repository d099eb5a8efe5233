// Number formats of the display interpreter: fixed-width integer and float
// fields, display format pictures such as "T=###.#C", and hexadecimal dumps.
// All output is bounded.
#pragma once
#include <cstdint>

// Integer flags: 0x01 always a sign, 0x02 hexadecimal, 0x04 binary, 0x08 radix
// prefix, 0x20 or 0x04: a negative value does not force the sign.
// Float flags: 0x01 always a sign, 0x10 zero-fill the leading blanks.
enum : int { FMT_SIGN = 0x01, FMT_HEX = 0x02, FMT_BIN = 0x04, FMT_PREFIX = 0x08, FMT_ZERO_FILL = 0x10, FMT_NO_NEG_SIGN = 0x20 };

// Size that an output buffer of the formatters holds at least (the interpreter's string buffer).
constexpr int FMT_OUTPUT_DEFAULT = 129;

struct FmtPicture {
  int32_t Sign;
  int32_t ScannedLength;
  int32_t LeadingZeros;
  int32_t Digits;
  int32_t Width;
  int32_t Decimals;
  int32_t PointChar;
  int32_t Numeric;
};

// Writes the integer into output (at least 45 bytes) and terminates it.
void Fmt_Integer(char* output, int32_t value, uint8_t count, int flags);
// Writes at the output cursor, at most up to the output limit; moves the cursor.
void Fmt_Float(int width, int decimals, int flags, double value);
void Fmt_AdvanceOutput(int n);
void Fmt_ParseDisplayFormat(const char* picture, int stopAtSpace, FmtPicture* result);
// Formats an integer (type 1) or the bits of a 32-bit float (type 2) through a
// picture into output of capacity bytes; returns 1.
int Fmt_ApplyDisplayFormat(int32_t type, int32_t value, const char* picture, char* output,
                           int capacity = FMT_OUTPUT_DEFAULT);
void Fmt_BytesToHex(const uint8_t* bytes, int length, char* output, int capacity);
// Sets the output cursor and the end of its buffer.
void Fmt_SetOutput(char* output, int capacity);
