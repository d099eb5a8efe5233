// Scanning at text cursors: identifiers, word tables, type names, source lines,
// line numbers and labels (indexed once per source), and the block stack.
#include "script/cli_script_scan.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

// Returns the character the cursor stops at without consuming it; 0 stands for the end of the text
// or a null cursor.
char Script_SkipBlanksAndTabs(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  while (**cursor == ' ' || **cursor == '\t') ++*cursor;
  return **cursor;
}

// Only spaces are removed; a tab at the end stays and also protects the spaces before it.
void Script_TrimTrailingBlanks(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// Blanks are skipped on a local pointer, so the caller's cursor has not moved at all when no
// identifier follows.
int Script_SkipIdentifier(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  int n = Script_IdentifierLength(p);
  if (!n) return 0;
  *cursor = p + n;
  return 1;
}

int Script_ReadIdentifierAt(const char** cursor, char* buffer, int size) {
  if (!cursor || !*cursor || !buffer || size <= 0) return 0;
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  int n = Script_IdentifierLength(p);
  if (!n) return 0;
  // A name longer than size is cut in the buffer, yet the cursor still passes all of it.
  StrCopyBounded(buffer, p, size_t((n < size ? n : size) + 1));  // the buffer holds size + 1 bytes
  *cursor = p + n;
  return 1;
}

int Script_ReadName(ScriptHost* cursor, char* buffer, int size) {
  if (!cursor || !cursor->source || !buffer || size <= 0) return 0;
  Script_SkipBlanksInLine(cursor);
  const char* p = cursor->source;
  if (!Script_IsLetter(uint8_t(*p))) {
    buffer[0] = 0;
    return 0;
  }
  int n = 0;
  // Here size includes the terminator, unlike in Script_ReadIdentifierAt: with size 4, "counter"
  // is stored as "cou", 3 is returned and the cursor passes all seven characters.
  while (n < size - 1 && Script_IsNameChar(uint8_t(p[n]))) {
    buffer[n] = p[n];
    ++n;
  }
  buffer[n] = 0;
  int end = n;
  while (Script_IsNameChar(uint8_t(p[end]))) ++end;  // a longer name is skipped to its end
  cursor->source = p + end;
  return n;
}

int Script_AcceptWord(const char** cursor, const char* word) {
  if (!cursor || !*cursor || !word) return 0;
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  size_t n = std::strlen(word);
  // The character behind the match must not continue a name, so the word "for" is not accepted at
  // the start of "fork".
  if (std::strncmp(p, word, n) != 0 || Script_IsNameChar(uint8_t(p[n]))) return 0;
  *cursor = p + n;
  return 1;
}

int Script_LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int32_t Script_ParseEnumName(const char** cursor, const ScriptWord* words) {
  if (!cursor || !*cursor || !words) return -32;
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return -32;
  // The first entry that is a prefix of the text wins, with no check of what follows. A table
  // therefore has to list a longer word before any shorter word it begins with.
  for (const ScriptWord* w = words; w->word; ++w) {
    size_t n = std::strlen(w->word);
    if (n && std::strncmp(p, w->word, n) == 0) {
      *cursor = p + n;
      return w->value;
    }
  }
  return -32;
}

const char* Script_EnumValueToName(int32_t value, const ScriptWord* words) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[16];
  for (const ScriptWord* w = words; w && w->word; ++w)
    if (w->value == value) return w->word;
  // A value without a table entry is returned as decimal text, so 7 becomes "7"; 16 bytes hold any
  // 32-bit number with its sign.
  std::snprintf(text, sizeof text, "%d", int(value));
  return text;
}

int32_t Script_ParseTypeName(ScriptHost* cursor, ScriptTypeDesc** descOut) {
  if (!cursor || !cursor->context) {
    if (cursor) cursor->errorCode = IE_ONLY_FROM_SCRIPT;
    return -1;
  }
  // The mark lets both failure paths put the cursor back, so a caller can try another reading of
  // the same text.
  ScriptCursorMark m = Script_SaveCursor(cursor);
  char name[44];
  if (!Script_ReadName(cursor, name, 44)) {
    Script_RestoreCursor(cursor, m);
    return -1;
  }
  int32_t code = -1;
  for (const ScriptWord* w = kScriptTypeWords; w->word; ++w)
    if (CompareNoCase(w->word, name) == 0) code = w->value;
  ScriptTypeDesc* d = Script_FindTypeByName(cursor->context, name);
  // A word from the built-in table takes precedence; the descriptor's code is used only when that
  // table has no match.
  if (code < 0 && d) code = int32_t(d->code);
  if (code < 0) {
    Script_RestoreCursor(cursor, m);
    return -1;
  }
  // The descriptor may be null here, as a built-in word can have a code without one.
  if (descOut) *descOut = d;
  return code;
}

// ---- source lines ---------------------------------------------------------------

int Script_SkipLine(const char** cursor, int32_t* remaining, int* lineEndOut) {
  if (lineEndOut) *lineEndOut = 0;
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  // Without a count only the terminating zero ends the walk.
  int32_t left = remaining ? *remaining : 0x7FFFFFFF;
  while (left > 0 && *p) {
    // A lone '\r' is an ordinary character. Testing left > 1 first keeps the look at p[1] inside
    // the counted text.
    if (*p == '\n' || (p[0] == '\r' && left > 1 && p[1] == '\n')) {
      int n = *p == '\n' ? 1 : 2;
      p += n;
      left -= n;
      if (lineEndOut) *lineEndOut = 1;
      break;
    }
    ++p;
    --left;
  }
  *cursor = p;
  if (remaining) *remaining = left;
  // The result tells whether text remains, not whether a line end was met: for "a\n" it is 0
  // although lineEndOut was set to 1.
  return left > 0 && *p ? 1 : 0;
}

const char* Script_FindLine(int32_t line, const char* text, int32_t length) {
  if (!text || line < 0) return nullptr;
  const char* p = text;
  int32_t left = length;
  for (int32_t i = 0; i < line; ++i)
    if (!Script_SkipLine(&p, &left, nullptr)) return nullptr;
  return left > 0 || line == 0 ? p : nullptr;
}

// The line index of the compiled source: the first line of each label name and
// of each line number, built in one walk over the source when first needed.
namespace {
// One entry a line at most: a compiled source of any length is indexed whole.
constexpr int kMaxIndexed = SCRIPT_MAX_LINES;
struct IndexEntry {
  int32_t start;   // offset of the label text in the source, or -1 for a number
  int32_t length;  // label length without the colon
  uint32_t number;
  int32_t line;
};
// The entries by label text and by line number, each the first entry in line
// order (entry index + 1, 0 free): a jump looks its target up without walking
// all labels.
constexpr int kLabelSlots = 32768;  // above twice the most entries
// At most half of each table can fill, so a probe for a missing key always meets a free slot and
// ends. It also limits the entries to 16384, so an entry index + 1 fits in int16_t.
static_assert(kLabelSlots >= 2 * kMaxIndexed);
// There is one index for all contexts, and it describes one source at a time. Entries hold offsets
// into that source, so it must still be readable during label lookups.
struct LabelIndex {
  const char* source = nullptr;
  int32_t length = -1;
  int count = 0;
  bool complete = false;
  IndexEntry entries[kMaxIndexed];
  int16_t byText[kLabelSlots];
  int16_t byNumber[kLabelSlots];
} g_index;

uint32_t TextHash(const char* text, size_t n) {
  uint32_t h = 2166136261u;
  // Bytes are taken as unsigned, so characters above 127 hash alike whether or not char is signed;
  // the product wraps at 32 bits.
  for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(text[i])) * 16777619u;
  return h;
}

// The slot of the first entry with the label text, or the free slot where it would go.
int16_t* TextSlot(const char* source, const char* text, size_t n) {
  // Collisions move to the next slot, and the mask wraps from the last slot to the first, which
  // works because kLabelSlots is a power of two.
  for (uint32_t slot = TextHash(text, n) & (kLabelSlots - 1);; slot = (slot + 1) & (kLabelSlots - 1)) {
    const int16_t i = g_index.byText[slot];
    if (!i) return &g_index.byText[slot];
    const IndexEntry& e = g_index.entries[i - 1];
    // Lengths are compared first, so "loop" does not match an entry for "loop2" on its first four
    // characters.
    if (size_t(e.length) == n && std::strncmp(source + e.start, text, n) == 0) return &g_index.byText[slot];
  }
}

int16_t* NumberSlot(uint32_t number) {
  for (uint32_t slot = (number * 2654435761u) & (kLabelSlots - 1);; slot = (slot + 1) & (kLabelSlots - 1)) {
    const int16_t i = g_index.byNumber[slot];
    if (!i || g_index.entries[i - 1].number == number) return &g_index.byNumber[slot];
  }
}

void BuildIndex(const char* source, int32_t length) {
  g_index.source = source;
  g_index.length = length;
  g_index.count = 0;
  g_index.complete = true;
  // Clearing both tables is enough to drop the former source: old entries stay in the array, but
  // no slot leads to them.
  std::memset(g_index.byText, 0, sizeof g_index.byText);
  std::memset(g_index.byNumber, 0, sizeof g_index.byNumber);
  const char* p = source;
  int32_t left = length;
  for (int32_t line = 0; left > 0 && *p; ++line) {
    IndexEntry e{-1, 0, 0, line};
    bool take = false;
    // A digit in the first column makes this a numbered line, which is not examined for a label.
    if (*p >= '0' && *p <= '9') {
      const char* q = p;
      e.number = Scan_PtrParseDecimal(&q);
      take = true;
    } else {
      int32_t n = 0;
      while (n < left && p[n] && p[n] != ':' && p[n] != '\r' && p[n] != '\n') ++n;
      // A label is everything from the line start to its first colon, blanks included: "loop: x"
      // gives length 4. A line without a colon gets no entry.
      if (n > 0 && n < left && p[n] == ':') {
        e.start = int32_t(p - source);
        e.length = n;
        take = true;
      }
    }
    if (take) {
      if (g_index.count >= kMaxIndexed) {
        g_index.complete = false;  // lookups beyond the index walk the source
        break;
      }
      g_index.entries[g_index.count++] = e;
      int16_t* slot = e.start < 0 ? NumberSlot(e.number) : TextSlot(source, source + e.start, size_t(e.length));
      // Only a free slot is filled, so when a label or number occurs twice, jumps go to its first
      // line.
      if (!*slot) *slot = int16_t(g_index.count);
    }
    if (!Script_SkipLine(&p, &left, nullptr)) break;
  }
}

void EnsureIndex(const ScriptContext* ctx) {
  // The source is recognised by address and length only. Text changed in place at the same length
  // would keep the old index until Script_ResetLabelIndex is called.
  if (g_index.source != ctx->sourceText || g_index.length != ctx->sourceLength)
    BuildIndex(ctx->sourceText, ctx->sourceLength);
}

// Line of the first source line that starts with the n characters of text and
// continues with ":" (or whose text ends with ":"), -1 when none.
int32_t WalkForLabel(const ScriptContext* ctx, const char* text, size_t n, bool colonInText) {
  const char* p = ctx->sourceText;
  int32_t left = ctx->sourceLength;
  for (int32_t line = 0; p && left > 0 && *p; ++line) {
    // The length test comes first, so a match cannot run past the counted end of the source.
    if (int32_t(n) <= left && std::strncmp(p, text, n) == 0 && (colonInText || (int32_t(n) < left && p[n] == ':')))
      return line;
    if (!Script_SkipLine(&p, &left, nullptr)) break;
  }
  return -1;
}

int32_t NotFound(ScriptHost* cursor, const char* label, int quiet) {
  if (!quiet) Script_ErrorWithText(cursor->context, IE_LABEL_NOT_FOUND, label);
  // An error already recorded on the host takes precedence as the result. The code is negated
  // because values from 0 up are line indexes.
  return cursor->errorCode ? -cursor->errorCode : -IE_LABEL_NOT_FOUND;
}
}  // namespace

void Script_ResetLabelIndex() {
  g_index.source = nullptr;
  // A length of -1 makes the next EnsureIndex rebuild even for a context whose source pointer is
  // null.
  g_index.length = -1;
  g_index.count = 0;
}

int32_t Script_FindNumberedLine(ScriptHost* cursor, uint32_t number) {
  if (!cursor) return -IE_ONLY_FROM_SCRIPT;
  ScriptContext* ctx = cursor->context;
  if (!ctx) {
    cursor->errorCode = IE_ONLY_FROM_SCRIPT;
    return -IE_ONLY_FROM_SCRIPT;
  }
  EnsureIndex(ctx);
  if (const int16_t i = *NumberSlot(number)) return g_index.entries[i - 1].line;
  // A miss in a complete index is final; the source is walked only if the entries ran out while
  // building.
  if (!g_index.complete) {
    const char* p = ctx->sourceText;
    int32_t left = ctx->sourceLength;
    for (int32_t line = 0; p && left > 0 && *p; ++line) {
      const char* q = p;
      if (*p >= '0' && *p <= '9' && Scan_PtrParseDecimal(&q) == number) return line;
      if (!Script_SkipLine(&p, &left, nullptr)) break;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%u", unsigned(number));
  Script_ErrorWithText(ctx, IE_LABEL_NOT_FOUND, text);
  return cursor->errorCode ? -cursor->errorCode : -IE_LABEL_NOT_FOUND;
}

int32_t Script_FindLabelLine(ScriptHost* cursor, int quiet, const char* label) {
  if (!cursor) return -IE_ONLY_FROM_SCRIPT;
  ScriptContext* ctx = cursor->context;
  if (!ctx) {
    cursor->errorCode = IE_ONLY_FROM_SCRIPT;
    return -IE_ONLY_FROM_SCRIPT;
  }
  if (!label || !label[0]) return NotFound(cursor, "", quiet);
  size_t n = std::strlen(label);
  bool colonInText = label[n - 1] == ':';
  size_t nameLength = colonInText ? n - 1 : n;
  // Entries end at the first colon, so a text such as "a:b" cannot be in the index and has to be
  // searched for in the source. "loop" and "loop:" both look up the four characters "loop".
  bool plainName = nameLength > 0 && std::memchr(label, ':', nameLength) == nullptr;
  int32_t line = -1;
  if (plainName) {
    EnsureIndex(ctx);
    if (const int16_t i = *TextSlot(ctx->sourceText, label, nameLength)) line = g_index.entries[i - 1].line;
    if (line < 0 && !g_index.complete) line = WalkForLabel(ctx, label, n, colonInText);
  } else {
    line = WalkForLabel(ctx, label, n, colonInText);
  }
  return line >= 0 ? line : NotFound(cursor, label, quiet);
}

int32_t Script_ParseJumpTarget(ScriptHost* cursor) {
  if (!cursor || !cursor->context) {
    if (cursor) cursor->errorCode = IE_ONLY_FROM_SCRIPT;
    return -IE_ONLY_FROM_SCRIPT;
  }
  char c = Script_SkipBlanksInLine(cursor);
  if (c >= '0' && c <= '9') {
    ScriptValue v = {0, 0};
    int constant = Script_EvalConstExpression(cursor, &v);
    bool isInt = constant > 0 && Script_IsIntegerType(v.type & ST_ATTR_CLEAR);
    // The number is taken out before Script_FreeValue releases the value; the free runs before the
    // type check so that both outcomes pass through it.
    uint32_t number = v.value;
    Script_FreeValue(&v);
    if (!isInt) return -IE_LABEL_NOT_FOUND;
    return Script_FindNumberedLine(cursor, number);
  }
  char name[44];
  // The limit of 41 yields at most 40 characters, which leaves room in the 44 bytes for the colon
  // and the terminator: "loop" returns 4 and becomes "loop:".
  int n = Script_ReadName(cursor, name, 41);
  if (!n) return -IE_LABEL_NOT_FOUND;
  name[n] = ':';
  name[n + 1] = 0;
  return Script_FindLabelLine(cursor, 0, name);
}

// ---- block stack -------------------------------------------------------------------

int Script_CompilePush(ScriptHost* cursor, int32_t word1, int32_t word2) {
  ScriptContext* ctx = cursor ? cursor->context : nullptr;
  if (!ctx) {
    if (cursor) cursor->errorCode = IE_ONLY_FROM_SCRIPT;
    return IE_ONLY_FROM_SCRIPT;
  }
  // Blocks share the context's value stack: word1 travels in the type field and word2 in the value
  // field. Such a slot must be taken off with Script_CompilePop, which clears both words before
  // the slot is released.
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) return Script_Error(ctx, IE_OUT_OF_MEMORY);
  *e = {{uint32_t(word1), uint32_t(word2)}, SOWN_STACK};
  return 0;
}

int Script_CompilePop(ScriptHost* cursor, int32_t* word1, int32_t* word2) {
  ScriptContext* ctx = cursor ? cursor->context : nullptr;
  // An empty stack gives 0 and records no error, leaving the outputs untouched; the caller has to
  // check the result.
  if (!ctx || ctx->depth == 0) return 0;
  ScriptValueSlot* e = &ctx->stack[ctx->depth - 1];
  if (word1) *word1 = int32_t(e->v.type);
  if (word2) *word2 = int32_t(e->v.value);
  e->v = {0, 0};  // the words are no value that owns storage
  Script_Pop(ctx);
  return 1;
}
