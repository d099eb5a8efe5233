/*
 * Writes texts as quoted script literals, reads such literals back and copies texts between
 * encodings. All three work within a caller's buffer and cut what does not fit. Quoting and
 * copying return the length written, but unquoting returns the characters consumed from its
 * source.
 */
#include "model/script_strings.h"

#include <cstdint>

#include "base/code_pages.h"
#include "base/common_text.h"

int Script_QuoteString(const char* text, char* buffer, int size) {
  if (!buffer || size < 2) return 0;
  int n = 0;
  buffer[n++] = '"';
  for (const char* p = text; p && *p; ++p) {
    char escaped = *p == '\n' ? 'n' : *p == '\r' ? 'r' : *p == '"' ? '"' : *p == '\\' ? '\\' : 0;
    int need = escaped ? 2 : 1;
    // With size 5, "abc" keeps a and b: c would need 3 + 1 + 2 = 6 bytes. An escape pair is never
    // split.
    if (n + need + 2 > size) break;  // room for the closing quote and the terminator
    if (escaped) {
      buffer[n++] = '\\';
      buffer[n++] = escaped;
    } else {
      buffer[n++] = *p;
    }
  }
  if (n + 2 <= size) buffer[n++] = '"';
  buffer[n < size ? n : size - 1] = 0;
  return n;
}

int Script_UnquoteString(const char* text, char* buffer, int size) {
  if (!buffer || size < 2) return 0;
  buffer[0] = 0;
  if (!text) return 0;
  int at = 0;
  while (text[at] == ' ' || text[at] == '\t') ++at;
  // Without an opening quote the buffer stays empty and only the skipped blanks are counted.
  if (text[at] != '"') return at;
  ++at;
  int n = 0;
  while (text[at] && text[at] != '"' && n + 1 < size) {
    if (text[at] == '\\' && text[at + 1]) {
      const char next = text[at + 1];
      if (next == 'n' || next == 'r') {
        buffer[n++] = next == 'n' ? '\n' : '\r';
      } else {
        // Other escapes keep their backslash, so both characters must fit; an escaped quote does
        // not end the literal.
        if (n + 2 >= size) break;
        buffer[n++] = '\\';
        buffer[n++] = next;
      }
      at += 2;
      continue;
    }
    buffer[n++] = text[at++];
  }
  if (text[at] == '"') ++at;
  buffer[n] = 0;
  return at;
}

int Script_CopyStringEncoded(const char* text, int sourceEncoding, char* buffer, int size, int targetEncoding) {
  if (!buffer || size <= 0) return 0;
  char work[256];
  // Converted characters can be longer than their source and would overwrite unread text, so an
  // in-place call reads from a copy, limited by the work buffer.
  if (text == buffer) {
    StrCopyBounded(work, text, sizeof work);
    text = work;
  }
  int n = 0;
  if (!text) {
    buffer[0] = 0;
    return 0;
  }
  if (sourceEncoding >= 0 && targetEncoding >= 0 && sourceEncoding != targetEncoding) {
    // Room is kept for the longest character, four bytes, and the terminator.
    while (*text && size - n >= 4 + 1) {
      uint32_t cp[2] = {0, 0};
      int used = 0;
      // An undecodable byte becomes U+FFFD and is skipped singly, so the loop always advances.
      if (DecodeText(text, sourceEncoding, cp, &used, 1) < 1 || used <= 0) {
        cp[0] = 0xFFFD;
        used = 1;
      }
      text += used;
      n += EncodeText(cp, 1, targetEncoding, buffer + n, size - n);
    }
  } else {
    while (*text && n + 1 < size) buffer[n++] = *text++;
  }
  buffer[n < size ? n : size - 1] = 0;
  return n;
}
