// The "key=value" arguments of the table and meter definitions, read at a text
// cursor of the caller's own: key names from a table (matched exactly, in table
// order), the script's constant expressions, colours, texts and name lists.
#pragma once
#include <cstdint>

struct KeyArgName {
  const char* name;
  int code;
};

// Skips blanks and tabs; the character there.
char KeyArgs_Skip(const char** cursor);
// The code of the key name at the cursor, which moves behind it: the whole
// word, or its leading letters when an index follows them ("t0", "frh3"); 0 for
// an unknown name, which is skipped.
int KeyArgs_MatchKey(const char** cursor, const KeyArgName* keys, int count);
// A constant expression of the script (its constants may be used); 0 when the
// value is not constant.
int KeyArgs_Int(const char** cursor, int32_t* value);
int KeyArgs_Float(const char** cursor, float* value);
// A quoted text or one word, at most size - 1 characters kept; 0 when there is neither.
int KeyArgs_Text(const char** cursor, char* out, int size);
// The index of the name of the list that stands at the cursor (optionally in
// double quotes), -1 when none does.
int KeyArgs_NameIndex(const char** cursor, const char* const* names, int count);
// Moves over the rest of a value: up to the next ',' or ')' outside quotes and parentheses.
void KeyArgs_SkipValue(const char** cursor);

// Reads "key=value" pairs while a ',' follows (parseKey(cursor) for each) and
// the closing parenthesis; 1 when any key was accepted.
template <typename ParseKey>
int KeyArgs_ParseList(const char** cursor, ParseKey parseKey) {
  int any = 0;
  do {
    if (parseKey(cursor)) any = 1;
  } while (KeyArgs_Skip(cursor) == ',' && (++*cursor, true));
  if (**cursor == ')') ++*cursor;
  return any;
}

// A definition being written back: a group is appended while the text so far
// leaves `margin` characters, and then only whole; the closing parenthesis
// always fits behind it.
struct KeyArgsWriter {
  char* buffer;
  int size;
  int margin;
  void Group(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Close();
};
