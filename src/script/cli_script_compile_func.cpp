// Procedures and functions (headers, parameters, ends, calls), the argument-list
// helpers of the libraries and the compile operations of the built-in functions.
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
int Expect(ScriptHost* c, char ch, int code) {
  // Blanks are skipped before the test and the character is consumed only on a match, so after a
  // failure the cursor still stands on the text that goes into the error.
  if (Script_SkipBlanks(c) != ch) {
    Script_ErrorWithText(c->context, code, c->source);
    return c->errorCode ? c->errorCode : code;
  }
  ++c->source;
  return 0;
}

// Keeps the skip and argument flags and the line of the cursor over a nested compilation.
struct CursorGuard {
  ScriptHost* c;
  ScriptCursorMark mark;
  uint32_t skip, args;
  explicit CursorGuard(ScriptHost* cursor)
      : c(cursor), mark(Script_SaveCursor(cursor)), skip(cursor->context->skipFlags),
        args(cursor->context->argFlags) {}
  ~CursorGuard() {
    // Runs on every way out of the scope, errors included, so code that compiles arguments from
    // saved positions leaves the cursor where the scan had put it.
    Script_RestoreCursor(c, mark);
    c->context->skipFlags = skip;
    c->context->argFlags = args;
  }
};
}  // namespace

// ---- argument lists -----------------------------------------------------------------

void Script_ClearArgPositions(int n, const char** positions) {
  // An empty string marks an argument as absent, and CompileArgument emits nothing for it. The
  // scan writes only the entries it counts, so a caller that reads beyond the returned count must
  // clear the array first.
  for (int i = 0; i < n && i < SCRIPT_MAX_ARGS; ++i) positions[i] = "";
}

// Walks the list once and notes where each argument starts; the values evaluated on the way are
// freed unused, since only the cursor movement counts. The arguments are compiled later from those
// positions, which lets the caller choose the order. The positions point into the source text and
// are valid only as long as it is.
int Script_ScanArgumentList(ScriptHost* c, uint32_t flags, int maximum, int* countOut, const char** positions) {
  ScriptContext* ctx = c->context;
  if (countOut) *countOut = 0;
  if (!ctx) return c->errorCode = IE_ONLY_FROM_SCRIPT;
  if (maximum > SCRIPT_MAX_ARGS) maximum = SCRIPT_MAX_ARGS;
  uint32_t savedSkip = ctx->skipFlags, savedArgs = ctx->argFlags;
  bool paren = Script_SkipBlanksInLine(c) == '(';
  bool bare = false;
  // With flag 0x20 one argument may stand without parentheses: either exprMode is 1 or a single
  // "=" comes next, which is then skipped. "==" does not count.
  if (!paren && (flags & 0x20)) {
    const char* p = c->source;
    bare = ctx->exprMode == 1 || (p[0] == '=' && p[1] != '=');
    if (p[0] == '=' && p[1] != '=') ++c->source;
  }
  // Neither parentheses nor a bare argument is an empty list, not an error: the count stays 0 and
  // the caller decides whether that is enough.
  if (!paren && !bare) return 0;
  if (paren) ++c->source;
  ctx->skipFlags |= SSKIP_MULTILINE;
  ctx->argFlags = flags;
  int n = 0;
  char ch = Script_SkipBlanks(c);
  if (!(paren && ch == ')')) {
    for (;;) {
      // Errors leave the loop by break, not by return, so that the saved flags are put back and
      // the count is set on failure too.
      if (n >= maximum) {
        Script_CompileError(c, IE_TOO_MANY_ARGS);
        break;
      }
      Script_SkipBlanks(c);
      positions[n++] = c->source;
      ScriptValue v = {0, 0};
      Script_EvalConstExpression(c, &v);
      Script_FreeValue(&v);
      if (c->errorCode) break;
      // Flag 0x10 accepts pairs such as "a:b". Each half takes a position of its own, so "1:3,5"
      // yields three entries, and the limit is tested again before the second half is stored.
      if ((flags & 0x10) && Script_AcceptChar(c, ':')) {
        if (n >= maximum) {
          Script_CompileError(c, IE_TOO_MANY_ARGS);
          break;
        }
        Script_SkipBlanks(c);
        positions[n++] = c->source;
        Script_EvalConstExpression(c, &v);
        Script_FreeValue(&v);
        if (c->errorCode) break;
      }
      if (!Script_AcceptComma(c)) break;
    }
  }
  if (!c->errorCode && paren) {
    ch = Script_SkipBlanks(c);
    if (ch == ')')
      ++c->source;
    else
      Script_CompileError(c, ch == ',' ? IE_TOO_MANY_ARGS : IE_MISSING_RPAREN);
  }
  ctx->skipFlags = savedSkip;
  ctx->argFlags = savedArgs;
  if (countOut) *countOut = n;
  return c->errorCode;
}

static int CompileArgument(ScriptHost* c, const char* position, bool byAddress) {
  if (!position || !position[0]) return 0;
  c->source = position;
  c->context->skipFlags |= SSKIP_MULTILINE;
  if (byAddress) return Script_CompileAddressOf(c, nullptr);
  return Script_CompileExpression(c, c->context);
}

int Script_CompileArgsInOrder(ScriptHost* c, int n, const char** positions) {
  CursorGuard guard(c);
  for (int i = 0; i < n && !c->errorCode; ++i) CompileArgument(c, positions[i], false);
  return c->errorCode;
}

int Script_CompileArgsReversed(ScriptHost* c, int n, uint32_t byAddressMask, const char** positions) {
  // The last argument is pushed first, so the first ends nearest the top of the stack. Bit i of
  // the mask belongs to argument i: with n = 3 and mask 2, argument 2 is compiled as a value,
  // argument 1 as an address and argument 0 as a value.
  CursorGuard guard(c);
  for (int i = n - 1; i >= 0 && !c->errorCode; --i) CompileArgument(c, positions[i], (byAddressMask >> i) & 1);
  return c->errorCode;
}

int Script_CompileIndexArgs(ScriptHost* c, const ScriptMemberPath* path, int level) {
  // A missing path or a level out of range counts as having no subscripts and is no error.
  if (!path || level < 0 || level >= SCRIPT_PATH_LEVELS) return 0;
  const ScriptMemberPathLevel& l = path->level[level];
  return Script_CompileArgsInOrder(c, l.indexCount, const_cast<const char**>(l.indexSource));
}

int Script_CompileOutputList(ScriptHost* c, int n) {
  ScriptContext* ctx = c->context;
  // Each name pops one value, from left to right, so the code emitted before must leave the first
  // result on top. The names must already be known; none is defined here.
  for (int i = 0; i < n && !c->errorCode; ++i) {
    if (i > 0 && !Script_AcceptComma(c)) return Script_CompileError(c, IE_COMMA_EXPECTED);
    char name[44];
    int32_t ref = -1;
    if (!Script_ReadIdentifier(c, name, nullptr) ||
        !Script_FindVariable(ctx, Script_CurrentFunctionScope(ctx), name, &ref))
      return Script_CompileError(c, IE_CANNOT_WRITE_BACK);
    Script_EmitPopVariable(ctx, ref);
  }
  return c->errorCode;
}

// ---- procedures and functions --------------------------------------------------------

int Script_CompileFunctionHeader(ScriptHost* c, int kind) {
  ScriptContext* ctx = c->context;
  // Definitions do not nest: inFunction is set further down and stays set until CompileFunctionEnd
  // clears it.
  if (ctx->inFunction) return Script_CompileError(c, IE_CANNOT_DEFINE_HERE);
  char name[44];
  if (!Script_ReadIdentifier(c, name, nullptr)) return Script_CompileError(c, IE_NAME_EXPECTED);
  int32_t number = ++ctx->functionCount;
  uint32_t flags = kind == 2 ? (SSYM_CALLABLE | SSYM_FUNCTION) : SSYM_CALLABLE;
  ScriptSymbol* sym = Script_DefineSymbol(ctx, name, number, 0, ctx->currentLine, flags);
  if (!sym) return c->errorCode ? c->errorCode : Script_CompileError(c, IE_SYMBOL_TABLE_OVERFLOW);
  if (c->errorCode) return c->errorCode;
  // Only pass 1 writes code; otherwise just the symbol and its parameters are defined. The block
  // record is the opcode plus 0x100 (0x70 gives 0x170) together with the header's code position.
  // CompileFunctionEnd pops it to check the nesting and to fill in the 16-bit zero emitted here.
  if (ctx->compilePass == 1) {
    int32_t at = Script_CodePosition(ctx);
    if (Script_CompilePush(c, kind == 2 ? 0x174 : 0x170, at)) return c->errorCode;
    sym->value = at;
    Script_EmitOpcode(ctx, kind == 2 ? 0x74 : 0x70);
    Script_Emit16(ctx, 0);
  }
  // This state must be set before the parameter list is read, because a header without parentheses
  // returns from there early and leaves paramCount as it is.
  ctx->inFunction = kind;
  ctx->functionScope = number;
  ctx->localCount = 0;
  ctx->paramCount = 0;
  return Script_CompileParameterList(c, sym);
}

int Script_CompileParameterList(ScriptHost* c, ScriptSymbol* sym) {
  ScriptContext* ctx = c->context;
  if (Script_SkipBlanksInLine(c) != '(') return c->errorCode;
  ++c->source;
  int n = 0;
  if (Script_SkipBlanksInLine(c) != ')') {
    do {
      if (n >= SCRIPT_MAX_PARAMS) return Script_CompileError(c, IE_TOO_MANY_ARGS);
      // The direction word stands before the type. The word numbered 2 sets SSYM_FUNCTION in the
      // parameter's entry, and Script_CompileCall takes that bit as the order to copy the value
      // back into the caller's variable.
      uint32_t direction = uint32_t(Script_MatchWord(c, kScriptDirectionWords));
      int32_t base = Script_ParseTypeName(c, nullptr);
      if (base < 0) return Script_CompileError(c, IE_TYPE_EXPECTED);
      uint32_t pointer = Script_AcceptPointerMark(c) ? ST_PTR : 0;
      char name[44];
      uint32_t suffix = 0;
      if (!Script_ReadIdentifier(c, name, &suffix)) return Script_CompileError(c, IE_VAR_NAME_EXPECTED);
      if (suffix && suffix != uint32_t(base)) return Script_CompileError(c, IE_TYPE_CONFLICT);
      uint32_t array = 0;
      if (Script_SkipBlanksInLine(c) == '[') {
        ++c->source;
        // Only empty brackets are accepted: "a[]" declares an array parameter, while "a[5]" stops
        // with the missing bracket error.
        if (Script_SkipBlanksInLine(c) != ']') return Script_CompileError(c, IE_MISSING_RBRACKET);
        ++c->source;
        array = ST_ARRAY1;
      }
      // Parameter values run downward from -4: the first gets -4, the third -6. A call pushes its
      // arguments in reverse, so the order matches the stack read from the count towards older
      // entries.
      if (!Script_DefineSymbol(ctx, name, sym->scope, -4 - n, ctx->currentLine, uint32_t(base) | array | pointer))
        return c->errorCode ? c->errorCode : Script_CompileError(c, IE_SYMBOL_TABLE_OVERFLOW);
      sym->params[n] = uint32_t(base) | array | pointer | (direction == 2 ? SSYM_FUNCTION : 0);
      StrCopyBounded(ctx->params[n].name, name, 41);
      ctx->params[n].type = sym->params[n];
      ++n;
    } while (!c->errorCode && Script_AcceptComma(c));
  } else if (Script_SkipBlanksInLine(c) == ')') {
    // "()" alone: no parameters
  }
  if (c->errorCode) return c->errorCode;
  // The count is stored only once the whole list has been read; Script_CompileCall demands exactly
  // this many arguments.
  sym->count = n;
  ctx->paramCount = n;
  return Expect(c, ')', IE_MISSING_RPAREN);
}

static int CompileFunctionEnd(ScriptHost* c, int kind) {
  ScriptContext* ctx = c->context;
  int missing = kind == 2 ? IE_ENDFUNC_WITHOUT_FUNC : IE_ENDPROC_WITHOUT_PROC;
  if (ctx->inFunction != kind) return Script_CompileError(c, missing);
  if (ctx->compilePass == 1) {
    int32_t record = 0, header = 0;
    if (!Script_CompilePop(c, &record, &header)) return Script_CompileError(c, missing);
    // The innermost open block is not this function's header, so some other block inside the body
    // was left open, and that one is reported.
    if (record != (kind == 2 ? 0x174 : 0x170)) {
      Script_ReportOpenBlock(ctx, record);
      return c->errorCode;
    }
    // The distance is taken before the end opcode is emitted, so it leads to that opcode. With the
    // header at 100 and the end at 140, the operand at 101 becomes 40.
    Script_Patch16(ctx, header + 1, uint32_t(Script_CodePosition(ctx) - header));
    Script_EmitOpcode(ctx, kind == 2 ? 0x75 : 0x71);
  }
  ctx->inFunction = 0;
  ctx->functionScope = 0;
  ctx->paramCount = 0;
  return c->errorCode;
}

int Script_CompileProc(ScriptHost* c) { return Script_CompileFunctionHeader(c, 1); }
int Script_CompileFunc(ScriptHost* c) { return Script_CompileFunctionHeader(c, 2); }
int Script_CompileEndproc(ScriptHost* c) { return CompileFunctionEnd(c, 1); }
int Script_CompileEndfunc(ScriptHost* c) { return CompileFunctionEnd(c, 2); }

// The text of an output argument must be a plain variable name followed by "," or ")".
static int32_t OutputArgumentRef(ScriptHost* c, const char* position) {
  // Reads the source text directly, because the cursor already stands behind the whole call. For
  // "x + 1" or "a[2]" the character after the name is neither "," nor ")", so the result is -1 and
  // the caller reports that it cannot write back.
  const char* p = position;
  while (*p == ' ' || *p == '\t') ++p;
  int n = Script_IdentifierLength(p);
  const char* q = p + n;
  while (*q == ' ' || *q == '\t') ++q;
  if (!n || n > 40 || (*q != ',' && *q != ')')) return -1;
  char name[44];
  StrCopyBounded(name, p, n + 1);
  int32_t ref = -1;
  if (!Script_FindVariable(c->context, Script_CurrentFunctionScope(c->context), name, &ref)) return -1;
  return ref;
}

int Script_CompileCall(ScriptHost* c, ScriptSymbol* sym, int mode) {
  ScriptContext* ctx = c->context;
  if (!sym || !Script_SymbolIsCallable(sym)) return Script_CompileError(c, IE_NOT_IMPLEMENTED);
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  // The result slot is pushed before the arguments, so it lies below them and is the last entry
  // left when they have been removed.
  Script_EmitPushInt(ctx, 0);
  if (Script_ScanArgumentList(c, 0, SCRIPT_MAX_ARGS, &n, positions)) return c->errorCode;
  if (n != sym->count) return Script_CompileError(c, IE_MISSING_ARG);
  if (Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
  Script_EmitPushInt(ctx, n);
  Script_EmitOpcode(ctx, mode == 1 ? 0x73 : 0x77);
  Script_Emit24(ctx, uint32_t(sym->line));
  // Stack from the top: the count, the arguments from the first, the result slot.
  int pending = 1;
  // pending counts the unwanted entries above the next output argument; they are dropped together
  // just before it is popped. With two arguments of which only the second is an output, pending
  // grows from 1 to 2, two entries are dropped, the second argument goes into its variable and
  // pending returns to 0.
  for (int i = 0; i < n && !c->errorCode; ++i) {
    if (!(sym->params[i] & SSYM_FUNCTION)) {
      ++pending;
      continue;
    }
    int32_t ref = OutputArgumentRef(c, positions[i]);
    if (ref < 0) return Script_CompileError(c, IE_CANNOT_WRITE_BACK);
    Script_EmitDrop(ctx, pending);
    pending = 0;
    Script_EmitPopVariable(ctx, ref);
  }
  // In mode 1 the call is a statement and the result slot goes as well; otherwise it stays as the
  // value of the expression.
  if (mode == 1) ++pending;
  Script_EmitDrop(ctx, pending);
  return c->errorCode;
}

// ---- built-in functions --------------------------------------------------------------

int Script_CompileKeywordFunction(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* row = Script_CompilerRow();
  if (!row) return Script_CompileError(c, IE_INTERNAL_ERROR);
  if (ctx->exprMode == 1) return Script_CompileError(c, IE_NOT_LVALUE);
  // A function without arguments may be written with or without "()", but an opened parenthesis
  // must close at once.
  if (row->argCount == 0) {
    if (Script_SkipBlanksInLine(c) == '(') {
      ++c->source;
      if (Expect(c, ')', IE_MISSING_RPAREN)) return c->errorCode;
    }
  } else {
    if (Expect(c, '(', IE_MISSING_LPAREN)) return c->errorCode;
    for (int i = 0; i < row->argCount; ++i) {
      if (i > 0 && Expect(c, ',', IE_COMMA_EXPECTED)) return c->errorCode;
      if (Script_CompileExpressionFlags(c, ctx->skipFlags | SSKIP_MULTILINE)) return c->errorCode;
    }
    if (Expect(c, ')', IE_MISSING_RPAREN)) return c->errorCode;
  }
  Script_EmitOpcode(ctx, uint8_t(row->token));
  if (ctx->exprMode == 2) Script_EmitDrop(ctx, row->resultCount);
  return c->errorCode;
}

int Script_CompileStringFunction(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* row = Script_CompilerRow();
  if (!row) return Script_CompileError(c, IE_INTERNAL_ERROR);
  if (ctx->exprMode != 0) return Script_CompileError(c, IE_NOT_LVALUE);
  // The token holds the function number above its low byte. These functions share opcode 0xAD and
  // are told apart by the byte emitted after it.
  int sub = row->token >> 8;
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, 3, &n, positions)) return c->errorCode;
  int needed = (sub >= 4 && sub <= 9) ? 2 : 1;
  if (n < needed) return Script_CompileError(c, IE_MISSING_ARG);
  if (Script_CompileArgsInOrder(c, n, positions)) return c->errorCode;
  // Defaults of the missing trailing arguments 2 and 3.
  int32_t defaults[2] = {0, 0};
  if (sub == 0 || sub == 2 || sub >= 10) defaults[0] = 16;  // digits, then the start 0
  if (sub == 7 || sub == 8 || sub == 9) defaults[1] = 0x7FFF;
  // The opcode thus finds three values whatever was written. Function 2 with one argument gets 16
  // and 0 pushed behind it; function 7 with two arguments gets only 0x7FFF.
  for (int i = n; i < 3; ++i) Script_EmitPushInt(ctx, defaults[i - 1]);
  Script_EmitOpcode(ctx, 0xAD);
  Script_EmitByte(ctx, uint8_t(sub));
  return c->errorCode;
}

int Script_CompileAddr(ScriptHost* c) {
  // No opcode of its own follows: what Script_CompileAddressOf leaves is the result.
  if (Expect(c, '(', IE_MISSING_LPAREN) || Script_CompileAddressOf(c, nullptr)) return c->errorCode;
  return Expect(c, ')', IE_MISSING_RPAREN);
}

int Script_CompileAppend(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  if (Expect(c, '(', IE_MISSING_LPAREN) || Script_CompileAddressOf(c, nullptr)) return c->errorCode;
  if (Expect(c, ',', IE_COMMA_EXPECTED) || Script_CompileExpression(c, ctx)) return c->errorCode;
  if (Script_AcceptComma(c)) {
    // Looks ahead at the name, with or without "&", only to check its type, then rewinds so that
    // Script_CompileAddressOf reads the argument from its start. A name that is not found counts
    // as type 0.
    ScriptCursorMark m = Script_SaveCursor(c);
    if (Script_SkipBlanks(c) == '&') ++c->source;
    char name[44];
    ScriptVariable* v = Script_ReadIdentifier(c, name, nullptr)
                            ? Script_FindVariable(ctx, Script_CurrentFunctionScope(ctx), name, nullptr)
                            : nullptr;
    Script_RestoreCursor(c, m);
    uint32_t type = v ? (v->declaredType ? v->declaredType : v->value.type) & ST_ATTR_CLEAR : 0;
    if (type != STC_INT) {
      Script_ErrorWithText(ctx, IE_VAR_NAME_EXPECTED, "append: Expect reference to an integer variable as 3rd argument");
      return c->errorCode;
    }
    if (Script_CompileAddressOf(c, nullptr)) return c->errorCode;
  } else {
    // Stands in for the omitted reference, so the opcode has three operands in both forms.
    Script_EmitPushInt(ctx, 0);
  }
  if (Expect(c, ')', IE_MISSING_RPAREN)) return c->errorCode;
  Script_EmitOpcode(ctx, 0xBE);
  return c->errorCode;
}

int Script_CompileLimit(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  // The variable's address is compiled first and so lies below the two values when the opcode
  // runs.
  if (Expect(c, '(', IE_MISSING_LPAREN) || Script_CompileAddressOf(c, nullptr)) return c->errorCode;
  for (int i = 0; i < 2; ++i)
    if (Expect(c, ',', IE_COMMA_EXPECTED) || Script_CompileExpression(c, ctx)) return c->errorCode;
  if (Expect(c, ')', IE_MISSING_RPAREN)) return c->errorCode;
  Script_EmitOpcode(ctx, 0xBF);
  return c->errorCode;
}

int Script_CompileSizeof(ScriptHost* c) {
  const ScriptKeyword* row = Script_CompilerRow();
  if (Expect(c, '(', IE_MISSING_LPAREN) || Script_CompileAddressOf(c, nullptr) || Expect(c, ')', IE_MISSING_RPAREN)) return c->errorCode;
  Script_EmitOpcode(c->context, uint8_t(row ? row->token : 0xBC));
  if (c->context->exprMode == 2) Script_EmitDrop(c->context, 1);
  return c->errorCode;
}

// ---- library members -------------------------------------------------------------------

const ScriptKeyword* Script_LibraryMember(ScriptHost* c, int* levelOut) {
  const ScriptMemberPath* path = Script_CompilerMemberPath();
  int deepest = 0;
  // The last level with a row wins. Level 0 is the library name itself, so a deepest level of 0
  // means that no member was named.
  for (int l = 0; l < SCRIPT_PATH_LEVELS; ++l)
    if (path->level[l].row) deepest = l;
  if (levelOut) *levelOut = deepest;
  if (!path->level[0].row || deepest == 0) {
    Script_CompileError(c, IE_MISSING_COMPONENT);
    return nullptr;
  }
  return path->level[deepest].row;
}

int Script_CompileAssignedValue(ScriptHost* c) {
  const char ch = Script_SkipBlanks(c);
  if (ch == '=' && c->source[1] != '=') c->source += 1;
  else if (ch == ':' && c->source[1] == '=') c->source += 2;
  else return Script_CompileError(c, IE_ASSIGNMENT_EXPECTED);
  return Script_CompileExpression(c, c->context);
}

void Script_EmitLibraryMember(ScriptContext* ctx, uint8_t opcode, const ScriptKeyword* member) {
  Script_EmitOpcode(ctx, opcode);
  // The low seven bits select the member and bit 7 marks a write: token 0x105 gives 0x05 when read
  // and 0x85 when exprMode is 1.
  Script_EmitByte(ctx, uint8_t((member->token & 0x7F) | (ctx->exprMode == 1 ? 0x80 : 0)));
  // A value nobody takes would stay on the stack for good.
  if (ctx->exprMode == 2 && (member->flags & KWF_VALUE)) Script_EmitDrop(ctx, 1);
}

int Script_CompileMemberArguments(ScriptHost* c, const ScriptKeyword* member) {
  ScriptContext* ctx = c->context;
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, member->argCount, &n, positions)) return c->errorCode;
  if (n < member->argCount && (member->flags & KWF_ALL_ARGS)) return Script_CompileError(c, IE_MISSING_ARG);
  // Missing trailing arguments are pushed as 0 before the given ones because the order is
  // reversed: with argCount 3 and one argument the stack receives 0, 0, then the argument. Members
  // with KWF_ARGC_PUSHED get the real count on top instead.
  if (!(member->flags & KWF_ARGC_PUSHED))
    for (int i = n; i < member->argCount; ++i) Script_EmitPushInt(ctx, 0);
  // Bits 20 to 22 of the flags say which of the first three arguments go by address; 0x200000
  // gives mask 2, the second argument.
  if (Script_CompileArgsReversed(c, n, (member->flags >> 20) & 7, positions)) return c->errorCode;
  if (member->flags & KWF_ARGC_PUSHED) Script_EmitPushInt(ctx, n);
  return c->errorCode;
}

int Script_CompileMemberSubscripts(ScriptHost* c, const ScriptMemberPath* path, int deepest) {
  for (int l = 0; l <= deepest && !c->errorCode; ++l) {
    const ScriptKeyword* row = path->level[l].row;
    // Only rows with an index flag demand subscripts, but subscripts given at other levels are
    // compiled as well. Levels run from the outside in, so the deepest ends on top.
    int wanted = row && (row->flags & KWF_INDEX_MASK) ? row->argCount : 0;
    if (path->level[l].indexCount < wanted) return Script_CompileError(c, IE_BAD_SUBSCRIPT);
    Script_CompileIndexArgs(c, path, l);
  }
  return c->errorCode;
}

int Script_CompileLibraryCall(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptMemberPath* path = Script_CompilerMemberPath();
  const ScriptKeyword* ns = path->level[0].row;
  int deepest = 0;
  const ScriptKeyword* member = Script_LibraryMember(c, &deepest);
  if (!member) return c->errorCode;
  // Indexed members take their operands from the subscripts alone, so no argument list is scanned
  // for them. For the others the arguments are pushed first and lie below any subscripts.
  if (!(member->flags & KWF_INDEX_MASK) && Script_CompileMemberArguments(c, member)) return c->errorCode;
  if (Script_CompileMemberSubscripts(c, path, deepest)) return c->errorCode;
  Script_EmitOpcode(ctx, uint8_t(ns->token));
  Script_EmitByte(ctx, uint8_t((member->token & 0x7F) | (ctx->exprMode == 1 ? 0x80 : 0)));
  if (ctx->exprMode == 2) Script_EmitDrop(ctx, member->extraCount);
  return c->errorCode;
}
