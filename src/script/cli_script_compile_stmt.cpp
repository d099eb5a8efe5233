// Compile operations of the statements: jumps, if chains, select blocks,
// loops, timers, waits and stopwatches. Open blocks are records {kind, code
// offset} on the evaluation stack of the context being compiled.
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
#include "base/msg_log.h"



namespace {
// Turns block statements into bytecode in a single pass, pairing each opener with its closer
// through records on the compile-time stack. An opener pushes a kind and a code offset and emits a
// jump or length field whose value is not yet known. The matching middle or closing statement pops
// that record, checks the kind and fills the field in from the current code position. Nested
// blocks work because an inner block's records lie above those of the outer one. Errors are left
// in the cursor's errorCode, which most operations return.
enum : int32_t {
  kProc = 0x170, kFunc = 0x174, kIf = 0x183, kElif = 0x185, kElse = 0x186, kToEnd = 0x187, kSelect = 0x188,
  kCaseValue = 0x189, kCaseRange = 0x18A, kCaseText = 0x18B, kDefault = 0x18C, kForExit = 0x191, kForTop = 0x193,
  kWhileJump = 0x194, kWhileTop = 0x196, kRepeat = 0x197,
};
// Size of the stack buffers in which a for statement keeps its end and step code. A longer
// expression is refused with IE_OUT_OF_MEMORY.
constexpr int kMaxCopiedCode = 80;
// Longest case text kept, without the terminator. It also keeps the length byte of a text record
// in range: at most 80 + 4 = 84.
constexpr int kMaxCaseText = 80;

int32_t Here(ScriptHost* c) { return Script_CodePosition(c->context); }

// Emits an opcode with a zero 24-bit operand; the opcode's offset, -1 when the code is full.
int32_t EmitJumpPlaceholder(ScriptHost* c, uint8_t opcode) {
  // The position is read before emitting, so it names the opcode byte and not its operand.
  int32_t at = Here(c);
  if (!Script_EmitOpcode(c->context, opcode) || !Script_Emit24(c->context, 0)) return -1;
  return at;
}

// Takes the offset of the opcode and steps over that one byte to reach the 24-bit operand. A
// caller that recorded the operand's own offset must subtract 1.
void PatchJump(ScriptHost* c, int32_t opcodeOffset, int32_t target) {
  if (!Script_Patch24(c->context, opcodeOffset + 1, uint32_t(target))) Script_CompileError(c, IE_ILLEGAL_CODE_POINTER);
}

int Push(ScriptHost* c, int32_t kind, int32_t offset) { return Script_CompilePush(c, kind, offset); }

// Both outputs are zeroed first, so a failed pop leaves kind 0, which matches no block kind.
bool Pop(ScriptHost* c, int32_t* kind, int32_t* offset) {
  *kind = *offset = 0;
  return Script_CompilePop(c, kind, offset) != 0;
}

// Looks at the top record without removing it: v.type holds the kind and v.value the code offset.
// Callers check for null before using it.
ScriptValueSlot* TopRecord(ScriptHost* c) { return Script_StackTop(c->context, 0); }

// The extra flags apply to this one expression; the context's own skipFlags are not changed here.
int Condition(ScriptHost* c, uint32_t extraFlags) {
  return Script_CompileExpressionFlags(c, c->context->skipFlags | extraFlags);
}

// "(" then, unless the text closes at once, nothing else: the optional empty parentheses of a word.
int OptionalEmptyParens(ScriptHost* c) {
  // The opening parenthesis is looked for on the current line only, so one that starts the next
  // line is not taken as belonging to this word.
  if (Script_SkipBlanksInLine(c) != '(') return 0;
  ++c->source;
  if (Script_SkipBlanksInLine(c) != ')') return Script_CompileError(c, IE_MISSING_RPAREN);
  ++c->source;
  return 0;
}

int Expect(ScriptHost* c, char ch, int code) {
  if (Script_SkipBlanks(c) != ch) return Script_CompileError(c, code);
  ++c->source;
  return 0;
}

const ScriptWord kToWord[] = {{"to", 1}, {nullptr, 0}};
const ScriptWord kStepWord[] = {{"step", 1}, {nullptr, 0}};
}  // namespace

// Maps the kind of a block left open to the error for its missing partner. Kinds without a case of
// their own, such as kToEnd, are reported as IE_SYNTAX.
void Script_ReportOpenBlock(ScriptContext* ctx, int32_t kind) {
  int code = IE_SYNTAX;
  switch (kind) {
    case kProc: code = IE_PROC_WITHOUT_ENDPROC; break;
    case kIf: code = IE_IF_WITHOUT_ENDIF; break;
    case kElif: case kElse: code = IE_ELSE_WITHOUT_IF; break;
    case kSelect: code = IE_SELECT_WITHOUT_ENDSELECT; break;
    case kCaseValue: case kCaseRange: case kCaseText: case kDefault: code = IE_CASE_WITHOUT_SELECT; break;
    case kForExit: case kForTop: code = IE_FOR_WITHOUT_NEXT; break;
    case kWhileJump: case kWhileTop: code = IE_WHILE_WITHOUT_ENDWHILE; break;
    case kRepeat: code = IE_REPEAT_WITHOUT_UNTIL; break;
    default: break;
  }
  Script_Error(ctx, code);
}

// ---- goto, gosub, return ---------------------------------------------------------------

int Script_CompileGoto(ScriptHost* c) {
  const ScriptKeyword* row = Script_CompilerRow();
  int32_t line = Script_ParseJumpTarget(c);
  // A negative result is an error code with its sign turned. It is reported here only if the
  // parser has not already set an error on the cursor.
  if (line < 0) return c->errorCode ? c->errorCode : Script_CompileError(c, -line);
  // The opcode comes from the keyword row, so several jump words can share this operation; 0x80 is
  // used when there is no row.
  Script_EmitOpcode(c->context, uint8_t(row ? row->token : 0x80));
  Script_Emit24(c->context, uint32_t(line));
  return c->errorCode;
}

int Script_CompileReturn(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  // The kind of function being compiled picks the instruction: 1 returns without a value, 2 first
  // compiles the value to return, and outside both the plain 0x82 is emitted.
  if (ctx->inFunction == 1) return Script_EmitOpcode(ctx, 0x72), c->errorCode;
  if (ctx->inFunction == 2) {
    if (Condition(c, SSKIP_MULTILINE)) return c->errorCode;
    Script_EmitOpcode(ctx, 0x76);
    return c->errorCode;
  }
  Script_EmitOpcode(ctx, 0x82);
  return c->errorCode;
}

// ---- if chains -----------------------------------------------------------------------

int Script_CompileIf(ScriptHost* c) {
  if (Condition(c, SSKIP_MULTILINE)) return c->errorCode;
  // The record is pushed before the jump is emitted, so its offset is that of the jump opcode, as
  // PatchJump expects. Pushing afterwards would point behind the instruction.
  if (Push(c, kIf, Here(c))) return c->errorCode;
  EmitJumpPlaceholder(c, 0x06);
  return c->errorCode;
}

int Script_CompileElif(ScriptHost* c) {
  int32_t kind, offset;
  if (!Pop(c, &kind, &offset) || (kind != kIf && kind != kElif)) return Script_CompileError(c, IE_ELSE_WITHOUT_IF);
  // The branch just finished must skip the rest of the chain, so its jump is kept as a kToEnd
  // record until endif. The new kElif record goes on top of it, leaving one kToEnd for each elif
  // passed.
  if (Push(c, kToEnd, Here(c))) return c->errorCode;
  EmitJumpPlaceholder(c, 0x04);
  // The previous test fails into the code after the skip jump. With that jump at offset 40 it
  // fills 40 to 43, and the failed test goes to 44, where the elif condition starts.
  PatchJump(c, offset, Here(c));
  if (c->errorCode || Condition(c, 0)) return c->errorCode;
  if (Push(c, kElif, Here(c))) return c->errorCode;
  EmitJumpPlaceholder(c, 0x06);
  return c->errorCode;
}

int Script_CompileElse(ScriptHost* c) {
  int32_t kind, offset;
  if (!Pop(c, &kind, &offset)) return Script_CompileError(c, IE_ELSE_WITHOUT_IF);
  // Inside a select, else acts as default. The popped record is put back because
  // Script_CompileDefault closes it itself. The test relies on kSelect to kCaseText being
  // consecutive numbers; kDefault lies outside, so an else after a default is an error.
  if (kind >= kSelect && kind <= kCaseText) {
    Push(c, kind, offset);
    return Script_CompileDefault(c);
  }
  if (kind != kIf && kind != kElif) return Script_CompileError(c, IE_ELSE_WITHOUT_IF);
  // The kElse record replaces the popped one and holds this branch's jump to the end. The failed
  // test is then sent behind that jump, to the start of the else body.
  if (Push(c, kElse, Here(c))) return c->errorCode;
  EmitJumpPlaceholder(c, 0x04);
  PatchJump(c, offset, Here(c));
  return c->errorCode;
}

int Script_CompileEndif(ScriptHost* c) {
  int32_t kind, offset;
  if (!Pop(c, &kind, &offset)) return Script_CompileError(c, IE_ENDIF_WITHOUT_IF);
  // Taken before 0x87 is emitted, so every jump of the chain lands on that instruction.
  int32_t here = Here(c);
  int32_t first = kind;
  if (kind == kElse || kind == kElif) {
    PatchJump(c, offset, here);
    // Collects the end jumps of the earlier branches. For if, elif, elif, else the stack holds
    // kToEnd, kToEnd, kElse, and all three are patched to the same place. The first record of
    // another kind belongs to an enclosing block and is pushed back.
    while (!c->errorCode && Pop(c, &kind, &offset)) {
      if (kind != kToEnd) {
        Push(c, kind, offset);
        break;
      }
      PatchJump(c, offset, here);
    }
  } else if (first == kIf) {
    PatchJump(c, offset, here);
  } else {
    Push(c, kind, offset);
  }
  Script_EmitOpcode(c->context, 0x87);
  return c->errorCode;
}

// ---- select ------------------------------------------------------------------------

int Script_CompileSelect(ScriptHost* c) {
  if (Script_CompileExpression(c, c->context)) return c->errorCode;
  // Offset of the select instruction itself, after the code of the selector expression.
  int32_t at = Here(c);
  // Two equal records are pushed. The upper one stands in for an open case until the first case or
  // default takes it; the lower one stays until endselect and gives the later cases the offset of
  // the select instruction.
  if (Push(c, kSelect, at) || Push(c, kSelect, at)) return c->errorCode;
  Script_EmitOpcode(c->context, 0x88);
  return c->errorCode;
}

namespace {
// Writes the length of the open case record (if any); the offset where the
// next case search starts (the open record, or the select instruction).
int32_t CloseCase(ScriptHost* c, int closeCode) {
  int32_t kind, offset;
  if (!Pop(c, &kind, &offset)) {
    Script_CompileError(c, closeCode);
    return -1;
  }
  // The length runs from the record's opcode to the current position, so adding it to the record's
  // offset gives the next record. A record at 50 whose body ends at 80 gets length 30.
  int32_t length = Here(c) - offset;
  if (kind == kCaseValue || kind == kCaseRange || kind == kDefault) {
    Script_Patch16(c->context, offset + 1, uint32_t(length));
  } else if (kind == kCaseText) {
    // Text records have a length byte between the opcode and the 16-bit length, so the field lies
    // one byte further on than in the other records.
    Script_Patch16(c->context, offset + 2, uint32_t(length));
  } else if (kind != kSelect) {
    Push(c, kind, offset);
    Script_CompileError(c, closeCode);
    return -1;
  }
  // With the open record removed, the lower select record must be on top. Script_CompileCase
  // relies on this when it reads the select offset from there.
  ScriptValueSlot* top = TopRecord(c);
  if (!top || int32_t(top->v.type) != kSelect) {
    Script_CompileError(c, IE_ENDSELECT_WITHOUT_SELECT);
    return -1;
  }
  return offset;
}

// True when a case record between the select instruction and here holds the value or text.
bool DuplicateCase(ScriptContext* ctx, int32_t selectOffset, bool isText, int32_t value, const char* text) {
  const uint8_t* code = Script_CodeArea();
  // The select instruction is one byte, so the first record follows directly. The walk hops from
  // record to record by their lengths, which works because CloseCase has already filled in the
  // length of the last one.
  for (int32_t p = selectOffset + 1; p < ctx->codeLength;) {
    uint8_t op = code[p];
    int32_t length = 0;
    if (op == 0x89 || op == 0x8A || op == 0x8C) {
      length = int32_t(Script_ReadU16(code + p + 1));
      // The value sits behind the opcode and the 16-bit length. A default record has none there,
      // so it is only stepped over; of a range, the low bound is compared.
      if (!isText && op != 0x8C && int32_t(Script_ReadU32(code + p + 3)) == value) return true;
    } else if (op == 0x8B) {
      length = int32_t(Script_ReadU16(code + p + 2));
      if (isText && std::strncmp(reinterpret_cast<const char*>(code + p + 4), text, kMaxCaseText) == 0) return true;
    } else {
      break;
    }
    // A zero length would keep the walk on the same record forever.
    if (length <= 0) break;
    p += length;
  }
  return false;
}

// After a new case record: enter_next_case placeholders since the previous record jump behind it.
void PatchEnterNextCase(ScriptHost* c, int32_t previous, int32_t record) {
  // The target is the current position, just behind the new record's header, so control enters the
  // next body without its value being tested. The new record must therefore be completely emitted
  // before this call.
  Script_PatchPlaceholders(c->context, 0x8D, previous, Here(c), record);
}
}  // namespace

int Script_CompileCase(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  ScriptValue v = {0, 0};
  if (Script_EvalConstExpression(c, &v) <= 0) {
    Script_FreeValue(&v);
    return c->errorCode ? c->errorCode : Script_CompileError(c, IE_CONSTANT_EXPECTED);
  }
  bool isText = (v.type & ST_ATTR_CLEAR) == STC_STRING;
  char text[kMaxCaseText + 1] = "";
  // The text is copied into a local buffer because the value is freed before the text is compared
  // and emitted.
  if (isText) StrCopyBounded(text, Script_TextOf(&v) ? Script_TextOf(&v) : "", sizeof text);
  int32_t low = int32_t(v.value), high = low;
  Script_FreeValue(&v);
  bool range = false;
  if (!isText && Script_MatchWord(c, kToWord) == 1) {
    ScriptValue h = {0, 0};
    int constant = Script_EvalConstExpression(c, &h);
    bool ok = constant > 0 && Script_IsIntegerType(h.type & ST_ATTR_CLEAR);
    high = int32_t(h.value);
    Script_FreeValue(&h);
    if (!ok) return c->errorCode ? c->errorCode : Script_CompileError(c, IE_INT_EXPECTED);
    range = true;
  }
  // Closing the previous case comes only after the constants have been read, so a faulty constant
  // leaves the open record on the stack.
  int32_t previous = CloseCase(c, IE_CASE_WITHOUT_SELECT);
  if (previous < 0) return c->errorCode;
  int32_t selectOffset = int32_t(TopRecord(c)->v.value);
  if (DuplicateCase(ctx, selectOffset, isText, low, text)) return Script_CompileError(c, IE_DUPLICATE_CASE, isText ? text : nullptr);
  int32_t record = Here(c);
  if (isText) {
    int32_t n = int32_t(std::strlen(text));
    if (Push(c, kCaseText, record)) return c->errorCode;
    Script_EmitOpcode(ctx, 0x8B);
    // Counts the bytes from this one through the terminator: itself, the 16-bit length, the text
    // and the zero. For "ab" that is 1 + 2 + 2 + 1 = 6.
    Script_EmitByte(ctx, uint8_t(n + 4));
    Script_Emit16(ctx, 0);
    Script_EmitBytes(ctx, reinterpret_cast<const uint8_t*>(text), n);
    Script_EmitByte(ctx, 0);
  } else {
    if (Push(c, range ? kCaseRange : kCaseValue, record)) return c->errorCode;
    Script_EmitOpcode(ctx, range ? 0x8A : 0x89);
    // Placeholder for the distance to the next record, filled in by CloseCase or
    // Script_CompileEndselect. The header takes 7 bytes for a single value and 11 for a range.
    Script_Emit16(ctx, 0);
    Script_Emit32(ctx, uint32_t(low));
    if (range) Script_Emit32(ctx, uint32_t(high));
  }
  if (!c->errorCode) PatchEnterNextCase(c, previous, record);
  return c->errorCode;
}

int Script_CompileDefault(ScriptHost* c) {
  int32_t previous = CloseCase(c, IE_CASE_WITHOUT_SELECT);
  if (previous < 0) return c->errorCode;
  int32_t record = Here(c);
  if (Push(c, kDefault, record)) return c->errorCode;
  Script_EmitOpcode(c->context, 0x8C);
  Script_Emit16(c->context, 0);
  if (!c->errorCode) PatchEnterNextCase(c, previous, record);
  return c->errorCode;
}

int Script_CompileBreak(ScriptHost* c) {
  const ScriptKeyword* row = Script_CompilerRow();
  ScriptValueSlot* top = TopRecord(c);
  if (!top) return Script_CompileError(c, IE_ELSE_WITHOUT_IF);
  int32_t kind = int32_t(top->v.type);
  // The innermost open block must be the select itself or one of its cases, so a break inside an
  // if or a loop within a case is refused. The comparison needs kSelect to kDefault to stay
  // consecutive.
  if (kind < kSelect || kind > kDefault) return Script_CompileError(c, IE_CANNOT_BREAK_OUT);
  bool isBreak = !row || row->token == 0x8E;
  Script_EmitOpcode(c->context, isBreak ? 0x8E : 0x8D);
  // Neither target is known yet. A break carries 0 until endselect; the other word carries the
  // offset of its open case record until the next case or default.
  Script_Emit24(c->context, isBreak ? 0 : top->v.value);
  return c->errorCode;
}

int Script_CompileEndselect(ScriptHost* c) {
  int32_t kind, offset;
  if (!Pop(c, &kind, &offset)) return Script_CompileError(c, IE_ENDSELECT_WITHOUT_SELECT);
  // The last case has no successor to close it, so its length is written here and ends at the 0x8F
  // instruction. A select without cases has only its upper kSelect record to drop.
  int32_t length = Here(c) - offset;
  if (kind == kCaseValue || kind == kCaseRange || kind == kDefault)
    Script_Patch16(c->context, offset + 1, uint32_t(length));
  else if (kind == kCaseText)
    Script_Patch16(c->context, offset + 2, uint32_t(length));
  else if (kind != kSelect)
    return Push(c, kind, offset), Script_CompileError(c, IE_ENDSELECT_WITHOUT_SELECT);
  if (!Pop(c, &kind, &offset) || kind != kSelect) return Script_CompileError(c, IE_ENDSELECT_WITHOUT_SELECT);
  // The breaks of the whole select are resolved before 0x8F is emitted, so they land on that
  // instruction and not behind it.
  Script_PatchPlaceholders(c->context, 0x8E, offset, Here(c), Here(c));
  Script_EmitOpcode(c->context, 0x8F);
  return c->errorCode;
}

// ---- loops -------------------------------------------------------------------------

int Script_CompileWhile(ScriptHost* c) {
  // The top is recorded before the condition is compiled, so the jump back evaluates the condition
  // again on every pass. The exit jump gets a second record above this one.
  if (Push(c, kWhileTop, Here(c))) return c->errorCode;
  if (Condition(c, 0)) return c->errorCode;
  if (Push(c, kWhileJump, Here(c))) return c->errorCode;
  EmitJumpPlaceholder(c, 0x06);
  return c->errorCode;
}

int Script_CompileEndwhile(ScriptHost* c) {
  int32_t kind, jump, top;
  if (!Pop(c, &kind, &jump) || kind != kWhileJump) return Script_CompileError(c, IE_ENDWHILE_WITHOUT_WHILE);
  // The exit goes behind the jump back that is emitted below, which takes 4 bytes: opcode and
  // 24-bit operand. With the current position at 60, the target is 64.
  PatchJump(c, jump, Here(c) + 4);
  if (!Pop(c, &kind, &top) || kind != kWhileTop) return Script_CompileError(c, IE_ENDWHILE_WITHOUT_WHILE);
  Script_EmitOpcode(c->context, 0x04);
  Script_Emit24(c->context, uint32_t(top));
  return c->errorCode;
}

int Script_CompileRepeat(ScriptHost* c) {
  if (Push(c, kRepeat, Here(c))) return c->errorCode;
  Script_EmitOpcode(c->context, 0x97);
  return c->errorCode;
}

int Script_CompileUntil(ScriptHost* c) {
  // The condition's code belongs at the end of the body, directly before the 0x98 instruction that
  // carries the offset of the loop's start.
  if (Condition(c, 0)) return c->errorCode;
  int32_t kind, top;
  if (!Pop(c, &kind, &top) || kind != kRepeat) return Script_CompileError(c, IE_UNTIL_WITHOUT_REPEAT);
  Script_EmitOpcode(c->context, 0x98);
  Script_Emit24(c->context, uint32_t(top));
  return c->errorCode;
}

namespace {
// The loop variable of a for statement: its reference, -1 after an error.
int32_t ForVariable(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  char name[44];
  uint32_t suffix = 0;
  if (!Script_ReadIdentifier(c, name, &suffix)) return Script_CompileError(c, IE_SYNTAX), -1;
  char ch = Script_SkipBlanksInLine(c);
  // Accepts ":=" as well as "="; the colon is skipped here and the equals sign below. A "==" is
  // refused as a comparison.
  if (ch == ':' && c->source[1] == '=') ++c->source;
  else if (ch != '=' || c->source[1] == '=') return Script_CompileError(c, IE_ASSIGNMENT_EXPECTED), -1;
  ++c->source;
  ScriptSymbol* sym = Script_FindSymbol(ctx, 0, name);
  if (sym && (Script_SymbolIsCallable(sym) || (sym->flags & SSYM_CONSTANT))) return Script_CompileError(c, IE_VAR_NAME_EXPECTED, name), -1;
  int32_t ref = -1;
  ScriptVariable* v = Script_FindVariable(ctx, Script_CurrentFunctionScope(ctx), name, &ref);
  if (!v) {
    // In strict mode the loop variable must already exist. Otherwise an unknown name becomes a
    // global variable of its suffix type, or an integer without a suffix.
    if (ctx->strict) return Script_CompileError(c, IE_VAR_NAME_EXPECTED, name), -1;
    v = Script_DefineGlobal(ctx, 0, name, &ref);
    if (!v) return c->errorCode ? -1 : (Script_CompileError(c, IE_OUT_OF_MEMORY), -1);
    Script_SetVariableType(ctx, v, suffix ? suffix : STC_INT, ref);
  }
  // Only plain scalars can be counted; arrays, pointers and references are refused even when their
  // element type would fit.
  if (v->kind != SVK_SCALAR || (v->value.type & (ST_ARRAY_MASK | ST_PTR | ST_REF))) return Script_CompileError(c, IE_TYPE_CONFLICT, name), -1;
  return ref;
}

// Compiles an expression, copies the bytes it produced and takes them out of the code.
int CutExpression(ScriptHost* c, uint8_t* copy, int32_t* n) {
  int32_t start = Here(c);
  if (Script_CompileExpression(c, c->context)) return c->errorCode;
  *n = Here(c) - start;
  if (*n == 0) return Script_CompileError(c, IE_SYNTAX);
  // Checked before the copy, because the caller's buffer holds exactly kMaxCopiedCode bytes.
  if (*n > kMaxCopiedCode) return Script_CompileError(c, IE_OUT_OF_MEMORY);
  std::memcpy(copy, Script_CodeArea() + start, size_t(*n));
  // Taking the bytes out lets the next code start where the expression did. The copy has to come
  // first, since that code overwrites them.
  Script_TruncateCode(c->context, start);
  return 0;
}
}  // namespace

// The source gives the end before the step, but the step code must come first, so the end is cut
// out and emitted again later. The resulting order is: start value, jump to the test, step and
// addition, end, step again, test, body. End and step are thus evaluated anew on each pass, not
// once at the start.
int Script_CompileFor(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  int32_t ref = ForVariable(c);
  if (ref < 0 || Script_CompileExpression(c, ctx)) return c->errorCode;
  Script_EmitPopVariable(ctx, ref);
  // The first pass goes straight to the test, so the step is not added to the start value.
  int32_t toTest = EmitJumpPlaceholder(c, 0x04);
  if (c->errorCode) return c->errorCode;
  if (Script_MatchWord(c, kToWord) != 1) return Script_CompileError(c, IE_SYNTAX);
  uint8_t endCode[kMaxCopiedCode], stepCode[kMaxCopiedCode];
  int32_t endLength = 0, stepLength = 0;
  if (CutExpression(c, endCode, &endLength)) return c->errorCode;
  // The jump back of next leads here, to the step code, and not to the test.
  int32_t top = Here(c);
  if (Push(c, kForTop, top)) return c->errorCode;
  if (Script_MatchWord(c, kStepWord) == 1) {
    if (Script_CompileExpression(c, ctx)) return c->errorCode;
  } else {
    Script_EmitOpcode(ctx, 0xC1);
  }
  stepLength = Here(c) - top;
  if (stepLength > kMaxCopiedCode) return Script_CompileError(c, IE_OUT_OF_MEMORY);
  // The step code stays in place for the addition and is copied as well, because the test needs
  // the step value too.
  std::memcpy(stepCode, Script_CodeArea() + top, size_t(stepLength));
  Script_EmitPushVariable(ctx, ref, 0);
  Script_EmitOpcode(ctx, 0x24);
  Script_EmitPopVariable(ctx, ref);
  PatchJump(c, toTest, Here(c));
  Script_EmitBytes(ctx, endCode, endLength);
  Script_EmitBytes(ctx, stepCode, stepLength);
  Script_EmitOpcode(ctx, 0x91);
  // Script_CompileNext reads this 16-bit reference back from just before the exit operand, so
  // nothing may be emitted between the two.
  Script_Emit16(ctx, uint32_t(ref));
  // This record holds the offset of the exit operand, not of an opcode, unlike the records of the
  // other jumps.
  if (c->errorCode || Push(c, kForExit, Here(c))) return c->errorCode;
  Script_Emit24(ctx, 0);
  return c->errorCode;
}

int Script_CompileNext(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  int32_t kind, exitOperand, top;
  if (!Pop(c, &kind, &exitOperand) || kind != kForExit) return Script_CompileError(c, IE_NEXT_WITHOUT_FOR);
  if (!Pop(c, &kind, &top) || kind != kForTop) return Script_CompileError(c, IE_NEXT_WITHOUT_FOR);
  char name[44];
  // The variable name after next is optional. If given, it must resolve to the same reference as
  // the one stored in the loop test.
  if (Script_SkipBlanksInLine(c), Script_IsNameStart(uint8_t(*c->source))) {
    Script_ReadIdentifier(c, name, nullptr);
    int32_t ref = -1;
    Script_FindVariable(ctx, Script_CurrentFunctionScope(ctx), name, &ref);
    if (ref < 0 || uint32_t(ref) != Script_ReadU16(Script_CodeArea() + exitOperand - 2)) return Script_CompileError(c, IE_LOOP_VAR_MISMATCH, name);
  } else if (ctx->strict) {
    Script_ReportError(IE_LOOP_VAR_UNSPECIFIED, ctx->currentLine);
  }
  Script_EmitOpcode(ctx, 0x04);
  Script_Emit24(ctx, uint32_t(top));
  // One is subtracted because PatchJump adds it again. With the test opcode at 100, the reference
  // is at 101 and the exit operand at 103; passing 102 writes to 103. The jump back is already
  // emitted, so the current position is the exit.
  PatchJump(c, exitOperand - 1, Here(c));
  return c->errorCode;
}

// ---- simple words ---------------------------------------------------------------------

int Script_CompileRem(ScriptHost* c) {
  while (*c->source && *c->source != '\r' && *c->source != '\n') ++c->source;
  return 0;
}

int Script_CompileFillerWord(ScriptHost*) { return 0; }

int Script_CompileNotImplemented(ScriptHost* c) { return Script_CompileError(c, IE_NOT_IMPLEMENTED); }

// stop, end_script, init_done, wait_resume, endif-like words: the row's token, with optional "()".
int Script_CompileSimpleStatement(ScriptHost* c) {
  const ScriptKeyword* row = Script_CompilerRow();
  if (!row) return Script_CompileError(c, IE_INTERNAL_ERROR);
  if (row->token == 0x08 || row->token == 0x07) {
    if (OptionalEmptyParens(c)) return c->errorCode;
  }
  // Set while compiling, in addition to the instruction emitted for run time.
  if (row->token == 0x07) c->context->initDone = 1;
  Script_EmitOpcode(c->context, uint8_t(row->token));
  return c->errorCode;
}

int Script_CompileWaitMs(ScriptHost* c) {
  if (Condition(c, SSKIP_MULTILINE)) return c->errorCode;
  Script_EmitOpcode(c->context, 0x9C);
  return c->errorCode;
}

int Script_CompileSetTimer(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  if (Expect(c, '(', IE_MISSING_LPAREN)) return c->errorCode;
  uint32_t saved = ctx->skipFlags;
  // Lets the arguments run over several lines. The old flags are restored below on the error paths
  // too, before the closing parenthesis is checked.
  ctx->skipFlags |= SSKIP_MULTILINE;
  if (!Script_CompileTypedAddress(c, STC_TIMER)) {
    if (!Script_AcceptComma(c)) {
      Script_CompileError(c, IE_MISSING_ARG);
    } else if (!Script_CompileExpression(c, ctx)) {
      // The third argument is optional; a 0 is pushed in its place so that the instruction finds
      // the same number of values either way.
      if (Script_AcceptComma(c))
        Script_CompileExpression(c, ctx);
      else
        Script_EmitPushInt(ctx, 0);
    }
  }
  ctx->skipFlags = saved;
  if (c->errorCode || Expect(c, ')', IE_MISSING_RPAREN)) return c->errorCode;
  Script_EmitOpcode(ctx, 0x99);
  return c->errorCode;
}

int Script_CompileStopwatch(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* row = Script_CompilerRow();
  bool start = !row || row->token == 0x9E;
  // The two words share this operation but not their place: the starting one is accepted only when
  // exprMode is 2, the reading one only when it is not.
  if (start && ctx->exprMode != 2) return Script_CompileError(c, IE_PROC_ONLY);
  if (!start && ctx->exprMode == 2) return Script_CompileError(c, IE_FUNC_ONLY);
  if (Expect(c, '(', IE_MISSING_LPAREN) || Script_CompileTypedAddress(c, STC_INT) || Expect(c, ')', IE_MISSING_RPAREN)) return c->errorCode;
  Script_EmitOpcode(ctx, start ? 0x9E : 0x9F);
  return c->errorCode;
}

// to and step belong to a for statement and start none of their own.
int Script_CompileMisplaced(ScriptHost* c) { return Script_CompileError(c, IE_SYNTAX); }
