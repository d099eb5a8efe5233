// The statement compiler of one source line and the selector chain after a
// variable name.
#include <cstring>

#include "base/common_text.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {
int Err(ScriptHost* c, int code) {
  Script_ErrorWithText(c->context, code, c->source);
  return c->errorCode ? c->errorCode : code;
}

bool AtLineEnd(const char* p) {
  return *p == 0 || *p == '\r' || *p == '\n' || *p == '\'' || (p[0] == '/' && p[1] == '/');
}

// "=" (not "==") or ":="; the cursor moves past it.
bool AcceptAssign(ScriptHost* c) {
  // Works on a copy of the cursor, so when no assignment follows even the skipped blanks are still
  // ahead of it.
  const char* p = c->source;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] == '=' && p[1] != '=') {
    c->source = p + 1;
    return true;
  }
  if (p[0] == ':' && p[1] == '=') {
    c->source = p + 2;
    return true;
  }
  return false;
}

bool AssignFollows(const ScriptHost* c) {
  const char* p = c->source;
  while (*p == ' ' || *p == '\t') ++p;
  return (p[0] == '=' && p[1] != '=') || (p[0] == ':' && p[1] == '=');
}

// The line holds executable code; its first keyword when none was remembered.
void MarkCode(ScriptContext* ctx, uint8_t firstKeyword) {
  ctx->lineFlags |= 1;
  if (!ctx->lineFirstKeyword) ctx->lineFirstKeyword = firstKeyword;
}

// A statement "x++" or "x--": the variable changes in place.
int CompileIncDec(ScriptHost* c, int32_t ref, const ScriptComponentPath* path, uint8_t opcode) {
  ScriptContext* ctx = c->context;
  c->source += 2;
  MarkCode(ctx, opcode);
  // With a path the access leaves a value on the stack that a statement has no use for, hence the
  // drop. A plain variable is changed by the opcode and its 16-bit reference alone, with nothing
  // to drop.
  if (path) {
    Script_EmitPathAccess(ctx, 0x17, ref, path, opcode);
    Script_EmitDrop(ctx, 1);
  } else {
    Script_EmitOpcode(ctx, opcode);
    Script_Emit16(ctx, uint32_t(ref));
  }
  return c->errorCode;
}

int CompileAssignment(ScriptHost* c, const char* name, uint32_t suffix) {
  ScriptContext* ctx = c->context;
  int32_t ref = -1;
  ScriptVariable* v = Script_FindVariable(ctx, Script_CurrentFunctionScope(ctx), name, &ref);
  if (!v) {
    // An unknown name is an error in strict mode. Otherwise it becomes a global, even inside a
    // function, with the type of its suffix or STC_INT when there is none.
    if (ctx->strict) return Err(c, IE_VAR_NAME_EXPECTED);
    v = Script_DefineGlobal(ctx, 0, name, &ref);
    if (!v) return c->errorCode ? c->errorCode : Err(c, IE_OUT_OF_MEMORY);
    Script_SetVariableType(ctx, v, suffix ? suffix : STC_INT, ref);
  }
  // A declared type wins over the type of the current value, but the array bits come from the
  // value in either case.
  uint32_t type = v->declaredType ? v->declaredType | (v->value.type & ST_ARRAY_MASK) : v->value.type;
  ScriptComponentPath path;
  bool hasPath = *c->source == '[' || *c->source == '.';
  if (hasPath && Script_ParseSelectorChain(c, type, &path, &type)) return c->errorCode;
  if (c->source[0] == '+' && c->source[1] == '+') return CompileIncDec(c, ref, hasPath ? &path : nullptr, 0x21);
  if (c->source[0] == '-' && c->source[1] == '-') return CompileIncDec(c, ref, hasPath ? &path : nullptr, 0x22);
  if (!AcceptAssign(c)) {
    // Without an assignment only a method call is a complete statement. Testing the first element
    // is enough, because Script_ParseSelectorChain refuses a method anywhere else in the chain.
    if (hasPath && path.count > 0 && path.e[0].kind == SPATH_METHOD) {
      MarkCode(ctx, 0x1A);
      Script_EmitPathAccess(ctx, 0x1A, ref, &path, 0);
      return c->errorCode;
    }
    return Err(c, IE_FUNC_UNKNOWN);
  }
  MarkCode(ctx, 0x15);
  const uint32_t target = type & ST_ATTR_CLEAR;
  // The target's type is known before the right side is compiled, so the expression can be told to
  // treat its literals for a double or 64-bit integer target.
  uint32_t flags = ctx->skipFlags | (target == STC_DOUBLE || target == STC_INT64 ? SSKIP_DOUBLE_LITERALS : 0);
  if (Script_CompileExpressionFlags(c, flags)) return c->errorCode;
  if (hasPath)
    Script_EmitPathAccess(ctx, 0x18, ref, &path, 0);
  else
    Script_EmitPopVariable(ctx, ref);
  return c->errorCode;
}

int CompileLabel(ScriptHost* c, const char* name) {
  ScriptContext* ctx = c->context;
  ctx->lineFlags |= 8;
  int n = int(std::strlen(name));
  Script_EmitOpcode(ctx, 0x01);
  Script_EmitByte(ctx, uint8_t(n + 1));
  Script_EmitBytes(ctx, reinterpret_cast<const uint8_t*>(name), n);
  return c->errorCode;
}

bool AllowedAfterSelect(int32_t token) { return token == 0x89 || token == 0x8C || token == 0x8F; }

// "#pragma" and "#include" lines; other "#" words and "##" marker lines are passed over.
int CompileHashLine(ScriptHost* c) {
  // A second "#" goes straight to the skipping loop below. For words other than 5 and 6 the cursor
  // is set back first, then the rest of the line is passed over without compiling anything.
  if (c->source[1] != '#') {
    const char* start = c->source;
    int32_t word = Script_MatchWord(c, kScriptPass1Words);
    int r = 0;
    if (word == 5) r = Script_CompilePragma(c);
    else if (word == 6) r = Script_ExpandInclude(c);
    else c->source = start;
    if (r) Script_Error(c->context, r);
    if (word == 5 || word == 6) return c->errorCode;
  }
  while (*c->source && *c->source != '\r' && *c->source != '\n') ++c->source;
  return c->errorCode;
}
}  // namespace

int Script_CompileStatement(ScriptHost* c) {
  ScriptContext* ctx = c ? c->context : nullptr;
  if (!ctx) return IE_ONLY_FROM_SCRIPT;
  const char* text = ctx->sourceText;
  // The end of the text itself is a valid position, since the cursor stands there when the source
  // is used up.
  if (text && (c->source < text || c->source > text + ctx->sourceLength)) return Err(c, IE_ILLEGAL_POINTER);
  const char* lineStart = c->source;
  if (*c->source == '#') return CompileHashLine(c);
  const int32_t line = ctx->currentLine;
  // One call handles the statements of one line, separated by ":" or ";". It also stops when a
  // statement that runs over several lines has moved currentLine on. Results of the helpers are
  // not tested one by one, because errorCode ends the loop.
  while (!c->errorCode && ctx->currentLine == line) {
    char ch = Script_SkipBlanksInLine(c);
    if (ch == ':' || ch == ';') {
      ++c->source;
      continue;
    }
    if (AtLineEnd(c->source)) break;
    const char* wordStart = c->source;
    char name[44];
    uint32_t suffix = 0;
    if (!Script_ReadIdentifier(c, name, &suffix)) return Err(c, IE_SYNTAX);
    const char* p = c->source;
    // A label must start in the first column of the line, with its colon directly behind the name
    // and then a blank or the line end. So "x: y" is a label, while "x:=1" is an assignment. The
    // test comes before the keyword lookup, which is why "else:" has to be excluded by name.
    if (wordStart == lineStart && p[0] == ':' && (p[1] == ' ' || p[1] == '\t' || AtLineEnd(p + 1)) &&
        std::strcmp(name, "else") != 0) {
      ++c->source;
      CompileLabel(c, name);
      continue;
    }
    const ScriptKeyword* row = Script_FindKeyword(name, kScriptKeywords, kScriptAliases);
    // Directly after opcode 0x88 only the three tokens of AllowedAfterSelect may follow; any other
    // statement, including an assignment or a call, is an error.
    if (ctx->lastOpcode == 0x88 && !(row && AllowedAfterSelect(row->token))) return Err(c, IE_SELECT_WITHOUT_CASE);
    if (row) {
      if (!ctx->lineFirstKeyword) ctx->lineFirstKeyword = uint8_t(row->token);
      if (row->token == 0xAB) ctx->lineFlags |= 4;
      else if (row->token != 0xCA) ctx->lineFlags |= 1;
      ScriptMemberPath path;
      // The parsed path is stored where the compile operations fetch it through
      // Script_CompilerMemberPath, so this must happen before the operation is called.
      const ScriptKeyword* deepest = Script_ParseMemberReference(c, row, &path);
      if (c->errorCode) break;
      *Script_CompilerMemberPath() = path;
      // Mode 1 means that the member is written to, mode 2 that it stands alone and its results
      // must be dropped. Mode 0, restored afterwards, is the state for use inside an expression.
      ctx->exprMode = AssignFollows(c) ? 1 : 2;
      Script_CallCompileOperation(c, deepest, row);
      ctx->exprMode = 0;
      continue;
    }
    // Keywords were tried first, so a procedure with the name of a keyword is not reached here.
    // What is neither keyword, callable nor constant must be a variable.
    ScriptSymbol* sym = Script_FindSymbol(ctx, 0, name);
    if (sym && Script_SymbolIsCallable(sym)) {
      MarkCode(ctx, 0x73);
      ctx->exprMode = 2;
      Script_CompileCall(c, sym, 1);
      ctx->exprMode = 0;
      continue;
    }
    if (sym && sym->scope == 0 && (sym->flags & SSYM_CONSTANT)) return Err(c, IE_SYNTAX);
    CompileAssignment(c, name, suffix);
  }
  return c->errorCode;
}

// ---- selector chain -------------------------------------------------------------------

namespace {
// Copies the text of one index up to the "," or "]" that ends it.
bool CopyIndex(ScriptHost* c, ScriptPathElement* e) {
  const char* p = c->source;
  int depth = 0, n = 0;
  while (*p && *p != '\r' && *p != '\n') {
    // Only a separator outside inner brackets ends the index: from "f(1,2),3]" the text copied is
    // "f(1,2)" and the cursor stops on the second comma. Text over 80 characters is an error and
    // is not cut.
    if ((*p == ',' || *p == ']') && depth == 0) break;
    if (*p == '(' || *p == '[') ++depth;
    if (*p == ')' || *p == ']') --depth;
    if (n >= 80) return Err(c, IE_SUBSCRIPT_TOO_LONG), false;
    e->text[n++] = *p++;
  }
  e->text[n] = 0;
  c->source = p;
  return true;
}

// Copies the argument group at the cursor, "(...)" or "[...]", kept as "(...)".
bool CopyArgumentGroup(ScriptHost* c, ScriptPathElement* e) {
  const char* p = c->source;
  const char open = *p, close = open == '[' ? ']' : ')';
  int depth = 0, n = 0;
  // The opening bracket is consumed before the first test, so depth is at least 1 by then and
  // returns to 0 at its partner. Only brackets of the same kind are counted. The outer pair is
  // then rewritten, so "[2]" is stored as "(2)".
  do {
    if (*p == open) ++depth;
    if (*p == close) --depth;
    if (n >= 80) return Err(c, IE_SUBSCRIPT_TOO_LONG), false;
    e->text[n++] = *p++;
  } while (*p && *p != '\r' && *p != '\n' && depth > 0);
  e->text[n] = 0;
  c->source = p;
  if (depth != 0) return Err(c, close == ']' ? IE_MISSING_RBRACKET : IE_MISSING_RPAREN), false;
  e->text[0] = '(';
  e->text[n - 1] = ')';
  return true;
}

// Copies one method argument up to the "," or ")" that ends it.
bool CopyArgument(ScriptHost* c, ScriptPathElement* e) {
  const char* p = c->source;
  int depth = 0, n = 0;
  bool quoted = false;
  while (*p && *p != '\r' && *p != '\n') {
    // Separators and brackets within quotes are plain text: from "\"a,b\",2)" the first copy is
    // the quoted string with its comma.
    if (*p == '"') quoted = !quoted;
    if (!quoted && depth == 0 && (*p == ',' || *p == ')')) break;
    if (!quoted && (*p == '(' || *p == '[')) ++depth;
    if (!quoted && (*p == ')' || *p == ']')) --depth;
    if (n >= 80) return Err(c, IE_SUBSCRIPT_TOO_LONG), false;
    e->text[n++] = *p++;
  }
  e->text[n] = 0;
  c->source = p;
  return true;
}

// The arguments of a method component in parentheses, each an item of its own
// behind the method's item; count is the method's argument count (negative:
// optional, at most that many).
int ParseMethodArguments(ScriptHost* c, ScriptComponentPath* chain, int32_t count) {
  ScriptPathElement& method = chain->e[chain->count - 1];
  // A count of 2 demands exactly two arguments, while -2 accepts none, one or two.
  const int32_t most = count < 0 ? -count : count;
  ++c->source;
  int given = 0;
  Script_SkipBlanks(c);
  if (*c->source != ')') {
    for (;;) {
      // Each argument uses up a path element, so the room in the chain is tested as well as the
      // method's own limit.
      if (given >= most || chain->count >= SCRIPT_PATH_ELEMENTS) return Err(c, IE_TOO_MANY_ARGS);
      ScriptPathElement& e = chain->e[chain->count++];
      e.kind = SPATH_METHOD_ARG;
      if (!CopyArgument(c, &e)) return c->errorCode;
      ++given;
      ++chain->valueCount;
      if (*c->source != ',') break;
      ++c->source;
    }
  }
  if (*c->source != ')') return Err(c, IE_MISSING_RPAREN);
  ++c->source;
  if (count >= 0 && given < count) return Err(c, IE_COMMA_EXPECTED);
  // The element was entered as an ordinary component and becomes a method only once its arguments
  // have been read completely.
  method.kind = SPATH_METHOD;
  method.argCount = given;
  return 0;
}
}  // namespace

int Script_ParseSelectorChain(ScriptHost* c, uint32_t type, ScriptComponentPath* chain, uint32_t* finalType) {
  // The zeroed chain matters later: a header word without an argument group keeps an empty text
  // and the argument count set for it.
  std::memset(chain, 0, sizeof *chain);
  while (!c->errorCode && chain->count < SCRIPT_PATH_ELEMENTS) {
    char ch = *c->source;
    if (ch == '[') {
      ++c->source;
      for (;;) {
        // The outer loop tests the room only once per selector, but one pair of brackets can add
        // several elements.
        if (chain->count >= SCRIPT_PATH_ELEMENTS) return Err(c, IE_SUBSCRIPT_TOO_LONG);
        ScriptPathElement& e = chain->e[chain->count++];
        e.kind = SPATH_INDEX;
        ++chain->valueCount;
        if (!CopyIndex(c, &e)) return c->errorCode;
        // Each index takes away one array dimension, the highest first, so that a following "."
        // sees whether an array or a single element is left.
        if (type & ST_ARRAY3) type &= ~ST_ARRAY3;
        else if (type & ST_ARRAY2) type &= ~ST_ARRAY2;
        else type &= ~ST_ARRAY1;
        // "a[1][2]" and "a[1,2]" give the same chain: "][" is stepped over just like a comma.
        if (*c->source == ',' || (c->source[0] == ']' && c->source[1] == '[')) {
          c->source += *c->source == ',' ? 1 : 2;
          continue;
        }
        break;
      }
      if (*c->source != ']') return Err(c, IE_MISSING_RBRACKET);
      ++c->source;
      continue;
    }
    if (ch != '.' || !Script_IsNameStart(uint8_t(c->source[1]))) break;
    ++c->source;
    char name[44];
    Script_ReadIdentifier(c, name, nullptr);
    ScriptPathElement& e = chain->e[chain->count];
    // While array dimensions remain, a name means a header word or an array function; components
    // of the element type can be reached only after enough indexes.
    if (type & ST_ARRAY_MASK) {
      int index = -1;
      const ScriptTypeComponent* member =
          Script_FindComponent(Script_GetTypeDescriptor(STC_ARRAYHEADER), name, &index);
      if (member) {
        // A header word per dimension takes the dimension as its argument (0 when none is given).
        e.kind = SPATH_HEADER;
        e.number = index;
        if (member->type & ST_ARRAY_MASK) {
          e.argCount = 1;
          ++chain->valueCount;
          if ((*c->source == '(' || *c->source == '[') && !CopyArgumentGroup(c, &e)) return c->errorCode;
        }
        ++chain->count;
        type = member->type & ~ST_ARRAY_MASK;
        continue;
      }
      const ScriptKeyword* f = Script_FindKeyword(name, kScriptArrayFunctions, nullptr);
      if (!f) return Err(c, IE_UNKNOWN_COMPONENT);
      e.kind = SPATH_ARRAY_FUNC;
      e.number = f->token;
      e.argCount = 1;
      if (*c->source != '(' || !CopyArgumentGroup(c, &e)) return c->errorCode ? c->errorCode : Err(c, IE_MISSING_LPAREN);
      ++chain->valueCount;
      ++chain->count;
      type = STC_INT;
      continue;
    }
    int index = -1;
    // A pointer to a structure reaches the structure's components.
    const uint32_t structType = (type & ST_PTR) && !(type & ST_ARRAY_MASK) ? type & ~ST_PTR : type;
    ScriptTypeComponent* comp = Script_FindComponent(Script_GetTypeDescriptor(structType), name, &index);
    if (!comp) return Err(c, IE_UNKNOWN_COMPONENT);
    e.kind = SPATH_COMPONENT;
    e.number = index;
    ++chain->count;
    type = comp->type;
    // The component's first dimension holds the argument count in the form ParseMethodArguments
    // expects. The break ends the chain, so nothing can be selected from a method's result.
    if (comp->access && (comp->type & ST_ATTR_CLEAR) == STC_ANY && *c->source == '(') {
      // A method is called on the variable itself: its path is the member alone.
      if (chain->count != 1) return Err(c, IE_SIMPLE_VARS_ONLY);
      if (ParseMethodArguments(c, chain, comp->dim[0])) return c->errorCode;
      break;
    }
  }
  if (finalType) *finalType = type;
  return c->errorCode;
}

