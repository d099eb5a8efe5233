/*
 * Moves a bit field between a 64-bit value and the data bytes, one byte per round, lowest bits
 * first. In both directions done counts the bits moved and remaining those left.
 */
#include "model/can_signal.h"

namespace {
// Mask of the low bits still to be handled, at most a whole byte.
uint8_t RemainingMask(int bits) { return bits >= 8 ? 0xFF : uint8_t((1u << bits) - 1u); }

// The end of the field is not checked: start bit 60 with length 8 passes, and the loops stop after
// byte 7 with four bits moved.
bool FieldInRange(int16_t length, int16_t startBit) {
  return startBit >= 0 && startBit <= 63 && length >= 1 && length <= 64;
}
}  // namespace

int CanSignalExtract(const uint8_t payload[8], char, char, uint64_t* valueOut, int16_t length, int16_t startBit) {
  if (!payload || !valueOut || !FieldInRange(length, startBit)) return 0;
  int byte = startBit / 8, offset = startBit % 8, done = 0, remaining = length;
  uint64_t result = 0;
  while (remaining > 0 && byte < 8) {
    // For length 12 from start bit 4, the first round takes the upper four bits of byte 0, the
    // second places all of byte 1 at bit 4 of the result.
    result |= uint64_t((payload[byte] >> offset) & RemainingMask(remaining)) << done;
    const int taken = remaining < 8 - offset ? remaining : 8 - offset;
    done += taken;
    remaining -= taken;
    // Only the first byte can start above bit 0.
    offset = 0;
    ++byte;
  }
  *valueOut = result;
  return 1;
}

int CanSignalInsert(uint8_t payload[8], char, char, int16_t length, int16_t startBit, uint64_t value) {
  if (!payload || !FieldInRange(length, startBit)) return 0;
  int byte = startBit / 8, offset = startBit % 8, done = 0, remaining = length, highest = 0;
  while (remaining > 0 && byte < 8) {
    const uint64_t source = value >> done;
    // The mask may reach past the room above offset; the shift moves the excess beyond bit 7,
    // where the cast drops it.
    const uint8_t mask = RemainingMask(remaining);
    if (mask == 0xFF && offset == 0)
      payload[byte] = uint8_t(source);
    else
      payload[byte] = uint8_t(((source & mask) << offset) | (payload[byte] & ~(unsigned(mask) << offset)));
    highest = byte;
    const int taken = remaining < 8 - offset ? remaining : 8 - offset;
    done += taken;
    remaining -= taken;
    offset = 0;
    ++byte;
  }
  return highest;
}

int LookupCanMessageByName(const char*) { return -1; }
