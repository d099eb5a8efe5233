// RIFF/WAVE files of the simulated terminal: the 44-byte PCM header and the
// walk from the header to the data chunk, over any byte source.
#pragma once
#include <cstdint>

constexpr int32_t WAV_HEADER_SIZE = 44;

struct WavFormat {
  int32_t rate;        // all 32 bits of the field at offset 24
  int32_t channels;
  int32_t bits;
  int32_t frameBytes;  // (bits / 8) x channels
  int32_t dataBytes;   // size of the data chunk
};

// Reads up to n bytes into buffer; the count read, 0 or less at the end.
using WavReadFn = int32_t (*)(void* context, void* buffer, int32_t n);

enum : int32_t {
  WAV_WALK_FAILED = -1,  // no data chunk before the end, or a chunk size pointing back
  WAV_NOT_RIFF = 0,      // nothing read, or no "RIFF" ... "fmt " at the start
  WAV_AT_DATA = 1,       // the source stands at the first byte of a non-empty data chunk
};
// Reads the first 36 bytes and walks the chunks after "fmt " up to "data".
int32_t WAV_ReadHeader(WavReadFn read, void* context, WavFormat* format);

// The 44-byte header of a PCM file (block size at least 1).
void WAV_BuildHeader(uint8_t out[WAV_HEADER_SIZE], int32_t channels, int32_t rate, int32_t bits,
                     int32_t dataSamples);
