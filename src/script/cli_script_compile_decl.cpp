// Variable declarations: var blocks (global variables, created at once) and
// local declarations (frame slots of the current function), with the records
// they leave in the code area and their run operations.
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
// Every name of a block becomes a symbol: a block holds as many as the symbol table.
constexpr int kMaxDeclarations = SCRIPT_MAX_SYMBOLS;

// One name of a line, kept in scratch until the second pass. In dims a size is 1 to 4095, -1
// stands for empty brackets and 0 for no such dimension. The array bits stay apart from type
// because the record gets type alone, while the symbol gets both.
struct DeclName {
  char name[44];
  uint32_t type;   // base type and pointer bits, as the record holds it
  uint32_t arrayBits;
  int32_t dims[3];
};

// One declaration line: a type and its names; -1 at the end of the block,
// 0 after an error, else the number of names read into out.
int ReadDeclarationLine(ScriptHost* c, bool local, int32_t* attributes, DeclName* out, int room) {
  ScriptContext* ctx = c->context;
  for (;;) {
    int32_t word = Script_MatchWord(c, kScriptVarBlockWords);
    if (word == 1) {
      if (local) Script_CompileError(c, IE_SYNTAX);
      return local ? 0 : -1;
    }
    // Attribute words change the caller's variable, which lives as long as the block, so they hold
    // for later lines too. Private and public clear each other; private also drops the logged bit,
    // so a logged word counts only when it comes after private.
    if (word == 2) *attributes = (*attributes & ~(SVA_PUBLIC | SVA_LOGGED)) | SVA_PRIVATE;
    if (word == 3) *attributes = (*attributes & ~SVA_PRIVATE) | SVA_PUBLIC;
    if (word == 4) *attributes |= SVA_LOGGED;
    if (word == 5) *attributes |= SVA_NOINIT;
    if (word < 0) break;
  }
  // The end of the text closes a var block just as its end word does, but a local line still owes
  // its semicolon there.
  if (!*c->source) return local ? (Script_CompileError(c, IE_SEMICOLON_EXPECTED), 0) : -1;
  int32_t base = Script_ParseTypeName(c, nullptr);
  if (base < 0) return Script_CompileError(c, IE_TYPE_EXPECTED), 0;
  int n = 0;
  do {
    if (n >= room) return Script_CompileError(c, IE_SYMBOL_TABLE_OVERFLOW), 0;
    DeclName& d = out[n];
    std::memset(&d, 0, sizeof d);
    uint32_t pointer = Script_AcceptPointerMark(c) ? (ST_PTR | ST_REF) : 0;
    uint32_t suffix = 0;
    if (!Script_ReadIdentifier(c, d.name, &suffix)) return Script_CompileError(c, IE_VAR_NAME_EXPECTED), 0;
    if (suffix && suffix != uint32_t(base)) return Script_CompileError(c, IE_TYPE_CONFLICT), 0;
    uint32_t bits = 0;
    if (Script_ParseArrayDims(c, d.dims, &bits)) {
      if (ctx->errorText[0] == 0) StrCopyBounded(ctx->errorText, "bad array sizes in var-decl", sizeof ctx->errorText);
      return 0;
    }
    d.type = uint32_t(base) | pointer;
    d.arrayBits = bits;
    ++n;
  } while (Script_AcceptComma(c));
  if (Script_SkipBlanks(c) != ';') return Script_CompileError(c, IE_SEMICOLON_EXPECTED), 0;
  ++c->source;
  return n;
}
}  // namespace

// Reads up to three bracket pairs and returns 0 or an error code. The text [10][] gives dims {10,
// -1, 0} and the bits ST_ARRAY1 and ST_ARRAY1 << 1; without a bracket the result is 0 with dims
// and bits zero. A fourth bracket stays unread for the caller.
int Script_ParseArrayDims(ScriptHost* c, int32_t dims[3], uint32_t* bitsOut) {
  dims[0] = dims[1] = dims[2] = 0;
  uint32_t bits = 0;
  for (int i = 0; i < 3 && Script_SkipBlanksInLine(c) == '['; ++i) {
    ++c->source;
    if (Script_SkipBlanksInLine(c) == ']') {
      dims[i] = -1;
    } else {
      ScriptValue v = {0, 0};
      int constant = Script_EvalConstExpression(c, &v);
      bool ok = constant > 0 && Script_IsIntegerType(v.type & ST_ATTR_CLEAR) && int32_t(v.value) >= 1 &&
                int32_t(v.value) <= 4095;
      dims[i] = int32_t(v.value);
      Script_FreeValue(&v);
      if (!ok) return c->errorCode ? c->errorCode : Script_CompileError(c, IE_ILLEGAL_INDEX);
      if (Script_SkipBlanksInLine(c) != ']') return Script_CompileError(c, IE_MISSING_RBRACKET);
    }
    ++c->source;
    bits |= ST_ARRAY1 << i;
  }
  if (bitsOut) *bitsOut = bits;
  return 0;
}

// Lays down the opcode, a 16-bit length, a zero byte, the records, a -1 word and, for globals, the
// names as text. With the opcode at offset 100 the length stands at 101 and the first record at
// 104, which is the +3 in ForEachRecord. A var block inside a function makes frame slots as well,
// but may still span many lines.
int Script_CompileDeclarationBlock(ScriptHost* c, int local) {
  ScriptContext* ctx = c->context;
  bool inFunction = ctx->inFunction != 0;
  bool asLocal = local || inFunction;
  // The flags are put back at the very end and nothing returns in between; a new early return
  // would leave them changed for the code that follows.
  uint32_t savedSkip = ctx->skipFlags;
  if (!local) ctx->skipFlags |= SSKIP_MULTILINE;
  Script_AlignCode(ctx, 0x02);
  int32_t block = Script_CodePosition(ctx);
  Script_EmitOpcode(ctx, asLocal ? 0xC7 : 0xCC);
  Script_Emit16(ctx, 0);
  Script_EmitByte(ctx, 0);
  ctx->lineFlags |= 2;  // a declaration is no executable code of its line
  int32_t first = Script_CodePosition(ctx);
  ScriptCursorMark start = Script_SaveCursor(c);
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static DeclName names[kMaxDeclarations];
  static int32_t attributes[kMaxDeclarations];
  int total = 0;
  // First reading: the records.
  for (int32_t attrs = 0; !c->errorCode;) {
    int n = ReadDeclarationLine(c, local, &attrs, names + total, kMaxDeclarations - total);
    if (n <= 0) break;
    for (int k = 0; k < n; ++k, ++total) {
      attributes[total] = asLocal ? 0 : attrs;
      ScriptDeclaration* d = reinterpret_cast<ScriptDeclaration*>(Script_ReserveCode(ctx, sizeof(ScriptDeclaration)));
      if (!d) break;
      *d = {names[total].type, attributes[total], {names[total].dims[0], names[total].dims[1], names[total].dims[2]}, 0};
    }
    if (local) break;
  }
  if (!c->errorCode && total == 0) Script_CompileError(c, IE_TYPE_EXPECTED);
  // Negative as a type, this word stops ForEachRecord. The names lie within the same block length
  // and would otherwise be read as records.
  if (!c->errorCode) Script_Emit32(ctx, 0xFFFFFFFFu);
  // Second reading: symbols, names and the global variables.
  ScriptCursorMark end = Script_SaveCursor(c);
  Script_RestoreCursor(c, start);
  (void)end;
  for (int k = 0; k < total && !c->errorCode; ++k) {
    ScriptDeclaration* d = reinterpret_cast<ScriptDeclaration*>(Script_CodeArea() + first + k * int32_t(sizeof *d));
    const DeclName& n = names[k];
    if (asLocal) {
      // Slot numbers are given in record order, and Script_RunLocal pushes one slot per record in
      // the same order, so the two must change together.
      Script_DefineSymbol(ctx, n.name, Script_CurrentFunctionScope(ctx), ctx->localCount++, ctx->currentLine,
                          n.type | n.arrayBits);
      continue;
    }
    int32_t at = Script_CodePosition(ctx);
    Script_EmitBytes(ctx, reinterpret_cast<const uint8_t*>(n.name), int32_t(std::strlen(n.name)) + 1);
    // Taken again because the name was emitted since, so that the pointer does not rely on the
    // code area staying in place.
    d = reinterpret_cast<ScriptDeclaration*>(Script_CodeArea() + first + k * int32_t(sizeof *d));
    d->name = Script_CodeAddr() + TAddr(at);
    if (c->errorCode) break;
    if (Script_DeclareGlobal(ctx, d)) {
      if (ctx->errorText[0] == 0) StrCopyBounded(ctx->errorText, "cannot create variable", sizeof ctx->errorText);
      break;
    }
    int32_t index = -1;
    Script_FindVariable(ctx, 0, n.name, &index);
    Script_DefineSymbol(ctx, n.name, 0, index, ctx->currentLine, n.type | n.arrayBits);
  }
  Script_RestoreCursor(c, end);
  // The length runs from its own operand to the end of the names, so it is known only now. At run
  // time it carries the program counter past the block.
  if (!c->errorCode) Script_Patch16(ctx, block + 1, uint32_t(Script_CodePosition(ctx) - (block + 1)));
  ctx->skipFlags = savedSkip;
  return c->errorCode;
}

int Script_CompileVar(ScriptHost* c) { return Script_CompileDeclarationBlock(c, 0); }
int Script_CompileLocal(ScriptHost* c) { return Script_CompileDeclarationBlock(c, 1); }

// ---- run ---------------------------------------------------------------------------------

namespace {
// The declaration records of the block whose length operand is at the program counter.
template <typename F>
void ForEachRecord(ScriptContext* ctx, F f) {
  const uint8_t* p = Script_PcPtr(ctx);
  int32_t length = int32_t(Script_ReadU16(p));
  int32_t first = Script_PcOffset(ctx) + 3;
  int32_t end = Script_PcOffset(ctx) + length;
  // Moved on before the records are handled, so the block is passed even when a callback raises an
  // error, which merely ends the loop.
  ctx->pc += TAddr(length);
  for (int32_t off = first; off + int32_t(sizeof(ScriptDeclaration)) <= end && !ctx->host->errorCode;
       off += sizeof(ScriptDeclaration)) {
    ScriptDeclaration* d = reinterpret_cast<ScriptDeclaration*>(Script_CodeArea() + off);
    if (int32_t(d->type) < 0) break;
    f(d);
  }
}
}  // namespace

void Script_RunVar(ScriptContext* ctx) {
  ForEachRecord(ctx, [ctx](ScriptDeclaration* d) {
    if (d->name) Script_DeclareGlobal(ctx, d);
  });
}

void Script_RunLocal(ScriptContext* ctx) {
  ForEachRecord(ctx, [ctx](ScriptDeclaration* d) {
    ScriptValueSlot* e = Script_PushEmpty(ctx);
    if (!e) {
      Script_Error(ctx, IE_NESTING);
      return;
    }
    uint32_t t = d->type;
    // The size is tested before the pointer bits so that an array of pointers becomes an array. A
    // first dimension of 0 or -1 creates none and goes on to the tests by type.
    if (d->dim[0] > 0) {
      int err = Script_CreateArray(ctx, &e->v, t, SOWN_STACK, 0, d->dim);
      if (err) Script_Error(ctx, err);
    } else if (t & (ST_PTR | ST_REF)) {
      e->v = {t, 0};
    } else if ((t & ST_ATTR_CLEAR) == STC_CODEADDR) {
      e->v = {STC_CODEADDR, 0};
    } else if ((t & ST_ATTR_CLEAR) < 256) {
      if (!Script_ChangeValueType(&e->v, t, SOWN_STACK)) Script_Error(ctx, IE_TYPE_CONFLICT);
    } else {
      Script_Error(ctx, IE_TYPE_CONFLICT);
    }
  });
}
