/*
 * Converts text between single-byte encodings, UTF-8 and UTF-32LE by way of 32-bit code points,
 * and counts or steps over UTF-8 characters in place. DecodeText and EncodeText first ask
 * ByteTable for a 256-entry table; a null answer sends them on to the UTF-8 and UTF-32LE branches.
 * The UTF-8 decoder and encoder work from the same row table, so they agree on lengths and ranges.
 * CharCodeAt steps to a character and then lets DecodeText read just that one.
 */
#include "base/code_pages.h"

#include <array>
#include <cstring>

#include "base/common_bytes.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Upper halves (bytes 0x80..0xFF); the lower halves map every byte to itself
// except the four arrow glyphs of code page 850.
constexpr uint16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

constexpr uint16_t kCp1252High[128] = {
    0x20AC, 0x25AF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x808D, 0x017D, 0x808F,
    0x8090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x809D, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

using CodeTable = std::array<uint16_t, 256>;

// The arrows go in after the identity fill because they overwrite four of its entries.
constexpr CodeTable MakeTable(const uint16_t (&high)[128], bool arrows) {
  CodeTable t{};
  for (int i = 0; i < 128; ++i) t[i] = uint16_t(i);
  for (int i = 0; i < 128; ++i) t[128 + i] = high[i];
  if (arrows) {
    t[0x10] = 0x25B6;
    t[0x11] = 0x25C0;
    t[0x1E] = 0x25B2;
    t[0x1F] = 0x25BC;
  }
  return t;
}

constexpr CodeTable kCp850 = MakeTable(kCp850High, true);
constexpr CodeTable kCp1252 = MakeTable(kCp1252High, false);

// Null means "not a byte encoding", which callers use to choose their branch.
const CodeTable* ByteTable(int encoding) {
  switch (encoding) {
    case ENC_CP850:
    case ENC_CP850_ALT: return &kCp850;
    case ENC_CP1252: return &kCp1252;
    default: return nullptr;
  }
}

// Classic UTF-8 forms of one to six bytes; the all-zero row ends the table.
struct Utf8Row {
  // A row's index is also its number of continuation bytes. largest is all one bits, so it serves
  // both as the upper limit and as the mask for the payload; smallest exposes overlong forms.
  uint8_t leadMask, leadValue, shift;
  uint32_t largest, smallest;
};
constexpr Utf8Row kUtf8Rows[7] = {
    {0x80, 0x00, 0, 0x7F, 0},
    {0xE0, 0xC0, 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 12, 0xFFFF, 0x800},
    {0xF8, 0xF0, 18, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 24, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 30, 0x7FFFFFFF, 0x4000000},
    {0, 0, 0, 0, 0},
};

inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
inline bool IsSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Row that takes a lead byte, -1 for bytes no row takes (0x80..0xBF, 0xFE, 0xFF).
int Utf8RowOf(uint8_t lead) {
  for (int r = 0; kUtf8Rows[r].leadMask; ++r)
    if ((lead & kUtf8Rows[r].leadMask) == kUtf8Rows[r].leadValue) return r;
  return -1;
}

int DecodeUtf8(const uint8_t* p, uint32_t* out, int capacity, int* used) {
  const uint8_t* start = p;
  int count = 0;
  while (count < capacity && *p) {
    int row = Utf8RowOf(*p);
    if (row < 0) {  // stray byte: one replacement, move on by one byte
      out[count++] = kReplacement;
      ++p;
      continue;
    }
    // The lead byte's marker bits stay in acc until the mask below removes them: C3 A9 gives
    // 0x30E9, and 0x30E9 & 0x7FF is U+00E9.
    uint32_t acc = *p;
    const uint8_t* q = p + 1;
    bool cut = false, broken = false;
    for (int i = 0; i < row; ++i, ++q) {
      // The terminator must be tested before the continuation check, which it would also fail;
      // otherwise the text would count as broken and p would step past its end.
      if (*q == 0) {
        cut = true;
        break;
      }
      if (!IsContinuation(*q)) {
        broken = true;
        break;
      }
      acc = (acc << 6) | (*q & 0x3Fu);
    }
    if (cut) {  // a sequence cut by the end of the text yields nothing
      p = q;
      break;
    }
    if (broken) {  // the byte that broke the sequence goes with it
      out[count++] = kReplacement;
      // q is not at the terminator here, since that case has set cut, so q + 1 is still inside the
      // text or on its end.
      p = q + 1;
      continue;
    }
    uint32_t cp = acc & kUtf8Rows[row].largest;
    // Overlong forms such as C0 80 fail the smallest test. Five- and six-byte forms start above
    // 0x10FFFF, so each complete one becomes a single replacement.
    if (cp < kUtf8Rows[row].smallest || cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
    out[count++] = cp;
    p = q;
  }
  if (used) *used = int(p - start);
  return count;
}

int EncodeUtf8(const uint32_t* cps, int count, uint8_t* out, int size) {
  int n = 0;
  // Four bytes is the longest form left after the replacement below, so checking once per
  // character is enough. It also means that nothing more is written once fewer than four bytes
  // remain, not even ASCII.
  for (int i = 0; i < count && size - n >= 4; ++i) {
    uint32_t cp = cps[i];
    if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
    int row = 0;
    while (kUtf8Rows[row].largest < cp) ++row;
    int shift = kUtf8Rows[row].shift;
    // The lead byte takes the topmost bits and each following byte the next six: U+20AC uses the
    // row with shift 12 and gives E2 82 AC.
    out[n++] = uint8_t(kUtf8Rows[row].leadValue | (cp >> shift));
    for (shift -= 6; shift >= 0; shift -= 6) out[n++] = uint8_t(0x80 | ((cp >> shift) & 0x3F));
  }
  return n;
}

// Byte of a code point in a byte encoding: the upper half first, then the arrow
// glyphs of the lower half; code points a table lacks become their low byte.
uint8_t ByteOf(const CodeTable& t, uint32_t cp) {
  // This comes before the table search, so U+0010 stays byte 0x10 even in code page 850, where
  // that byte decodes to an arrow.
  if (cp <= 127) return uint8_t(cp);
  for (int i = 128; i < 256; ++i)
    if (t[i] == cp) return uint8_t(i);
  for (int i = 1; i < 128; ++i)
    if (t[i] == cp) return uint8_t(i);
  // For example U+20AC, which code page 850 lacks, becomes 0xAC.
  return uint8_t(cp & 0xFF);
}

}  // namespace

int DecodeText(const char* text, int encoding, uint32_t* codePoints, int* bytesUsed, int capacity) {
  if (bytesUsed) *bytesUsed = 0;
  if (!text || !codePoints || capacity <= 0) return 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int count = 0, used = 0;
  if (const CodeTable* t = ByteTable(encoding)) {
    while (count < capacity && p[count]) {
      codePoints[count] = (*t)[p[count]];
      ++count;
    }
    used = count;
  } else if (encoding == ENC_UTF8) {
    count = DecodeUtf8(p, codePoints, capacity, &used);
  } else if (encoding == ENC_UTF32LE) {
    // When capacity runs out first, the zero unit is neither read nor counted in used.
    while (count < capacity) {
      uint32_t unit = GetLE32(p + used);
      used += 4;
      if (unit == 0) break;
      codePoints[count++] = unit;
    }
  } else {
    return 0;
  }
  // A full buffer gets no terminator, so callers must rely on the returned count.
  if (count < capacity) codePoints[count] = 0;
  if (bytesUsed) *bytesUsed = used;
  return count;
}

int EncodeText(const uint32_t* codePoints, int count, int encoding, char* output, int size) {
  if (!codePoints || !output || size <= 0) return 0;
  uint8_t* out = reinterpret_cast<uint8_t*>(output);
  int n = 0;
  if (const CodeTable* t = ByteTable(encoding)) {
    for (; n < count && n < size; ++n) out[n] = ByteOf(*t, codePoints[n]);
    if (n < size) out[n] = 0;
  } else if (encoding == ENC_UTF8) {
    n = EncodeUtf8(codePoints, count, out, size);
    if (n < size) out[n] = 0;
  } else if (encoding == ENC_UTF32LE) {
    for (int i = 0; i < count && size - n >= 4; ++i, n += 4) PutLE32(out + n, codePoints[i]);
    // The terminator is a whole zero unit, written only if four bytes are left; n does not include
    // it.
    if (size - n >= 4) out[n] = out[n + 1] = out[n + 2] = out[n + 3] = 0;
  } else {
    out[0] = 0;
  }
  return n;
}

// Searches the whole code page 850 table for the byte's code point: 0xE9 gives 0x82. Bytes 0x10,
// 0x11, 0x1E and 0x1F find no match, because arrows occupy those entries, and give 168, the
// position of U+00BF.
uint8_t Cp1252ToCp850Char(uint8_t byte) {
  uint16_t cp = kCp1252[byte];
  for (int i = 0; i < 256; ++i)
    if (kCp850[i] == cp) return uint8_t(i);
  return 168;
}

int Utf8CharCount(const char* text, int n) {
  if (!text || n <= 0) return 0;
  // the bytes less the continuation bytes (10xxxxxx), eight at a time
  const size_t length = strnlen(text, size_t(n));
  size_t continuations = 0, i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    // Shifting left by one puts each byte's bit 6 under its bit 7, so a bit survives only where
    // bit 7 is set and bit 6 clear. Bits that cross into the next byte land in its bit 0 and are
    // masked off. E2 82 AC has two such bytes, leaving one character.
    continuations += size_t(__builtin_popcountll(word & ~(word << 1) & 0x8080808080808080ull));
  }
  for (; i < length; ++i) continuations += IsContinuation(uint8_t(text[i])) ? 1 : 0;
  return int(length - continuations);
}

namespace {
// Offset behind the first n characters; found receives how many were there.
int SkipUtf8(const char* text, int n, int* found) {
  int i = 0, chars = 0;
  // Without this exit a negative n would never equal chars and the scan would run to the
  // terminator.
  if (n <= 0) {
    *found = 0;
    return 0;
  }
  for (; text[i]; ++i) {
    if (!IsContinuation(uint8_t(text[i]))) {
      // Stopping only at the next character's first byte takes the continuation bytes of the nth
      // along: for C3 A9 21 and n = 1 the result is 2.
      if (chars == n) break;
      ++chars;
    }
  }
  *found = chars;
  return i;
}
}  // namespace

int Utf8SkipChars(const char* text, int n) {
  if (!text) return 0;
  int found;
  return SkipUtf8(text, n, &found);
}

int Utf8AdvanceChars(const char** cursor, int n) {
  if (!cursor || !*cursor) return n > 0 ? n : 0;
  int found;
  *cursor += SkipUtf8(*cursor, n, &found);
  // With n = 5 on "abc" the cursor ends on the terminator and 2 is returned.
  return n > found ? n - found : 0;
}

// Does not stop at a terminator, so all n bytes must be readable; callers with terminated text
// bound n by strnlen first. Zero bytes count as ASCII.
bool AsciiBytes(const char* text, size_t n) {
  uint64_t bits = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    bits |= word;
  }
  for (; i < n; ++i) bits |= uint8_t(text[i]);
  return !(bits & 0x8080808080808080ull);
}

uint32_t CharCodeAt(const char* text, int encoding, int index) {
  if (!text || index < 0) return 0;
  const char* p = text;
  if (const CodeTable* t = ByteTable(encoding)) {
    // one byte a character: the character at the index, or none behind the end
    return strnlen(text, size_t(index) + 1) > size_t(index) ? (*t)[uint8_t(text[index])] : 0;
  } else if (encoding == ENC_UTF8) {
    // ASCII up to the index: a byte a character there too
    const size_t reach = strnlen(text, size_t(index) + 1);
    if (AsciiBytes(text, reach)) return reach > size_t(index) ? uint8_t(text[index]) : 0;
    // An index equal to the character count passes this test with the cursor on the terminator,
    // and the decode below then yields 0.
    if (Utf8AdvanceChars(&p, index) > 0) return 0;
  } else if (encoding == ENC_UTF32LE) {
    // Stops on the zero unit instead of passing it, so an index beyond the end also decodes to 0.
    for (int i = 0; i < index && GetLE32(reinterpret_cast<const uint8_t*>(p)); ++i) p += 4;
  } else {
    return 0;
  }
  uint32_t cp[2] = {0, 0};
  DecodeText(p, encoding, cp, nullptr, 1);
  return cp[0];
}
