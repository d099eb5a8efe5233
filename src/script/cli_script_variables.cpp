// Variables by name: lookup of locals and globals, definition and run-time
// declaration of globals, compile-time initialisation.
#include <cstring>

#include "base/common_bytes.h"
#include "base/common_text.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"

namespace {
// Resolves a script name to a variable, trying the locals of a function scope first and the
// globals after them. A local comes back as a filled scratch variable, a global as its live
// record, and the index handed out beside it tells the two apart. Global lookups go through a hash
// table that is only a hint: each hit is compared with the record itself, and a mismatch rebuilds
// the table. Declarations find or create the record here, then give it a type or array storage.
// The table and the records are shared state without locking.
constexpr uint32_t kSymbolKindBits = 0x8000 | 0x40000 | 0x10000 | 0x20000;

ScriptVariable* LocalIntoScratch(ScriptContext* ctx, const ScriptSymbol* sym, int32_t* indexOut) {
  ScriptVariable* s = Script_ScratchVariable();
  std::memset(s, 0, sizeof *s);
  // Removing the kind bits (together 0x78000) leaves the value type alone.
  s->value.type = sym->flags & ~kSymbolKindBits;
  s->declaredType = s->value.type;
  s->kind = SVK_SCALAR;
  StrCopyBounded(s->name, sym->name, 41);
  int32_t offset = sym->value;
  // Before the context is initialised there is no frame to read, so the result carries name and
  // type with a zero value.
  if (Script_ContextInitialised(ctx)) {
    int32_t index = ctx->run.frameBase + offset;
    if (index >= 0 && index < SCRIPT_STACK_SIZE) {
      const ScriptValue& e = ctx->stack[index].v;
      // The entry's run-time type replaces the symbol's type in value, while declaredType keeps
      // the declared one.
      s->value = e;
      uint32_t t = e.type & ST_ATTR_CLEAR;
      if (t == STC_STRING) {
        const char* text = Script_TextOf(&e);
        char* buf = Script_ScratchText();
        StrCopyBounded(buf, text ? text : "", 80);
        s->value.value = TA_FromPtr(buf);
      } else if (t == STC_DOUBLE) {
        *Script_ScratchDouble() = Script_ValueToDouble(&e);
        s->value.value = TA_FromPtr(Script_ScratchDouble());
      }
    }
  }
  // Bit 15 marks a local and the low 15 bits hold the offset: 5 gives 0x8005, -2 gives 0xFFFE.
  if (indexOut) *indexOut = (offset & 0x7FFF) | 0x8000;
  return s;
}

// The sign test matters because -1, meaning not found, also has bit 15 set.
bool IsLocalIndex(int32_t index) { return index >= 0 && (index & 0x8000); }

// Global records by name, so that a lookup does not compare all 512 records.
// Open addressing; each slot keeps the name it was entered with and its record.
// Names enter the records only through Script_DefineGlobal, which enters them
// here too; the memory module may clear or move records behind this table's
// back, so a slot whose record no longer holds its name makes the table rebuild.
constexpr int kGlobalSlots = 2048;  // twice the most names that may be entered between rebuilds
constexpr size_t kNameSize = sizeof(ScriptVariable::name);
// A used slot stays used until the next rebuild, even when its record is cleared. Freeing it alone
// would cut the probe chain and hide names that were placed behind it.
struct GlobalNames {
  bool built;
  int entered;
  int16_t record[kGlobalSlots];  // record index + 1, 0 free
  char name[kGlobalSlots][kNameSize];
};
GlobalNames g_names;

uint32_t NameSlot(const char* name) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < kNameSize && name[i]; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
  // The mask replaces a modulo and works only while kGlobalSlots is a power of two.
  return h & (kGlobalSlots - 1);
}

bool SameName(const char* a, const char* b) { return std::strncmp(a, b, kNameSize) == 0; }

// The slot holding the name, or the free slot where it would go.
int FindNameSlot(const char* name) {
  // Probing stops at a free slot, which must exist: entered names are capped at half the slots.
  int slot = int(NameSlot(name));
  while (g_names.record[slot] && !SameName(g_names.name[slot], name)) slot = (slot + 1) & (kGlobalSlots - 1);
  return slot;
}

// With duplicates the lowest record wins. If records 3 and 9 share a name, entering 9 leaves the
// slot at 3, unless record 3 no longer holds the name; then 9 takes over.
void EnterName(const char* name, int index) {
  const int slot = FindNameSlot(name);
  if (g_names.record[slot]) {
    const int held = g_names.record[slot] - 1;
    if (held < index && SameName(Script_Globals()[held].name, name)) return;  // the first record keeps the name
    g_names.record[slot] = int16_t(index + 1);
    return;
  }
  g_names.record[slot] = int16_t(index + 1);
  // Copies the full field whatever the text length, so name must point to a record's name array,
  // as it does in both callers.
  std::memcpy(g_names.name[slot], name, kNameSize);
  ++g_names.entered;
}

void RebuildNames() {
  // Clearing the record numbers is enough, since names in free slots are never compared.
  std::memset(g_names.record, 0, sizeof g_names.record);
  g_names.entered = 0;
  g_names.built = true;
  const ScriptVariable* g = Script_Globals();
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i)
    if (g[i].name[0]) EnterName(g[i].name, i);
}

// The first record with the name, -1 when none.
int FindGlobalIndex(const char* name) {
  if (!g_names.built) RebuildNames();
  const ScriptVariable* g = Script_Globals();
  int slot = FindNameSlot(name);
  if (!g_names.record[slot]) return -1;
  const int i = g_names.record[slot] - 1;
  if (SameName(g[i].name, name)) return i;
  RebuildNames();  // the record was cleared or moved
  // The rebuild may have placed the name in another slot, so the earlier slot number is void.
  slot = FindNameSlot(name);
  return g_names.record[slot] ? g_names.record[slot] - 1 : -1;
}

// Call this after the name is in the record, because both branches read it from there. Reaching
// 1024 entered names forces a rebuild, which drops stale ones.
void NoteGlobalName(int index) {
  if (!g_names.built || g_names.entered >= kGlobalSlots / 2) {
    RebuildNames();
    return;
  }
  EnterName(Script_Globals()[index].name, index);
}
}  // namespace

ScriptVariable* Script_FindVariable(ScriptContext* ctx, int32_t scope, const char* name, int32_t* indexOut) {
  if (indexOut) *indexOut = -1;
  if (!name || !name[0]) return nullptr;
  if (scope > 0) {
    ScriptSymbol* sym = Script_FindSymbol(ctx, scope, name);
    // A symbol of another scope, or one that is no variable, is passed over and the globals are
    // searched.
    if (sym && sym->scope == scope && Script_SymbolIsVariable(sym)) return LocalIntoScratch(ctx, sym, indexOut);
  }
  const int i = FindGlobalIndex(name);
  if (i < 0) return nullptr;
  if (indexOut) *indexOut = i;
  return &Script_Globals()[i];
}

// The record is not reserved until its name is set; a second call before that returns the same
// one.
ScriptVariable* Script_AllocGlobalRecord(ScriptContext*, int32_t* indexOut) {
  ScriptVariable* g = Script_Globals();
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i)
    if (!g[i].name[0]) {
      std::memset(&g[i], 0, sizeof g[i]);
      // Zero would count as a real binding, so unbound needs -1.
      g[i].binding = -1;
      if (indexOut) *indexOut = i;
      return &g[i];
    }
  if (indexOut) *indexOut = -1;
  return nullptr;
}

// An existing global is returned unchanged, so defining twice is harmless; a local of that name in
// the scope is an error.
ScriptVariable* Script_DefineGlobal(ScriptContext* ctx, int32_t scope, const char* name, int32_t* indexOut) {
  if (indexOut) *indexOut = -1;
  if (!name || !name[0]) {
    Script_Error(ctx, IE_VAR_NAME_EXPECTED);  // an empty name would mark the record free
    return nullptr;
  }
  int32_t index = -1;
  ScriptVariable* v = Script_FindVariable(ctx, scope, name, &index);
  if (v && IsLocalIndex(index)) {
    Script_ErrorWithText(ctx, IE_NAME_ALREADY_DEFINED, name);
    if (indexOut) *indexOut = -1;
    return nullptr;
  }
  if (!v) {
    v = Script_AllocGlobalRecord(ctx, &index);
    if (!v) {
      Script_ErrorWithText(ctx, IE_OUT_OF_MEMORY, name);
      if (indexOut) *indexOut = -1;
      return nullptr;
    }
    StrCopyBounded(v->name, name, 41);
    v->kind = SVK_SCALAR;
    NoteGlobalName(index);
  }
  if (indexOut) *indexOut = index;
  return v;
}

// A noinit variable survives its declaration when nothing about it changed.
static bool KeepsNoinit(const ScriptVariable* r, const ScriptDeclaration* decl) {
  if (!(r->attributes & SVA_NOINIT) || r->declaredType != decl->type || r->attributes != decl->attributes)
    return false;
  // A first dimension of zero or less declares a scalar.
  if (decl->dim[0] <= 0) return r->kind == SVK_SCALAR && r->value.type == decl->type;
  if (r->kind != SVK_ARRAY || !Script_IsHeapAddress(r->value.value)) return false;
  const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(r->value.value);
  if (h->type != decl->type || h->externalData) return false;
  // Unused dimensions may be zero or negative on either side, so sizes 10, 0, -1 match 10, -1, 0.
  for (int i = 0; i < 3; ++i)
    if ((h->size[i] > 0 ? h->size[i] : 0) != (decl->dim[i] > 0 ? decl->dim[i] : 0)) return false;
  return true;
}

int Script_DeclareGlobal(ScriptContext* ctx, const ScriptDeclaration* decl) {
  if (!decl) return IE_BAD_INPUT;
  const char* name = static_cast<const char*>(TA_ToPtr(decl->name));
  if (!name || !name[0]) return Script_Error(ctx, IE_VAR_NAME_EXPECTED);
  int32_t index = -1;
  // Scope 0 skips the locals, so r is a live record and not a scratch copy.
  ScriptVariable* r = Script_FindVariable(ctx, 0, name, &index);
  if (!r) r = Script_DefineGlobal(ctx, 0, name, &index);
  if (!r) return Script_Error(ctx, IE_OUT_OF_MEMORY);
  if (KeepsNoinit(r, decl)) {
    r->attributes |= SVA_NOINIT;
    return 0;
  }
  r->attributes = decl->attributes;
  r->declaredType = decl->type;
  if (decl->dim[0] > 0) {
    int err = Script_CreateArrayVariable(ctx, r, decl, index);
    return err ? Script_Error(ctx, err) : 0;
  }
  // An array redeclared as a scalar gives up its storage first, and its kind must change before
  // Script_SetVariableType, which refuses anything but scalars.
  if (r->kind == SVK_ARRAY) {
    Script_FreeValue(&r->value);
    r->kind = SVK_SCALAR;
  }
  if (!Script_SetVariableType(ctx, r, decl->type, index)) return Script_Error(ctx, IE_TYPE_CONFLICT);
  return 0;
}

// Returns 0 on failure, the reverse of Script_CreateArrayVariable, where 0 is success.
int Script_SetVariableType(ScriptContext*, ScriptVariable* var, uint32_t type, int32_t owner) {
  if (!var || var->kind != SVK_SCALAR) return 0;
  return Script_ChangeValueType(&var->value, type, owner);
}

int Script_CreateArrayVariable(ScriptContext* ctx, ScriptVariable* var, const ScriptDeclaration* decl, int32_t owner) {
  if (!var || !decl || (var->kind != SVK_SCALAR && var->kind != SVK_ARRAY)) return IE_TYPE_CONFLICT;
  // The old array goes before the new one is made, so its contents are lost even if creation
  // fails.
  if (var->value.type & ST_ARRAY_MASK) Script_FreeValue(&var->value);
  int err = Script_CreateArray(ctx, &var->value, decl->type, owner, 0, decl->dim);
  var->kind = SVK_ARRAY;
  return err;
}

ScriptVariable* Script_SetVariableFromValue(ScriptContext* ctx, ScriptVariable* var, const ScriptValue* value,
                                            int32_t owner) {
  if (!var) return nullptr;
  if (var->kind == SVK_ARRAY) {
    Script_Error(ctx, IE_SIMPLE_VARS_ONLY);
    return nullptr;
  }
  if (!value) {
    // A null value resets the variable to STC_ANY.
    Script_ChangeValueType(&var->value, STC_ANY, owner);
    return var;
  }
  if ((value->type & ST_ATTR_CLEAR) == STC_STRING) {
    uint32_t t = STC_STRING | (value->type & ST_ENC_MASK);
    if ((var->value.type & ST_ATTR_CLEAR) != STC_STRING && !Script_ChangeValueType(&var->value, t, owner)) {
      Script_Error(ctx, IE_TYPE_CONFLICT);
      return nullptr;
    }
    int32_t keep = owner;
    // Text already allocated keeps its present owner; the caller's owner applies only when none is
    // found.
    if (var->value.value) Script_HeapFindAllocation(var->value.value, nullptr, nullptr, &keep);
    if (!Script_SetString(&var->value, Script_TextOf(value), value->type & ST_ENC_MASK, keep)) return nullptr;
    return var;
  }
  var->value = *value;
  return var;
}

// The result points into the code area itself, so changes to it change the code.
ScriptDeclaration* Script_FindDeclaredVariable(ScriptContext* ctx, int32_t codePosition, const char* name) {
  if (!ctx || !name) return nullptr;
  uint8_t* code = Script_CodeArea();
  int32_t end = ctx->codeLength < int32_t(SCRIPT_CODE_SIZE) ? ctx->codeLength : int32_t(SCRIPT_CODE_SIZE);
  // Blocks start on multiples of 4, so position 5 begins the search at 8.
  for (int32_t off = codePosition < 0 ? 0 : (codePosition + 3) & ~3; off + 4 <= end; off += 4) {
    if (code[off] != 204) continue;
    int32_t length = GetLE16(code + off + 1);
    // The length counts from its own first byte: a block at 16 with length 43 ends at 60, and its
    // declarations start at 20.
    int32_t blockEnd = off + 1 + length < end ? off + 1 + length : end;
    for (int32_t e = off + 4; e + int32_t(sizeof(ScriptDeclaration)) <= blockEnd; e += sizeof(ScriptDeclaration)) {
      ScriptDeclaration* d = reinterpret_cast<ScriptDeclaration*>(code + e);
      // A type with the top bit set ends the block's list.
      if (int32_t(d->type) < 0) break;
      // A bad name address abandons this block only; the scan goes on behind it.
      if (!Script_IsCodeAddress(d->name)) {
        Script_ErrorWithText(ctx, IE_INTERNAL_ERROR, name);
        break;
      }
      if (std::strcmp(static_cast<const char*>(TA_ToPtr(d->name)), name) == 0) return d;
    }
  }
  return nullptr;
}
