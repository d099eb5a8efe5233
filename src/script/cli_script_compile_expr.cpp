// The expression compiler: operands pushed, operators in postfix order through
// an operator stack of 18 entries, keyword rows and user functions compiled as
// calls, and the address forms.
#include <cstring>

#include "base/common_text.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_vm.h"

namespace {
// The bottom entry takes one of these places, so 17 operators and open parentheses can wait at
// once in one expression.
constexpr int kOperatorStack = 18;
// Spent by turns of the main loop and by operators that HandleBinary puts out. Each conversion
// argument is an expression of its own and starts with a full budget.
constexpr int kElementBudget = 100;
constexpr int kMaxNesting = 64;  // expressions inside arguments inside expressions
int g_nesting;
// Lies under the operators of every expression, so that Top has an entry to read and the emitting
// loops know where to stop.
constexpr uint8_t kBottom = 0;
constexpr uint8_t kOpenParen = 0x11;

ScriptMemberPath g_memberPath;
const ScriptKeyword* g_row;  // the keyword row whose compile operation runs

// The datum is the cast type that a scanned prefix operator brings along; entries pushed elsewhere
// carry 0.
struct Operator {
  uint8_t token;
  uint32_t datum;
};

// Covers exactly the tokens to which Script_OperatorPrecedence gives a rank from 1 to 4, so the
// two must be changed together.
bool IsBinaryToken(int32_t t) { return t >= 0x24 && t <= 0x35; }

const ScriptWord kConversionWords[] = {
    {"int", 1}, {"integer", 1}, {"float", 2}, {"string", 3}, {"byte", 4}, {"word", 5}, {"dword", 6}, {nullptr, 0},
};

int32_t ConversionType(const char* name) {
  for (const ScriptWord* w = kConversionWords; w->word; ++w)
    if (std::strcmp(w->word, name) == 0) return w->value;
  return -1;
}

// Error with the text at the cursor as detail; returns the cursor's code.
int Fail(ScriptHost* cursor, int code) {
  Script_ErrorWithText(cursor->context, code, cursor->source);
  return cursor->errorCode ? cursor->errorCode : code;
}

// The closing parenthesis is not in this list because its meaning depends on the depth, which
// HandleOther checks. One slash does not end an expression, two do.
bool EndsExpression(const char* p) {
  switch (*p) {
    case 0: case '\r': case '\n': case ',': case ':': case ';': case ']':
      return true;
    default:
      return p[0] == '/' && p[1] == '/';
  }
}

// Later levels overwrite earlier ones, so the last level that has a row wins. Null means no level
// has one, and Script_CallCompileOperation then uses the main row.
const ScriptKeyword* DeepestRow(const ScriptMemberPath& path) {
  const ScriptKeyword* row = nullptr;
  for (const ScriptMemberPathLevel& l : path.level)
    if (l.row) row = l.row;
  return row;
}

bool IsScalarConstantType(uint32_t type) {
  switch (type & ST_ATTR_CLEAR) {
    case STC_INT: case STC_FLOAT: case STC_DOUBLE: case STC_STRING: case STC_BOOL: case STC_COLOR: case ST_REF:
      return true;
    default:
      return false;
  }
}

// Keeps the member path and mode of the caller across a nested compilation.
struct SavedCompilerState {
  ScriptContext* ctx;
  ScriptMemberPath path;
  const ScriptKeyword* row;
  uint8_t mode;
  explicit SavedCompilerState(ScriptContext* c) : ctx(c), path(g_memberPath), row(g_row), mode(c->exprMode) {}
  // Restoring in the destructor also covers the early returns after an error.
  ~SavedCompilerState() {
    g_memberPath = path;
    g_row = row;
    ctx->exprMode = mode;
  }
};
}  // namespace

int Script_CompileError(ScriptHost* cursor, int code, const char* detail) {
  Script_ErrorWithText(cursor->context, code, detail);
  return cursor->errorCode ? cursor->errorCode : code;
}

ScriptMemberPath* Script_CompilerMemberPath() { return &g_memberPath; }
const ScriptKeyword* Script_CompilerRow() { return g_row; }

// A member's own compile operation goes before that of its main row. g_row names the member even
// when the main row's operation runs, so a shared operation can tell which member it serves.
// Without either operation a row with no operands becomes its bare token, and one with operands is
// refused.
int Script_CallCompileOperation(ScriptHost* cursor, const ScriptKeyword* row, const ScriptKeyword* mainRow) {
  ScriptContext* ctx = cursor->context;
  const ScriptKeyword* target = row && row->compile ? row : mainRow;
  g_row = row ? row : mainRow;
  if (target && target->compile) {
    int err = target->compile(cursor);
    if (err && !cursor->errorCode) Script_Error(ctx, err);
    return cursor->errorCode;
  }
  if (g_row && g_row->operandLength > 0) return Fail(cursor, IE_NOT_IMPLEMENTED);
  if (g_row) Script_EmitOpcode(ctx, uint8_t(g_row->token));
  return cursor->errorCode;
}

// A higher rank binds tighter, and 0 means the token is no binary operator. HandleBinary compares
// these ranks to decide what is emitted first.
int Script_OperatorPrecedence(int32_t token) {
  switch (token) {
    case 0x26: case 0x27: case 0x28:
      return 4;
    case 0x24: case 0x25: case 0x34: case 0x35:
      return 3;
    case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E:
      return 2;
    case 0x2F: case 0x30: case 0x31: case 0x32: case 0x33:
      return 1;
    default:
      return 0;
  }
}

int32_t Script_CurrentFunctionScope(const ScriptContext* ctx) {
  return ctx && ctx->inFunction ? ctx->functionScope : 0;
}

// The given flags replace the current ones instead of adding to them, and the old ones come back
// after an error too.
int Script_CompileExpressionFlags(ScriptHost* cursor, uint32_t flags) {
  if (!cursor || !cursor->context) {
    if (cursor) cursor->errorCode = IE_ONLY_FROM_SCRIPT;
    return IE_ONLY_FROM_SCRIPT;
  }
  ScriptContext* ctx = cursor->context;
  uint32_t saved = ctx->skipFlags;
  ctx->skipFlags = flags;
  int err = Script_CompileExpression(cursor, ctx);
  ctx->skipFlags = saved;
  return err;
}

// ---- variables and paths ------------------------------------------------------------

// Finds a variable by name, the current function's locals first; -1 when none.
static int32_t FindVariableRef(ScriptContext* ctx, const char* name, uint32_t* typeOut) {
  int32_t ref = -1;
  ScriptVariable* v = Script_FindVariable(ctx, Script_CurrentFunctionScope(ctx), name, &ref);
  if (!v) return -1;
  // An array variable keeps its element type as the declared one.
  if (typeOut) *typeOut = v->declaredType ? v->declaredType | (v->value.type & ST_ARRAY_MASK) : v->value.type;
  return ref;
}

// Looks at the very next character without skipping blanks. A dot counts only with the start of a
// name behind it, so a dot before a digit is no path.
static bool PathFollows(ScriptHost* cursor) {
  char c = *cursor->source;
  return c == '[' || (c == '.' && Script_IsNameStart(uint8_t(cursor->source[1])));
}

// Compiles the values a path needs, from the text positions stored in its elements. The last
// element goes first: for a[i].b[j] the value of j is pushed before that of i, which leaves the
// first element's values on top of the stack.
int Script_CompilePathValues(ScriptHost* cursor, const ScriptComponentPath* path) {
  ScriptContext* ctx = cursor->context;
  int32_t compiled = 0;
  for (int i = path->count - 1; i >= 0 && !cursor->errorCode; --i) {
    const ScriptPathElement& e = path->e[i];
    int n = 0;
    if (e.kind == SPATH_INDEX || e.kind == SPATH_METHOD_ARG) n = 1;
    if (e.kind == SPATH_HEADER || e.kind == SPATH_ARRAY_FUNC) n = e.argCount;
    if (!n) continue;
    const char* positions[SCRIPT_MAX_ARGS];
    int given = 0;
    if (e.kind == SPATH_INDEX || e.kind == SPATH_METHOD_ARG) {
      positions[0] = e.text;
      given = 1;
    } else {
      // The argument list is scanned on a copy, so the caller's cursor keeps its place; the error
      // code is the only thing carried back.
      ScriptHost sub = *cursor;
      sub.source = e.text;
      Script_ScanArgumentList(&sub, 0, n, &given, positions);
      cursor->errorCode = sub.errorCode;
    }
    if (!cursor->errorCode) Script_CompileArgsInOrder(cursor, given, positions);
    // A header must find its full number of values on the stack. With three parameters and one
    // argument given, two 0xC0 opcodes fill the gap and all three are counted.
    for (int k = given; k < n && e.kind == SPATH_HEADER; ++k) Script_EmitOpcode(ctx, 0xC0);
    compiled += e.kind == SPATH_HEADER ? n : given;
  }
  // The selector parser has counted the values beforehand; a different number here would leave the
  // stack out of step with the access opcode.
  if (!cursor->errorCode && compiled != path->valueCount) return Fail(cursor, IE_INTERNAL_ERROR);
  return cursor->errorCode;
}

// Unlike most of its neighbours this returns nonzero for success and 0 for failure. The path
// values are compiled first because the opcode finds them on the stack. Then come the opcode, a
// length byte, a 24-bit reference and the path bytes. For two path bytes the length is 6: itself,
// three for the reference and two for the path; a postfix byte follows outside that count.
int Script_EmitPathAccess(ScriptContext* ctx, uint8_t opcode, int32_t ref, const ScriptComponentPath* path,
                          int32_t postfix) {
  ScriptHost* cursor = ctx ? ctx->host : nullptr;
  if (!cursor) return 0;
  if (Script_CompilePathValues(cursor, path)) return 0;
  int count = path->count < SCRIPT_PATH_ELEMENTS ? path->count : SCRIPT_PATH_ELEMENTS;
  uint8_t bytes[SCRIPT_PATH_ELEMENTS];
  int n = 0;
  // This opcode takes no path bytes but the number and argument count of the last method in the
  // path, or 255 and 0 when there is none.
  if (opcode == 0x1A) {
    const ScriptPathElement* method = nullptr;
    for (int i = 0; i < count; ++i)
      if (path->e[i].kind == SPATH_METHOD) method = &path->e[i];
    bytes[n++] = uint8_t(method ? method->number : 255);
    bytes[n++] = uint8_t(method ? method->argCount : 0);
  } else {
    for (int i = 0; i < count; ++i) {
      const ScriptPathElement& e = path->e[i];
      // One byte per element, with the kind told by its range. Header numbers must stay below 16
      // and array function numbers below 14, and component numbers below 224, or a byte would fall
      // into the range of another kind.
      bytes[n++] = e.kind == SPATH_INDEX ? 254
                 : e.kind == SPATH_COMPONENT ? uint8_t(e.number)
                 : e.kind == SPATH_HEADER ? uint8_t(224 + e.number)
                 : e.kind == SPATH_ARRAY_FUNC ? uint8_t(240 + e.number) : 255;
    }
  }
  uint8_t first = ctx->lineFirstKeyword;
  int ok = Script_EmitOpcode(ctx, opcode) && Script_EmitByte(ctx, uint8_t(4 + n)) && Script_Emit24(ctx, uint32_t(ref)) &&
           Script_EmitBytes(ctx, bytes, n);
  if (ok && (postfix == 0x21 || postfix == 0x22)) ok = Script_EmitByte(ctx, uint8_t(postfix));
  // If the line had no first keyword before this access was emitted, the access opcode becomes it,
  // whatever the emits above have stored.
  if (!first) ctx->lineFirstKeyword = opcode;
  return ok;
}

// ---- addresses ----------------------------------------------------------------------

int Script_CompileAddressOf(ScriptHost* cursor, uint32_t* typeOut) {
  ScriptContext* ctx = cursor->context;
  if (!ctx) return cursor->errorCode = IE_ONLY_FROM_SCRIPT;
  if (Script_SkipBlanks(cursor) == '&') ++cursor->source;
  char name[44];
  uint32_t suffix = 0;
  if (!Script_ReadIdentifier(cursor, name, &suffix)) {
    Script_ErrorWithText(ctx, IE_VAR_NAME_EXPECTED, "Cannot take address");
    return cursor->errorCode;
  }
  if (std::strcmp(name, "addr") == 0 && Script_SkipBlanksInLine(cursor) == '(') {
    ++cursor->source;
    Script_CompileAddressOf(cursor, typeOut);
    if (!cursor->errorCode && Script_SkipBlanks(cursor) != ')') return Fail(cursor, IE_MISSING_RPAREN);
    if (!cursor->errorCode) ++cursor->source;
    return cursor->errorCode;
  }
  // Callable symbols are looked up before variables, so a function hides a variable of the same
  // name. Its address is given as the line stored in the symbol.
  ScriptSymbol* sym = Script_FindSymbol(ctx, 0, name);
  if (sym && Script_SymbolIsCallable(sym)) {
    if (typeOut) *typeOut = STC_CODEADDR;
    Script_EmitOpcode(ctx, 0x7A);
    Script_Emit24(ctx, uint32_t(sym->line));
    return cursor->errorCode;
  }
  uint32_t type = 0;
  int32_t ref = FindVariableRef(ctx, name, &type);
  if (ref < 0) {
    Script_ErrorWithText(ctx, IE_VAR_NAME_EXPECTED, "Cannot take address");
    return cursor->errorCode;
  }
  if (PathFollows(cursor)) {
    ScriptComponentPath path;
    uint32_t finalType = 0;
    if (Script_ParseSelectorChain(cursor, type, &path, &finalType)) return cursor->errorCode;
    if (typeOut) *typeOut = finalType;
    Script_EmitPathAccess(ctx, 0x19, ref, &path, 0);
  } else {
    if (typeOut) *typeOut = type;
    Script_EmitPushAddress(ctx, ref);
  }
  return cursor->errorCode;
}

int Script_CompileTypedAddress(ScriptHost* cursor, uint32_t type) {
  ScriptContext* ctx = cursor->context;
  if (!ctx) return cursor->errorCode = IE_ONLY_FROM_SCRIPT;
  // The name is read once ahead so that errors can quote it; the cursor then goes back and
  // Script_CompileAddressOf reads it again. A bare name must be a variable here, while the content
  // of addr(...) is left to that function to check.
  ScriptCursorMark m = Script_SaveCursor(cursor);
  char name[44];
  Script_SkipBlanks(cursor);
  if (*cursor->source == '&') ++cursor->source;
  if (!Script_ReadIdentifier(cursor, name, nullptr)) {
    Script_ErrorWithText(ctx, IE_VAR_NAME_EXPECTED, "Cannot take address");
    return cursor->errorCode;
  }
  bool viaAddr = std::strcmp(name, "addr") == 0 && Script_SkipBlanksInLine(cursor) == '(';
  if (!viaAddr && FindVariableRef(ctx, name, nullptr) < 0) {
    Script_ErrorWithText(ctx, IE_VAR_NAME_EXPECTED, name);
    return cursor->errorCode;
  }
  Script_RestoreCursor(cursor, m);
  uint32_t found = 0;
  if (Script_CompileAddressOf(cursor, &found)) return cursor->errorCode;
  uint32_t want = type & ST_ATTR_CLEAR, have = found & ST_ATTR_CLEAR;
  if (want != have) Script_ErrorWithText(ctx, IE_TYPE_CONFLICT, name);
  return cursor->errorCode;
}

// ---- the expression loop ----------------------------------------------------------------

namespace {
// State of one expression. Operands are emitted at once and operators wait in ops, so a op1 (b op2
// c) comes out as a b c op2 op1. binaryExpected is true behind a complete operand, and depth
// equals the number of open parentheses in ops.
struct ExprState {
  ScriptHost* cursor;
  ScriptContext* ctx;
  Operator ops[kOperatorStack];
  int n = 0;
  int depth = 0;
  bool binaryExpected = false;
  int budget = kElementBudget;
  bool done = false;

  bool Push(uint8_t token, uint32_t datum) {
    if (n >= kOperatorStack) {
      Fail(cursor, IE_OUT_OF_MEMORY);
      return false;
    }
    ops[n++] = {token, datum};
    return true;
  }
  Operator& Top() { return ops[n - 1]; }
  void EmitTop() {
    Operator o = ops[--n];
    Script_EmitOperator(ctx, o.token, o.datum);
  }
  bool Spend() {
    // The budget of 100 lets a hundred calls pass; the next one takes it below zero and fails.
    if (--budget < 0) {
      Fail(cursor, IE_INTERNAL_ERROR);
      return false;
    }
    return true;
  }
};

// Waiting operators of equal or higher rank are emitted first, which makes equal ranks work from
// left to right. When 0x24 (rank 3) meets a waiting 0x26 (rank 4), 0x26 goes out first; in the
// opposite order 0x24 stays and 0x26 is pushed above it.
void HandleBinary(ExprState& s, int32_t token) {
  int prec = Script_OperatorPrecedence(token);
  for (;;) {
    uint8_t top = s.Top().token;
    if (IsBinaryToken(top) && Script_OperatorPrecedence(top) >= prec) {
      s.EmitTop();
      if (!s.Spend()) return;
      continue;
    }
    if (IsBinaryToken(top) || top == kBottom || top == kOpenParen) {
      if (s.Push(uint8_t(token), 0)) s.binaryExpected = false;
      return;
    }
    Fail(s.cursor, IE_SYNTAX);  // a prefix operator applies to the rest of the expression
    return;
  }
}

// Emits what still waits, down to the bottom entry, and leaves the cursor at the ending character
// for the caller. An empty expression fails at the first test, since no operand has set
// binaryExpected.
void HandleEnd(ExprState& s) {
  if (!s.binaryExpected) {
    Fail(s.cursor, IE_MISSING_OPERAND);  // an operator without its operand
    return;
  }
  while (s.n > 1) {
    if (s.Top().token == kOpenParen) {
      Fail(s.cursor, IE_MISSING_RPAREN);
      return;
    }
    s.EmitTop();
  }
  s.done = true;
}

// Emits the operators of the group and drops its open parenthesis. binaryExpected stays true
// because the finished group is itself an operand; an empty pair fails.
void HandleClose(ExprState& s) {
  ++s.cursor->source;
  if (!s.binaryExpected) {
    Fail(s.cursor, IE_MISSING_OPERAND);
    return;
  }
  while (s.n > 1 && s.Top().token != kOpenParen) s.EmitTop();
  if (s.n <= 1) {
    Fail(s.cursor, IE_MISSING_RPAREN);
    return;
  }
  --s.n;
  --s.depth;
}

// One argument becomes a plain conversion. With more, opcode 0x57 carries the type and the number
// of extra arguments: string(a, b, c) gives type 3 and count 2. Five arguments are the limit; a
// comma behind the fifth ends in the missing parenthesis error.
void HandleConversion(ExprState& s, uint32_t type) {
  ScriptHost* cursor = s.cursor;
  if (Script_SkipBlanks(cursor) != '(') {
    Fail(cursor, IE_MISSING_LPAREN);
    return;
  }
  ++cursor->source;
  int args = 0;
  do {
    if (Script_CompileExpression(cursor, s.ctx)) return;
    ++args;
  } while (args < 5 && Script_AcceptComma(cursor));
  if (Script_SkipBlanks(cursor) != ')') {
    Fail(cursor, IE_MISSING_RPAREN);
    return;
  }
  ++cursor->source;
  if (args == 1) {
    Script_EmitConversion(s.ctx, type);
  } else {
    Script_EmitOpcode(s.ctx, 0x57);
    Script_Emit32(s.ctx, type);
    Script_EmitByte(s.ctx, uint8_t(args - 1));
  }
}

void HandleVariable(ExprState& s, const char* name) {
  ScriptHost* cursor = s.cursor;
  uint32_t type = 0;
  int32_t ref = FindVariableRef(s.ctx, name, &type);
  if (ref < 0) {
    Script_ErrorWithText(s.ctx, IE_UNDEFINED_VARIABLE, name);
    return;
  }
  if (PathFollows(cursor)) {
    ScriptComponentPath path;
    uint32_t finalType = 0;
    if (Script_ParseSelectorChain(cursor, type, &path, &finalType)) return;
    int32_t postfix = 0;
    if (cursor->source[0] == '+' && cursor->source[1] == '+') postfix = 0x21;
    if (cursor->source[0] == '-' && cursor->source[1] == '-') postfix = 0x22;
    if (postfix) cursor->source += 2;
    // The characters ! and " have the codes 0x21 and 0x22, the same two values that
    // Script_EmitPathAccess accepts as a postfix.
    Script_EmitPathAccess(s.ctx, 0x17, ref, &path, postfix == 0x21 ? '!' : postfix == 0x22 ? '"' : 0);
    return;
  }
  int32_t postfix = 0;
  if (cursor->source[0] == '+' && cursor->source[1] == '+') postfix = 0x21;
  if (cursor->source[0] == '-' && cursor->source[1] == '-') postfix = 0x22;
  if (postfix) cursor->source += 2;
  Script_EmitPushVariable(s.ctx, ref, postfix);
}

// A constant kept as a record in the code area can be used only through a path to one of its
// parts, so the bare name is a type conflict. The reference is the record's offset in the code
// area, not its address.
void HandleConstantRecord(ExprState& s, TAddr record, uint32_t type) {
  ScriptComponentPath path;
  uint32_t finalType = 0;
  if (!PathFollows(s.cursor)) {
    Fail(s.cursor, IE_TYPE_CONFLICT);
    return;
  }
  if (Script_ParseSelectorChain(s.cursor, type, &path, &finalType)) return;
  Script_EmitPathAccess(s.ctx, 0x1B, int32_t(record - Script_CodeAddr()), &path, 0);
}

// The caller's path, row and mode are saved before they are overwritten and come back when this
// returns, so a keyword may stand inside another keyword's arguments.
void CompileKeywordCall(ExprState& s, const ScriptKeyword* row, const ScriptMemberPath& path) {
  SavedCompilerState saved(s.ctx);
  g_memberPath = path;
  s.ctx->exprMode = 0;
  Script_CallCompileOperation(s.cursor, DeepestRow(path), row);
}

void CompileUserCall(ExprState& s, const char* name) {
  ScriptSymbol* sym = Script_FindSymbol(s.ctx, 0, name);
  if (!sym || !Script_SymbolIsCallable(sym)) {
    Script_ErrorWithText(s.ctx, IE_NOT_IMPLEMENTED, name);
    return;
  }
  SavedCompilerState saved(s.ctx);
  Script_CompileCall(s.cursor, sym, 2);
}

// An operand where an operator must stand.
bool OperandInBinaryPosition(ExprState& s) {
  if (!s.binaryExpected) return false;
  Fail(s.cursor, IE_SYNTAX);
  return true;
}

// One name at the cursor: a keyword, a constant, a call, a conversion or a variable.
void HandleName(ExprState& s) {
  ScriptHost* cursor = s.cursor;
  ScriptContext* ctx = s.ctx;
  ScriptCursorMark atName = Script_SaveCursor(cursor);
  char name[44];
  uint32_t suffix = 0;
  Script_ReadIdentifier(cursor, name, &suffix);
  if (cursor->errorCode) return;
  const ScriptKeyword* row = Script_FindKeyword(name, kScriptKeywords, kScriptAliases);
  ScriptMemberPath path;
  // Cleared so that levels the parser does not fill have a null row, which DeepestRow passes over.
  std::memset(&path, 0, sizeof path);
  const ScriptKeyword* deepest = nullptr;
  if (row) {
    deepest = Script_ParseMemberReference(cursor, row, &path);
    if (cursor->errorCode) return;
    if (deepest->flags & KWF_BINARY) {
      if (!s.binaryExpected) {
        Fail(cursor, IE_SYNTAX);
        return;
      }
      HandleBinary(s, deepest->token);
      return;
    }
    if (deepest->flags & KWF_UNARY) {
      if (OperandInBinaryPosition(s)) return;
      s.Push(uint8_t(deepest->token), 0);
      return;
    }
    // Tested before the result count below, so a keyword with this flag is an operand with or
    // without parentheses.
    if (deepest->flags & KWF_VALUE) {
      if (OperandInBinaryPosition(s)) return;
      CompileKeywordCall(s, row, path);
      s.binaryExpected = true;
      return;
    }
  }
  if (!row) {
    ScriptValue v = {0, 0};
    TAddr record = 0;
    if (Script_LookupConstant(ctx, name, &v, &record)) {
      if (OperandInBinaryPosition(s)) {
        Script_FreeValue(&v);
        return;
      }
      uint32_t t = v.type & ST_ATTR_CLEAR;
      // Arrays and values of user types are reached through their record in the code area; scalars
      // are pushed as constants.
      if ((t & ST_ARRAY_MASK) || (t >= STC_FIRST_USER && t <= 255)) {
        HandleConstantRecord(s, record, v.type);
      } else if (IsScalarConstantType(v.type)) {
        Script_EmitPushConstant(ctx, &v);
        Script_FreeValue(&v);
      } else {
        Script_FreeValue(&v);
        Script_ErrorWithText(ctx, IE_TYPE_CONFLICT, name);
      }
      s.binaryExpected = true;
      return;
    }
  }
  bool paren = Script_SkipBlanksInLine(cursor) == '(';
  // A keyword that gives no usable value ends the expression: without parentheses it needs exactly
  // one result, with them any number but 0. HandleEnd still fails if an operand is due at this
  // point.
  if (row && (paren ? deepest->resultCount == 0 : deepest->resultCount != 1)) {
    Script_RestoreCursor(cursor, atName);  // the word starts the next part of the statement
    HandleEnd(s);
    return;
  }
  if (OperandInBinaryPosition(s)) return;
  if (row) {
    CompileKeywordCall(s, row, path);
  } else if (paren) {
    // A name written with a type suffix is not taken as a conversion word and goes to the user
    // functions instead.
    int32_t conversion = suffix ? -1 : ConversionType(name);
    if (conversion > 0)
      HandleConversion(s, uint32_t(conversion));
    else
      CompileUserCall(s, name);
  } else {
    HandleVariable(s, name);
  }
  s.binaryExpected = true;
}

// One step without a name at the cursor.
void HandleOther(ExprState& s) {
  ScriptHost* cursor = s.cursor;
  ScriptContext* ctx = s.ctx;
  int kind = 0;
  uint32_t castType = 0;
  // Kind 2 is a binary operator and kind 1 a prefix one. A prefix operator leaves binaryExpected
  // false, because its operand must still follow.
  int32_t op = Script_ScanOperator(cursor, s.binaryExpected, &kind, &castType);
  if (op) {
    if (kind == 2) {
      if (!s.binaryExpected) {
        Fail(cursor, IE_SYNTAX);
        return;
      }
      HandleBinary(s, op);
    } else if (kind == 1) {
      if (OperandInBinaryPosition(s)) return;
      s.Push(uint8_t(op), castType);
    } else {
      Fail(cursor, IE_SYNTAX);  // ++ or -- that does not follow a variable
    }
    return;
  }
  const char* p = cursor->source;
  ScriptValue v = {0, 0};
  bool literal = false;
  if (Script_IsStringStart(p)) {
    literal = Script_ReadStringConstant(cursor, &v, SOWN_TEMP);
  } else if (*p == '\'') {
    literal = Script_ReadCharLiteral(cursor, &v);
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+') {
    literal = Script_ReadNumber(cursor, &v);
  }
  if (literal) {
    // Whether the literal is accepted or stands where an operator is due, control reaches the
    // release below, so its value is freed on both ways.
    if (!OperandInBinaryPosition(s)) {
      uint32_t t = v.type & ST_ATTR_CLEAR;
      if (t == STC_INT || t == STC_FLOAT || t == STC_DOUBLE || t == STC_STRING)
        Script_EmitPushConstant(ctx, &v);
      else
        Fail(cursor, IE_TYPE_CONFLICT);
      s.binaryExpected = true;
    }
    Script_FreeValue(&v);
    return;
  }
  if (p[0] == '#') {
    if (OperandInBinaryPosition(s)) return;
    if (p[1] != '(') {
      Fail(cursor, IE_CONSTANT_EXPECTED);
      return;
    }
    // Only the # is skipped; the parenthesis stays for the constant evaluator. The result is
    // worked out during compilation and pushed like a literal.
    ++cursor->source;
    if (Script_EvalConstExpression(cursor, &v) <= 0 || cursor->errorCode) {
      Script_FreeValue(&v);
      if (!cursor->errorCode) Fail(cursor, IE_CONSTANT_EXPECTED);
      return;
    }
    Script_EmitPushConstant(ctx, &v);
    Script_FreeValue(&v);
    s.binaryExpected = true;
    return;
  }
  if (*p == '(') {
    if (OperandInBinaryPosition(s)) return;
    ++cursor->source;
    // The depth rises only when the push worked, which keeps it equal to the parentheses on the
    // stack.
    if (s.Push(kOpenParen, 0)) ++s.depth;
    return;
  }
  if (*p == ')' && s.depth > 0) {
    HandleClose(s);
    return;
  }
  // At depth 0 a closing parenthesis belongs to the caller, for example to an argument list. It
  // ends the expression and stays unread.
  if (*p == ')' || EndsExpression(p)) {
    HandleEnd(s);
    return;
  }
  Fail(cursor, IE_SYNTAX);
}
}  // namespace

// Compiles one expression from the cursor up to its end and returns the cursor's error code. Calls
// may nest through arguments and conversions, so the operator stack is local and the shared path,
// row and mode are saved.
int Script_CompileExpression(ScriptHost* cursor, ScriptContext* ctx) {
  if (!cursor) return IE_ONLY_FROM_SCRIPT;
  if (!ctx) ctx = cursor->context;
  if (!ctx) return cursor->errorCode = IE_ONLY_FROM_SCRIPT;
  if (g_nesting >= kMaxNesting) return Fail(cursor, IE_OUT_OF_MEMORY);
  // The destructor lowers the count on each way out; a missed one would use up the nesting limit
  // for later expressions.
  struct NestingGuard {
    NestingGuard() { ++g_nesting; }
    ~NestingGuard() { --g_nesting; }
  } nesting;
  SavedCompilerState saved(ctx);
  char c = Script_SkipBlanks(cursor);
  // The address form takes over the whole expression, so no operator is read behind it. Cursor
  // flag 0x80 asks for it even without &, and a string is then refused.
  if ((c == '&' && Script_IsLetter(uint8_t(cursor->source[1]))) || (cursor->flags & 0x80)) {
    if (Script_IsStringStart(cursor->source)) return Fail(cursor, IE_VAR_NAME_EXPECTED);
    return Script_CompileAddressOf(cursor, nullptr);
  }
  ExprState s;
  s.cursor = cursor;
  s.ctx = ctx;
  s.Push(kBottom, 0);
  while (!cursor->errorCode && !s.done) {
    if (!s.Spend()) break;
    // Line ends count as blanks where an operand must follow or inside parentheses;
    // behind a complete operand at the outer level the line end ends the expression.
    bool lineEndsIt = s.binaryExpected && s.depth == 0;
    c = lineEndsIt ? Script_SkipBlanksInLine(cursor) : Script_SkipBlanks(cursor);
    if (lineEndsIt && (c == '\r' || c == '\n')) {
      HandleEnd(s);
      break;
    }
    // A string may begin with a character that could also start a name, so the string test must
    // keep such text away from HandleName.
    if (Script_IsNameStart(uint8_t(c)) && !Script_IsStringStart(cursor->source))
      HandleName(s);
    else
      HandleOther(s);
  }
  return cursor->errorCode;
}
