/*
 * Turns the argument text of display definitions into key codes, numbers, texts and list indices.
 * The readers move the caller's cursor over what they take, so calls chain: match a key, read its
 * value, then look for the comma. Numbers go through the script's constant evaluator, while names
 * and texts are compared or copied here. The writer appends groups to one bounded buffer.
 */
#include "display/disp_key_args.h"

#include <cstdarg>
#include <cstring>

#include "model/script_access.h"
#include "base/common_text.h"

namespace {
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Definitions are display data: errors of their expressions do not become the script's.
int ConstValue(const char** cursor, ScriptValue* out) { return SA_ConstExpression(cursor, out); }
}  // namespace

char KeyArgs_Skip(const char** cursor) {
  while (**cursor == ' ' || **cursor == '\t') ++*cursor;
  return **cursor;
}

namespace {
// Length and characters must both agree. Since 0 means not found, a table entry needs a code other
// than 0.
int FindKey(const char* p, int n, const KeyArgName* keys, int count) {
  for (int i = 0; i < count; ++i)
    if (int(std::strlen(keys[i].name)) == n && std::strncmp(keys[i].name, p, size_t(n)) == 0) return keys[i].code;
  return 0;
}
}  // namespace

int KeyArgs_MatchKey(const char** cursor, const KeyArgName* keys, int count) {
  KeyArgs_Skip(cursor);
  const char* p = *cursor;
  int word = 0, letters = 0;
  while (IsWordChar(p[word])) ++word;
  while (IsLetter(p[letters])) ++letters;
  // the whole name ("A2Typ"), else its letters followed by an index ("t0", "frh3")
  if (const int code = FindKey(p, word, keys, count)) {
    *cursor = p + word;
    return code;
  }
  // With a key "t", the text "t0" gives word 2 and letters 1: the whole word fails, "t" matches,
  // and the cursor stops at the 0.
  if (const int code = letters < word ? FindKey(p, letters, keys, count) : 0) {
    *cursor = p + letters;
    return code;
  }
  *cursor = p + word;
  return 0;
}

namespace {
template <typename T, typename Convert>
int ConstNumber(const char** cursor, T* value, Convert convert) {
  ScriptValue v{0, 0};
  const int ok = ConstValue(cursor, &v);
  // A refused expression leaves *value as it was, so defaults set beforehand survive.
  if (ok && value) *value = convert(&v);
  SA_FreeValue(&v);
  return ok;
}
}  // namespace

int KeyArgs_Int(const char** cursor, int32_t* value) { return ConstNumber(cursor, value, SA_ValueToInt); }
int KeyArgs_Float(const char** cursor, float* value) { return ConstNumber(cursor, value, SA_ValueToFloat); }

int KeyArgs_Text(const char** cursor, char* out, int size) {
  if (out && size > 0) out[0] = 0;
  const char c = KeyArgs_Skip(cursor);
  const char* p = *cursor;
  int n = 0;
  auto put = [&](char ch) {
    // Surplus characters are dropped but still read, so the cursor lands behind the whole text.
    if (out && n < size - 1) out[n++] = ch, out[n] = 0;
  };
  if (c == '"') {
    ++p;
    while (uint8_t(*p) >= 0x20 && *p != '"') {
      if (p[0] == '\\' && (p[1] == '"' || p[1] == '\\')) ++p;
      put(*p++);
    }
    if (*p == '"') ++p;
    *cursor = p;
    return 1;
  }
  while (IsWordChar(*p)) put(*p++);
  if (p == *cursor) return 0;
  *cursor = p;
  return 1;
}

int KeyArgs_NameIndex(const char** cursor, const char* const* names, int count) {
  KeyArgs_Skip(cursor);
  const char* p = *cursor;
  const bool quoted = *p == '"';
  if (quoted) ++p;
  for (int i = 0; i < count; ++i) {
    const size_t n = std::strlen(names[i]);
    // The name must end at a word boundary, so "min" is not found in "minute".
    if (std::strncmp(p, names[i], n) != 0 || IsWordChar(p[n])) continue;
    p += n;
    if (quoted && *p == '"') ++p;
    *cursor = p;
    return i;
  }
  return -1;
}

void KeyArgsWriter::Group(const char* format, ...) {
  // The margin held back here leaves room for the parenthesis that Close appends.
  if (int(std::strlen(buffer)) + margin >= size) return;
  va_list args;
  va_start(args, format);
  StrAppendWholeV(buffer, size, 1, format, args);
  va_end(args);
}

void KeyArgsWriter::Close() { StrAppendWhole(buffer, size, 0, ")"); }

void KeyArgs_SkipValue(const char** cursor) {
  const char* p = *cursor;
  int depth = 0;
  bool quoted = false;
  for (; uint8_t(*p) >= 0x20; ++p) {
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == '(') ++depth;
    // A ')' at depth 0 belongs to the enclosing list and stays for the caller.
    if (*p == ')' && depth-- == 0) break;
    if (*p == ',' && depth == 0) break;
  }
  *cursor = p;
}
