#include "script/cli_script_symbols.h"

#include <cstring>
#include <utility>

#include "base/common_text.h"
#include "script/cli_script_decode.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"

namespace {
struct SymbolTable {
  ScriptSymbol records[SCRIPT_MAX_SYMBOLS];
};

SymbolTable* Table() {
  // Address of a named region of the arena: fixed for the process, kept over resets.
  static SymbolTable* t = TA_RegionPtr<SymbolTable>("script.symbols");
  return t;
}

int g_count;
int16_t g_index[SCRIPT_MAX_SYMBOLS];
bool g_indexReady;

// Records by name, so that neither a definition nor a lookup compares other
// names or walks the locals of other functions that share the name. Two open
// hash tables over the record indexes (each slot record index + 1, 0 free):
// the distinct names with their first record, their first record that is
// global or callable and their number of records; and the records by name and
// scope, which are unique.
constexpr int kSlots = 2 * SCRIPT_MAX_SYMBOLS;
struct NameEntry {
  int16_t first;     // record index + 1, 0 a free slot
  int16_t firstGlobalOrCallable;  // record index + 1, 0 none
  int16_t count;
  int16_t found;         // what the search by name found, while the table is at that stamp
  uint32_t foundStamp;
};
NameEntry g_names[kSlots];
int16_t g_scoped[kSlots];

uint32_t NameHash(const char* name) {
  uint32_t h = 2166136261u;
  for (const char* p = name; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
  return h;
}

// The entry of the name, or the free slot where it would go.
NameEntry* NameSlot(const ScriptSymbol* recs, const char* name, uint32_t hash) {
  for (uint32_t slot = hash & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1))
    if (!g_names[slot].first || std::strcmp(recs[g_names[slot].first - 1].name, name) == 0) return &g_names[slot];
}

int16_t* ScopedSlot(const ScriptSymbol* recs, const char* name, uint32_t hash, int32_t scope) {
  for (uint32_t slot = (hash ^ (uint32_t(scope) * 2654435761u)) & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
    const int16_t i = g_scoped[slot];
    if (!i || (recs[i - 1].scope == scope && std::strcmp(recs[i - 1].name, name) == 0)) return &g_scoped[slot];
  }
}

// A definition of a local meets only records of its own scope and global or callable ones.
bool GlobalOrCallable(const ScriptSymbol& s) { return (s.flags & SSYM_CALLABLE) || s.scope <= 0; }

void EnsureIndex() {
  if (g_indexReady) return;
  for (int i = 0; i < SCRIPT_MAX_SYMBOLS; ++i) g_index[i] = int16_t(i);
  std::memset(g_names, 0, sizeof g_names);
  std::memset(g_scoped, 0, sizeof g_scoped);
  g_indexReady = true;
}

// Names in byte order with the first character compared as a signed value, then scope.
int CompareNames(const char* a, const char* b) {
  if (a[0] != b[0]) return int8_t(a[0]) < int8_t(b[0]) ? -1 : 1;
  return std::strncmp(a, b, 44);
}

// Callables by value as the linear search finds them, so that a call looks its
// target up once and not among all symbols each time. Valid for one symbol
// table and one code: compiling changes both.
constexpr int kCallableSlots = 1024;
struct CallableCache {
  uint32_t codeStamp;
  uint32_t symbolStamp;
  int32_t value[kCallableSlots];
  int16_t index[kCallableSlots];  // record index + 1, -1 none, 0 free slot
};
CallableCache g_callables;
uint32_t g_symbolStamp = 1;  // changes with every definition

struct ByLine {
  uint32_t symbolStamp;
  int16_t first[SCRIPT_MAX_LINES];  // record index + 1, 0 none
};
ByLine g_byLine;

int CompareEntry(const ScriptSymbol& s, const char* name, int32_t scope) {
  int c = CompareNames(s.name, name);
  if (c) return c;
  return s.scope < scope ? -1 : s.scope > scope ? 1 : 0;
}
}  // namespace

void Script_ClearSymbols() {
  std::memset(Table(), 0, sizeof(SymbolTable));
  ++g_symbolStamp;
  g_count = 0;
  g_indexReady = false;
  EnsureIndex();
}

int Script_SymbolCount() { return g_count; }

ScriptSymbol* Script_DefineSymbol(ScriptContext* ctx, const char* name, int32_t scope, int32_t value, int32_t line,
                                  uint32_t flags) {
  if (!name) return nullptr;
  EnsureIndex();
  ++g_symbolStamp;
  ScriptSymbol* recs = Table()->records;
  const bool newCallable = flags & SSYM_CALLABLE;
  char key[44];
  StrCopyBounded(key, name, 41);
  const uint32_t hash = NameHash(key);
  NameEntry* e = NameSlot(recs, key, hash);
  // The first record of the name in definition order that the definition
  // meets: one of its scope, or any unless both are locals (non-callable, of
  // function scopes), which are different symbols.
  int met = -1;
  if (e->first) {
    if (!newCallable && scope > 0) {
      const int same = *ScopedSlot(recs, key, hash, scope) - 1, other = e->firstGlobalOrCallable - 1;
      met = same < 0 ? other : other < 0 ? same : same < other ? same : other;
    } else {
      met = e->first - 1;
    }
  }
  if (met >= 0) {
    ScriptSymbol& s = recs[met];
    if (s.scope != scope) {
      if (s.flags != flags) {
        Script_ErrorWithText(ctx, IE_TYPE_CONFLICT, name);
        return &s;
      }
      if (ctx && ctx->strict) {
        Script_ErrorWithText(ctx, IE_NAME_ALREADY_DEFINED, name);
        return &s;
      }
    }
    const bool was = GlobalOrCallable(s);
    s.flags = flags;
    s.line = line;
    s.value = value;
    if (GlobalOrCallable(s) != was) {
      e->firstGlobalOrCallable = 0;
      for (int i = 0; i < g_count && !e->firstGlobalOrCallable; ++i)
        if (GlobalOrCallable(recs[i]) && std::strcmp(recs[i].name, key) == 0)
          e->firstGlobalOrCallable = int16_t(i + 1);
    }
    return &s;
  }
  if (g_count >= SCRIPT_MAX_SYMBOLS) {
    Script_ErrorWithText(ctx, IE_SYMBOL_TABLE_OVERFLOW, name);
    return nullptr;
  }
  ScriptSymbol& s = recs[g_count];
  std::memset(&s, 0, sizeof s);
  StrCopyBounded(s.name, key, 41);
  s.scope = scope;
  s.flags = flags;
  s.line = line;
  s.value = value;
  const int at = g_count++;
  if (!e->first) *e = {int16_t(at + 1), 0, 0, 0, 0};
  ++e->count;
  if (!e->firstGlobalOrCallable && GlobalOrCallable(s)) e->firstGlobalOrCallable = int16_t(at + 1);
  *ScopedSlot(recs, key, hash, scope) = int16_t(at + 1);
  // The index is sorted: the new record goes behind every entry not greater
  // than it, where one pass of neighbour swaps from the end would put it.
  int low = 0, high = at;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (CompareEntry(recs[g_index[mid]], s.name, s.scope) > 0)
      high = mid;
    else
      low = mid + 1;
  }
  std::memmove(g_index + low + 1, g_index + low, size_t(at - low) * sizeof g_index[0]);
  g_index[low] = int16_t(at);
  return &s;
}

ScriptSymbol* Script_FindSymbol(ScriptContext*, int32_t scope, const char* name) {
  if (!name) return nullptr;
  EnsureIndex();
  char key[44];
  StrCopyBounded(key, name, 41);
  ScriptSymbol* recs = Table()->records;
  // The record of the name and scope; else the only record of the name; else
  // any record of the name, the one the binary search over the sorted index meets.
  const uint32_t hash = NameHash(key);
  if (const int16_t i = *ScopedSlot(recs, key, hash, scope)) return &recs[i - 1];
  NameEntry* e = NameSlot(recs, key, hash);
  if (!e->first) return nullptr;
  if (e->count == 1) return &recs[e->first - 1];
  if (e->foundStamp == g_symbolStamp) return &recs[e->found];
  int low = 0, high = g_count < SCRIPT_MAX_SYMBOLS ? g_count : SCRIPT_MAX_SYMBOLS;
  while (low < high) {
    const int mid = (low + high) / 2;
    const int c = CompareNames(recs[g_index[mid]].name, key);
    if (c == 0) {
      e->found = g_index[mid];
      e->foundStamp = g_symbolStamp;
      return &recs[g_index[mid]];
    }
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return nullptr;
}

ScriptSymbol* Script_NextSymbol(int* indexInOut) {
  if (!indexInOut || *indexInOut < 0 || *indexInOut >= g_count) return nullptr;
  return &Table()->records[(*indexInOut)++];
}

namespace {
ScriptSymbol* FirstSymbolOfLine(int32_t line) {
  ScriptSymbol* recs = Table()->records;
  for (int i = 0; i < g_count; ++i)
    if (recs[i].line == line) return &recs[i];
  return nullptr;
}
}  // namespace

ScriptSymbol* Script_FindSymbolByLine(int32_t line) {
  ScriptSymbol* recs = Table()->records;
  if (line < 0 || line >= SCRIPT_MAX_LINES) return FirstSymbolOfLine(line);
  // The first record of each line, built once per state of the table: the
  // linker looks up every call.
  if (g_byLine.symbolStamp != g_symbolStamp) {
    std::memset(g_byLine.first, 0, sizeof g_byLine.first);
    for (int i = g_count - 1; i >= 0; --i)
      if (recs[i].line >= 0 && recs[i].line < SCRIPT_MAX_LINES) g_byLine.first[recs[i].line] = int16_t(i + 1);
    g_byLine.symbolStamp = g_symbolStamp;
  }
  const int i = g_byLine.first[line] - 1;
  if (i < 0) return nullptr;
  return recs[i].line == line ? &recs[i] : FirstSymbolOfLine(line);
}

ScriptSymbol* Script_FindCallableByValue(int32_t value) {
  CallableCache& c = g_callables;
  if (c.codeStamp != Script_CodeStamp() || c.symbolStamp != g_symbolStamp) {
    std::memset(&c, 0, sizeof c);
    c.codeStamp = Script_CodeStamp();
    c.symbolStamp = g_symbolStamp;
  }
  const int slot = int(uint32_t(value) * 2654435761u >> 22);  // 10 bits
  if (c.index[slot] && c.value[slot] == value)
    return c.index[slot] > 0 ? &Table()->records[c.index[slot] - 1] : nullptr;
  int found = -1;
  for (int i = 0; i < g_count; ++i) {
    const ScriptSymbol& s = Table()->records[i];
    if ((s.flags & (SSYM_CALLABLE | SSYM_CONSTANT)) && s.value == value) {
      found = i;
      break;
    }
  }
  c.value[slot] = value;
  c.index[slot] = int16_t(found + 1 > 0 ? found + 1 : -1);
  return found >= 0 ? &Table()->records[found] : nullptr;
}

int32_t Script_FunctionScopeAt(ScriptContext*, int32_t codeOffset) {
  const ScriptSymbol* s = Script_FindCallableByValue(codeOffset);
  return s ? s->scope : 0;
}

ScriptSymbol* Script_FindLocalSymbol(ScriptContext*, int32_t scope, int32_t value) {
  const int n = g_count < SCRIPT_MAX_SYMBOLS ? g_count : SCRIPT_MAX_SYMBOLS;
  for (int i = 0; i < n; ++i) {
    ScriptSymbol& s = Table()->records[i];
    if (!(s.flags & SSYM_CALLABLE) && s.scope == scope && s.value == value) return &s;
  }
  return nullptr;
}

ScriptVariable* Script_VariableAtAddress(ScriptContext*, TAddr address) {
  ScriptVariable* g = Script_Globals();
  TAddr base = Script_GlobalsAddr();
  if (address >= base && address - base < SCRIPT_MAX_GLOBALS * sizeof(ScriptVariable)) {
    ScriptVariable* r = &g[(address - base) / sizeof(ScriptVariable)];
    return r->name[0] ? r : nullptr;
  }
  TAddr start = 0;
  int32_t owner = -1;
  if (!Script_HeapFindAllocation(address, &start, nullptr, &owner)) return nullptr;
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i)
    if (g[i].name[0] && (g[i].kind == SVK_SCALAR || g[i].kind == SVK_ARRAY) && g[i].value.value == start)
      return &g[i];
  return nullptr;
}

