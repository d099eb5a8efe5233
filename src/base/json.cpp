/*
 * Reads JSON directly from its text, without building a tree, and writes escaped strings. The skip
 * routines check and step over a value; JSON_FindKey uses them to pass unwanted members and
 * returns a pointer into the text, which a typed reader can then take. Values and containers call
 * each other with a growing depth, which bounds the recursion. The skip routines move the cursor
 * only on success, while JSON_ReadString also moves it when it stops early. The text must be
 * zero-terminated, since the terminator is what ends a scan of incomplete input.
 */
#include "base/json.h"

#include <cstdlib>
#include <cstring>

#include "base/code_pages.h"
#include "base/common_numbers.h"
#include "base/common_text.h"

namespace {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipWhite(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// Up to four hexadecimal digits at p; q behind them.
uint32_t HexCodePoint(const char* p, const char** q) {
  uint32_t cp = 0;
  int d, i = 0;
  for (; i < 4 && (d = HexDigitValue(p[i])) >= 0; ++i) cp = cp << 4 | uint32_t(d);
  *q = p + i;
  return cp;
}

// Length of the UTF-8 sequence of several bytes at p and its code point; 0
// when the byte at p does not begin one.
int Utf8Sequence(const char* p, uint32_t* cp) {
  const auto b = static_cast<unsigned char>(p[0]);
  int len;
  uint32_t value;
  // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 lie beyond U+10FFFF. The
  // bytes E2 82 AC give 2, then 0x82, then 0x20AC.
  if (b >= 0xC2 && b <= 0xDF) len = 2, value = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) len = 3, value = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) len = 4, value = b & 0x07;
  else return 0;
  for (int i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    // The terminator fails this test as well, so a sequence cut off by the end of the text is not
    // read beyond it.
    if ((c & 0xC0) != 0x80) return 0;
    value = value << 6 | (c & 0x3F);
  }
  *cp = value;
  return len;
}

// The delimiter test keeps "trueish" from passing as "true". p[length] is read only after all
// characters matched, so it lies at most on the terminator.
bool MatchKeyword(const char* p, const char* word, int length) {
  return std::strncmp(p, word, size_t(length)) == 0 && JSON_IsDelimiter(static_cast<unsigned char>(p[length]));
}

// Declared ahead because containers and values call each other.
int SkipValueAt(const char** cursor, int flags, int* type, int depth);

// An array or an object: elements (values, or members "name":value) with a
// comma only behind an element, also one before the closing bracket. Values of
// an array need a comma between them; members of an object do not.
int SkipContainerAt(const char** cursor, int flags, int depth, char open) {
  // The outermost container has depth 1, so JSON_MAX_DEPTH nested containers are accepted and one
  // more fails the whole value.
  if (!cursor || !*cursor || depth > JSON_MAX_DEPTH) return 0;
  const bool object = open == '{';
  const char close = object ? '}' : ']';
  const char* start = *cursor;
  const char* p = SkipWhite(start);
  if (*p != open) return 0;
  ++p;
  bool element = false;  // an element since the last comma
  for (;;) {
    p = SkipWhite(p);
    const char c = *p;
    if (c == close) break;
    if (c == ',') {
      // A comma needs an element before it: "[1,]" passes, "[,1]" and "[1,,2]" do not.
      if (!element) return 0;
      element = false;
      ++p;
      continue;
    }
    // An object reads the name and the colon here; an array refuses a second value without a
    // comma, as in "[1 2]".
    if (object ? (c != '"' || !JSON_SkipString(&p) || !JSON_ExpectChar(&p, ':')) : element) return 0;
    // The terminator begins no value, so an array left open fails here.
    if (!SkipValueAt(&p, flags, nullptr, depth)) return 0;
    element = true;
  }
  *cursor = p + 1;
  return int(*cursor - start);
}

// A value inside a container of the given depth (0 at the top).
int SkipValueAt(const char** cursor, int flags, int* type, int depth) {
  // Set before the first return, so a caller that ignores the result still sees JSON_NONE after a
  // failure.
  if (type) *type = JSON_NONE;
  if (!cursor || !*cursor) return 0;
  const char* start = *cursor;
  const char* p = SkipWhite(start);
  int t = JSON_NONE;
  switch (*p) {
    case '"':
      if (JSON_SkipString(&p)) t = JSON_STRING;
      break;
    case '[':
      if (SkipContainerAt(&p, flags, depth + 1, '[')) t = JSON_ARRAY;
      break;
    case '{':
      if (SkipContainerAt(&p, flags, depth + 1, '{')) t = JSON_OBJECT;
      break;
    case 't':
      if (MatchKeyword(p, "true", 4)) p += 4, t = JSON_TRUE;
      break;
    case 'f':
      if (MatchKeyword(p, "false", 5)) p += 5, t = JSON_FALSE;
      break;
    case 'n':
      if (MatchKeyword(p, "null", 4)) p += 4, t = JSON_NULL;
      break;
    default:
      if ((flags & JSON_ALLOW_BARE_NAMES) && JSON_IsNameStart(static_cast<unsigned char>(*p))) {
        JSON_ReadName(&p);
        t = JSON_BARE_NAME;
        break;
      }
      {
        // A number's characters; their form is not checked further.
        const char* q = p;
        if (*q == '-') ++q;
        while (IsDigit(*q)) ++q;
        if (*q == '.')
          for (++q; IsDigit(*q);) ++q;
        if (*q == 'e' || *q == 'E') {
          ++q;
          if (*q == '+' || *q == '-') ++q;
          while (IsDigit(*q)) ++q;
        }
        // Without progress the character begins no value, for example a stray ']' or the
        // terminator, and t stays JSON_NONE.
        if (q != p) p = q, t = JSON_NUMBER;
      }
      break;
  }
  if (t == JSON_NONE) return 0;
  if (type) *type = t;
  *cursor = p;
  return int(p - start);
}

}  // namespace

// ---- scanning ----

char JSON_SkipSpaces(const char** cursor) {
  *cursor = SkipWhite(*cursor);
  return **cursor;
}

char JSON_SkipSpacesIfAny(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  return JSON_SkipSpaces(cursor);
}

int JSON_ExpectChar(const char** cursor, char c) {
  if (!cursor || !*cursor) return 0;
  const char* p = SkipWhite(*cursor);
  // A zero c is refused because matching the terminator would move the cursor behind the text.
  if (*p != c || !c) return 0;
  *cursor = p + 1;
  return 1;
}

int32_t JSON_ReadInt(const char** cursor, int32_t defaultValue) {
  if (!cursor || !*cursor) return defaultValue;
  // Preset because the parser leaves value and cursor alone when it finds no digit. A fraction is
  // not consumed: "12.7" gives 12 with the cursor on the ".".
  int32_t value = defaultValue;
  *cursor += ParseDecimalSaturated(*cursor, &value);
  return value;
}

int JSON_IsNameStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
int JSON_IsNameChar(int c) { return JSON_IsNameStart(c) || (c >= '0' && c <= '9'); }

int JSON_IsDelimiter(int c) {
  // The mask makes a negative char and its unsigned byte give the same answer.
  c &= 0xFF;
  if (c <= 0x20 || c >= 0x80) return 1;
  return std::strchr("\"(),./:;[\\]{}", c) != nullptr;
}

int JSON_ReadName(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  if (!JSON_IsNameStart(static_cast<unsigned char>(*p))) return 0;
  while (JSON_IsNameChar(static_cast<unsigned char>(*p))) ++p;
  const int length = int(p - *cursor);
  *cursor = p;
  return length;
}

int JSON_SkipString(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  const char* start = *cursor;
  const char* p = SkipWhite(start);
  if (*p != '"') return 0;
  for (++p; *p != '"'; ++p) {
    // No closing quote: the cursor still stands where it was.
    if (!*p) return 0;
    // A backslash before an unknown character is passed alone, and that character is then examined
    // like an ordinary one.
    if (*p != '\\') continue;
    const char e = p[1];
    if (e == 'u') {
      HexCodePoint(p + 2, &p);
      // HexCodePoint leaves p behind the digits; one step back makes up for the loop's own
      // increment.
      --p;
    } else if (e && std::strchr("\"/\\bfnrt", e)) {
      // Steps onto the escaped character, so that an escaped quote does not close the string.
      ++p;
    }
  }
  *cursor = p + 1;
  return int(*cursor - start);
}

int JSON_SkipValue(const char** cursor, int flags, int* type) { return SkipValueAt(cursor, flags, type, 0); }
int JSON_SkipArray(const char** cursor, int flags) { return SkipContainerAt(cursor, flags, 1, '['); }
int JSON_SkipObject(const char** cursor, int flags) { return SkipContainerAt(cursor, flags, 1, '{'); }

int JSON_SkipValueThenExpect(const char** cursor, char c) {
  // The result is not needed: if no value could be skipped, the cursor has not moved and c is
  // expected right there.
  JSON_SkipValue(cursor, 0, nullptr);
  return JSON_ExpectChar(cursor, c);
}

// Searches the members of the outermost object only; nested objects are stepped over whole. Names
// are compared as written, with escapes not decoded, and the first of several equal names is
// found.
const char* JSON_FindKey(const char* text, const char* name) {
  if (!text || !name) return nullptr;
  const size_t wanted = std::strlen(name);
  const char* p = SkipWhite(text);
  if (*p != '{') return nullptr;
  ++p;
  for (;;) {
    p = SkipWhite(p);
    if (*p == ',') {
      ++p;
      continue;
    }
    // The closing brace ends the search here, as does anything else that is no name.
    if (*p != '"') return nullptr;
    const char* member = p + 1;
    if (!JSON_SkipString(&p)) return nullptr;
    // p is behind the closing quote and member behind the opening one, so for "Port" the
    // difference less one is 4.
    const size_t length = size_t(p - 1 - member);
    if (!JSON_ExpectChar(&p, ':')) return nullptr;
    p = SkipWhite(p);
    // The whole name, so that a shorter member ("P") never answers for "Port".
    if (length > 0 && length == wanted && std::memcmp(member, name, length) == 0) return p;
    // A malformed value ends the search, even if the wanted member stands behind it.
    if (!SkipValueAt(&p, 0, nullptr, 1)) return nullptr;
  }
}

// ---- typed readers ----

int JSON_ReadString(const char** cursor, char* buffer, int size, int encoding) {
  if (!buffer || size <= 0) return 0;
  // Emptied first, so the returns below leave a terminated text.
  buffer[0] = 0;
  if (!cursor || !*cursor) return 0;
  const int room = size - 1;
  int n = 0;
  const char* p = SkipWhite(*cursor);
  if (*p != '"') {
    const char* name = p;
    const int length = JSON_ReadName(&p);
    // A bare name that is too long is cut in the buffer, but the cursor still moves behind the
    // whole name.
    n = length < room ? length : room;
    std::memcpy(buffer, name, size_t(n));
    buffer[n] = 0;
    *cursor = p;
    return n;
  }
  ++p;
  for (;;) {
    const char c = *p;
    if (!c) break;
    if (c == '"') {
      ++p;
      break;
    }
    uint32_t cp = 0;
    const char* next = nullptr;
    int plain = -1;  // a single byte to store, or -1 for a code point
    if (c == '\\') {
      switch (p[1]) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = 8; break;
        case 'f': plain = 12; break;
        case 'n': plain = 10; break;
        case 'r': plain = 13; break;
        case 't': plain = 9; break;
        case 'u':
          cp = HexCodePoint(p + 2, &next);
          // A pair of surrogate escapes is one character.
          if (cp >= 0xD800 && cp < 0xDC00 && next[0] == '\\' && next[1] == 'u') {
            const char* low = nullptr;
            const uint32_t second = HexCodePoint(next + 2, &low);
            // The second half must have all four digits. D83D and DE00 give 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            if (second >= 0xDC00 && second < 0xE000 && low == next + 6) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (second - 0xDC00);
              next = low;
            }
          }
          break;
        default:
          // The backslash is dropped; the next character is an ordinary one.
          ++p;
          continue;
      }
      if (plain >= 0) next = p + 2;
    } else {
      // A byte that begins no valid sequence is copied unchanged instead of being refused.
      const int length = (static_cast<unsigned char>(c) >= 0x80) ? Utf8Sequence(p, &cp) : 0;
      if (length) {
        next = p + length;
      } else {
        plain = static_cast<unsigned char>(c);
        next = p + 1;
      }
    }
    char encoded[8];
    int length = 1;
    if (plain >= 0) {
      encoded[0] = char(plain);
    } else {
      // U+0000 would end the text early: it is left out.
      length = cp ? EncodeText(&cp, 1, encoding, encoded, int(sizeof encoded)) : 0;
    }
    // A character is stored whole or not at all. The cursor then stays on the first one that did
    // not fit, not behind the closing quote.
    if (length > room - n) break;
    std::memcpy(buffer + n, encoded, size_t(length));
    n += length;
    p = next;
  }
  buffer[n] = 0;
  *cursor = p;
  return n;
}

namespace {

// Optional quote, then true or false after blanks and tabs: 1 or 0; else -1.
int BoolKeyword(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  if (MatchKeyword(p, "true", 4)) return 1;
  if (MatchKeyword(p, "false", 5)) return 0;
  return -1;
}

int32_t SaturatedTimesTen(int32_t v) {
  const int64_t w = int64_t(v) * 10;
  return w > INT32_MAX ? INT32_MAX : w < INT32_MIN ? INT32_MIN : int32_t(w);
}

}  // namespace

// A null text gives the default, so the result of JSON_FindKey can be passed in unchecked.
int32_t JSON_ReadIntOrBool(const char* text, int32_t defaultValue) {
  if (!text) return defaultValue;
  const char* p = text;
  if (*p == '"') ++p;
  int32_t value = 0;
  const int used = ParseDecimalSaturated(p, &value);
  if (!used) {
    const int b = BoolKeyword(p);
    return b >= 0 ? b : defaultValue;
  }
  p += used;
  // The fraction is dropped, not rounded: "2.75" gives 2. It is stepped over to reach an exponent
  // behind it.
  if (*p == '.')
    for (++p; IsDigit(*p);) ++p;
  if (*p == 'e' || *p == 'E') {
    int32_t exponent = 0;
    if (ParseDecimalSaturated(p + 1, &exponent)) {
      // Ten steps saturate any value or bring it to 0.
      for (int i = 0; i < exponent && i < 10; ++i) value = SaturatedTimesTen(value);
      // Negated in 64 bits because a saturated exponent can be INT32_MIN, which has no positive
      // int32 counterpart.
      for (int i = 0; i < -int64_t(exponent) && i < 10; ++i) value /= 10;
    }
  }
  return value;
}

double JSON_ReadFloatOrBool(const char* text, double defaultValue) {
  if (!text) return defaultValue;
  const char* p = text;
  if (*p == '"') ++p;
  const char* q = p;
  while (*q == ' ') ++q;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  // A digit is required before strtod is called, so its words for infinity and not-a-number are
  // not accepted. BoolKeyword gets p, in front of the sign, so "-true" gives the default.
  if (!IsDigit(*q)) {
    const int b = BoolKeyword(p);
    return b >= 0 ? double(b) : defaultValue;
  }
  // strtod over the digits, fraction and exponent ("0x" is no hexadecimal prefix here).
  const double magnitude = (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) ? 0.0 : std::strtod(q, nullptr);
  return negative ? -magnitude : magnitude;
}

// ---- writing ----

void JSON_WriteString(char** cursor, const char* end, const char* text) {
  if (!cursor || !*cursor || !end) return;
  char* p = *cursor;
  // Two quotes and the terminator need three bytes; with less room no string is written and the
  // cursor stays.
  if (end - p > 2) {
    *p++ = '"';
    for (const char* s = text ? text : ""; *s; ++s) {
      const auto c = static_cast<unsigned char>(*s);
      char escaped[8];
      int length = 2;
      escaped[0] = '\\';
      switch (c) {
        case '\t': escaped[1] = 't'; break;
        case '\n': escaped[1] = 'n'; break;
        case '\r': escaped[1] = 'r'; break;
        case '"': escaped[1] = '"'; break;
        case '\\': escaped[1] = '\\'; break;
        default:
          if (c < 0x20) {
            std::memcpy(escaped + 1, "u00", 3);
            ByteToHex(escaped + 4, uint8_t(c));
            length = 6;
          } else {
            escaped[0] = char(c);
            length = 1;
          }
          break;
      }
      // Room must stay for the closing quote and the terminator.
      if (end - p - length < 2) break;
      // An escape is copied whole, so a text cut for lack of room still ends in a valid, closed
      // string.
      std::memcpy(p, escaped, size_t(length));
      p += length;
    }
    *p++ = '"';
    *cursor = p;
  }
  // The cursor stays on this terminator, so the next write continues the text there.
  if (end - p >= 1) *p = 0;
}
