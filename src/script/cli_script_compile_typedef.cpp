// Type definitions: each "name = struct ... endstruct" becomes a descriptor
// block in the code area (header, component rows, names) entered into the
// type table under the next user type code.
#include <cstring>

#include "base/common_text.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_scan.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {
constexpr int kMaxUserTypes = 20;
constexpr int kMaxComponents = 40;

struct Component {
  char name[44];
  uint32_t type;
  int32_t dims[3];
};

// Reads the component lines up to endstruct; the number of components, -1 after an error.
int ReadComponents(ScriptHost* c, Component* out, const char* detail) {
  int n = 0;
  for (;;) {
    int32_t end = Script_MatchWord(c, kScriptStructEndWords);
    if (end == 3) {
      if (Script_SkipBlanks(c) == ';') ++c->source;
      return n;
    }
    if (end >= 0 || !Script_SkipBlanks(c)) return Script_CompileError(c, IE_MISSING_STRUCT), -1;
    int32_t type = Script_ParseTypeName(c, nullptr);
    if (type < 0) return Script_CompileError(c, IE_TYPE_EXPECTED, detail), -1;
    Script_AcceptPointerMark(c);
    do {
      if (n >= kMaxComponents) return Script_CompileError(c, IE_TYPE_EXPECTED, detail), -1;
      Component& k = out[n];
      std::memset(&k, 0, sizeof k);
      uint32_t suffix = 0;
      if (!Script_ReadIdentifier(c, k.name, &suffix)) return Script_CompileError(c, IE_VAR_NAME_EXPECTED, detail), -1;
      if (suffix && suffix != uint32_t(type)) return Script_CompileError(c, IE_TYPE_CONFLICT, detail), -1;
      uint32_t bits = 0;
      if (Script_ParseArrayDims(c, k.dims, &bits)) return -1;
      k.type = uint32_t(type) | bits;
      if ((k.type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK) == STC_STRING) k.type |= Script_EncodingTypeBits(3);
      ++n;
    } while (Script_AcceptComma(c));
    if (Script_SkipBlanks(c) != ';') return Script_CompileError(c, IE_SEMICOLON_EXPECTED, detail), -1;
    ++c->source;
  }
}

TAddr EmitName(ScriptContext* ctx, const char* text) {
  int32_t at = Script_CodePosition(ctx);
  if (!Script_EmitBytes(ctx, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)) + 1)) return 0;
  return Script_CodeAddr() + TAddr(at);
}

// The type code of a definition: a new one in the declaration pass, the declared one later.
int32_t TypeCodeFor(ScriptHost* c, const char* name) {
  ScriptContext* ctx = c->context;
  ScriptSymbol* s = Script_FindSymbol(ctx, 0, name);
  bool known = s && s->scope == 0 && (s->flags & SSYM_TYPE);
  if (ctx->compilePass == 0) {
    if (s || Script_FindTypeByName(ctx, name)) return Script_CompileError(c, IE_NAME_ALREADY_DEFINED, name), -1;
    int n = 0;
    for (int i = 0; i < Script_SymbolCount(); ++i) {
      int index = i;
      ScriptSymbol* t = Script_NextSymbol(&index);
      if (t && (t->flags & SSYM_TYPE)) ++n;
    }
    if (n >= kMaxUserTypes) return Script_CompileError(c, IE_OUT_OF_MEMORY), -1;
    int32_t code = STC_FIRST_USER + n;
    Script_DefineSymbol(ctx, name, 0, code, ctx->currentLine, SSYM_TYPE | uint32_t(code));
    return c->errorCode ? -1 : code;
  }
  return known ? s->value : (Script_CompileError(c, IE_NAME_EXPECTED, name), -1);
}

int CompileDefinition(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  char name[44];
  if (!Script_ReadIdentifier(c, name, nullptr)) return Script_CompileError(c, IE_NAME_EXPECTED);
  int32_t code = TypeCodeFor(c, name);
  if (code < 0) return c->errorCode;
  char ch = Script_SkipBlanks(c);
  if (ch != '=' || c->source[1] == '=') return Script_CompileError(c, IE_ASSIGNMENT_EXPECTED);
  ++c->source;
  Script_AlignCode(ctx, 0x02);
  int32_t block = Script_CodePosition(ctx);
  Script_EmitOpcode(ctx, 0xCA);
  Script_Emit16(ctx, 0);
  Script_EmitByte(ctx, 0);
  int32_t headerAt = Script_CodePosition(ctx);
  if (!Script_ReserveCode(ctx, sizeof(ScriptTypeDesc))) return c->errorCode;
  int32_t kind = Script_MatchWord(c, kScriptTypedefKindWords);
  if (kind != 2 && kind != 4) return Script_CompileError(c, IE_NOT_IMPLEMENTED);
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static Component parts[kMaxComponents];
  ScriptCursorMark start = Script_SaveCursor(c);
  int n = ReadComponents(c, parts, "typedef, first pass");
  if (n < 0) return c->errorCode;
  // First reading: header and component rows.
  int32_t rowsAt = Script_CodePosition(ctx);
  if (!Script_ReserveCode(ctx, int32_t(sizeof(ScriptTypeComponent)) * n)) return c->errorCode;
  uint32_t offset = 0;
  bool ownsData = false;
  for (int i = 0; i < n; ++i) {
    const Component& k = parts[i];
    uint32_t base = k.type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK;
    ScriptTypeDesc* d = Script_GetTypeDescriptor(base);
    uint32_t size = d ? d->size : 0;
    for (int j = 0; j < 3; ++j)
      if (k.dims[j] > 0) size *= uint32_t(k.dims[j]);
    ScriptTypeComponent* row = reinterpret_cast<ScriptTypeComponent*>(Script_CodeArea() + rowsAt) + i;
    *row = {k.type, offset, {k.dims[0], k.dims[1], k.dims[2]}, 0, 0};
    offset += size;
    if (base == STC_STRING || (d && (d->code & ST_HAS_STRINGS))) ownsData = true;
  }
  // Second reading: the names.
  Script_RestoreCursor(c, start);
  if (ReadComponents(c, parts, "typedef, second pass") != n) return c->errorCode;
  for (int i = 0; i < n; ++i) {
    TAddr at = EmitName(ctx, parts[i].name);
    if (!at) return c->errorCode;
    (reinterpret_cast<ScriptTypeComponent*>(Script_CodeArea() + rowsAt) + i)->name = at;
  }
  TAddr typeName = EmitName(ctx, name);
  if (!typeName) return c->errorCode;
  ScriptTypeDesc* header = reinterpret_cast<ScriptTypeDesc*>(Script_CodeArea() + headerAt);
  *header = {uint32_t(code) | (ownsData ? ST_HAS_STRINGS : 0), offset, uint32_t(n), typeName, 0};
  Script_TypeTable()[code] = Script_CodeAddr() + TAddr(headerAt);
  Script_NoteTypedefBlock(block);
  Script_AlignCode(ctx, 0);
  Script_Patch16(ctx, block + 1, uint32_t(Script_CodePosition(ctx) - (block + 1)));
  return c->errorCode;
}
}  // namespace

int Script_CompileTypedefBlock(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  uint32_t savedSkip = ctx->skipFlags;
  ctx->skipFlags |= SSKIP_MULTILINE;
  ctx->lineFlags |= 2;  // a type definition is no executable code of its line
  while (!c->errorCode) {
    if (Script_MatchWord(c, kScriptTypedefEndWords) == 1 || !Script_SkipBlanks(c)) break;
    CompileDefinition(c);
  }
  ctx->skipFlags = savedSkip;
  return c->errorCode;
}

int Script_CompileStructBlock(ScriptHost* c) {
  // A structure outside a type definition: its component lines are checked like
  // those of a typedef and the block compiles to one "struct" instruction that
  // the virtual machine skips.
  ScriptContext* ctx = c->context;
  uint32_t savedSkip = ctx->skipFlags;
  ctx->skipFlags |= SSKIP_MULTILINE;
  ctx->lineFlags |= 2;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static Component parts[kMaxComponents];
  int n = ReadComponents(c, parts, "struct");
  ctx->skipFlags = savedSkip;
  if (n < 0) return c->errorCode;
  Script_EmitOpcode(ctx, 0xC8);
  Script_EmitByte(ctx, 1);  // the length byte alone
  return c->errorCode;
}
