/*
 * Turns request text into codes, words and decoded strings, and builds response text in a caller's
 * buffer. The append functions chain: each leaves *out on the terminating zero, so the next call
 * overwrites it and the pieces join. They share one bound, Room, but differ when space runs out:
 * plain strings are cut, while numbers, entities and escapes go in whole or not at all. On the
 * reading side, keyword lookups and percent decoding each have one private worker, and the public
 * functions choose its variant. The constant tables are the only shared data.
 */
#include "net/XUT_HttpSrv_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/common_text.h"

// GET has code 0, which a failed lookup also returns; only the moved cursor tells the two apart.
// The blank in each text makes the method name match as a whole word.
const HttpKeyword HttpSrv_MethodTable[] = {
    {"GET ", 0}, {"POST ", 1}, {"PUT ", 2}, {"DELETE ", 4}, {"OPTIONS ", 5}, {nullptr, 0},
};

// The leading CR LF ties a match to the start of a line, so a header name inside another header's
// value is not taken. The colon keeps Accept from matching Accept-Language.
const HttpKeyword HttpSrv_HeaderTable[] = {
    {"\r\nHOST:", 1},
    {"\r\nUser-Agent:", 2},
    {"\r\nAccept:", 3},
    {"\r\nAccept-Language:", 4},
    {"\r\nAccept-Encoding:", 5},
    {"\r\nDNT:", 6},
    {"\r\nConnection:", 7},
    {"\r\nReferer:", 8},
    {"\r\nContent-Type:", 9},
    {"\r\nContent-Length:", 10},
    {"\r\nContent-Disposition:", 11},
    {"\r\nAccess-Control-Allow-Origin:", 12},
    {"\r\nCookie:", 13},
    {"\r\nOrigin:", 14},
    {"\r\nX-Xut-Page:", 15},
    {nullptr, 0},
};

const HttpKeyword HttpSrv_ContentTypeTable[] = {
    {"text/html; charset=ISO-8859-1", 0x4},
    {"text/html", 0x8},
    {"text/plain", 0x2},
    {"text", 0x1},
    {"image/x-icon", 0x40},
    {"image/bmp", 0x20},
    {"image", 0x10},
    {"video", 0x80},
    {"audio/x-wav", 0x200},
    {"audio", 0x100},
    {"application/x-www-form-urlencoded", 0x1000},
    {"application/json", 0x2000},
    {"application/octet-stream", 0x4000},
    {"application/xhtml", 0x8000},
    {"application/xml", 0x100000},
    {"application", 0x800},
    {"multipart/form-data", 0x10000},
    {"multipart", 0x20000},
    {"message", 0x40000},
    {"text/xml; charset=utf-8", 0x200000},
    {"text/xml", 0x100000},
    {nullptr, 0},
};

const HttpKeyword HttpSrv_DispositionTable[] = {{"form-data", 1}, {"attachment", 2}, {nullptr, 0}};

namespace {

// Characters that may still be written before end - 2.
int64_t Room(char* const* out, const char* end) { return int64_t(end - *out) - 2; }

// Needed after loops that may have appended nothing, where no other write has set the zero.
void Terminate(char** out, const char* end) {
  if (end - *out >= 2) **out = 0;
}

// Appends n characters when all of them fit; else nothing.
int AppendWhole(char** out, const char* end, const char* text, int n) {
  if (n <= 0 || Room(out, end) < n) return 0;
  std::memcpy(*out, text, size_t(n));
  *out += n;
  **out = 0;
  return n;
}

bool IsDelimiter(char c, char d1, char d2) { return c == 0 || c == d1 || c == d2; }

// Percent decoding up to a delimiter; plus turns "+" into a blank.
int Decode(const char* text, char* buffer, int max, char d1, char d2, bool plus) {
  if (!text) {
    if (buffer && max >= 0) buffer[0] = 0;
    return 0;
  }
  int used = 0, stored = 0;
  while (!IsDelimiter(text[used], d1, d2)) {
    char c = text[used++];
    int value = -1;
    if (c == '%') {
      int digits = 0, v = 0;
      // The delimiter test comes before each digit, so a cut escape such as "%4&" leaves the '&'
      // to end the outer loop instead of swallowing it.
      while (digits < 2 && !IsDelimiter(text[used], d1, d2)) {
        int h = HexDigitValue(text[used++]);
        // Once v is -1 it stays so, and a good second digit cannot revive a bad escape. "%41"
        // gives 4 * 16 + 1 = 65, 'A'.
        v = (h < 0 || v < 0) ? -1 : v * 16 + h;
        ++digits;
      }
      value = (digits == 2 && v > 0) ? v : -1;
    } else {
      // Through uint8_t, bytes above 127 stay positive and are not mistaken for the -1 that means
      // "store nothing".
      value = (plus && c == '+') ? ' ' : uint8_t(c);
    }
    // A full buffer stops only the storing; the scan goes on, so the returned count still leads to
    // the delimiter.
    if (value >= 0 && stored < max) buffer[stored++] = char(value);
  }
  if (buffer && max >= 0) buffer[stored] = 0;
  return used;
}

// Tries the table twice: first as prefixes of the input, then, if the input opens with a quote,
// for a row equal to the whole quoted text. The cursor moves only on a match. Rows with an empty
// text are passed over in the first pass, as they would match anything.
uint32_t ParseKeyword(const char** cursor, const HttpKeyword* table, bool noCase) {
  if (!cursor || !*cursor || !table) return 0;
  const char* p = *cursor;
  for (const HttpKeyword* row = table; row->text; ++row)
    if (row->text[0] && (noCase ? StartsWithNoCase(p, row->text) : StartsWith(p, row->text))) {
      *cursor = p + std::strlen(row->text);
      return row->code;
    }
  if (*p != '"') return 0;
  char quoted[255];
  int n = 0;
  const char* q = p + 1;
  while (*q && *q != '"' && n < 254) quoted[n++] = *q++;
  // Reached without a closing quote when the text ended or ran past 254 characters; neither is
  // looked up.
  if (*q != '"') return 0;
  quoted[n] = 0;
  for (const HttpKeyword* row = table; row->text; ++row)
    if (noCase ? CompareNoCase(row->text, quoted) == 0 : std::strcmp(row->text, quoted) == 0) {
      *cursor = q + 1;
      return row->code;
    }
  return 0;
}

}  // namespace

// ---- appending ----

int HttpSrv_AppendChar(char** out, const char* end, char c) {
  if (!out || !*out || c == 0 || Room(out, end) < 1) return 0;
  *(*out)++ = c;
  **out = 0;
  return 1;
}

int HttpSrv_AppendString(char** out, const char* end, const char* text) {
  if (!out || !*out) return 0;
  int n = 0;
  if (text)
    while (text[n] && Room(out, end) >= 1) *(*out)++ = text[n++];
  Terminate(out, end);
  return n;
}

int HttpSrv_AppendCRLF(char** out, const char* end) { return HttpSrv_AppendString(out, end, "\r\n"); }

int HttpSrv_AppendInt(char** out, const char* end, int64_t value, int width) {
  if (!out || !*out) return 0;
  char digits[16];
  int n = 0;
  // Negating in unsigned arithmetic keeps the lowest int64_t value from overflowing.
  uint64_t v = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    // Runs only when a sixteenth digit is due, so longer numbers are refused before anything is
    // written.
    if (n == 15) return 0;
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  int length = n + (value < 0 ? 1 : 0);
  if (width > 0 && length > width) return 0;
  // For -42 in width 6, length is 3 and total 6: three blanks, the sign, then the digits, which
  // were collected last first.
  int total = width > length ? width : length;
  if (Room(out, end) < total) return 0;
  for (int i = length; i < total; ++i) *(*out)++ = ' ';
  if (value < 0) *(*out)++ = '-';
  while (n) *(*out)++ = digits[--n];
  **out = 0;
  return total;
}

int HttpSrv_AppendFormatted(char** out, const char* end, const char* format, ...) {
  char text[513];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The finished text is appended as plain data, and can be cut a second time by the room in the
  // output.
  return HttpSrv_AppendString(out, end, text);
}

int HttpSrv_AppendContentLength(char** out, const char* end, int64_t length) {
  int n = HttpSrv_AppendString(out, end, "Content-Length: ");
  n += HttpSrv_AppendInt(out, end, length, 0);
  return n + HttpSrv_AppendCRLF(out, end);
}

// The lookup compares for equality, so type must be a single table code; a combination of flags
// that no row holds gives an empty value.
int HttpSrv_AppendContentType(char** out, const char* end, uint32_t type) {
  return HttpSrv_AppendFormatted(out, end, "Content-Type:%s\r\n", HttpSrv_KeywordText(type, HttpSrv_ContentTypeTable));
}

int HttpSrv_AppendHtmlEscaped(char** out, const char* end, const char* text) {
  if (!out || !*out) return 0;
  int n = 0;
  for (; text && *text; ++text) {
    const char* entity = nullptr;
    switch (*text) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#x27;"; break;
      default: break;
    }
    int added = entity ? AppendWhole(out, end, entity, int(std::strlen(entity))) : AppendWhole(out, end, text, 1);
    // Stops at the first piece that does not fit, so no later, shorter character slips in behind a
    // gap. With room for 4, '&' already ends the output because its entity needs 5.
    if (!added) break;
    n += added;
  }
  Terminate(out, end);
  return n;
}

int HttpSrv_AppendUrlEncoded(char** out, const char* end, const char* text) {
  if (!out || !*out) return 0;
  static const char hex[] = "0123456789ABCDEF";
  int n = 0;
  for (; text && *text; ++text) {
    // Unsigned, because a negative char would index outside hex. Byte 0xE9 becomes "%E9".
    uint8_t c = uint8_t(*text);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
    int added = plain ? AppendWhole(out, end, text, 1) : AppendWhole(out, end, escape, 3);
    if (!added) break;
    n += added;
  }
  Terminate(out, end);
  return n;
}

char* HttpSrv_PadWithSpaces(char* text, int width) {
  if (!text) return nullptr;
  if (width < 0) width = 0;
  // Looking one character past width is enough to tell a longer text from one that fits exactly.
  int len = StrLenBounded(text, width + 1);
  if (len > width) {
    // In width 5, "abcdefg" becomes "abcd " and "ab" gets three blanks, so columns stay apart even
    // after a cut.
    if (width > 1) text[width - 1] = ' ';
  } else {
    for (; len < width; ++len) text[len] = ' ';
  }
  text[width] = 0;
  return text + width;
}

// ---- reading at a cursor ----

int HttpSrv_ParseWord(const char** cursor, char* buffer, int max) {
  if (!cursor || !*cursor || !buffer || max < 0) return 0;
  const char* p = *cursor;
  while (*p == ' ') ++p;
  int n = 0;
  // A quote counts only as the first character; inside an unquoted word it is stored like any
  // other.
  if (*p == '"') {
    ++p;
    for (; *p && *p != '"' && *p != '\r' && *p != '\n'; ++p)
      if (n < max) buffer[n++] = *p;
    if (*p == '"') ++p;
  } else {
    for (; *p && *p != ' ' && *p != '\r' && *p != '\n'; ++p)
      if (n < max) buffer[n++] = *p;
  }
  buffer[n] = 0;
  *cursor = p;
  return n;
}

int HttpSrv_CopyRestOfLine(const char** cursor, char* buffer, int max) {
  if (!cursor || !*cursor || !buffer || max < 0) return 0;
  const char* p = *cursor;
  int n = 0;
  // Unlike in HttpSrv_ParseWord, reaching max stops the cursor too, so a further call continues
  // with the rest of the line. The CR or LF itself is left unread.
  while (p[n] && p[n] != '\r' && p[n] != '\n' && n < max) {
    buffer[n] = p[n];
    ++n;
  }
  buffer[n] = 0;
  *cursor = p + n;
  return n;
}

int HttpSrv_CopyUntilDelimiter(const char* text, char* buffer, int max, char delimiter1, char delimiter2) {
  if (!buffer || max < 0) return 0;
  return Decode(text, buffer, max, delimiter1, delimiter2, true);
}

int HttpSrv_DecodePath(const char* text, char* buffer, int max, char delimiter1, char delimiter2) {
  if (!buffer || max < 0) return 0;
  return Decode(text, buffer, max, delimiter1, delimiter2, false);
}

int32_t HttpSrv_ParseHexDigits(int n, const char** cursor) {
  // Seven digits stay below 2^28, so a valid value is never negative and -1 remains free to signal
  // failure.
  if (!cursor || !*cursor || n < 0 || n > 7) return -1;
  int32_t value = 0;
  for (int i = 0; i < n; ++i) {
    int h = HexDigitValue((*cursor)[i]);
    if (h < 0) return -1;
    value = value * 16 + h;
  }
  *cursor += n;
  return value;
}

int HttpSrv_SkipLiteral(const char** cursor, const char* text) {
  if (!cursor || !*cursor || !text || !StartsWith(*cursor, text)) return 0;
  *cursor += std::strlen(text);
  return 1;
}

int HttpSrv_SkipLiteralNoCase(const char** cursor, const char* text) {
  if (!cursor || !*cursor || !text || !StartsWithNoCase(*cursor, text)) return 0;
  *cursor += std::strlen(text);
  return 1;
}

char HttpSrv_SkipSpaces(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  *cursor = SkipBlanks(*cursor);
  return **cursor;
}

void HttpSrv_SkipToEnd(const char** cursor) {
  if (cursor && *cursor) *cursor += std::strlen(*cursor);
}

uint32_t HttpSrv_ParseKeyword(const char** cursor, const HttpKeyword* table) {
  return ParseKeyword(cursor, table, false);
}

uint32_t HttpSrv_ParseKeywordNoCase(const char** cursor, const HttpKeyword* table) {
  return ParseKeyword(cursor, table, true);
}

const char* HttpSrv_KeywordText(uint32_t code, const HttpKeyword* table) {
  for (const HttpKeyword* row = table; row && row->text; ++row)
    if (row->code == code) return row->text;
  return "";
}

// Flags of all entries are combined, and parameters such as ";q=0.8" are skipped along with
// unknown types. "text/html,image/png;q=0.8" gives 0x8 | 0x10 = 0x18, the second from the general
// "image" row.
uint32_t HttpSrv_ParseMimeTypeList(const char* text) {
  uint32_t flags = 0;
  const char* p = text;
  while (p && *p && *p != '\r' && *p != '\n') {
    HttpSrv_SkipSpaces(&p);
    if (*p == '*')
      flags |= HTTP_CT_ANY;
    else
      flags |= HttpSrv_ParseKeyword(&p, HttpSrv_ContentTypeTable);
    while (*p && *p != ',' && *p != '\r' && *p != '\n') ++p;
    if (*p != ',') break;
    // Stepping over the comma guarantees progress even when an entry matched nothing.
    ++p;
  }
  return flags;
}

// ---- searching ----

const char* HttpSrv_FindString(const char* text, const char* pattern, int n, int flags) {
  if (!text || !pattern) return nullptr;
  if (flags & HTTP_FIND_TEXT_LENGTH) {
    if (n <= 0) n = 255;
  } else if (n <= 0) {
    return nullptr;
  }
  // A match never holds the terminating zero, so nothing behind it is read.
  int length = StrLenBounded(text, n);
  // An empty pattern has m = 0 and matches at the start of text.
  int m = int(std::strlen(pattern));
  for (int i = 0; i + m <= length; ++i) {
    bool same = true;
    for (int k = 0; k < m && same; ++k) {
      char a = text[i + k], b = pattern[k];
      if (flags & HTTP_FIND_NOCASE) a = char(ToLowerAscii(uint8_t(a))), b = char(ToLowerAscii(uint8_t(b)));
      same = a == b;
    }
    if (same) return text + i;
  }
  return nullptr;
}

const char* HttpSrv_FindStringEnd(const char* text, const char* pattern, int n) {
  // Passes no flags, so n must be positive for anything to be found.
  const char* match = HttpSrv_FindString(text, pattern, n, 0);
  return match ? match + std::strlen(pattern) : nullptr;
}

// Compares by length, not by terminator, which lets the span hold binary data. All three pointers
// must be valid, as none is checked for null here.
const char* HttpSrv_FindInSpan(const char* from, const char* limit, const char* text) {
  const size_t n = std::strlen(text);
  for (const char* p = from; p + n <= limit; ++p)
    if (std::memcmp(p, text, n) == 0) return p;
  return nullptr;
}
