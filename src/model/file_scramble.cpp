/*
 * Shifts digits and letters within their own ranges by a running state that starts from the key
 * and advances with each plain character; other characters pass unchanged. Both directions share
 * one routine, and each line starts afresh, so it can be descrambled alone.
 */
#include "model/file_scramble.h"

namespace {

constexpr uint16_t kKeyStart = 0x5A3C;

// Feedback bit: XOR of bits 15, 13, 12 and 10 of the state.
uint16_t Feedback(uint16_t s) { return uint16_t(((s >> 15) ^ (s >> 13) ^ (s >> 12) ^ (s >> 10)) & 1u); }

uint16_t Advance(uint16_t state, uint8_t character, uint16_t key) {
  state = uint16_t((state << 1) | Feedback(state));
  state = uint16_t(state ^ character);
  return state ? state : key;
}

template <bool Scramble>
void Transform(const char* text, char* output, int maximum, int32_t key) {
  if (!text || !output || maximum <= 0) return;
  // Only the low 15 bits count; when they are 0 the text is copied as it is.
  if ((key & 0x7FFF) == 0) {
    CopyTextBounded(text, output, maximum);
    return;
  }
  const uint16_t start = uint16_t(key & 0x7FFF);
  uint16_t state = start;
  int i = 0;
  for (; i < maximum && text[i]; i++) {
    uint8_t c = uint8_t(text[i]);
    if (c == '\r' || c == '\n') {
      output[i] = char(c);
      state = start;
      continue;
    }
    int sign = Scramble ? 1 : -1;
    uint8_t r = c;
    // The added 10 keeps the sum from going negative. With state % 10 equal to 5, '7' becomes '2',
    // and back: 2 - 5 + 10 gives '7'.
    if (c >= '0' && c <= '9') r = uint8_t('0' + ((c - '0') + sign * (state % 10) + 10) % 10);
    else if (c >= 'A' && c <= 'Z') r = uint8_t('A' + ((c - 'A') + sign * (state % 26) + 26) % 26);
    else if (c >= 'a' && c <= 'z') r = uint8_t('a' + ((c - 'a') + sign * (state % 26) + 26) % 26);
    output[i] = char(r);
    // Both directions must feed in the plain character, or their states would drift apart.
    state = Advance(state, Scramble ? c : r, start);
  }
  if (i < maximum) output[i] = 0;
}

}  // namespace

int32_t PasswordToKey(const char* password) {
  if (!password || !password[0]) return 0;
  uint16_t state = kKeyStart;
  for (const char* p = password; *p; p++) {
    uint16_t fb = Feedback(state);
    state = uint16_t(((state << 1) ^ uint8_t(*p)) & 0xFFFE) | fb;
  }
  int32_t key = state & 0x7FFF;
  // 0 would mean no scrambling, so a password that yields 0 gets key 1.
  return key ? key : 1;
}

void ScrambleText(const char* text, char* output, int maximum, int32_t key) { Transform<true>(text, output, maximum, key); }
void DescrambleText(const char* text, char* output, int maximum, int32_t key) { Transform<false>(text, output, maximum, key); }

void CopyTextBounded(const char* source, char* destination, int size) {
  if (!source || !destination || source == destination || size <= 0) return;
  int i = 0;
  for (; i < size && source[i]; i++) destination[i] = source[i];
  if (i < size) destination[i] = 0;
}
