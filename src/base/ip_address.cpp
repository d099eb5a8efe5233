/*
 * Reads and writes dotted IPv4 addresses; one parser serves both the loose and the strict form,
 * and its flag decides which characters may surround the numbers.
 */
#include "base/ip_address.h"

#include <cstdio>

#include "base/common_text.h"

int NET_IsAddressSet(const uint8_t* bytes, int count) {
  if (!bytes || count <= 0) return 0;
  bool allFF = true, allZero = true;
  for (int i = 0; i < count; ++i) {
    allFF = allFF && bytes[i] == 0xFF;
    allZero = allZero && bytes[i] == 0;
  }
  return (allFF || allZero) ? 0 : 1;
}

namespace {
// Up to four numbers separated by "."; signed numbers after blanks, and a "."
// behind the fourth number consumed, when loose.
int ParseDottedAddress(const char** cursor, uint8_t address[4], bool loose) {
  if (!cursor || !*cursor || !address) return 0;
  const char* p = *cursor;
  int count = 0;
  while (count < 4) {
    if (!loose && !(*p >= '0' && *p <= '9')) break;
    int32_t value = 0;
    const int used = ParseDecimal(p, &value);  // wraps, so its low byte stays exact
    if (used == 0) break;
    // Larger numbers keep their low byte: 300 is stored as 44.
    address[count++] = uint8_t(value);
    p += used;
    // The strict form takes a "." only when another number follows, so "10.0.0.5." leaves the
    // cursor on the last ".". The loose form moves over it.
    if (*p != '.' || (!loose && (count == 4 || !(p[1] >= '0' && p[1] <= '9')))) break;
    ++p;
  }
  *cursor = p;
  return count;
}
}  // namespace

int NET_ParseIpAddressAt(const char** cursor, uint8_t address[4]) { return ParseDottedAddress(cursor, address, true); }
int ParseIPv4Address(const char** cursor, uint8_t address[4]) { return ParseDottedAddress(cursor, address, false); }

char* NET_FormatIpAddress(char* buffer, const uint8_t address[4]) {
  if (!buffer) return nullptr;
  // Four fields of three digits and three dots make 15 characters, which with the terminator fill
  // the 16 bytes.
  std::snprintf(buffer, 16, "%03d.%03d.%03d.%03d", address[0], address[1], address[2], address[3]);
  return buffer;
}
