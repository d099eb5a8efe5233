// 32-bit MurmurHash2 and the table hash built on it.
#pragma once
#include <cstdint>

// MurmurHash2 (32-bit) of length bytes; chained hashes pass the previous result as seed.
uint32_t MurmurHash2(const void* data, int length, uint32_t seed);
// MurmurHash2 with the seed length ^ 0x34796866.
uint32_t HashBytes(const void* data, int length);
