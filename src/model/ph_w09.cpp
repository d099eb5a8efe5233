// Stand-ins for the common text routines until they are written in this folder:
// code-page and UTF-8 conversion and case-insensitive comparison.
#include "model/ph_w09.h"

namespace {
// Code points of bytes 0x80..0xFF; a hole of Windows-1252 maps to 0x8000 + byte.
const uint16_t kCp850High[128] = {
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
// The holes have distinct values so that EncodeText's table search finds the same byte again: byte
// 0x81 becomes 0x8081 and returns as 0x81.
const uint16_t kCp1252High[128] = {
    0x20AC, 0x8081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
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

// Only encoding 2 selects Windows-1252; any other number reads code page 850. ASCII is the same in
// both and needs no table.
uint32_t ByteToCodePoint(uint8_t b, int encoding) {
  if (b < 0x80) return b;
  return encoding == 2 ? kCp1252High[b - 0x80] : kCp850High[b - 0x80];
}

// Bytes of one UTF-8 character at s, its code point into cp; U+FFFD and 1 for a bad sequence, 0 at the end.
int DecodeUtf8(const uint8_t* s, uint32_t* cp) {
  uint8_t b = s[0];
  if (b == 0) return 0;
  if (b < 0x80) { *cp = b; return 1; }
  int n;
  // min is the smallest code point that needs the sequence length; anything below it was encoded
  // with too many bytes.
  uint32_t v, min;
  if ((b & 0xE0) == 0xC0) { n = 2; v = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { n = 3; v = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { n = 4; v = b & 0x07; min = 0x10000; }
  else { *cp = 0xFFFD; return 1; }
  for (int i = 1; i < n; ++i) {
    // DecodeText stops on the negative result and does not count the incomplete character's bytes
    // as used.
    if (s[i] == 0) return -1;  // cut off by the terminator
    // Consuming just the lead byte lets decoding resume at the next one: E2 41 gives U+FFFD and
    // then 'A'.
    if ((s[i] & 0xC0) != 0x80) { *cp = 0xFFFD; return 1; }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x02 through 0x82 to 0x20AC.
    v = (v << 6) | (s[i] & 0x3F);
  }
  // Overlong forms, surrogates and values above U+10FFFF are replaced, but their whole length is
  // consumed: C0 80 gives v = 0, below min 0x80, so the result is U+FFFD with 2 bytes used.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
  *cp = v;
  return n;
}
}  // namespace

// Returns the number of code points and reports the bytes read, so a long text can be decoded in
// pieces. Decoding ends at the terminator, at capacity, at an incomplete UTF-8 character or at
// once for an encoding outside 0..4.
int DecodeText(const char* text, int encoding, uint32_t* codePoints, int* bytesUsed, int capacity) {
  int count = 0, used = 0;
  if (text && codePoints && capacity > 0) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    while (count < capacity) {
      if (encoding >= 0 && encoding <= 2) {
        if (s[used] == 0) break;
        codePoints[count++] = ByteToCodePoint(s[used], encoding);
        used += 1;
      } else if (encoding == 3) {
        uint32_t cp = 0;
        int n = DecodeUtf8(s + used, &cp);
        if (n <= 0) break;
        codePoints[count++] = cp;
        used += n;
      } else if (encoding == 4) {
        const uint8_t* u = s + used;
        uint32_t cp = uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
        // The four bytes of a zero unit count as used, whereas the terminator of the byte
        // encodings does not.
        used += 4;
        if (cp == 0) { codePoints[count] = 0; break; }
        codePoints[count++] = cp;
      } else {
        break;
      }
    }
    // The closing zero is written only when there is room, so a caller whose array was filled must
    // go by the returned count.
    if (count < capacity) codePoints[count] = 0;
  }
  if (bytesUsed) *bytesUsed = used;
  return count;
}

// Returns the bytes written without the terminator. Output stops before a character that might not
// fit, so no character is split.
int EncodeText(const uint32_t* codePoints, int count, int encoding, char* output, int size) {
  if (!codePoints || !output || size <= 0) return 0;
  uint8_t* o = reinterpret_cast<uint8_t*>(output);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t cp = codePoints[i];
    if (encoding >= 0 && encoding <= 2) {
      if (n >= size) break;
      // A code point above 127 that the table lacks keeps its low byte: U+20AC gives 0xAC in code
      // page 850.
      uint8_t b = uint8_t(cp);
      if (cp > 127) {
        const uint16_t* t = encoding == 2 ? kCp1252High : kCp850High;
        for (int k = 0; k < 128; ++k)
          if (t[k] == cp) { b = uint8_t(0x80 + k); break; }
      }
      o[n++] = b;
    } else if (encoding == 3) {
      // Four free bytes are demanded even for a one-byte character, so up to three bytes can stay
      // unused at the end.
      if (size - n < 4) break;
      // Values that UTF-8 cannot carry are replaced before the length is chosen; U+FFFD then takes
      // three bytes.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
      if (cp < 0x80) o[n++] = uint8_t(cp);
      else if (cp < 0x800) { o[n++] = uint8_t(0xC0 | cp >> 6); o[n++] = uint8_t(0x80 | (cp & 0x3F)); }
      else if (cp < 0x10000) {
        o[n++] = uint8_t(0xE0 | cp >> 12); o[n++] = uint8_t(0x80 | (cp >> 6 & 0x3F)); o[n++] = uint8_t(0x80 | (cp & 0x3F));
      } else {
        o[n++] = uint8_t(0xF0 | cp >> 18); o[n++] = uint8_t(0x80 | (cp >> 12 & 0x3F));
        o[n++] = uint8_t(0x80 | (cp >> 6 & 0x3F)); o[n++] = uint8_t(0x80 | (cp & 0x3F));
      }
    } else if (encoding == 4) {
      if (size - n < 4) break;
      for (int k = 0; k < 4; ++k) o[n++] = uint8_t(cp >> (8 * k));
    } else {
      break;
    }
  }
  // With 32-bit units the terminator is a whole zero unit, written only if four bytes remain. In
  // the other encodings a completely filled buffer likewise gets none, so the returned length
  // decides.
  if (encoding == 4) {
    if (size - n >= 4) for (int k = 0; k < 4; ++k) o[n + k] = 0;
  } else if (n < size) {
    o[n] = 0;
  }
  return n;
}

// Goes through the Unicode value shared by both tables: 0xE4 is U+00E4, which code page 850 has at
// 0x84.
uint8_t Cp1252ToCp850Char(uint8_t c) {
  if (c < 0x80) return c;
  uint32_t cp = kCp1252High[c - 0x80];
  for (int k = 0; k < 128; ++k)
    if (kCp850High[k] == cp) return uint8_t(0x80 + k);
  // Characters without a counterpart become 0xA8, the inverted question mark of code page 850.
  return 168;
}

// The sign of the result gives the order, with a null text before any other. Equal zero bytes end
// the loop, so neither text is read past its terminator even when n is larger.
int CompareNoCaseN(const char* a, const char* b, int n) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (int i = 0; n <= 0 || i < n; ++i) {
    int ca = uint8_t(a[i]), cb = uint8_t(b[i]);
    // Folding to upper case puts letters before the characters between 'Z' and 'a': "a" against
    // "_" gives 65 - 95 = -30.
    if (ca >= 'a' && ca <= 'z') ca -= 32;
    if (cb >= 'a' && cb <= 'z') cb -= 32;
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, -1); }

// The region sizes are record count times record size, 25500 and 18360 bytes, and must follow any
// change of either.
TAddr APPL_VarDefTableAddr() { return TA_Region("appl.vardefs", 255u * 100u); }
TAddr APPL_VarValsTableAddr() { return TA_Region("appl.varvals", 255u * 72u); }

// Counts the bytes that are not continuation bytes (10xxxxxx): E2 82 AC 41 gives 2. A character
// cut off by n still counts through its lead byte.
int Utf8CharCount(const char* text, int n) {
  int count = 0;
  if (!text) return 0;
  for (int i = 0; i < n && text[i]; ++i)
    if ((uint8_t(text[i]) & 0xC0) != 0x80) ++count;
  return count;
}
