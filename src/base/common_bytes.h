// Little-endian fields in byte buffers: 16, 24 and 32 bits, signed where the
// field is. The caller owns the bytes and their bounds.
#pragma once
#include <cstdint>

constexpr uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
constexpr uint32_t GetLE24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
constexpr uint32_t GetLE32(const uint8_t* p) { return GetLE24(p) | uint32_t(p[3]) << 24; }
constexpr int16_t GetLEInt16(const uint8_t* p) { return int16_t(GetLE16(p)); }
// Bit 23 is the sign.
constexpr int32_t GetLEInt24(const uint8_t* p) { return int32_t(GetLE24(p) << 8) >> 8; }
constexpr int32_t GetLEInt32(const uint8_t* p) { return int32_t(GetLE32(p)); }

// The low n (0..4) bytes of value, lowest first.
constexpr void PutLEBytes(uint8_t* p, uint32_t value, int n) {
  for (int i = 0; i < n; ++i) p[i] = uint8_t(value >> (8 * i));
}
constexpr void PutLE16(uint8_t* p, uint32_t value) { PutLEBytes(p, value, 2); }
constexpr void PutLE24(uint8_t* p, uint32_t value) { PutLEBytes(p, value, 3); }
constexpr void PutLE32(uint8_t* p, uint32_t value) { PutLEBytes(p, value, 4); }
