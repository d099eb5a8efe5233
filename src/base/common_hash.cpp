/*
 * Hashes bytes in little-endian groups of four, so the result does not depend on the host's byte
 * order.
 */
#include "base/common_hash.h"

#include "base/common_bytes.h"

uint32_t MurmurHash2(const void* data, int length, uint32_t seed) {
  constexpr uint32_t m = 0x5bd1e995;
  constexpr int r = 24;
  // Null data or a negative length hashes as empty input, so only the seed is mixed.
  if (!data || length < 0) length = 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t h = seed ^ uint32_t(length);
  int n = length;
  for (; n >= 4; n -= 4, p += 4) {
    uint32_t k = GetLE32(p);
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
  }
  // The one to three leftover bytes are merged before a single multiply.
  switch (n) {
    case 3: h ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1:
      h ^= p[0];
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

uint32_t HashBytes(const void* data, int length) {
  return MurmurHash2(data, length, uint32_t(length) ^ 0x34796866u);
}
