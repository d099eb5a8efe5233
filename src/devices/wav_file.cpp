/*
 * Reads RIFF/WAVE headers through a caller's read callback and builds the 44-byte PCM header in
 * memory. The reader only moves forward, so once it reports WAV_AT_DATA the caller can go on
 * taking samples from the same source. Neither direction keeps any state between calls.
 */
#include "devices/wav_file.h"

#include <cstring>

#include "base/common_bytes.h"

int32_t WAV_ReadHeader(WavReadFn read, void* context, WavFormat* format) {
  uint8_t head[36];
  int32_t got = 0;
  // A source may deliver fewer bytes than asked, so the pieces are added up until 36 are in.
  while (got < 36) {
    int32_t n = read(context, head + got, 36 - got);
    if (n <= 0) break;
    got += n;
  }
  if (got < 36 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 12, "fmt ", 4) != 0) return WAV_NOT_RIFF;
  *format = WavFormat{};
  format->rate = GetLEInt32(head + 24);
  format->channels = GetLE16(head + 22);
  format->bits = GetLE16(head + 34);
  format->frameBytes = format->bits / 8 * format->channels;
  int64_t position = 36;
  // A 16-byte format chunk gives 20 + 16 = 36 and nothing is skipped; an 18-byte one gives 38, so
  // two bytes are read away.
  int64_t next = 20 + int64_t(GetLE32(head + 16));
  uint8_t skip[128];
  for (;;) {
    while (position < next) {
      int32_t want = next - position > 128 ? 128 : int32_t(next - position);
      int32_t n = read(context, skip, want);
      if (n <= 0) return WAV_WALK_FAILED;
      position += n;
    }
    if (position != next) return WAV_WALK_FAILED;
    uint8_t chunk[8];
    int32_t n = read(context, chunk, 8);
    if (n < 8) return WAV_WALK_FAILED;
    position += 8;
    uint32_t size = GetLE32(chunk + 4);
    // An empty data chunk is passed over like an unknown one.
    if (std::memcmp(chunk, "data", 4) == 0 && size > 0) {
      format->dataBytes = size > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(size);
      return WAV_AT_DATA;
    }
    // Chunks are word-aligned: an odd size is followed by a pad byte.
    next = position + size + (size & 1);
  }
}

void WAV_BuildHeader(uint8_t out[WAV_HEADER_SIZE], int32_t channels, int32_t rate, int32_t bits,
                     int32_t dataSamples) {
  int32_t block = bits * channels / 8;
  // 4-bit mono gives 4 * 1 / 8 = 0, raised to 1.
  if (block < 1) block = 1;
  const uint32_t dataBytes = uint32_t(dataSamples) * uint32_t(block);
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36, plus the samples.
  PutLE32(out + 4, dataBytes + 36);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  PutLE32(out + 16, 16);
  PutLE16(out + 20, 1);
  PutLE16(out + 22, uint32_t(channels));
  PutLE32(out + 24, uint32_t(rate));
  PutLE32(out + 28, uint32_t(rate * block));
  PutLE16(out + 32, uint32_t(block));
  PutLE16(out + 34, uint32_t(bits));
  std::memcpy(out + 36, "data", 4);
  PutLE32(out + 40, dataBytes);
}
