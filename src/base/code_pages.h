// The terminal's character encodings and conversions between them. Texts of the
// terminal are code page 850 bytes; the tool converts at the widget boundary.
// No state, no allocation.
#pragma once
#include <cstddef>
#include <cstdint>

// Encoding numbers that the script's string functions and the display engine pass.
enum TextEncoding : int {
  ENC_CP850 = 0,    // 1 means the same; bytes 0x10, 0x11, 0x1E, 0x1F are arrow glyphs
  ENC_CP850_ALT = 1,
  ENC_CP1252 = 2,   // the five undefined bytes are filled (0x81 U+25AF, others 0x8000 + byte)
  ENC_UTF8 = 3,
  ENC_UTF32LE = 4,  // 32-bit little-endian units, ended by a zero unit
};

// Decodes text into at most capacity code points; a zero code point follows when
// there is room. bytesUsed (may be null) receives the bytes read from the start
// (for ENC_UTF32LE the zero unit's four bytes included). Invalid UTF-8 gives
// U+FFFD. Returns the number of code points, 0 for unknown encodings.
int DecodeText(const char* text, int encoding, uint32_t* codePoints, int* bytesUsed, int capacity);
// Encodes count code points into output of size bytes; a terminator follows when
// there is room. Code points a byte encoding lacks become their low byte; those
// UTF-8 cannot carry become EF BF BD. Returns the bytes written.
int EncodeText(const uint32_t* codePoints, int count, int encoding, char* output, int size);
// Code page 850 byte with the code point of a Windows-1252 byte; 168 when none.
uint8_t Cp1252ToCp850Char(uint8_t byte);

// Characters that begin in the first n bytes, stopping at the terminator.
int Utf8CharCount(const char* text, int n);
// Byte offset behind the first n characters, or of the terminator when shorter.
int Utf8SkipChars(const char* text, int n);
// Moves the cursor like Utf8SkipChars; returns how many of the n characters were missing.
int Utf8AdvanceChars(const char** cursor, int n);
// Whether the first n bytes of text are all below 0x80.
bool AsciiBytes(const char* text, size_t n);
// Code point of the character at index (bytes, UTF-8 characters or 32-bit units
// by encoding); 0 for a null text, a negative index or one at or behind the end.
uint32_t CharCodeAt(const char* text, int encoding, int index);
