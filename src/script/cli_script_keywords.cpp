// Keyword lookup, the opcode dispatch table, word tables and member paths.
#include "script/cli_script_keywords.h"

#include <cstring>

#include "base/common_text.h"
#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "base/msg_log.h"

// An alias has no row of its own. It stands for the first row of kScriptKeywords with the same
// token, so a new alias needs such a row or its lookup gives null.
const ScriptWord kScriptAliases[] = {
    {"MOD", 0x28}, {"AND", 0x2F}, {"OR", 0x30}, {"BIT_AND", 0x31}, {"BIT_OR", 0x32},
    {"EXOR", 0x33}, {"SHL", 0x34}, {"SHR", 0x35}, {"NOT", 0x1F}, {"BIT_NOT", 0x20},
    {"end_if", 0x87}, {"end_while", 0x96}, {"end_struct", 0xC9}, {"end_var", 0xCD}, {"end_typedef", 0xCB},
    {nullptr, 0},
};
const ScriptWord kScriptPass1Words[] = {
    {"proc", 1}, {"func", 2}, {"const", 3}, {"typedef", 4}, {"#pragma", 5}, {"#include", 6},
    {"endproc", 0x71}, {"endfunc", 0x75}, {"init_done", 7}, {nullptr, 0},
};
const ScriptWord kScriptPragmaWords[] = {{"strict", 1}, {nullptr, 0}};
const ScriptWord kScriptDirectionWords[] = {{"in", 1}, {"out", 2}, {nullptr, 0}};
// Several words may share a code, as "int" and "integer" do. "anytype" has the code 0, so a failed
// match must be recognised by -32 and not by zero.
const ScriptWord kScriptTypeWords[] = {
    {"int", 1}, {"integer", 1}, {"float", 2}, {"double", 10}, {"string", 3}, {"byte", 4}, {"char", 13},
    {"word", 5}, {"dword", 6}, {"bool", 8}, {"ptr", 0x800}, {"anytype", 0}, {"tScreenCell", 0x24},
    {"tCanvas", 0x25}, {"tTable", 0x26}, {"tTimer", 0x21}, {"tCANmsg", 0x22}, {"tColor", 0x0C},
    {"tMessage", 0x23}, {"tDirEntry", 0x28}, {"tHttpReq", 0x27}, {"tDisplayVarDef", 0x2C}, {nullptr, 0},
};
const ScriptWord kScriptConstEndWords[] = {{"endconst", 1}, {"end_const", 1}, {nullptr, 0}};
const ScriptWord kScriptTypedefKindWords[] = {{"struct", 2}, {"union", 4}, {"array", 6}, {nullptr, 0}};
const ScriptWord kScriptTypedefEndWords[] = {{"endtypedef", 1}, {"end_typedef", 1}, {nullptr, 0}};
// The end codes are the codes in kScriptTypedefKindWords plus one: "struct" is 2 and ends with 3,
// "union" is 4 and ends with 5.
const ScriptWord kScriptStructEndWords[] = {
    {"endstruct", 3}, {"end_struct", 3}, {"endunion", 5}, {"end_union", 5}, {"array", 6}, {nullptr, 0},
};
// The colon belongs to the word, and Script_MatchWord wants a character behind it that cannot be
// part of a name.
const ScriptWord kScriptVarBlockWords[] = {
    {"endvar", 1}, {"end_var", 1}, {"private:", 2}, {"public:", 3}, {"logged:", 4}, {"noinit:", 5}, {nullptr, 0},
};

namespace {
// Indexed by the opcode byte. A null first entry means that the table has not been built yet.
const ScriptKeyword* g_dispatch[256];

int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Comparing the first letters rejects most rows before the full comparison is called. A row with
// an empty name matches nothing.
bool NameMatches(const char* rowName, const char* name) {
  return rowName && rowName[0] && Lower(uint8_t(rowName[0])) == Lower(uint8_t(name[0])) &&
         CompareNoCaseN(rowName, name, -1) == 0;
}

// Where rows share a token, their order in the table decides which one is returned.
const ScriptKeyword* FirstRowWithToken(const ScriptKeyword* table, int32_t token) {
  for (const ScriptKeyword* r = table; r->name; ++r)
    if (r->token == token) return r;
  return nullptr;
}
}  // namespace

void Script_RunDefault(ScriptContext* ctx) { Script_Error(ctx, IE_NOT_IMPLEMENTED); }
void Script_RunNothing(ScriptContext*) {}
int Script_CompileNothing(ScriptHost*) { return 0; }


namespace {
// The main table's rows by name: the first row of each name in table order,
// then the aliases with the first row of their token (null when none). The
// compiler looks up every word of the script; a hash of the name replaces the
// walk over all rows.
constexpr int kKeywordSlots = 1024;
struct KeywordIndex {
  bool built;
  bool usable;  // false when the table would fill more than half the slots
  const char* name[kKeywordSlots];
  const ScriptKeyword* row[kKeywordSlots];
};
// Static storage starts zeroed, so built is false and all slots are free before the first lookup.
KeywordIndex g_keywordIndex;

// Letters are folded to lower case before hashing, so "AND" and "and" reach the same slot, in line
// with the comparison that ignores case. The final mask replaces a modulo and requires
// kKeywordSlots to be a power of two.
uint32_t KeywordSlot(const char* name) {
  uint32_t h = 2166136261u;
  for (const char* p = name; *p; ++p) h = (h ^ uint32_t(Lower(uint8_t(*p)))) * 16777619u;
  return h & (kKeywordSlots - 1);
}

// The slot holding the name (ignoring case), or the free slot where it would go.
int FindKeywordSlot(const char* name) {
  int slot = int(KeywordSlot(name));
  // On a collision the search moves to the next slot and wraps from 1023 to 0. It ends for an
  // unknown name only because free slots remain, which the half-full limit in MainKeywordIndex
  // ensures.
  while (g_keywordIndex.name[slot] && CompareNoCase(g_keywordIndex.name[slot], name) != 0)
    slot = (slot + 1) & (kKeywordSlots - 1);
  return slot;
}

void EnterKeyword(const char* name, const ScriptKeyword* row, int* entered) {
  const int slot = FindKeywordSlot(name);
  if (g_keywordIndex.name[slot]) return;  // an earlier row or a row before the aliases keeps the name
  g_keywordIndex.name[slot] = name;
  g_keywordIndex.row[slot] = row;
  ++*entered;
}

// Built on the first lookup. Rows and aliases are counted first, and with more than 512 of them
// the index stays unused and Script_FindKeyword walks the table instead.
const KeywordIndex& MainKeywordIndex() {
  KeywordIndex& k = g_keywordIndex;
  if (k.built) return k;
  int rows = 0, entered = 0;
  for (const ScriptKeyword* r = kScriptKeywords; r->name; ++r) ++rows;
  for (const ScriptWord* a = kScriptAliases; a->word; ++a) ++rows;
  k.usable = rows <= kKeywordSlots / 2;
  if (k.usable) {
    for (const ScriptKeyword* r = kScriptKeywords; r->name; ++r)
      if (r->name[0]) EnterKeyword(r->name, r, &entered);
    for (const ScriptWord* a = kScriptAliases; a->word; ++a)
      if (a->word[0]) EnterKeyword(a->word, FirstRowWithToken(kScriptKeywords, a->value), &entered);
  }
  // Set even when the table is too large, so the counting is not repeated on each lookup.
  k.built = true;
  return k;
}
}  // namespace

const ScriptKeyword* Script_FindKeyword(const char* name, const ScriptKeyword* table, const ScriptWord* aliases) {
  if (!name || !table || !name[0]) return nullptr;
  // The index covers just this pair of tables. Member tables, or the main table without its
  // aliases, take the walk below.
  if (table == kScriptKeywords && aliases == kScriptAliases) {
    const KeywordIndex& k = MainKeywordIndex();
    if (k.usable) {
      const int slot = FindKeywordSlot(name);
      // The row can be null even for a filled slot, when an alias has a token that no row carries.
      return k.name[slot] ? k.row[slot] : nullptr;
    }
  }
  for (const ScriptKeyword* r = table; r->name; ++r)
    if (NameMatches(r->name, name)) return r;
  if (aliases)
    for (const ScriptWord* a = aliases; a->word; ++a)
      if (NameMatches(a->word, name)) return FirstRowWithToken(table, a->value);
  return nullptr;
}

// Unlike Script_FindKeyword this respects case and knows no aliases.
const ScriptKeyword* Script_FindKeywordExact(const char* name, const ScriptKeyword* table) {
  if (!name || !table) return nullptr;
  for (const ScriptKeyword* r = table; r->name; ++r)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

const ScriptKeyword* Script_FindMemberByToken(const ScriptKeyword* table, int32_t number) {
  if (!table) return nullptr;
  // This walk ends at a negative token, while the searches by name end at a null name. The last
  // row of a member table must satisfy both.
  for (const ScriptKeyword* r = table; r->token >= 0; ++r)
    if (r->token == number) return r;
  return nullptr;
}

const ScriptKeyword* Script_FindMemberOfRow(const ScriptKeyword* row, int32_t number) {
  return row ? Script_FindMemberByToken(row->members, number) : nullptr;
}

void Script_BuildDispatchTable() {
  // Every entry first gets row 0, so an opcode without a row of its own still dispatches to a
  // valid row and no entry stays null.
  for (const ScriptKeyword*& e : g_dispatch) e = &kScriptKeywords[0];
  for (int v = 255; v >= 0; --v) {
    const ScriptKeyword* r = FirstRowWithToken(kScriptKeywords, v);
    if (r) g_dispatch[v] = r;
  }
}

const ScriptKeyword* Script_DispatchRow(uint8_t opcode) {
  if (!g_dispatch[0]) Script_BuildDispatchTable();
  return g_dispatch[opcode];
}

// The result does not count the opcode byte. The length comes from the byte or the 16-bit
// little-endian word behind the opcode if the row says so, otherwise from the row, where the
// member chosen by the first operand byte may replace it.
int32_t Script_InstructionOperandLength(const uint8_t* code) {
  const ScriptKeyword* row = Script_DispatchRow(code[0]);
  int32_t n = row->operandLength;
  if (row->encoding & KWE_LEN8) {
    n = code[1];
  } else if (row->encoding & KWE_LEN16) {
    n = GetLE16(code + 1);
  } else if (n > 0 && row->members) {
    // The top bit is not part of the member number: 0x83 selects member 3.
    const ScriptKeyword* m = Script_FindMemberByToken(row->members, code[1] & 0x7F);
    if (m && m->operandLength > 1) n = m->operandLength;
  }
  // The suffix is looked for right behind the operands. With a length of 2 it is code[3], and
  // finding it there makes the length 3.
  if ((row->encoding & KWE_INCDEC_SUFFIX) && (code[1 + n] == '!' || code[1 + n] == '"')) ++n;
  return n;
}

// Returns the value of the matched word and moves the cursor behind it, or returns -32. Leading
// blanks stay skipped even without a match.
int32_t Script_MatchWord(ScriptHost* cursor, const ScriptWord* words) {
  if (!cursor || !cursor->source || !words) return -32;
  Script_SkipBlanks(cursor);
  const char* p = cursor->source;
  for (const ScriptWord* w = words; w->word; ++w) {
    int n = int(std::strlen(w->word));
    if (CompareNoCaseN(w->word, p, n) != 0) continue;
    // Only whole words count. For the text "integer" the entry "int" is passed over because an "e"
    // follows, and the later entry "integer" matches.
    if (Script_IsNameChar(uint8_t(p[n]))) continue;
    cursor->source = p + n;
    return w->value;
  }
  return -32;
}

// Name of up to 40 characters at the cursor (letters, digits, "_"); its length.
static int ReadPathName(ScriptHost* cursor, char* out) {
  const char* p = cursor->source;
  while (*p == ' ' || *p == '\t') ++p;
  int n = 0;
  if (!Script_IsNameStart(uint8_t(*p))) {
    out[0] = 0;
    return 0;
  }
  while (Script_IsNameChar(uint8_t(p[n]))) ++n;
  // A longer name is cut in out but passed over completely: 50 letters store 40, move the cursor
  // by 50 and return 50. out needs room for 41 bytes.
  StrCopyBounded(out, p, (n < 40 ? n : 40) + 1);
  cursor->source = p + n;
  return n;
}

// Moves past one index expression: to the "," or "]" that ends it at its own level.
static void SkipIndexExpression(ScriptHost* cursor) {
  const char* p = cursor->source;
  int depth = 0;
  while (*p && *p != '\r' && *p != '\n') {
    // Commas and brackets inside a string must not end the index. A backslash takes the next
    // character with it, so an escaped quote does not close the string.
    if (*p == '"') {
      ++p;
      while (*p && *p != '"' && *p != '\r' && *p != '\n') p += (*p == '\\' && p[1]) ? 2 : 1;
      if (*p == '"') ++p;
      continue;
    }
    if (*p == '(' || *p == '[') ++depth;
    if (*p == ')' || *p == ']') {
      if (depth == 0) break;
      --depth;
    }
    // In "f(a,b),c" the first comma lies at depth 1 and is passed; the second one ends the
    // expression.
    if (*p == ',' && depth == 0) break;
    ++p;
  }
  cursor->source = p;
}

static int IndexLimit(const ScriptKeyword* row) { return row ? int((row->flags & KWF_INDEX_MASK) >> 16) : 0; }

// Follows ".name" and "[index]" parts behind a keyword and returns the deepest row reached.
// Indexes are not evaluated; path keeps the source position where each one starts. After an error
// the row reached so far is still returned, so callers must check the error code.
const ScriptKeyword* Script_ParseMemberReference(ScriptHost* cursor, const ScriptKeyword* row, ScriptMemberPath* path) {
  if (!cursor || !row || !path) return row;
  ScriptContext* ctx = cursor->context;
  std::memset(path, 0, sizeof *path);
  // Zero is a valid component index, so the cleared memory cannot stand for "no component".
  for (ScriptMemberPathLevel& l : path->level) l.component = -1;
  path->level[0].row = row;
  const ScriptKeyword* table = row->members;
  const ScriptKeyword* result = row;
  int level = 0;
  char name[44];
  while (level < SCRIPT_PATH_LEVELS && cursor->errorCode == 0) {
    Script_SkipBlanks(cursor);
    char c = *cursor->source;
    if (c == '.' && table) {
      if (level + 1 >= SCRIPT_PATH_LEVELS) break;
      ++cursor->source;
      ScriptMemberPathLevel& l = path->level[++level];
      if (!ReadPathName(cursor, name)) {
        Script_Error(ctx, IE_MISSING_COMPONENT);
        break;
      }
      const ScriptKeyword* found = Script_FindKeyword(name, table, nullptr);
      if (found) {
        l.row = result = found;
        table = found->members;
        continue;
      }
      // For an unknown name the first row of the member table decides: if it carries
      // KWF_FREE_NAME, the name is accepted and kept as text, otherwise it is an error.
      l.row = result = table;
      if (table->flags & KWF_FREE_NAME)
        StrCopyBounded(l.freeName, name, 41);
      else
        Script_ErrorWithText(ctx, IE_UNKNOWN_COMPONENT, name);
      break;
    }
    if (c == '.') {
      ScriptMemberPathLevel& l = path->level[level];
      // The row has no member table, so the dot selects a component of its result type, or a free
      // name if the row allows one. Either way the path ends here.
      if (result->resultType) {
        ++cursor->source;
        if (!ReadPathName(cursor, name)) {
          Script_Error(ctx, IE_MISSING_COMPONENT);
          break;
        }
        int index = -1;
        if (Script_FindComponent(Script_GetTypeDescriptor(result->resultType), name, &index))
          l.component = index;
        else
          Script_ErrorWithText(ctx, IE_UNKNOWN_COMPONENT, name);
      } else if (result->flags & KWF_FREE_NAME) {
        ++cursor->source;
        ReadPathName(cursor, name);
        StrCopyBounded(l.freeName, name, 41);
      } else {
        Script_Error(ctx, IE_UNKNOWN_COMPONENT);
      }
      break;
    }
    if (c == '[' && IndexLimit(result) > 0) {
      ScriptMemberPathLevel& l = path->level[level];
      ++cursor->source;
      for (;;) {
        // "[1,2]" and "[1][2]" give the same path. With a limit of 2, the separator is crossed
        // after the first index and the count then reaches 2, so a closing bracket must follow;
        // "[1,2,3]" stops at its second comma and reports IE_BAD_SUBSCRIPT.
        l.indexSource[l.indexCount++] = cursor->source;
        SkipIndexExpression(cursor);
        const char* p = cursor->source;
        if (l.indexCount < IndexLimit(result) && *p == ',') {
          cursor->source = p + 1;
          continue;
        }
        if (l.indexCount < IndexLimit(result) && p[0] == ']' && p[1] == '[') {
          cursor->source = p + 2;
          continue;
        }
        break;
      }
      if (*cursor->source != ']') {
        Script_Error(ctx, IE_BAD_SUBSCRIPT);
        break;
      }
      ++cursor->source;
      continue;
    }
    break;
  }
  return result;
}
