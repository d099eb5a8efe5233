// IPv4 addresses as texts: dotted numbers read at a text cursor and written
// with three digits each, and the test for an address that is set.
#pragma once
#include <cstdint>

// 0 when all count bytes are 0xFF or all are 0, else 1.
int NET_IsAddressSet(const uint8_t* bytes, int count);
// Up to four numbers separated by ".", each a signed decimal after optional
// blanks (blanks or a sign without digits read as 0), stored as its low byte.
// Stops where nothing can be read or no "." follows; a "." behind the fourth
// number is consumed too; bytes after the last number read keep their value.
// Returns how many numbers were read.
int NET_ParseIpAddressAt(const char** cursor, uint8_t address[4]);
// The strict form: up to four digit sequences separated by "." (each stored as
// its low byte); stops at the first character that is neither, so the cursor
// of "10.0.0.5:80" ends on the ":". Returns how many numbers were read.
int ParseIPv4Address(const char** cursor, uint8_t address[4]);
// "%03d.%03d.%03d.%03d" into buffer (16 bytes); returns buffer.
char* NET_FormatIpAddress(char* buffer, const uint8_t address[4]);
