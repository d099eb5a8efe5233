// Lexical layer: character classes, blanks and comments, identifiers, numbers,
// character and string literals, operators and text comparison.
#include "script/cli_script_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/common_text.h"
#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"

// Turns script source into tokens by moving ScriptHost's source pointer through the text. The
// readers of numbers, literals, casts and operators save a mark, skip blanks, try to recognise one
// item and go back to the mark when it is not there, so a caller can try one reader after another
// at the same place. Skipping blanks also counts lines in the context and, in the first pass,
// records where each line's code starts; a mark therefore holds the line number as well as the
// pointer. The text comparison at the end works on finished strings and uses no cursor.
bool Script_IsLetter(int c) { return Scan_IsLetter(c); }
bool Script_IsNameStart(int c) { return Scan_IsNameStart(c); }
bool Script_IsNameChar(int c) { return Scan_IsNameStart(c) || (c >= '0' && c <= '9'); }

bool Script_IsOperatorChar(const char* p) {
  if (!p) return false;
  switch (*p) {
    case '!': case '%': case '*': case '+': case '-': case '<': case '=': case '>':
      return true;
    case '/':
      // Two slashes start a comment, so the first one is no operator.
      return p[1] != '/';
    default:
      return false;
  }
}

bool Script_IsStringStart(const char* p) {
  if (!p) return false;
  return *p == '"' || ((*p == 'a' || *p == 'd' || *p == 'u') && p[1] == '"');
}

// Bits of classes choose which characters end a token: 0x01 blanks, 0x02 operators and both
// parentheses, 0x04 punctuation, 0x10 "(" and 0x20 ")"; 0x08 turns on all of these. 0x40 takes the
// dot out again: with 0x44 the text "1.5,x" ends at the comma, with 0x04 at the dot. The
// terminating zero is a delimiter whatever the classes, which is what stops the scanning loops.
bool Script_IsDelimiter(int c, uint32_t classes) {
  switch (c) {
    case 0:
      return true;
    case '\t': case '\n': case '\r': case ' ':
      return classes & 0x09;
    case '!': case '%': case '&': case '*': case '+': case '-': case '/': case '<': case '=': case '>':
      return classes & 0x0A;
    case '(':
      return classes & 0x1A;
    case ')':
      return classes & 0x2A;
    case ',': case ':': case ';':
      return classes & 0x0C;
    case '.':
      return (classes & 0x0C) && !(classes & 0x40);
    default:
      return false;
  }
}

// ---- blanks ------------------------------------------------------------------

static void NewLine(ScriptHost* cursor) {
  ScriptContext* ctx = cursor->context;
  if (!ctx) return;
  ++ctx->currentLine;
  int line = ctx->currentLine;
  // The test for a negative codeStart keeps the first offset when a line is crossed again after
  // the cursor was restored.
  if (ctx->compilePass == 1 && line >= 0 && line < SCRIPT_MAX_LINES && Script_LineTable()[line].codeStart < 0)
    Script_LineTable()[line].codeStart = ctx->codeLength;
}

char Script_SkipBlanks(ScriptHost* cursor) {
  ScriptContext* ctx = cursor->context;
  if (ctx && (ctx->skipFlags & SSKIP_MULTILINE)) return Script_SkipBlanksMultiLine(cursor);
  return Script_SkipBlanksInLine(cursor);
}

char Script_SkipBlanksInLine(ScriptHost* cursor) {
  const char* p = cursor->source;
  for (;;) {
    if (*p == ' ' || *p == '\t' || uint8_t(*p) == 0xA0) {
      ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* q = p + 2;
      while (*q && uint8_t(*q) >= 0x20 && !(q[0] == '*' && q[1] == '/')) ++q;
      // The loop passes over a star that has no slash behind it, so stopping on a star means the
      // closing mark was found.
      if (q[0] != '*') break;  // not closed on this line: left in place
      p = q + 2;
    } else {
      break;
    }
  }
  cursor->source = p;
  return *p;
}

char Script_SkipBlanksMultiLine(ScriptHost* cursor) {
  const char* p = cursor->source;
  for (;;) {
    if (*p == ' ' || *p == '\t' || uint8_t(*p) == 0xA0) {
      ++p;
    } else if (*p == '\r' || *p == '\n') {
      // A CR LF pair counts as one line end; taking its bytes singly would count the line twice.
      p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
      NewLine(cursor);
    } else if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\r' && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      p += 2;
      while (*p && !(p[0] == '*' && p[1] == '/')) {
        if (*p == '\r' || *p == '\n') {
          p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
          // Line ends inside a comment are counted too, otherwise later lines would get wrong
          // numbers.
          NewLine(cursor);
        } else {
          ++p;
        }
      }
      if (*p) p += 2;
    } else {
      break;
    }
  }
  cursor->source = p;
  return *p;
}

// The line number belongs to the mark because a multi-line skip may have advanced it; restoring
// the pointer alone would count the same lines again.
ScriptCursorMark Script_SaveCursor(const ScriptHost* c) { return {c->source, c->context ? c->context->currentLine : 0}; }

void Script_RestoreCursor(ScriptHost* c, const ScriptCursorMark& m) {
  c->source = m.source;
  if (c->context) c->context->currentLine = m.line;
}

// Looks across line ends whatever the skip mode. The test of c itself keeps a zero from matching
// the end of the source, which would move the cursor past the terminator.
int Script_AcceptChar(ScriptHost* cursor, char c) {
  ScriptCursorMark m = Script_SaveCursor(cursor);
  if (Script_SkipBlanksMultiLine(cursor) == c && c) {
    ++cursor->source;
    return 1;
  }
  Script_RestoreCursor(cursor, m);
  return 0;
}

int Script_AcceptComma(ScriptHost* cursor) { return Script_AcceptChar(cursor, ','); }

// A star counts only when a letter follows, blanks allowed, and the cursor then stands on that
// letter. "ptr" must be a whole word, so "ptrs" is refused, but nothing is required after it.
int Script_AcceptPointerMark(ScriptHost* cursor) {
  ScriptCursorMark m = Script_SaveCursor(cursor);
  Script_SkipBlanks(cursor);
  const char* p = cursor->source;
  if (*p == '*') {
    cursor->source = p + 1;
    if (Script_IsLetter(uint8_t(Script_SkipBlanks(cursor)))) return 1;
  } else if (std::strncmp(p, "ptr", 3) == 0 && !Script_IsNameChar(uint8_t(p[3]))) {
    cursor->source = p + 3;
    return 1;
  }
  Script_RestoreCursor(cursor, m);
  return 0;
}

// Leaves *cursor where it was and returns the full token length, even when out holds less: "speed"
// with size 4 stores "spe" and returns 5, so a result of size or more means the text was cut. With
// class 0x01 leading blanks are not skipped, and a text starting with one gives length 0.
int Script_CopyToken(const char** cursor, char* out, int size, uint32_t classes) {
  if (!cursor || !*cursor || !out || size <= 0) return 0;
  const char* p = *cursor;
  if (!(classes & 0x01))
    while (*p == ' ' || *p == '\t') ++p;
  int n = 0;
  while (!Script_IsDelimiter(uint8_t(p[n]), classes)) ++n;
  StrCopyBounded(out, p, (n < size - 1 ? n : size - 1) + 1);
  return n;
}

// Compares case-sensitively over the whole token, so "for" does not match "format". The cursor
// moves only on a match; -32 means none, so no word in the table should carry that value.
int32_t Script_MatchWordExact(const char** cursor, const ScriptWord* words, uint32_t classes) {
  if (!cursor || !*cursor || !words) return -32;
  const char* p = *cursor;
  if (!(classes & 0x01))
    while (*p == ' ' || *p == '\t') ++p;
  int n = 0;
  while (!Script_IsDelimiter(uint8_t(p[n]), classes)) ++n;
  for (const ScriptWord* w = words; w->word; ++w)
    if (int(std::strlen(w->word)) == n && std::strncmp(w->word, p, size_t(n)) == 0) {
      *cursor = p + n;
      return w->value;
    }
  return -32;
}

// ---- identifiers ------------------------------------------------------------------

int Script_IdentifierLength(const char* text) {
  if (!text || !Script_IsNameStart(uint8_t(text[0]))) return 0;
  int n = 1;
  while (Script_IsNameChar(uint8_t(text[n]))) ++n;
  return n;
}

static uint32_t SuffixType(char c) {
  switch (c) {
    case '!': return STC_FLOAT;
    case '#': return STC_DOUBLE;
    case '$': return STC_STRING;
    case '%': case '&': return STC_INT;
    default: return 0;
  }
}

// A suffix character directly followed by a name character is no suffix: in "%b" the percent sign
// is left alone.
int Script_TypeSuffixToType(const char* text, uint32_t* typeOut) {
  uint32_t t = text ? SuffixType(text[0]) : 0;
  if (!t || Script_IsNameChar(uint8_t(text[1]))) return 0;
  if (typeOut) *typeOut = t;
  return 1;
}

static bool EndsTypedName(const char* p) {
  switch (*p) {
    case 0: case '\r': case '\n': case ' ': case '\t': case ')': case ',': case ':': case ';': case ']':
      return true;
    default:
      return Script_IsOperatorChar(p);
  }
}

// buffer must hold 42 bytes: 40 of the name, a suffix and the terminator. The returned length
// includes an accepted suffix. A longer name is reported and stored cut to 40 without its suffix,
// yet the cursor passes all of it. When no name is found, blanks already skipped stay skipped.
int Script_ReadIdentifier(ScriptHost* cursor, char* buffer, uint32_t* typeOut) {
  if (typeOut) *typeOut = 0;
  Script_SkipBlanksInLine(cursor);
  const char* p = cursor->source;
  int n = Script_IdentifierLength(p);
  if (n == 0) return 0;
  int kept = n < 40 ? n : 40;
  if (buffer) StrCopyBounded(buffer, p, kept + 1);
  if (n > 40) Script_ErrorWithText(cursor->context, IE_NAME_TOO_LONG, buffer);
  uint32_t t = SuffixType(p[n]);
  if (t) {
    // "%", "&" and "!" are also operators, so the suffix is taken only when the next character can
    // end a name. Otherwise the error is raised and the cursor stops in front of the suffix
    // character.
    if (EndsTypedName(p + n + 1)) {
      if (buffer && n <= 40) {
        buffer[n] = p[n];
        buffer[n + 1] = 0;
      }
      ++n;
      if (typeOut) *typeOut = t;
    } else {
      Script_ErrorWithText(cursor->context, IE_AMBIGUOUS_SUFFIX, buffer);
    }
  }
  cursor->source = p + n;
  return n;
}

// ---- numbers and literals --------------------------------------------------------------

int Script_ReadNumber(ScriptHost* cursor, ScriptValue* out) {
  ScriptCursorMark m = Script_SaveCursor(cursor);
  Script_SkipBlanks(cursor);
  const char* p = cursor->source;
  bool neg = false;
  int radix = 10;
  if (*p == '-') {
    neg = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    radix = 16;
    p += 2;
  } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
    radix = 2;
    p += 2;
  }
  uint32_t bits = 0;
  bool digits = false;
  bool isFloat = false;
  double value = 0;
  if (radix != 10) {
    for (;; ++p) {
      int d = (*p >= '0' && *p <= '9') ? *p - '0' : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
            : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : 99;
      if (d >= radix) break;
      // Leading bits are shifted out beyond 32 bits: 0x123456789 gives 0x23456789.
      bits = radix == 16 ? bits << 4 | uint32_t(d) : bits << 1 | uint32_t(d);
      digits = true;
    }
  } else {
    const char* q = p;
    // The same digits are scanned twice, once as an integer and once as a decimal, because isFloat
    // is known only after the second scan.
    bits = Scan_PtrParseDecimal(&q);
    const char* e = Script_ScanDecimal(p, &value, &isFloat);
    digits = e != nullptr;
    if (e) p = e;
  }
  if (!digits) {
    Script_RestoreCursor(cursor, m);  // no number: the sign or prefix stays for the caller
    return 0;
  }
  cursor->source = p;
  if (!out) return 1;
  if (!isFloat) {
    out->type = STC_INT;
    // Unsigned negation avoids signed overflow; -5 is stored as 0xFFFFFFFB.
    out->value = neg ? 0u - bits : bits;
    return 1;
  }
  if (neg) value = -value;
  ScriptContext* ctx = cursor->context;
  if (ctx && (ctx->skipFlags & SSKIP_DOUBLE_LITERALS)) {
    // out may hold anything on entry, so it gets a defined plain value before double storage is
    // requested for it.
    out->type = STC_INT;
    out->value = 0;
    if (!Script_EnsureDoubleStorage(out, SOWN_CONST)) return Script_Error(ctx, IE_OUT_OF_MEMORY), 0;
    Script_StoreDoubleAt(out->value, value);
    return 1;
  }
  float f = float(value);
  out->type = STC_FLOAT;
  std::memcpy(&out->value, &f, 4);
  return 1;
}

int Script_ReadCharLiteral(ScriptHost* cursor, ScriptValue* out) {
  ScriptCursorMark m = Script_SaveCursor(cursor);
  Script_SkipBlanks(cursor);
  const char* p = cursor->source;
  if (*p != '\'' || !p[1]) {
    Script_RestoreCursor(cursor, m);
    return 0;
  }
  int code;
  if (p[1] == '\\' && p[2]) {
    switch (p[2]) {
      case '"': code = 34; break;
      case '\\': code = 92; break;
      case 'n': code = 10; break;
      case 'r': code = 13; break;
      // An unknown escape yields the backslash code, and the character after the backslash is
      // skipped with it.
      default: code = 92; break;
    }
    p += 3;
  } else {
    // The source byte is taken as it stands, 0 to 255, without the encoding conversion that string
    // literals get.
    code = uint8_t(p[1]);
    p += 2;
  }
  if (*p) ++p;  // the closing quote, not checked
  cursor->source = p;
  if (out) {
    out->type = STC_INT;
    out->value = uint32_t(code);
  }
  return 1;
}

// Appends one source byte to the literal, converted from Windows-1252 for the encoding.
static void PutLiteralByte(uint8_t b, int encoding, char* buffer, int size, int* n) {
  char tmp[8];
  int k = 1;
  tmp[0] = char(b);
  if (b >= 0x80 && encoding == 1) {
    tmp[0] = char(Cp1252ToCp850Char(b));
  } else if (b >= 0x80 && encoding == 3) {
    char src[2] = {char(b), 0};
    uint32_t cp = 0;
    int used = 0;
    DecodeText(src, 2, &cp, &used, 1);
    k = EncodeText(&cp, 1, 3, tmp, sizeof tmp);
  }
  for (int i = 0; i < k; ++i)
    if (*n < size - 1) buffer[(*n)++] = tmp[i];
}

// A prefix overrides the encoding passed in: a gives 2, d gives 1 and u gives 3. The encoding is
// written back only on success. A literal longer than the buffer is cut, but the cursor still
// moves behind the closing quote; a null buffer just skips it.
int Script_ReadStringLiteral(ScriptHost* cursor, char* buffer, int size, int* encodingInOut) {
  ScriptCursorMark m = Script_SaveCursor(cursor);
  Script_SkipBlanks(cursor);
  const char* p = cursor->source;
  int encoding = encodingInOut ? *encodingInOut : 0;
  if (*p == 'a' || *p == 'd' || *p == 'u') {
    if (p[1] != '"') {
      Script_RestoreCursor(cursor, m);
      return 0;
    }
    encoding = *p == 'a' ? 2 : *p == 'd' ? 1 : 3;
    ++p;
  }
  if (*p != '"') {
    Script_RestoreCursor(cursor, m);
    return 0;
  }
  ++p;
  int n = 0;
  while (*p != '"') {
    if (uint8_t(*p) < 0x20) {  // unterminated on its line
      Script_RestoreCursor(cursor, m);
      if (buffer && size > 0) buffer[0] = 0;
      return 0;
    }
    uint8_t b = uint8_t(*p++);
    if (b == '\\') {
      if (*p == '"' || *p == '\\') {
        b = uint8_t(*p++);
      } else if (*p == 'n') {
        b = '\n';
        ++p;
      } else if (*p == 'r') {
        b = '\r';
        ++p;
      } else if (*p == 'x' && HexDigitValue(p[1]) >= 0 && HexDigitValue(p[2]) >= 0) {
        b = uint8_t(HexDigitValue(p[1]) << 4 | HexDigitValue(p[2]));
        p += 3;
        if (buffer && n < size - 1) buffer[n++] = char(b);  // a byte as given, not converted
        continue;
      }
    }
    if (buffer) PutLiteralByte(b, encoding, buffer, size, &n);
  }
  cursor->source = p + 1;
  if (buffer && size > 0) buffer[n] = 0;
  if (encodingInOut) *encodingInOut = encoding;
  return 1;
}

// Keeps at most 1023 bytes of text. It returns 1 even when storing fails, since the literal has
// been consumed; the failure is reported through Script_Error.
int Script_ReadStringConstant(ScriptHost* cursor, ScriptValue* out, int32_t owner) {
  char text[1024];
  int encoding = cursor->defaultEncoding;
  if (!Script_ReadStringLiteral(cursor, text, sizeof text, &encoding)) return 0;
  if (!out) return 1;
  out->type = 0;
  out->value = 0;
  if (!Script_SetString(out, text, Script_EncodingTypeBits(encoding), owner)) Script_Error(cursor->context, IE_OUT_OF_MEMORY);
  return 1;
}

// ---- operators --------------------------------------------------------------------

namespace {
// kind is 1 for a prefix operator, 2 for a binary one and 4 for "++" and "--".
struct OperatorText {
  const char* text;
  int32_t token;
  int kind;
};
// Longer texts first.
const OperatorText kOperators[] = {
    {"!=", 0x2C, 2}, {"&&", 0x2F, 2}, {"++", 0x21, 4}, {"--", 0x22, 4}, {"<=", 0x2A, 2}, {"<<", 0x34, 2},
    {"<>", 0x2C, 2}, {"==", 0x2B, 2}, {">=", 0x29, 2}, {">>", 0x35, 2}, {"||", 0x30, 2}, {"!", 0x1F, 1},
    {"%", 0x28, 2},  {"&", 0x31, 2},  {"*", 0x26, 2},  {"<", 0x2E, 2},  {">", 0x2D, 2},  {"^", 0x33, 2},
    {"|", 0x32, 2},  {"~", 0x20, 1},
};
}  // namespace

// Expects the cursor on "(". Accepts a built-in type word in any case or a user type, an optional
// pointer mark and ")", then returns 0x50 with the cursor behind it. Anything else, such as "(a +
// b)" where a is no type, restores the cursor and returns 0, leaving the parenthesis to the
// caller.
static int32_t ScanCast(ScriptHost* cursor, uint32_t* castTypeOut) {
  ScriptCursorMark m = Script_SaveCursor(cursor);
  ++cursor->source;  // "("
  char name[44];
  uint32_t suffix;
  if (Script_ReadIdentifier(cursor, name, &suffix) > 0 && !suffix) {
    int32_t type = -1;
    for (const ScriptWord* w = kScriptTypeWords; w->word; ++w)
      if (CompareNoCase(w->word, name) == 0) type = w->value;
    if (type < 0) {
      ScriptTypeDesc* d = Script_FindTypeByName(cursor->context, name);
      if (d && (d->code & ~ST_HAS_STRINGS) >= STC_FIRST_USER) type = int32_t(d->code);
    }
    if (type >= 0) {
      // The star is tested here because Script_AcceptPointerMark wants a letter after it, which
      // "(int*)" does not have; that call then serves the "ptr" form.
      if (Script_SkipBlanksInLine(cursor) == '*') {
        ++cursor->source;
        type |= ST_PTR;
      } else if (Script_AcceptPointerMark(cursor)) {
        type |= ST_PTR;
      }
      if (Script_SkipBlanksInLine(cursor) == ')') {
        ++cursor->source;
        if (castTypeOut) *castTypeOut = uint32_t(type);
        return 0x50;
      }
    }
  }
  Script_RestoreCursor(cursor, m);
  return 0;
}

// Returns 0 with the cursor restored, blanks included, when no operator is found. binaryExpected
// tells whether an operand came before, which separates subtraction from negation.
int32_t Script_ScanOperator(ScriptHost* cursor, int binaryExpected, int* kindOut, uint32_t* castTypeOut) {
  if (kindOut) *kindOut = 0;
  ScriptCursorMark m = Script_SaveCursor(cursor);
  Script_SkipBlanks(cursor);
  const char* p = cursor->source;
  int32_t token = 0;
  int kind = 0;
  int length = 0;
  if (*p == '+' && p[1] != '+') {
    if (binaryExpected) token = 0x24, kind = 2, length = 1;
  } else if (*p == '-' && p[1] != '-') {
    if (binaryExpected)
      token = 0x25, kind = 2, length = 1;
    else if (!(p[1] >= '0' && p[1] <= '9'))
      token = 0x1E, kind = 1, length = 1;
  } else if (*p == '/') {
    if (p[1] != '/') token = 0x27, kind = 2, length = 1;
  } else if (*p == '(') {
    token = ScanCast(cursor, castTypeOut);
    if (token) {
      if (kindOut) *kindOut = 1;
      // ScanCast has already moved the cursor, so this returns before the common step that sets it
      // from p and length.
      return token;
    }
  } else if (Script_IsNameStart(uint8_t(*p))) {
    int n = Script_IdentifierLength(p);
    char word[44];
    StrCopyBounded(word, p, (n < 40 ? n : 40) + 1);
    const ScriptKeyword* r = Script_FindKeyword(word, kScriptKeywords, kScriptAliases);
    if (r && (r->flags & KWF_BINARY)) token = r->token, kind = 2, length = n;
  } else {
    for (const OperatorText& o : kOperators) {
      size_t k = std::strlen(o.text);
      if (std::strncmp(p, o.text, k) == 0) {
        token = o.token, kind = o.kind, length = int(k);
        break;
      }
    }
  }
  if (!token) {
    Script_RestoreCursor(cursor, m);
    return 0;
  }
  cursor->source = p + length;
  if (kindOut) *kindOut = kind;
  return token;
}

// ---- text comparison --------------------------------------------------------------------

uint32_t Script_EncodingTypeBits(int encoding) {
  // The encoding sits at bit 20 of a type: 3 gives 0x300000. Numbers outside 1 to 3 give no bits.
  return (encoding >= 1 && encoding <= 3) ? uint32_t(encoding) << 20 : 0;
}

int Script_CompareText(const char* a, uint32_t typeA, const char* b, uint32_t typeB) {
  // Two nulls are equal, and a null sorts before any text, even an empty one.
  if (!a || !b) return (a == b) ? 0 : (a ? 1 : -1);
  int ea = Script_EncodingOfType(typeA), eb = Script_EncodingOfType(typeB);
  // A text without encoding bits is treated as encoding 2, Windows-1252.
  if (ea == 0) ea = 2;
  if (eb == 0) eb = 2;
  if (ea == eb) {
    // the first difference, if any, lies within the shorter text and its terminator
    const size_t n = std::min(std::strlen(a), std::strlen(b)) + 1;
    size_t i = 0;
    // Eight bytes are loaded only while they lie within n, so neither text is read past its
    // terminator; the byte loop below handles the rest.
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) {
        // If the lowest differing bit is number 17, 17 / 8 gives byte 2 as the first difference.
        i += size_t(__builtin_ctzll(x ^ y) / 8);  // little-endian: the lowest byte first
        break;
      }
    }
    while (i < n && a[i] == b[i]) ++i;
    if (i >= n) return 0;
    // Bytes are ordered as signed values, so 0xE4 (-28) comes before "a" (97).
    int ca = int8_t(a[i]), cb = int8_t(b[i]);
    return ca < cb ? -1 : 1;
  }
  int i = 0, j = 0;
  for (;;) {
    uint32_t ca = uint8_t(a[i]), cb = uint8_t(b[j]);
    if (ca == 0 || cb == 0) return ca == cb ? 0 : (ca == 0 ? -1 : 1);
    int ua = 1, ub = 1;
    // Bytes below 0x80 mean the same in all three encodings and need no decoding. Otherwise both
    // sides are decoded to code points: an a-umlaut is one byte in Windows-1252 and two in UTF-8,
    // so i and j advance separately. A failed decode counts as 0xFFFD and one byte, which keeps
    // the loop moving.
    if (ca >= 0x80 || cb >= 0x80) {
      if (DecodeText(a + i, ea, &ca, &ua, 1) < 1 || ua <= 0) ca = 0xFFFD, ua = 1;
      if (DecodeText(b + j, eb, &cb, &ub, 1) < 1 || ub <= 0) cb = 0xFFFD, ub = 1;
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    i += ua;
    j += ub;
  }
}
