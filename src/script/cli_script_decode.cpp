#include "script/cli_script_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <cstdio>

#include "script/cli_script_arith.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/script_math_numbers.h"

uint32_t g_scriptCodeStamp = 1;
uint64_t g_scriptResumeMark = uint64_t(SVM_RESUME_OPS);  // (0 is the mark of no frame)
ScriptDecodedKey g_scriptDecodedKey{0, 0, -1, nullptr, nullptr};

namespace {
constexpr int32_t kUnmade = -2;

// Constants of the groups live in the address space, as globals do, so that
// every place is a ScriptValue there or on the stack.
constexpr int kMaxConstants = 65536;
struct ConstantPool {
  ScriptValue value[kMaxConstants];
};

// What an instruction is to the groups.
enum Role : uint8_t {
  R_GENERIC,
  R_CONSTANT,   // pushes a constant (value)
  R_GLOBAL,     // pushes global arg
  R_SLOT,       // pushes frame slot arg
  R_ADDRESS,    // pushes the address of global arg
  R_BINARY,     // operation kind: SVM_ADD ... SVM_SHIFT, op the opcode
  R_UNARY,      // SVM_NEGATE, SVM_NOT, SVM_COMPLEMENT, SVM_LENGTH
  R_READ,       // element of global or frame slot arg at indices (field component when below 224); a field of
                // a global or frame slot arg (a variable reference), or of the structure it points to
  R_MATH,       // Math function member of numbers (arguments values)
  R_ASSIGN,     // global arg = the top
  R_POP_SLOT,   // frame slot arg = the top
  R_WRITE,      // element of global or frame slot arg = the value below the indices
  R_BRANCH,     // pop; on at target when zero
  R_FOR,        // for test of variable reference arg, exit target
  R_SELECT,
  R_CALL,       // call of the function header at target
  R_RETURN_VALUE,
  R_RETURN,
  R_DROP,       // arg values
  R_JUMP,       // target
  R_NOTHING,
  R_TEXT,       // a text function or builtin of arguments values giving a string
  R_LOCALS,     // a function's local variables of plain types (arg of them)
};

struct Ins {
  int32_t offset, length, line;
  uint8_t opcode, role, kind, op;
  int32_t arg, target;
  int32_t indices, component;  // R_READ, R_WRITE
  int32_t values;              // R_MATH, R_TEXT: arguments
  ScriptValue constant;
};

struct Decoded {
  std::vector<Ins> ins;
  std::vector<int32_t> insAt;     // by offset, -1 inside an instruction
  std::vector<char> targeted;     // by instruction: a jump, call, return or case goes there (1), a jump back (2 too)
  std::vector<ScriptOp> ops;
  std::vector<ScriptPlace> places;
  std::vector<ScriptAppendPart> parts;
  std::vector<ScriptSelectCase> cases;
  std::vector<int32_t> opAt;
  std::vector<int32_t> opTargets;  // ops whose target is a code offset until resolved
  std::vector<int32_t> onAt;       // branches whose list is a code offset until resolved
  std::vector<char> statementAt;   // by offset: a statement of a group starts there
  std::vector<int32_t> localsOf;   // by instruction: its function's declaration of plain locals, -1 none
  // groups made on demand for part of a statement or from a later statement
  // of a group, by (offset, instructions or 0 for up to where a group ends)
  std::vector<int32_t> partAt;      // by offset: the group from there (kUnmade: none made yet)
  std::vector<int32_t> laterAt;     // by offset: the operation of a group's later statement there, -1
                                    // none (filled when first asked, see LaterStatement)
  std::vector<int32_t> prefixesAt;  // by offset: where its statement's first instructions' groups
                                    // lie in prefixes (by their count), -1 none yet
  std::vector<int32_t> prefixes;
  int32_t constants = 0;
  ScriptDecodedCode view{};
  bool valid = false;
  // what the form was built from
  TAddr codeStart = 0;
  int32_t codeLength = -1;
  const ScriptRunOp* runOps = nullptr;
  uint32_t lineStamp = 0;  // the line table's stamp when the quiet marks were last taken back
};
Decoded g_decoded;

ConstantPool* Pool() {
  static ConstantPool* p = TA_RegionPtr<ConstantPool>("script.decoded.constants");
  return p;
}
ScriptRegisters* Registers() {
  static ScriptRegisters* r = TA_RegionPtr<ScriptRegisters>("script.decoded.registers");
  return r;
}

bool IsText(uint8_t op) { return op == 0xAD || op == 0xB1 || op == 0xB2 || op == 0xAC || op == 0xD0 || op == 0xB9; }

// The types of the records of the local declaration at code offset at
// (operand length n) into types (where not null), where each makes a plain
// value {type, 0} (a number or a string, no array, reference or structure)
// or a double (its zeroed block) and there are 1 to kMaxLocals of them; else 0.
constexpr int kMaxLocals = 16;
int PlainLocals(const uint8_t* code, int32_t length, int32_t at, int32_t n, uint32_t* types) {
  if (n < 2 || at + 1 + n > length || Script_ReadU16(code + at + 1) != uint32_t(n)) return 0;
  int count = 0;
  for (int32_t off = at + 4; off + int32_t(sizeof(ScriptDeclaration)) <= at + 1 + n;
       off += int32_t(sizeof(ScriptDeclaration))) {
    ScriptDeclaration r;
    std::memcpy(&r, code + off, sizeof r);
    if (int32_t(r.type) < 0) break;
    const uint32_t t = r.type & ST_ATTR_CLEAR;
    const bool plain = t == STC_INT || t == STC_FLOAT || t == STC_STRING || t == STC_BYTE || t == STC_WORD ||
                       t == STC_DWORD || t == STC_INT16 || t == STC_BOOL || t == STC_COLOR || t == STC_CHAR ||
                       t == STC_DOUBLE;
    if (!plain || r.dim[0] > 0 || count == kMaxLocals) return 0;
    if (types) types[count] = r.type;
    ++count;
  }
  return count;
}

// What instruction p (operand length n, zeros behind it; at: its address) is,
// by the run operation the table holds for its opcode, so that a replaced row
// never runs as another one.
void Classify(const uint8_t* p, int32_t n, ScriptRunOp run, TAddr at, const uint8_t* code, int32_t length, Ins* e) {
  const uint8_t op = p[0];
  e->role = R_GENERIC;
  e->op = op;
  auto take = [&](Role role, int32_t operandLength, int32_t arg = 0) {
    if (n != operandLength) return false;  // a suffixed or otherwise longer form runs its operation
    e->role = role;
    e->arg = arg;
    return true;
  };
  if (run == Script_RunJump) {
    if (take(R_JUMP, 3)) e->target = int32_t(Script_ReadU24(p + 1));
    return;
  }
  if (run == Script_RunLocal) {
    // the declaration reads its records from the code area
    if (at - TAddr(e->offset) != TA_FromPtr(Script_CodeArea())) return;
    if (const int count = PlainLocals(code, length, e->offset, n, nullptr)) take(R_LOCALS, n, count);
    return;
  }
  if (run == Script_RunPopJumpZero) {
    if (take(R_BRANCH, 3)) e->target = int32_t(Script_ReadU24(p + 1));
    return;
  }
  if (run == Script_RunPushGlobal8 || run == Script_RunAssignGlobal8) {
    const int32_t index = int8_t(p[1]);
    if (index >= 0) take(run == Script_RunPushGlobal8 ? R_GLOBAL : R_ASSIGN, 1, index);
    return;
  }
  if (run == Script_RunPushGlobal16 || run == Script_RunAssignGlobal16) {
    const int32_t index = Script_ReadS16(p + 1);
    if (index >= 0 && index < SCRIPT_MAX_GLOBALS) take(run == Script_RunPushGlobal16 ? R_GLOBAL : R_ASSIGN, 2, index);
    return;
  }
  if (run == Script_RunPushGlobalAddress) {
    const int32_t index = int32_t(Script_ReadU16(p + 1));
    if (index < SCRIPT_MAX_GLOBALS) take(R_ADDRESS, 2, index);
    return;
  }
  if (run == Script_RunPushFrameSlot && op >= 0x40 && op <= 0x43) return void(take(R_SLOT, 0, op - 0x40));
  if (run == Script_RunPushFrameSlot && (op == 0x4A || op == 0x4B))
    return void(take(R_SLOT, 1, (op & 1) ? -int32_t(p[1]) : int32_t(p[1])));
  if (run == Script_RunPopFrameSlot && op >= 0x44 && op <= 0x47) return void(take(R_POP_SLOT, 0, op - 0x44));
  if (run == Script_RunPopFrameSlot && (op == 0x4C || op == 0x4D))
    return void(take(R_POP_SLOT, 1, (op & 1) ? -int32_t(p[1]) : int32_t(p[1])));
  struct Binary {
    ScriptRunOp run;
    uint8_t low, high, kind;
  };
  static const Binary kBinary[] = {
      {Script_RunAdd, SOP_ADD, SOP_ADD, SVM_ADD},
      {Script_RunSubtract, SOP_SUBTRACT, SOP_SUBTRACT, SVM_SUBTRACT},
      {Script_RunMultiply, SOP_MULTIPLY, SOP_MULTIPLY, SVM_MULTIPLY},
      {Script_RunDivide, SOP_DIVIDE, SOP_DIVIDE, SVM_DIVIDE},
      {Script_RunModulo, SOP_MODULO, SOP_MODULO, SVM_MODULO},
      {Script_RunCompare, SOP_GE, SOP_LT, SVM_COMPARE},
      {Script_RunBoolean, 0x2F, 0x30, SVM_LOGICAL},
      {Script_RunBitwise, 0x31, 0x33, SVM_BITWISE},
      {Script_RunBitwise, 0x34, 0x35, SVM_SHIFT},
  };
  for (const Binary& b : kBinary)
    if (run == b.run && op >= b.low && op <= b.high) {
      if (take(R_BINARY, 0)) e->kind = b.kind;
      return;
    }
  if (run == Script_RunBuiltin && (op == 0xB6 || op == SCRIPT_OP_CHAR_AT)) {  // strlen, CharAt: read their string where it lies
    if (take(op == SCRIPT_OP_CHAR_AT ? R_BINARY : R_UNARY, 0)) e->kind = SVM_LENGTH;
    return;
  }
  if ((run == Script_RunUnaryMinus && op == 0x1E) || (run == Script_RunNot && op == 0x1F) ||
      (run == Script_RunBitNot && op == 0x20)) {
    if (take(R_UNARY, 0)) e->kind = op == 0x1E ? SVM_NEGATE : op == 0x1F ? SVM_NOT : SVM_COMPLEMENT;
    return;
  }
  if ((run == Script_OpRead || run == WriteArray) && n >= 5 && p[1] == n && n <= 8) {
    // a global's elements at one to three indices from the stack, and a field of them
    const int32_t ref = int32_t(Script_ReadU24(p + 2));
    const int count = n - 4;
    int indices = 0;
    while (indices < count && indices < 3 && p[5 + indices] == SPATH_INDEX_BYTE) ++indices;
    const int rest = count - indices;
    // or a frame slot's (a parameter or local): its elements, a field of it or of what it points to
    const bool slot = ref >= 0x8000 && ref <= 0xFFFF;
    if ((ref >= SCRIPT_MAX_GLOBALS && !slot) || indices + rest == 0 || rest > 1 ||
        (rest == 1 && p[5 + indices] >= 224))
      return;
    take(run == Script_OpRead ? R_READ : R_WRITE, n, ref);
    e->indices = indices;
    e->component = rest ? p[5 + indices] : -1;
    return;
  }
  if (run == Math_Run && n == 1 && Math_ScalarArguments(p[1]) > 0) {  // not the write bit
    if (take(R_MATH, 1, p[1])) e->values = Math_ScalarArguments(p[1]);
    return;
  }
  if (run == Script_RunForTest) {
    const int32_t ref = int32_t(Script_ReadU16(p + 1));
    if (take(R_FOR, 5, ref)) e->target = int32_t(Script_ReadU24(p + 3));
    return;
  }
  if (run == Script_RunSelect) return void(take(R_SELECT, 0));
  if (run == Script_RunCaseReached) {
    // reached from the body before it: on to endselect
    int32_t q = e->offset;
    while (q >= 0 && int64_t(q) + 4 <= length && Script_CaseRecordSize(code + q) > 0) {
      const int32_t distance = Script_CaseDistance(code + q);
      if (distance <= 0) break;
      q += distance;
    }
    if (q >= 0 && q < length && code[q] == 0x8F) e->role = R_JUMP, e->target = q;
    return;
  }
  if (run == Script_RunCall) {
    const int32_t target = int32_t(Script_ReadU24(p + 1));
    if (target >= 0 && target + 3 < length && (code[target] == 0x70 || code[target] == 0x74) && take(R_CALL, 3))
      e->target = target;
    return;
  }
  if (run == Script_RunReturn) return void(take(R_RETURN, 0));
  if (run == Script_RunReturnValue) return void(take(R_RETURN_VALUE, 0));
  if (run == Script_RunDropN) return void(take(R_DROP, 1, p[1]));
  if (run == Script_RunDropOne) return void(take(R_DROP, 0, 1));
  if (run == Script_RunNothing) return void(take(R_NOTHING, 0));
  if (IsText(op) && (run == Script_RunTextFunction || run == Script_RunBuiltin)) {
    // arg: a text function's member
    if (take(R_TEXT, op == 0xAD ? 1 : 0, op == 0xAD ? p[1] : 0))
      e->values = op == 0xAD ? 3 : op == 0xB1 || op == 0xB2 ? 2 : 1;
    return;
  }
  if (run == Script_RunPushConstant) {
    ScriptValue v{STC_INT, 0};
    int32_t operands = 0;
    switch (op) {
      case 0xC0: break;
      case 0xC1: v.value = 1; break;
      case 0xC2: v.value = uint32_t(int32_t(int8_t(p[1]))), operands = 1; break;
      case 0xC3: v.value = uint32_t(Script_ReadS16(p + 1)), operands = 2; break;
      case 0xC4: v.value = Script_ReadU32(p + 1), operands = 4; break;
      case 0xC5: v = {STC_FLOAT, Script_ReadU32(p + 1)}, operands = 4; break;
      case 0x64: v = {STC_COLOR, Script_ReadU32(p + 1)}, operands = 4; break;
      case 0x65: v = {STC_BOOL, Script_ReadU32(p + 1)}, operands = 4; break;
      case 0xC6: v = {STC_DOUBLE, at + 1}, operands = 8; break;
      case 0x60: case 0x61: case 0x62: case 0x63:
        operands = n;
        v = {STC_STRING | Script_EncodingTypeBits(op - 0x60), p[1] > 2 ? at + 2 : 0};
        break;
      default: return;
    }
    if (take(R_CONSTANT, operands)) e->constant = v;
  }
}

// ---- groups ------------------------------------------------------------------------------

constexpr int kMaxValues = 24;   // values a group has on the stack at once
constexpr int kMaxCount = 200;   // instructions of a group

struct Builder {
  Decoded& d;
  ScriptVariable* globals;
  ScriptRegisters* regs;

  ScriptPlace Constant(const ScriptValue& v) {
    if (d.constants >= kMaxConstants) return {0, 0xFF, 0, 0};
    Pool()->value[d.constants] = v;
    return {int32_t(TA_FromPtr(&Pool()->value[d.constants++])), SPLACE_SPACE, SPK_CONSTANT, 0};
  }
  ScriptPlace Register(int r) { return {int32_t(TA_FromPtr(&regs->cell[r])), SPLACE_SPACE, SPK_REGISTER, 0}; }
  ScriptPlace Leaf(const Ins& e) {
    if (e.role == R_CONSTANT) return Constant(e.constant);
    if (e.role == R_GLOBAL) return {int32_t(TA_FromPtr(&globals[e.arg].value)), SPLACE_SPACE, SPK_GLOBAL, 0};
    if (e.role == R_ADDRESS) {  // a constant the global owns
      ScriptPlace p = Constant({STC_PTR, TA_FromPtr(&globals[e.arg])});
      if (p.base != 0xFF) p.kind = SPK_ADDRESS, p.slot = int16_t(e.arg);
      return p;
    }
    return {e.arg * int32_t(sizeof(ScriptValueSlot)), SPLACE_FRAME, SPK_SLOT, int16_t(e.arg)};
  }
  // A value as an element's index: its slot holds a constant added to it (see FoldIndexOffset).
  static ScriptPlace Index(ScriptPlace p) {
    if (p.kind == SPK_SLOT) p.slot = 0;
    return p;
  }
  static bool IsLeaf(const Ins& e) {
    return e.role == R_CONSTANT || e.role == R_GLOBAL || e.role == R_SLOT || e.role == R_ADDRESS;
  }

  // A group's operations as they are made; its first one carries the group.
  struct Group {
    Group(int32_t op, int32_t ins) : firstOp(op), first(ins) {}
    int32_t firstOp;
    int32_t first;  // instruction index
    int count = 0;
    int own = 0, borrowed = 0, need = 0, room = 0, registers = 0;
    // the statement being built: its first instruction and operation, its
    // instructions and most values on the stack; the statements before it
    int32_t stmtFirst = 0, stmtOp = 0, stmtCount = 0, stmtNeed = 0, statements = 0;
    bool rollback = false;  // a later statement takes values from the stack: the group ends before it
    int16_t slotLow = INT16_MAX, slotHigh = INT16_MIN;
    ScriptPlace stack[kMaxValues] = {};
  };

  void NoteSlot(Group& g, int32_t slot) {
    g.slotLow = int16_t(std::min<int32_t>(g.slotLow, slot));
    g.slotHigh = int16_t(std::max<int32_t>(g.slotHigh, slot));
  }
  // An element or field operation's variable: a global's type word as decoded, 0 for a frame slot's
  // (the group then needs the slot).
  int32_t Start(Group& g, int32_t ref) {
    if (ref < SCRIPT_MAX_GLOBALS) return int32_t(globals[ref].value.type);
    NoteSlot(g, Script_SlotOfRef(ref));
    return 0;
  }

  ScriptOp& NewOp(uint8_t kind) {
    d.ops.push_back(ScriptOp{});
    ScriptOp& op = d.ops.back();
    op.kind = kind;
    op.target = -1;
    return op;
  }

  // The value on top of the group's values, taken; one from the stack below
  // them where it has none of its own left.
  ScriptPlace Pop(Group& g) {
    if (g.own > 0) return g.stack[--g.own];
    if (g.statements > 0) g.rollback = true;
    const int k = g.borrowed++;
    return {-(k + 1) * int32_t(sizeof(ScriptValueSlot)), SPLACE_STACK, SPK_BORROWED, 0};
  }
  void Push(Group& g, ScriptPlace p) {
    g.stack[g.own++] = p;
    g.need = std::max(g.need, g.own - g.borrowed);
    g.stmtNeed = std::max(g.stmtNeed, g.own - g.borrowed);
  }

  // The end of the statement at operation op, the sink: its instructions,
  // values, taken values and last instruction, and where it starts.
  void EndStatement(Group& g, ScriptOp& op, int32_t lastIns, int extra = 0) {
    op.dst = uint8_t(g.stmtCount + extra);
    op.borrowed = uint8_t(g.borrowed);
    op.last = d.ins[size_t(lastIns)].offset;
    if (g.stmtNeed > 0 || op.borrowed) {
      op.flags |= SVMF_STACK;
      op.need = uint8_t(std::max(g.stmtNeed, 0) + 1);
    }
    ScriptOp& first = d.ops[size_t(g.stmtOp)];
    first.line = d.ins[size_t(g.stmtFirst)].line;
    first.statement = op.dst;
    // every operation of it: where its instructions run alone from
    for (ScriptOp* o = &first; o <= &op; ++o) o->entry = d.ins[size_t(g.stmtFirst)].offset;
    if (!part) d.statementAt[size_t(first.entry)] = 1;
    ++g.statements;
  }

  // Closes the group: its first operation takes its instructions, stack room and slots.
  void Close(Group& g, int32_t lastIns) {
    ScriptOp& first = d.ops[size_t(g.firstOp)];
    const Ins& a = d.ins[size_t(g.first)];
    first.count = uint8_t(g.count);
    first.borrowed = uint8_t(g.borrowed);
    // a read needs room for one beyond its values
    first.limit = uint16_t(std::max(0, SCRIPT_STACK_SIZE - std::max(std::max(g.need, 0), g.room)));
    first.line = a.line;
    first.entry = a.offset;
    (void)lastIns;
    if (g.slotLow <= g.slotHigh) {
      first.flags |= SVMF_SLOTS;
      first.slotLow = g.slotLow;
      first.slotReach = uint16_t(g.slotHigh - g.slotLow + g.borrowed);
    }
    if (first.borrowed) first.flags |= SVMF_TAKES;
    if (!part) d.opAt[size_t(a.offset)] = g.firstOp;
  }

  // The group's values left on the stack as the instructions leave them.
  void PushValues(ScriptOp& op, Group& g) {
    op.list = int32_t(d.places.size());
    op.n = uint8_t(g.own);
    for (int k = 0; k < g.own; ++k) d.places.push_back(g.stack[k]);
    g.own = 0;
  }

  // One instruction alone.
  void Single(size_t i) {
    const Ins& e = d.ins[i];
    Group g{int32_t(d.ops.size()), int32_t(i)};
    g.count = 1;
    uint8_t kind = SVM_GENERIC;
    switch (e.role) {
      case R_JUMP:
        if (e.target != e.offset) kind = SVM_JUMP;  // a jump to itself stays on itself: the slice ends
        break;
      case R_NOTHING: kind = SVM_NOTHING; break;
      case R_RETURN: kind = SVM_RETURN; break;
      case R_DROP: kind = SVM_DROP; break;
      case R_LOCALS: kind = SVM_LOCALS; break;
      default: break;
    }
    ScriptOp& op = NewOp(kind);
    op.n = uint8_t(e.arg);
    if (kind == SVM_LOCALS) {
      // the types as places' offsets; room for the values pushed
      uint32_t types[kMaxLocals];
      const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(d.codeStart, uint32_t(d.codeLength)));
      op.n = uint8_t(PlainLocals(code, d.codeLength, e.offset, e.length - 1, types));
      op.list = int32_t(d.places.size());
      for (int k = 0; k < op.n; ++k) d.places.push_back({int32_t(types[k]), SPLACE_SPACE, SPK_CONSTANT, 0});
      g.room = op.n;
    }
    if (kind == SVM_JUMP) op.target = e.target, d.opTargets.push_back(int32_t(d.ops.size()) - 1);
    g.stmtFirst = int32_t(i), g.stmtOp = g.firstOp, g.stmtCount = 1;
    EndStatement(g, op, int32_t(i));
    Close(g, int32_t(i));
  }

  // An element access whose only index (the group's top value) is j + c or
  // j - c, an int constant c and j a global or a frame slot, that the group's
  // last operation computes: that one dropped, the index is the place j, c
  // returned for its slot (0 where nothing is folded).
  int16_t FoldIndexOffset(Group& g) {
    if (g.own < 1 || d.ops.size() <= size_t(g.stmtOp)) return 0;
    const ScriptOp& add = d.ops.back();
    ScriptPlace& index = g.stack[g.own - 1];
    if ((add.kind != SVM_ADD && add.kind != SVM_SUBTRACT) || index.kind != SPK_REGISTER ||
        index.offset != Register(add.dst).offset || (add.a.kind != SPK_GLOBAL && add.a.kind != SPK_SLOT) ||
        add.b.kind != SPK_CONSTANT || NarrowInt(add.a, size_t(g.stmtFirst)))
      return 0;
    const auto* c = static_cast<const ScriptValue*>(TA_ToPtr(TAddr(add.b.offset), sizeof(ScriptValue)));
    const int64_t k = add.kind == SVM_ADD ? int64_t(int32_t(c->value)) : -int64_t(int32_t(c->value));
    if (c->type != STC_INT || !k || k < INT16_MIN || k > INT16_MAX) return 0;
    index = add.a;
    d.ops.pop_back();
    return int16_t(k);
  }

  // Whether place p is a variable of an int type narrower than an int (a frame slot: a local
  // the function at instruction i declares so).
  bool NarrowInt(const ScriptPlace& p, size_t i) const {
    uint32_t t = 0;
    if (p.kind == SPK_GLOBAL) t = static_cast<const ScriptValue*>(TA_ToPtr(TAddr(p.offset), sizeof(ScriptValue)))->type;
    else if (p.kind == SPK_SLOT) t = LocalType(i, p.slot);
    return t == STC_BYTE || t == STC_WORD || t == STC_INT16;
  }
  // The group's top n values that are narrow int variables, an element's indices, made the ints
  // they stand for in registers of their own (by an addition of 0), which the typed element forms
  // take; none where fewer than spare registers would be left.
  void WidenIndices(Group& g, int n, size_t i, int spare) {
    int narrow = 0;
    for (int x = 0; x < n && x < g.own; ++x) narrow += NarrowInt(g.stack[g.own - 1 - x], i);
    if (!narrow || g.registers + narrow + spare > SCRIPT_REGISTERS || d.constants >= kMaxConstants) return;
    const ScriptPlace zero = Constant({STC_INT, 0});
    for (int x = 0; x < n && x < g.own; ++x) {
      ScriptPlace& p = g.stack[g.own - 1 - x];
      if (!NarrowInt(p, i)) continue;
      const int r = g.registers++;
      ScriptOp& add = NewOp(SVM_ADD);
      add.line = d.ins[i].line;
      add.dst = uint8_t(r);
      add.a = p;
      add.b = zero;
      p = Register(r);
    }
  }

  // A text function of strings giving a number (strpos, atoi, ...): a value of the group.
  static bool TextNumber(const Ins& e) {
    return e.role == R_TEXT && e.op == 0xAD && Script_TextNumberMember(e.arg);
  }
  static bool IsValue(const Ins& e) {
    return e.role == R_BINARY || e.role == R_UNARY || e.role == R_MATH || e.role == R_READ || TextNumber(e);
  }
  // The value operation of e (an operator, a Math function, an element read)
  // into a fresh register, its operands taken from the group's values, its
  // result pushed there; false where no register is left. depth: the stack's
  // depth beyond the group's start before it.
  bool ValueOp(Group& g, const Ins& e, int depth) {
    if (g.registers >= SCRIPT_REGISTERS) return false;
    if (e.role == R_UNARY && e.kind == SVM_NOT && g.own > 0 && d.ops.size() > size_t(g.stmtOp)) {
      // ! of the comparison just before, whose result only it takes: the comparison's
      // opposite (its three-way results' truths turned round)
      ScriptOp& compare = d.ops.back();
      const ScriptPlace& top = g.stack[g.own - 1];
      if (compare.kind == SVM_COMPARE && top.kind == SPK_REGISTER && top.offset == Register(compare.dst).offset) {
        compare.aux2 ^= 7;
        return true;
      }
    }
    // a Parse function's index variable (its address) is written: by the instruction
    if (e.role == R_TEXT && e.arg >= 10 && g.own > 0 && g.stack[g.own - 1].kind == SPK_ADDRESS) return false;
    const int16_t shift = e.role == R_READ && e.indices == 1 ? FoldIndexOffset(g) : 0;
    if (e.role == R_READ) WidenIndices(g, e.indices, size_t(&e - d.ins.data()), 1);
    const int r = g.registers++;
    ScriptOp& op = NewOp(e.role == R_BINARY ? e.kind : e.role == R_UNARY ? e.kind
                         : e.role == R_MATH ? uint8_t(SVM_MATH) : e.role == R_TEXT ? uint8_t(SVM_LENGTH)
                         : uint8_t(SVM_ELEMENT));
    op.line = e.line;
    op.dst = uint8_t(r);
    op.op = e.role == R_MATH || e.role == R_TEXT ? uint8_t(e.arg)
            : e.role == R_READ ? uint8_t(e.component < 0 ? 255 : e.component) : e.op;
    if (op.kind == SVM_COMPARE)
      for (int c = -1; c <= 1; ++c) op.aux2 |= Script_CompareHolds(e.op, c) ? 1 << (c + 1) : 0;
    if (e.role == R_BINARY) {
      op.b = Pop(g);
      op.a = Pop(g);
    } else if (e.role == R_UNARY) {
      op.a = Pop(g);
    } else if (e.role == R_MATH) {
      op.a = Pop(g);  // the first argument
      if (e.values == 2) op.b = Pop(g);
    } else if (e.role == R_TEXT) {
      op.n = 1;
      op.list = int32_t(d.places.size());
      d.places.push_back(Pop(g));  // the third argument
      op.b = Pop(g);
      op.a = Pop(g);
    } else {
      g.room = std::max(g.room, depth + 1);  // the read checks for room first
      op.arg = e.arg;
      op.aux = Start(g, e.arg);
      op.aux2 = Script_ElementSize(uint32_t(op.aux) & ST_BASE_MASK & ~ST_HAS_STRINGS);
      op.n = uint8_t(e.indices);
      op.list = int32_t(d.places.size());
      for (int x = 0; x < e.indices; ++x) d.places.push_back(Index(Pop(g)));  // the first index first
      if (shift) d.places[size_t(op.list)].slot = shift;
    }
    if (e.role == R_BINARY && d.ops.size() - 1 > size_t(g.stmtOp)) {
      // the operand that is the result of the operation just before (a double's read from its register's real)
      const int32_t at = Register(d.ops[d.ops.size() - 2].dst).offset;
      if (op.a.kind == SPK_REGISTER && op.a.offset == at) op.flags |= SVMF_HANDED_A;
      else if (op.b.kind == SPK_REGISTER && op.b.offset == at) op.flags |= SVMF_HANDED_B;
    }
    if ((e.role == R_BINARY || e.role == R_UNARY) && op.kind >= SVM_ADD && op.kind <= SVM_COMPLEMENT) {
      // an element read of this statement whose value only this operator takes
      for (size_t o = size_t(g.stmtOp); o + 1 < d.ops.size(); ++o) {
        ScriptOp& read = d.ops[o];
        const int32_t at = Register(read.dst).offset;
        if (read.kind == SVM_ELEMENT && ((op.a.kind == SPK_REGISTER && op.a.offset == at) ||
                                         (e.role == R_BINARY && op.b.kind == SPK_REGISTER && op.b.offset == at)))
          read.flags |= SVMF_AS_INT;
      }
    }
    if (op.kind == SVM_LOGICAL && (op.flags & SVMF_HANDED_B) && op.a.kind == SPK_REGISTER) {
      // b the truth of the operation just before, a one of an earlier one of the statement: that goes on into this
      auto truth = [](const ScriptOp& o) {
        return o.kind == SVM_COMPARE || o.kind == SVM_LOGICAL || o.kind == SVM_NOT;
      };
      ScriptOp& before = d.ops[d.ops.size() - 2];
      for (size_t o = size_t(g.stmtOp); o + 2 < d.ops.size(); ++o)
        if (truth(d.ops[o]) && op.a.offset == Register(d.ops[o].dst).offset && truth(before))
          before.flags |= SVMF_TRUTH_NEXT;
    }
    if (op.kind == SVM_LOGICAL && op.a.kind == SPK_REGISTER && op.b.kind == SPK_REGISTER) Shortcut(g);
    Push(g, Register(r));
    return true;
  }
  // The && / || just made, of the truth of an earlier operation of the statement (its a) and a
  // value that the operations after that one compute by operators that fail on nothing but
  // another type (no division) from at most two places and int constants, two operations or
  // more: a skip after the truth, which goes on at the && / || where the truth decides it and
  // those places are ints.
  void Shortcut(Group& g) {
    const size_t l = d.ops.size() - 1;
    const ScriptOp& logical = d.ops[l];
    size_t t = l;
    for (size_t o = size_t(g.stmtOp); o + 1 < l; ++o) {
      const ScriptOp& x = d.ops[o];
      if ((x.kind == SVM_COMPARE || x.kind == SVM_LOGICAL || x.kind == SVM_NOT) &&
          Register(x.dst).offset == logical.a.offset)
        t = o;
    }
    if (t + 2 >= l) return;  // (one operation between costs less than the skip)
    // the places read (none: the truth's register twice, one: it twice), int constants left out
    ScriptPlace leaves[2] = {Register(d.ops[t].dst), Register(d.ops[t].dst)};
    int n = 0;
    for (size_t o = t + 1; o < l; ++o) {
      const ScriptOp& v = d.ops[o];
      if (v.kind < SVM_ADD || v.kind > SVM_COMPLEMENT || v.kind == SVM_DIVIDE || v.kind == SVM_MODULO || v.count)
        return;
      for (int k = 0; k < (v.kind >= SVM_NEGATE ? 1 : 2); ++k) {
        const ScriptPlace& p = k ? v.b : v.a;
        bool known = false;  // a value of the operations between, or a place already listed
        for (size_t q = t + 1; q < o; ++q)
          known |= p.kind == SPK_REGISTER && Register(d.ops[q].dst).offset == p.offset;
        for (int x = 0; x < n; ++x) known |= leaves[x].base == p.base && leaves[x].offset == p.offset;
        if (known) continue;
        if (p.kind == SPK_CONSTANT) {
          if (static_cast<const ScriptValue*>(TA_ToPtr(TAddr(p.offset), sizeof(ScriptValue)))->type != STC_INT) return;
          continue;
        }
        if (p.base == SPLACE_STACK || n == 2) return;
        leaves[n++] = p;
      }
    }
    ScriptOp skip{};
    skip.kind = SVM_SKIP;
    skip.target = -1;
    skip.line = d.ops[t].line;
    skip.arg = Register(d.ops[t].dst).offset;
    skip.op = logical.op == 0x30;
    skip.aux = int32_t(l - t);  // from the skip to the && / || once it is in
    skip.a = leaves[0];
    skip.b = n == 1 ? leaves[0] : leaves[1];
    d.ops.insert(d.ops.begin() + std::ptrdiff_t(t + 1), skip);
    d.ops[t].flags |= SVMF_BRANCH_NEXT;  // (the truth goes on into the skip)
  }
  // The values e takes.
  static int Takes(const Ins& e) {
    return e.role == R_BINARY ? 2 : e.role == R_UNARY ? 1 : e.role == R_MATH || e.role == R_TEXT ? e.values : e.indices;
  }

  // A string chain on one line assigned to a string variable s: "s = s + a +
  // b ..." (onto: its parts appended to s) or "s = a + b ..." (at least two
  // parts or a text function), each part a string place or a text function
  // of constants and variables; the entry after it, or 0 where there is none
  // (where make is off, only whether there is one).
  size_t Append(size_t i, bool make = true) {
    if (size_t next = Chain(i, true, make)) return next;
    return Chain(i, false, make);
  }
  // The type frame slot n at instruction i has as a local its function declares, 0 unknown.
  uint32_t LocalType(size_t i, int32_t n) const {
    const int32_t at = d.localsOf[i];
    if (at < 0 || n < 0) return 0;
    uint32_t types[kMaxLocals];
    const Ins& e = d.ins[size_t(at)];
    const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(d.codeStart, uint32_t(d.codeLength)));
    return n < PlainLocals(code, d.codeLength, e.offset, e.length - 1, types) ? types[n] & ST_ATTR_CLEAR : 0;
  }
  size_t Chain(size_t i, bool onto, bool make) {
    const Ins& head = d.ins[i];
    auto stringGlobal = [&](int32_t index) { return (globals[index].value.type & ~ST_ENC_MASK) == STC_STRING; };
    if (onto && head.role != R_GLOBAL && head.role != R_SLOT) return 0;
    if (onto && head.role == R_GLOBAL && !stringGlobal(head.arg)) return 0;
    if (onto && head.role == R_SLOT) {
      const uint32_t t = LocalType(i, head.arg);  // a local number: no string's chain
      if (t && t != STC_STRING) return 0;
    }
    auto target = [&](const Ins& e) { return onto && e.role == head.role && e.arg == head.arg; };
    auto add = [&](size_t at) { return d.ins[at].role == R_BINARY && d.ins[at].kind == SVM_ADD; };
    Group g{int32_t(d.ops.size()), int32_t(i)};
    g.stmtOp = g.firstOp;
    std::vector<ScriptAppendPart> parts;
    const size_t ops = d.ops.size(), places = d.places.size();
    const int32_t constants = d.constants;
    auto fail = [&]() {
      d.ops.resize(ops);
      d.places.resize(places);
      d.constants = constants;
      return size_t(0);
    };
    size_t k = onto ? i + 1 : i;
    int need = 1;
    bool functions = false;  // a text function among the parts
    bool texts = onto;       // a part known to be a string: "a + b" of two frame slots is most often a sum
    auto on = [&](size_t at) {
      return at < d.ins.size() && d.ins[at].line == head.line && (at == i || !d.targeted[at]) &&
             int(at - i) < kMaxCount;
    };
    for (;;) {
      if (!on(k)) return fail();
      const bool first = !onto && parts.empty();  // no addition after it
      const Ins& e = d.ins[k];
      ScriptAppendPart part{};
      part.offset = e.offset;
      // a text function's arguments: variables, constants and what operators and element reads
      // make of them (never the target, which the chain changes)
      size_t j = k;
      int pushed = 0, most = 0;
      for (; on(j) && !target(d.ins[j]); ++j) {
        const Ins& a = d.ins[j];
        if (IsLeaf(a)) pushed += 1;
        else if (IsValue(a) && a.role != R_TEXT && Takes(a) <= pushed) pushed += 1 - Takes(a);
        else break;
        most = std::max(most, pushed);
      }
      const bool text = on(j) && d.ins[j].role == R_TEXT && d.ins[j].values == pushed && most <= kMaxValues;
      if (IsLeaf(e) && !target(e) && (first ? !text : on(k + 1) && add(k + 1))) {
        // a number added is no string's part: "i = i + 1" on a frame slot
        if ((e.role == R_CONSTANT && (e.constant.type & ~ST_ENC_MASK) != STC_STRING) ||
            (e.role == R_GLOBAL && !stringGlobal(e.arg)))
          return fail();
        part.place = Leaf(e);
        if (part.place.base == 0xFF) return fail();
        texts = texts || e.role != R_SLOT;
        if (e.role == R_SLOT) NoteSlot(g, e.arg);
        part.last = e.offset;
        k += 1;
        need = std::max(need, first ? 1 : 2);
      } else {
        if (!text || (!first && !(on(j + 1) && add(j + 1)))) return fail();
        const Ins& f = d.ins[j];
        switch (f.op) {
          case 0xAD: part.function = f.arg == 1 ? STF_ITOA : f.arg == 3 ? STF_FTOA : f.arg == 9 ? STF_SUBSTR : 0; break;
          case 0xB1: part.function = STF_HEX; break;
          case 0xB2: part.function = STF_BINARY; break;
          case 0xAC: part.function = STF_CHR_DOS; break;
          case 0xD0: part.function = STF_CHR_ANSI; break;
          default: break;
        }
        for (size_t q = k; q < j; ++q) {
          const Ins& a = d.ins[q];
          if (IsValue(a)) {
            if (!ValueOp(g, a, (first ? 0 : 1) + g.own)) return fail();
            continue;
          }
          if (a.role == R_SLOT) NoteSlot(g, a.arg);
          const ScriptPlace p = Leaf(a);
          if (p.base == 0xFF) return fail();
          Push(g, p);
        }
        part.args = int32_t(d.places.size());
        d.places.insert(d.places.end(), g.stack, g.stack + g.own);
        g.own = 0;
        part.n = int32_t(j - k) + 1;
        part.values = uint8_t(most);
        part.argc = uint8_t(pushed);
        part.last = f.offset;
        texts = texts || f.op != 0xAD || f.arg == 1 || f.arg == 3 || f.arg == 9;  // itoa, ftoa, substr
        need = std::max(need, (first ? 0 : 1) + most);
        functions = true;
        k = j + 1;
      }
      part.end = k < d.ins.size() ? d.ins[k].offset : d.codeLength;
      parts.push_back(part);
      if (!first) ++k;  // the addition
      if (parts.size() > 16 || !on(k)) return fail();
      const Ins& end = d.ins[k];
      if (onto ? (head.role == R_GLOBAL && end.role == R_ASSIGN && end.arg == head.arg) ||
                     (head.role == R_SLOT && end.role == R_POP_SLOT && end.arg == head.arg)
               : ((end.role == R_ASSIGN && stringGlobal(end.arg)) || end.role == R_POP_SLOT) &&
                     (parts.size() > 1 || functions) && texts)
        break;
    }
    if (!make) return fail(), k + 1;
    g.count = int(k - i) + 1;
    g.need = need;
    const Ins& end = d.ins[k];
    if (end.role == R_POP_SLOT) NoteSlot(g, end.arg);
    ScriptOp& op = NewOp(SVM_APPEND);
    g.stmtFirst = int32_t(i), g.stmtOp = g.firstOp, g.stmtCount = g.count, g.stmtNeed = need;
    EndStatement(g, op, int32_t(k));
    op.arg = end.arg;
    if (end.role == R_ASSIGN) op.flags |= SVMF_GLOBAL_TARGET;
    if (!onto) op.flags |= SVMF_FRESH;
    op.list = int32_t(d.parts.size());
    op.n = uint8_t(parts.size());
    d.parts.insert(d.parts.end(), parts.begin(), parts.end());
    Close(g, int32_t(k));
    return k + 1;
  }

  // The group starting at instruction i; the instruction after it. A group
  // holds the statements that follow one another (a variable or element
  // written, then the next) up to one that ends otherwise; a statement after
  // the first takes no values from the stack. Where joining is on, a group
  // that a jump back goes to (a loop's step) runs on into a statement that only
  // jumps forward go to (the loop's test), at most kMaxJoins times; such a
  // statement gets a group of its own later, the way in from before the loop
  // (Rejoin).
  static constexpr int kMaxJoins = 2;
  bool joining = false;
  int joins = 0;
  std::vector<size_t> joined;  // the statements groups ran on into
  size_t stop = SIZE_MAX;      // the instruction a group ends before at the latest
  bool part = false;           // a group made on demand: no statement or group start noted
  size_t Build(size_t i, bool join) {
    joining = join && (d.targeted[i] & 2);
    joins = 0;
    return BuildGroup(i);
  }
  // Whether the group goes on into the statement at instruction k.
  bool Joins(size_t k) {
    if (k >= d.ins.size()) return false;
    if (!d.targeted[k]) return true;
    if (!joining || joins >= kMaxJoins || (d.targeted[k] & 2)) return false;
    ++joins;
    joined.push_back(k);
    return true;
  }
  // The groups of the statements others ran on into, each behind the groups
  // in code order and ending in a jump to the group after it.
  void Rejoin() {
    for (size_t k = 0; k < joined.size(); ++k) {
      const size_t t = joined[k];
      if (d.opAt[size_t(d.ins[t].offset)] >= 0) continue;  // built already
      const size_t next = Build(t, false);
      const Ins& last = d.ins[next - 1];
      ScriptOp& op = NewOp(SVM_JUMP);  // no instruction of its own: no budget, no line change
      op.line = last.line;
      op.last = last.offset;
      op.entry = op.target = next < d.ins.size() ? d.ins[next].offset : d.codeLength;
      d.opTargets.push_back(int32_t(d.ops.size()) - 1);
    }
  }
  size_t BuildGroup(size_t i) {
    if (size_t next = Append(i)) return next;
    Group g{int32_t(d.ops.size()), int32_t(i)};
    g.stmtFirst = int32_t(i), g.stmtOp = g.firstOp;
    struct Saved {
      Group g;
      size_t ops, places, targets;
      int32_t constants;
    };
    Saved saved{g, 0, 0, 0, 0};
    size_t k = i;
    int32_t line = d.ins[i].line;
    auto newOp = [&](uint8_t kind) -> ScriptOp& {
      ScriptOp& op = NewOp(kind);
      op.line = d.ins[k].line;
      return op;
    };
    // a loop's jump back that runs on into the loop's condition (see below)
    size_t resumeAt = 0;  // where the groups go on after the jump; 0 none
    // that condition taken back: the jump stays one
    auto restore = [&]() {
      g = saved.g;
      d.ops.resize(saved.ops);
      d.places.resize(saved.places);
      d.opTargets.resize(saved.targets);
      d.constants = saved.constants;
    };
    auto unjoin = [&]() {
      restore();
      ScriptOp& jump = d.ops.back();
      jump.kind = SVM_JUMP;
      jump.target = d.ins[resumeAt - 1].target;
      d.opTargets.push_back(int32_t(d.ops.size()) - 1);
      Close(g, int32_t(resumeAt) - 1);
      return resumeAt;
    };
    // the statement being built taken back: the group ends before it
    auto rollback = [&]() {
      if (resumeAt) return unjoin();
      const size_t first = size_t(g.stmtFirst);
      restore();
      Close(g, int32_t(first) - 1);
      return first;
    };
    // the next statement, at instruction k + 1 on any line: what to take back to
    auto nextStatement = [&]() {
      saved = {g, d.ops.size(), d.places.size(), d.opTargets.size(), d.constants};
      g.stmtFirst = int32_t(k + 1), g.stmtOp = int32_t(d.ops.size()), g.stmtCount = 0, g.stmtNeed = 0;
      g.registers = 0;
      line = d.ins[k + 1].line;
    };
    for (; k < d.ins.size() && k < stop && g.count < kMaxCount; ++k) {
      const Ins& e = d.ins[k];
      if (e.line != line || (k > i && d.targeted[k] && int32_t(k) != g.stmtFirst)) break;
      // a later statement that appends to a string local: a group of its own
      if (g.statements > 0 && int32_t(k) == g.stmtFirst && e.role == R_SLOT && LocalType(k, e.arg) == STC_STRING &&
          Chain(k, true, false))
        return rollback();
      const int depth = g.own - g.borrowed;  // the stack's depth beyond the group's start
      if (IsLeaf(e)) {
        if (g.own == kMaxValues) break;
        const ScriptPlace p = Leaf(e);
        if (p.base == 0xFF) break;
        if (e.role == R_SLOT) NoteSlot(g, e.arg);
        Push(g, p);
        ++g.count, ++g.stmtCount;
        continue;
      }
      if (IsValue(e)) {
        if (!ValueOp(g, e, depth)) break;
        if (g.rollback) return rollback();
        ++g.count, ++g.stmtCount;
        continue;
      }
      // a jump or an instruction that does nothing after the statements: one of them
      if (g.statements > 0 && g.own == 0 && ((e.role == R_JUMP && e.target != e.offset) || e.role == R_NOTHING)) {
        const size_t loop = e.role == R_JUMP && !resumeAt ? LoopCondition(e, g.count) : 0;
        ScriptOp& op = newOp(e.role == R_JUMP && !loop ? SVM_JUMP : SVM_NOTHING);
        if (e.role == R_JUMP && !loop) op.target = e.target, d.opTargets.push_back(int32_t(d.ops.size()) - 1);
        ++g.count, ++g.stmtCount;
        EndStatement(g, op, int32_t(k));
        if (loop) {
          // a jump back to a loop's condition: the condition runs on here, and
          // where it holds the run goes on at the loop's body
          resumeAt = k + 1;
          k = loop - 1;
          nextStatement();
          continue;
        }
        if (e.role == R_JUMP || g.count + 16 > kMaxCount || !Joins(k + 1)) {
          Close(g, int32_t(k));
          return k + 1;
        }
        nextStatement();
        continue;
      }
      // what ends a statement: it takes the values it needs, and it has none left
      int takes = 0;
      switch (e.role) {
        case R_ASSIGN: case R_POP_SLOT: case R_BRANCH: case R_SELECT: case R_RETURN_VALUE: takes = 1; break;
        case R_FOR: takes = 2; break;
        case R_WRITE: takes = e.indices + 1; break;
        case R_CALL: takes = Callable(e) ? g.own : -1; break;
        default: takes = -1; break;
      }
      if (takes < 0 || takes < g.own || (e.role == R_CALL && g.own == 0) || (e.role == R_SELECT && !Selectable(e))) {
        // a later statement that is a string chain: a group of its own
        if (e.role == R_TEXT && g.statements > 0 && Append(size_t(g.stmtFirst), false)) return rollback();
        break;
      }
      if (g.statements > 0 && takes > g.own) return rollback();
      const int16_t shift = e.role == R_WRITE && e.indices == 1 ? FoldIndexOffset(g) : 0;
      if (e.role == R_WRITE) WidenIndices(g, e.indices, k, 0);
      ScriptOp& op = newOp(SVM_PUSH);
      bool more = false;  // the statement may be followed by another one in the group
      switch (e.role) {
        case R_ASSIGN:
        case R_POP_SLOT: {
          op.kind = e.role == R_ASSIGN ? SVM_SET_GLOBAL : SVM_SET_SLOT, op.arg = e.arg, op.a = Pop(g), more = true;
          if (e.role == R_POP_SLOT) NoteSlot(g, e.arg);
          else op.aux = int32_t(TA_FromPtr(&globals[e.arg]));
          // the operation just before, whose result only this takes, may write it itself
          ScriptOp& before = d.ops[d.ops.size() - 2];
          // (a truth into its register: see SVMF_CHECKED_NEXT)
          if (d.ops.size() - 1 > size_t(g.stmtOp) && op.a.kind == SPK_REGISTER && before.kind >= SVM_ADD &&
              before.kind <= SVM_ELEMENT && before.kind != SVM_COMPARE && before.kind != SVM_LOGICAL &&
              before.kind != SVM_NOT && op.a.offset == Register(before.dst).offset)
            before.flags |= SVMF_STORE_NEXT;
          break;
        }
        case R_BRANCH: {
          op.kind = SVM_BRANCH, op.a = Pop(g), op.target = e.target;
          // a comparison, && / || or ! just before whose result only the branch takes goes on into it
          ScriptOp& before = d.ops[d.ops.size() - 2];
          if (d.ops.size() - 1 > size_t(g.stmtOp) &&
              (before.kind == SVM_COMPARE || before.kind == SVM_LOGICAL || before.kind == SVM_NOT) &&
              op.a.kind == SPK_REGISTER &&
              op.a.offset == Register(before.dst).offset)
            before.flags |= SVMF_BRANCH_NEXT;
          d.opTargets.push_back(int32_t(d.ops.size()) - 1);
          break;
        }
        case R_SELECT: op.kind = SVM_SELECT, op.a = Pop(g), op.target = e.offset; break;
        case R_RETURN_VALUE: op.kind = SVM_RETURN_VALUE, op.a = Pop(g); break;
        case R_FOR:
          op.kind = SVM_FOR, op.arg = e.arg, op.target = e.target;
          op.b = Pop(g);
          op.a = Pop(g);
          if (e.arg & 0x8000) NoteSlot(g, Script_SlotOfRef(e.arg));
          d.opTargets.push_back(int32_t(d.ops.size()) - 1);
          break;
        case R_WRITE:
          op.kind = SVM_WRITE_ELEMENT, op.arg = e.arg, op.n = uint8_t(e.indices), more = true;
          op.aux = Start(g, e.arg);
          op.aux2 = Script_ElementSize(uint32_t(op.aux) & ST_BASE_MASK & ~ST_HAS_STRINGS);
          op.op = uint8_t(e.component < 0 ? 255 : e.component);
          op.list = int32_t(d.places.size());
          for (int x = 0; x < e.indices; ++x) d.places.push_back(Index(Pop(g)));
          if (shift) d.places[size_t(op.list)].slot = shift;
          op.a = Pop(g);
          break;
        case R_CALL: {
          const Ins& header = d.ins[size_t(d.insAt[size_t(e.target)])];
          op.kind = SVM_CALL;
          op.a.offset = -SVM_RESUME_OPS;
          PushValues(op, g);
          if (const int length = FrameLength(op)) op.flags |= SVMF_FRAME, op.op = uint8_t(op.n - length);
          op.target = e.target + 3;  // the body
          op.aux = e.offset + e.length;
          op.aux2 = header.line;
          const ScriptSymbol* s = Script_FindCallableByValue(e.target);
          op.arg = s ? s->scope : 0;
          g.need = std::max(g.need, depth + 2);  // the return address and the caller's frame base
          g.stmtNeed = std::max(g.stmtNeed, depth + 2);
          d.opTargets.push_back(int32_t(d.ops.size()) - 1);
          g.count += 2, g.stmtCount += 2;
          EndStatement(g, op, d.insAt[size_t(e.target)]);
          Close(g, d.insAt[size_t(e.target)]);
          return k + 1;
        }
        default: break;
      }
      ++g.count, ++g.stmtCount;
      EndStatement(g, op, int32_t(k));
      if (resumeAt) {
        if (op.kind != SVM_BRANCH) return unjoin();
        op.flags |= SVMF_ON_AT;
        op.list = k + 1 < d.ins.size() ? d.ins[k + 1].offset : d.codeLength;
        d.onAt.push_back(int32_t(d.ops.size()) - 1);
        Close(g, int32_t(resumeAt) - 1);
        return resumeAt;
      }
      if (!more || g.borrowed || g.count + 16 > kMaxCount || !Joins(k + 1)) {
        Close(g, int32_t(k));
        return k + 1;
      }
      nextStatement();
    }
    if (resumeAt) return unjoin();
    if (g.statements > 0 && g.stmtCount == 0) {  // the group ends with its last statement
      Close(g, int32_t(k) - 1);
      return k;
    }
    if (g.count == 0) {  // an instruction no group takes
      Single(i);
      return i + 1;
    }
    // values left for what follows
    ScriptOp& op = newOp(SVM_PUSH);
    PushValues(op, g);
    EndStatement(g, op, int32_t(k) - 1);
    Close(g, int32_t(k) - 1);
    return k;
  }

  // Where a jump back e goes to a loop's condition, a statement of values
  // ending in a branch on one line, that a group of count instructions can
  // take: its first instruction; 0 otherwise.
  size_t LoopCondition(const Ins& e, int count) {
    if (e.target >= e.offset || d.insAt[size_t(e.target)] < 0) return 0;
    const size_t first = size_t(d.insAt[size_t(e.target)]);
    for (size_t j = first; j < d.ins.size() && int(j - first) < 16 && d.ins[j].line == d.ins[first].line; ++j) {
      const Ins& c = d.ins[j];
      if (j > first && d.targeted[j]) return 0;
      if (c.role == R_BRANCH) return j > first && count + int(j - first) + 1 < kMaxCount ? first : 0;
      if (!IsLeaf(c) && c.role != R_BINARY && c.role != R_UNARY && c.role != R_READ && c.role != R_MATH) return 0;
    }
    return 0;
  }

  // The values of a call's list that make the frame, its last ones: the
  // result slot (a constant 0), the arguments and their count (a constant);
  // 0 where the list does not end so.
  int FrameLength(const ScriptOp& op) const {
    auto constant = [&](int k, uint32_t* value) {
      const ScriptPlace& p = d.places[size_t(op.list + k)];
      const auto* v = p.kind == SPK_CONSTANT ? static_cast<const ScriptValue*>(TA_ToPtr(TAddr(p.offset), 8)) : nullptr;
      if (!v || v->type != STC_INT) return false;
      *value = v->value;
      return true;
    };
    uint32_t count = 0, result = 1;
    if (op.n < 2 || !constant(op.n - 1, &count) || count > uint32_t(op.n - 2)) return 0;
    const int length = int(count) + 2;
    return constant(op.n - length, &result) && result == 0 ? length : 0;
  }

  bool Selectable(const Ins& e) { return SelectCases(e, nullptr); }

  // A call whose target is a function header (by its run operation) with its body behind it.
  bool Callable(const Ins& e) {
    const int32_t h = e.target >= 0 && e.target < d.codeLength ? d.insAt[size_t(e.target)] : -1;
    return h >= 0 && d.runOps[d.ins[size_t(h)].opcode] == Script_RunFunctionHeader && d.ins[size_t(h)].length == 3 &&
           d.insAt[size_t(e.target + 3)] >= 0;
  }

  // The case list a select walks, as the select itself walks it (targets as
  // code offsets); false where it is not whole.
  bool SelectCases(const Ins& e, std::vector<ScriptSelectCase>* out) {
    constexpr int kMaxCases = 64;
    const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(d.codeStart, uint32_t(d.codeLength)));
    const int32_t length = d.codeLength;
    ScriptSelectCase cases[kMaxCases];
    int n = 0;
    for (int32_t p = e.offset + 1; n < kMaxCases;) {
      if (p < 0 || p >= length || d.insAt[size_t(p)] < 0) return false;
      const uint8_t op = code[p];
      if (op == 0x8F) {
        cases[n++] = {SCASE_END, 0, 0, p};
        break;
      }
      const int32_t size = Script_CaseRecordSize(code + p);
      if (size < 3 || int64_t(p) + size > length || (op == 0x8B && int64_t(p) + 4 > length)) return false;
      if (op != 0x8B) {  // a text case never takes an int
        ScriptSelectCase c{SCASE_DEFAULT, 0, 0, -1};
        if (op == 0x89) c = {SCASE_VALUE, int32_t(Script_ReadU32(code + p + 3)), 0, -1};
        if (op == 0x8A)
          c = {SCASE_RANGE, int32_t(Script_ReadU32(code + p + 3)), int32_t(Script_ReadU32(code + p + 7)), -1};
        int32_t body = p;  // behind the labels that share the body
        for (int32_t q; body >= 0 && body < length && (q = Script_CaseRecordSize(code + body)) > 0;) body += q;
        if (body < 0 || body >= length || d.insAt[size_t(body)] < 0) return false;
        c.target = body;
        cases[n++] = c;
      }
      const int32_t distance = Script_CaseDistance(code + p);
      if (distance <= 0) return false;
      p += distance;
    }
    if (n == 0 || cases[n - 1].kind != SCASE_END) return false;
    if (out) out->assign(cases, cases + n);
    return true;
  }
};

// Marks the instructions that something goes to: a group starts there.
void MarkTargets(Decoded& d, Builder& b) {
  auto mark = [&](int32_t offset, char how = 1) {
    if (offset >= 0 && offset < d.codeLength && d.insAt[size_t(offset)] >= 0) d.targeted[size_t(d.insAt[size_t(offset)])] |= how;
  };
  for (const Ins& e : d.ins) {
    switch (e.role) {
      case R_JUMP: case R_BRANCH: case R_FOR: mark(e.target, e.target <= e.offset ? 3 : 1); break;
      case R_CALL:
        mark(e.target + 3);
        mark(e.offset + e.length);  // the return
        break;
      case R_SELECT: {
        std::vector<ScriptSelectCase> cases;
        if (b.SelectCases(e, &cases))
          for (const ScriptSelectCase& c : cases) mark(c.target);
        break;
      }
      default: break;
    }
    if (e.role == R_GENERIC) mark(e.offset + e.length);  // an operation may go on anywhere; after it most often
  }
}

// The first operation of the group operation k is of.
size_t HeadOf(const Decoded& d, size_t k) {
  while (k > 0 && !d.ops[k].count) --k;
  return k;
}

// The runs: each group of one takes the checks of the groups of its run after
// it. A run's groups need not follow one another: a group that moves the stack
// (a call, a return, values pushed or dropped) may lie between them, as its
// head breaks the chain when the run gets there; an instruction run alone (a
// function's header, a declaration) ends it.
void MarkRuns(Decoded& d) {
  auto pure = [](uint8_t kind) {
    return (kind >= SVM_ADD && kind <= SVM_SELECT) || kind == SVM_JUMP || kind == SVM_NOTHING || kind == SVM_LENGTH ||
           kind == SVM_SKIP ||
           kind == SVM_NEXT;
  };
  int32_t last = -1;   // the last operation of the run at hand, -1 none
  int32_t later = -1;  // its group after the one at hand whose checks cover the rest, -1 none
  bool joined = false; // the group after the one at hand is of the run
  for (int32_t h = int32_t(d.ops.size()) - 1; h >= 0; --h) {
    ScriptOp& head = d.ops[size_t(h)];
    if (!head.count) continue;
    int32_t end = h + 1;
    for (; end < int32_t(d.ops.size()) && !d.ops[size_t(end)].count; ++end)
      d.ops[size_t(end)].run = SVMR_ON;  // a later statement of the group: its head checked it
    // a group that ends in a call or a return is one too: its end leaves the
    // run, and the run goes on only through a head
    const uint8_t final = d.ops[size_t(end - 1)].kind;
    const bool leaves = final == SVM_CALL || final == SVM_RETURN_VALUE || final == SVM_RETURN;
    bool all = !(head.flags & SVMF_TAKES);
    for (int32_t k = h; k < end - (leaves ? 1 : 0); ++k) all = all && pure(d.ops[size_t(k)].kind);
    // (a function's locals: the slots of the groups after it are none before it)
    if (head.kind == SVM_GENERIC || head.kind == SVM_END || head.kind == SVM_LOCALS) {
      last = later = -1;
      joined = false;
      continue;
    }
    if (last < 0 || last - h >= SVMR_SPAN_MAX) {  // a run from here
      last = end - 1;
      later = -1;
      joined = false;
    }
    if (!all) {
      joined = false;
      continue;
    }
    head.run = uint8_t(SVMR_PURE | std::min(last - h + 1, SVMR_SPAN_MAX) << SVMR_SPAN_SHIFT);
    if (joined && !leaves) d.ops[size_t(end)].run |= SVMR_ON;
    if (later >= 0) {
      const ScriptOp& after = d.ops[size_t(later)];
      head.limit = std::min(head.limit, after.limit);
      if (after.flags & SVMF_SLOTS) {
        const int32_t high = after.slotLow + after.slotReach;
        if (head.flags & SVMF_SLOTS) {
          const int32_t low = std::min<int32_t>(head.slotLow, after.slotLow);
          head.slotReach = uint16_t(std::max<int32_t>(head.slotLow + head.slotReach, high) - low);
          head.slotLow = int16_t(low);
        } else {
          head.flags |= SVMF_SLOTS;
          head.slotLow = after.slotLow;
          head.slotReach = after.slotReach;
        }
      }
    }
    later = h;
    joined = true;
  }
}

// Folds the checks (room, slots) of group after into those of group head,
// where after starts rise values above the depth head starts at (below it
// where negative); whether head's checks changed.
bool FoldChecks(ScriptOp& head, const ScriptOp& after, int32_t rise) {
  const uint16_t limit = uint16_t(std::min<int32_t>(head.limit, after.limit - rise));
  int16_t low = head.slotLow;
  uint16_t reach = head.slotReach;
  uint8_t flags = head.flags;
  if (after.flags & SVMF_SLOTS) {
    // its slots below the depth it starts at
    const int32_t high = std::max<int32_t>(after.slotLow + after.slotReach - rise, after.slotLow);
    const int32_t lowest = flags & SVMF_SLOTS ? std::min<int32_t>(low, after.slotLow) : after.slotLow;
    const int32_t highest = flags & SVMF_SLOTS ? std::max<int32_t>(low + reach, high) : high;
    low = int16_t(lowest), reach = uint16_t(highest - lowest), flags |= SVMF_SLOTS;
  }
  const bool changed = limit != head.limit || low != head.slotLow || reach != head.slotReach || flags != head.flags;
  head.limit = limit, head.slotLow = low, head.slotReach = reach, head.flags = flags;
  return changed;
}

// A group that takes values from the stack is one statement, which leaves
// the stack lower by them; where it ends in a write, a branch or a for test,
// the group after it goes on from it with its budget checked only: its
// checks are folded into the taker's head, shifted by the values taken (the
// engine takes the depth again there). A function's locals go on so into
// the group after them, its checks shifted by the values they push (its
// slots among them need none). Whether a group's checks changed; clear: the
// marks taken back (the checks did not settle).
bool MarkTakers(Decoded& d, bool clear = false) {
  bool changed = false;
  for (size_t h = 0; h < d.ops.size(); ++h) {
    ScriptOp& head = d.ops[h];
    if (head.kind == SVM_LOCALS && head.count && h + 1 < d.ops.size()) {
      ScriptOp& after = d.ops[h + 1];
      if (!after.count || after.kind == SVM_GENERIC || after.kind == SVM_END || (after.flags & SVMF_TAKES)) continue;
      if (clear) {
        after.run &= uint8_t(~SVMR_ON);
        continue;
      }
      ScriptOp checks = after;
      if ((checks.flags & SVMF_SLOTS) && checks.slotLow >= 0) {
        if (checks.slotLow + checks.slotReach >= head.n) continue;
        checks.flags &= uint8_t(~SVMF_SLOTS);
      }
      changed = FoldChecks(head, checks, head.n) || changed;
      after.run |= SVMR_ON;
      continue;
    }
    if (!head.count || !(head.flags & SVMF_TAKES) || head.kind == SVM_GENERIC) continue;
    size_t end = h + 1;
    while (end < d.ops.size() && !d.ops[end].count) ++end;
    const uint8_t final = d.ops[end - 1].kind;
    if (end >= d.ops.size() || (final != SVM_SET_GLOBAL && final != SVM_SET_SLOT && final != SVM_WRITE_ELEMENT &&
                                final != SVM_BRANCH && final != SVM_FOR))
      continue;
    ScriptOp& after = d.ops[end];
    if (after.kind == SVM_GENERIC || after.kind == SVM_END || (after.flags & SVMF_TAKES)) continue;
    if (clear) {
      after.run &= uint8_t(~SVMR_ON);
      continue;
    }
    changed = FoldChecks(head, after, -int32_t(head.borrowed)) || changed;
    after.run |= SVMR_ON;
  }
  return changed;
}

// Marks the calls whose return, running the caller's drop, may go on into
// the group after the drop without its head's checks: the call's group checks
// them instead, shifted by what the call and the drop leave on the stack
// (delta values more than at the call group's start). Whether a group's checks changed.
bool MarkResumes(Decoded& d) {
  bool changed = MarkTakers(d);
  for (size_t k = 0; k < d.ops.size(); ++k) {
    ScriptOp& call = d.ops[k];
    if (call.kind != SVM_CALL || !(call.flags & SVMF_FRAME) || call.target < 0 || call.aux < 0 ||
        call.aux >= d.codeLength)
      continue;
    ScriptOp& head = d.ops[HeadOf(d, k)];
    const int32_t drop = d.opAt[size_t(call.aux)];
    if (head.borrowed || head.kind == SVM_GENERIC || drop < 0 || drop >= SVM_RESUME_OPS ||
        size_t(drop) + 1 >= d.ops.size())
      continue;
    const ScriptOp& dropOp = d.ops[size_t(drop)];
    const ScriptOp& next = d.ops[size_t(drop) + 1];
    const int32_t delta = int32_t(call.n) - int32_t(dropOp.n);  // the list's values, the result in place of its 0
    if (dropOp.kind != SVM_DROP || dropOp.count != 1 || !next.count || next.kind == SVM_END || delta < 0 ||
        next.limit < delta)
      continue;
    changed = FoldChecks(head, next, delta) || changed;
    call.flags |= SVMF_RESUMES;
    call.a.offset = drop;
  }
  return changed;
}

// Jump targets from code offsets to operations, of the operations the lists
// hold from the given places on; an operation whose target is no group's
// start runs its instructions alone.
void ResolveJumps(Decoded& d, size_t onFrom, size_t targetsFrom) {
  auto at = [&](int32_t offset) { return offset >= 0 && offset < d.codeLength ? d.opAt[size_t(offset)] : -1; };
  for (size_t x = onFrom; x < d.onAt.size(); ++x) {
    ScriptOp& op = d.ops[size_t(d.onAt[x])];
    op.list = at(op.list);
    if (op.list < 0) op.target = -2;  // the group runs its instructions (below)
  }
  for (size_t x = targetsFrom; x < d.opTargets.size(); ++x) {
    const int32_t k = d.opTargets[x];
    ScriptOp& op = d.ops[size_t(k)];
    op.target = at(op.target);
    if (op.target < 0) {
      // the first operation of the group runs its instructions instead
      d.ops[HeadOf(d, size_t(k))].kind = SVM_GENERIC;
    }
  }
}

// The cases of select operation k; where they are not whole, its group runs its instructions.
void ResolveSelect(Decoded& d, Builder& b, size_t k) {
  auto at = [&](int32_t offset) { return offset >= 0 && offset < d.codeLength ? d.opAt[size_t(offset)] : -1; };
  ScriptOp& op = d.ops[k];
  std::vector<ScriptSelectCase> cases;
  const Ins& e = d.ins[size_t(d.insAt[size_t(op.target)])];
  bool whole = b.SelectCases(e, &cases);
  for (ScriptSelectCase& c : cases) whole = whole && (c.target = at(c.target)) >= 0;
  if (!whole) {
    d.ops[HeadOf(d, k)].kind = SVM_GENERIC;
    return;
  }
  op.list = int32_t(d.cases.size());
  op.n = uint8_t(cases.size());
  d.cases.insert(d.cases.end(), cases.begin(), cases.end());
  // where the cases before a default name values of a short span: the target of each value of
  // it in a table, from the lowest value on, followed by the target of every other value
  constexpr int64_t kMaxSpan = 256;
  int64_t low = INT32_MAX, high = INT32_MIN;
  for (size_t k = 0; k < cases.size() && cases[k].kind != SCASE_DEFAULT; ++k) {
    if (cases[k].kind == SCASE_VALUE || cases[k].kind == SCASE_RANGE) {
      low = std::min<int64_t>(low, cases[k].low);
      high = std::max<int64_t>(high, cases[k].kind == SCASE_RANGE ? cases[k].high : cases[k].low);
    }
  }
  op.aux2 = 0;
  if (low > high || high - low >= kMaxSpan) return;
  const ScriptSelectCase* c = cases.data();
  const int32_t n = int32_t(cases.size());
  const int32_t other = Script_CaseOf(c, n, int32_t(low > INT32_MIN ? low - 1 : high + 1));
  op.aux = int32_t(d.cases.size());
  for (int64_t v = low; v <= high; ++v) {
    const int32_t k = Script_CaseOf(c, n, int32_t(v));
    d.cases.push_back({SCASE_VALUE, int32_t(v), k, c[k].target});
  }
  op.aux2 = int32_t(high - low + 1);
  d.cases.push_back({SCASE_END, 0, other, c[other].target});
}

// What operation k needs of the others once their targets are known: a
// call whose frame holds every slot of the callee's first group and no value
// it takes enters that group without checking them; a select its cases.
void ResolveOp(Decoded& d, Builder& b, size_t k) {
  ScriptOp& op = d.ops[k];
  if (op.kind == SVM_SELECT) return ResolveSelect(d, b, k);
  if (op.kind != SVM_CALL || !(op.flags & SVMF_FRAME) || op.target < 0) return;
  const ScriptOp& first = d.ops[size_t(op.target)];
  if (first.count && !(first.flags & SVMF_TAKES) &&
      (!(first.flags & SVMF_SLOTS) || (first.slotLow >= -(op.n - op.op + 2) && first.slotLow + first.slotReach < 0)))
    op.flags |= SVMF_ENTERS;
}

// A for loop's next: its jump back to the step ("v = step + v", the first
// statement of a group) followed in the group by the for test of v against
// its end and the same step. The jump becomes one operation doing all three
// (the engine's k_next); the step's group stays for every other way in.
void FuseNext(Decoded& d, ScriptVariable* globals) {
  auto leaf = [](const ScriptPlace& p) {
    return p.kind == SPK_CONSTANT || p.kind == SPK_GLOBAL || p.kind == SPK_SLOT;
  };
  auto same = [](const ScriptPlace& x, const ScriptPlace& y) {
    if (x.kind != y.kind || x.base != y.base) return false;
    if (x.offset == y.offset) return true;
    // the step's code is copied, so a constant is one of the pool twice
    const auto* u = static_cast<const ScriptValue*>(TA_ToPtr(TAddr(x.offset), sizeof(ScriptValue)));
    const auto* v = static_cast<const ScriptValue*>(TA_ToPtr(TAddr(y.offset), sizeof(ScriptValue)));
    return x.kind == SPK_CONSTANT && u && v && u->type == v->type && u->value == v->value && u->type != STC_DOUBLE;
  };
  const int32_t n = int32_t(d.ops.size());
  for (ScriptOp& jump : d.ops) {
    if (jump.kind != SVM_JUMP || jump.statement != 1 || jump.dst != 1 || jump.target < 0 || jump.target + 2 >= n)
      continue;
    const int32_t t = jump.target;
    const ScriptOp& add = d.ops[size_t(t)];
    const ScriptOp& set = d.ops[size_t(t) + 1];
    if (!add.count || (add.flags & SVMF_TAKES) || add.kind != SVM_ADD || !(add.flags & SVMF_STORE_NEXT) ||
        !leaf(add.a) || (add.b.kind != SPK_GLOBAL && add.b.kind != SPK_SLOT) || set.count || set.borrowed)
      continue;
    const bool frame = add.b.kind == SPK_SLOT;
    if (frame ? set.kind != SVM_SET_SLOT || set.arg != add.b.slot
              : set.kind != SVM_SET_GLOBAL ||
                    add.b.offset != int32_t(set.aux + offsetof(ScriptVariable, value)))
      continue;
    // the test's statement: values, then the for test of the same variable
    int32_t f = t + 2;
    while (f < n && !d.ops[size_t(f)].count &&
           ((d.ops[size_t(f)].kind >= SVM_ADD && d.ops[size_t(f)].kind <= SVM_ELEMENT) || d.ops[size_t(f)].kind == SVM_SKIP))
      ++f;
    if (f >= n || d.ops[size_t(f)].count || d.ops[size_t(f)].kind != SVM_FOR) continue;
    const ScriptOp& test = d.ops[size_t(f)];
    const int32_t ref = test.arg;
    const bool var = frame ? (ref & 0x8000) && Script_SlotOfRef(ref) == add.b.slot
                           : ref < SCRIPT_MAX_GLOBALS && add.b.offset == int32_t(TA_FromPtr(&globals[ref].value));
    if (!var || test.target < 0 || test.borrowed || !same(test.b, add.a) || 1 + set.dst + test.dst > 255) continue;
    // the jump's group checks the step group's room and slots (FoldWaysOn)
    if (d.ops[HeadOf(d, size_t(&jump - d.ops.data()))].flags & SVMF_TAKES) continue;
    jump.kind = SVM_NEXT;
    jump.arg = add.b.offset;
    jump.aux = frame ? 0 : set.aux;
    jump.aux2 = f;
    jump.list = t + 2;
    jump.n = uint8_t(1 + set.dst + test.dst);
    jump.op = uint8_t(1 + set.dst);
    jump.need = std::max(set.need, test.need);
    jump.a = add.a;
    jump.flags |= frame ? SVMF_NEXT_FRAME : 0;
    jump.b = add.a;
    if (f == t + 2 && leaf(test.a)) jump.flags |= SVMF_NEXT_TEST, jump.b = test.a;
    // an end computed by one sum or difference of two leaves (n - 1): the next computes it
    const ScriptOp& sum = d.ops[size_t(t) + 2];
    if (f == t + 3 && test.a.kind == SPK_REGISTER && (sum.kind == SVM_ADD || sum.kind == SVM_SUBTRACT) &&
        leaf(sum.a) && leaf(sum.b) && !(jump.flags & (SVMF_NEXT_SUM | SVMF_NEXT_DIFFERENCE)))
      jump.flags |= sum.kind == SVM_ADD ? SVMF_NEXT_SUM : SVMF_NEXT_SUM | SVMF_NEXT_DIFFERENCE, jump.b = sum.a;
  }
}

// A jump, a branch (both ways: a while's branch on into the loop's body where
// its condition holds) and a for's next (the loop's way back): its group's head
// checks those of the groups it goes on at too (and so what their runs cover),
// at the depth it started at, so that it goes on there with the budget checked
// only. Whether a group's checks changed.
bool FoldWaysOn(Decoded& d) {
  bool changed = false;
  for (size_t k = 0; k < d.ops.size(); ++k) {
    ScriptOp& op = d.ops[k];
    const bool next = op.kind == SVM_NEXT;
    if (!next && op.kind != SVM_BRANCH && op.kind != SVM_JUMP) continue;
    ScriptOp& head = d.ops[HeadOf(d, k)];
    // where it goes on, and the mark that its head checked that
    auto fold = [&](int32_t on, uint8_t mark) {
      if (on < 0) return;
      const ScriptOp& to = d.ops[size_t(on)];
      if (!next && (!to.count || ((head.flags | to.flags) & SVMF_TAKES))) return;
      changed = FoldChecks(head, to, 0) || changed;
      op.flags |= mark;
    };
    fold(op.target, op.kind == SVM_BRANCH ? SVMF_TARGET_CHECKED : next ? 0 : SVMF_ON_CHECKED);
    if (op.kind == SVM_BRANCH && (op.flags & SVMF_ON_AT)) fold(op.list, SVMF_ON_CHECKED);
  }
  return changed;
}

// A for's next made its jump back again (FuseNext undone).
void UnfuseNext(ScriptOp& op) {
  op.kind = SVM_JUMP, op.need = 0,
  op.flags &= uint8_t(~(SVMF_NEXT_FRAME | SVMF_NEXT_TEST | SVMF_NEXT_SUM | SVMF_NEXT_DIFFERENCE));
}

// Whether op is a write that goes on into the next statement unchecked (SVMF_ON_NEXT).
bool WritesOn(const ScriptOp& op) {
  return (op.kind == SVM_SET_GLOBAL || op.kind == SVM_SET_SLOT || op.kind == SVM_WRITE_ELEMENT) &&
         (op.flags & SVMF_ON_NEXT);
}

// The budget the way into a statement checks, where its end (operation k,
// the statements from..k on) goes on into the next one unchecked: its own
// instructions and the next one's check, which must be final (the statements
// from the last on; a jump gone on into so keeps its own and checks its
// target). Where the sum does not fit, the end checks the next one.
void ChainBudget(Decoded& d, size_t from, size_t k) {
  ScriptOp& end = d.ops[k];
  if (!WritesOn(end)) return;
  size_t first = k;
  while (first > from && !d.ops[first].statement) --first;
  ScriptOp& start = d.ops[first];
  const ScriptOp& next = d.ops[k + 1];
  if (start.statement != end.dst || end.dst + next.statement > 255) {
    end.flags &= uint8_t(~SVMF_ON_NEXT);
    return;
  }
  start.statement = uint8_t(end.dst + next.statement);
}

// A statement that does nothing or only jumps (no values) checks the budget
// of the statement it goes on at with its own, so that one runs unchecked:
// the next statement of its run, or a jump's target where its head checked
// the target's group. Those doing nothing and the jumps forward from the last
// on (with the statements' chains, ChainBudget), then the jumps back,
// each taking the final check of the one it goes on at (no jump's). A jump
// of no instruction keeps its own: it enters its target's line at any budget.
void FoldBudgets(Decoded& d) {
  auto fold = [&](ScriptOp& op, const ScriptOp& on) {
    if (!op.dst || op.statement + on.statement > 255 || on.kind == SVM_JUMP) return;
    op.statement = uint8_t(op.statement + on.statement);
    op.flags |= SVMF_ON_BUDGETED;
  };
  auto checked = [](const ScriptOp& op) {
    return op.kind == SVM_JUMP && (op.flags & SVMF_ON_CHECKED) && op.target >= 0;
  };
  for (size_t k = d.ops.size() - 1; k-- > 0;) {
    ScriptOp& op = d.ops[k];
    if (op.kind == SVM_NOTHING && (d.ops[k + 1].run & SVMR_ON)) fold(op, d.ops[k + 1]);
    if (checked(op) && size_t(op.target) > k) fold(op, d.ops[size_t(op.target)]);  // (final there)
    ChainBudget(d, 0, k);
  }
  // a jump back: not where a statement goes on into it unchecked (its check is taken)
  for (size_t k = 0; k < d.ops.size(); ++k)
    if (checked(d.ops[k]) && size_t(d.ops[k].target) <= k && !(k && WritesOn(d.ops[k - 1])))
      fold(d.ops[k], d.ops[size_t(d.ops[k].target)]);
  // such a jump's way past the statements doing nothing at its target, which its check holds,
  // their instructions spent with its own (list: the last of them; b.slot: the debugger path's mark)
  for (ScriptOp& op : d.ops) {
    if (op.kind != SVM_JUMP || !(op.flags & SVMF_ON_BUDGETED)) continue;
    int32_t to = op.target, spent = op.dst;
    for (; d.ops[size_t(to)].kind == SVM_NOTHING && (d.ops[size_t(to)].flags & SVMF_ON_BUDGETED); ++to)
      spent += d.ops[size_t(to)].dst;
    op.aux = to, op.arg = spent;
    op.list = to > op.target ? d.ops[size_t(to) - 1].last : op.last;
    op.b.slot = 0;
  }
  // a next's check holds the loop body's first statement where the test runs on into it;
  // where the sum does not fit, the next is its jump again
  for (ScriptOp& op : d.ops) {
    if (op.kind != SVM_NEXT) continue;
    const ScriptOp& body = d.ops[size_t(op.aux2) + 1];
    if (!(body.run & SVMR_ON)) {
      op.borrowed = op.n;
    } else if (op.n + body.statement <= 255) {
      op.borrowed = uint8_t(op.n + body.statement);
    } else {
      UnfuseNext(op);
    }
  }
}

// The writes and branches of operations from..to that take no values and
// go on (a branch where it falls through) at a statement their head checked
// (SVMF_ON_NEXT, SVMF_FALLS_ON).
void MarkWritesOn(Decoded& d, size_t from, size_t to) {
  for (size_t k = from; k < to && k + 1 < d.ops.size(); ++k) {
    ScriptOp& op = d.ops[k];
    if (op.borrowed) continue;
    const bool on = d.ops[k + 1].run & SVMR_ON;
    if ((op.kind == SVM_SET_GLOBAL || op.kind == SVM_SET_SLOT || op.kind == SVM_WRITE_ELEMENT) && on)
      op.flags |= SVMF_ON_NEXT;
    if (op.kind == SVM_BRANCH && (on || (op.flags & SVMF_ON_AT))) op.flags |= SVMF_FALLS_ON;
  }
}

// The ways of the jumps and branches of operations from..to as the engine
// takes them, and the tests of the nexts, their distances in bytes from
// them: the next operation's address is then one add after its load.
void Distances(Decoded& d, size_t from, size_t to) {
  auto distance = [](size_t k, int32_t at) {
    return at < 0 ? 0 : int32_t((int64_t(at) - int64_t(k)) * int64_t(sizeof(ScriptOp)));
  };
  for (size_t k = from; k < to; ++k) {
    ScriptOp& op = d.ops[k];
    if (op.kind == SVM_JUMP) {
      op.aux2 = distance(k, op.target);
      if (op.flags & SVMF_ON_BUDGETED) op.aux = distance(k, op.aux);
    } else if (op.kind == SVM_BRANCH) {
      op.aux = distance(k, op.target);
      op.aux2 = op.flags & SVMF_ON_AT ? distance(k, op.list) : 0;
      // one that falls on into a checked next statement goes there as to a checked list
      if ((op.flags & (SVMF_FALLS_ON | SVMF_ON_AT)) == SVMF_FALLS_ON)
        op.aux2 = int32_t(sizeof(ScriptOp)), op.flags |= SVMF_ON_CHECKED;
      // both ways checked, no values taken: the engine goes on by the distances with the budget only
      constexpr uint8_t kBoth = SVMF_FALLS_ON | SVMF_ON_CHECKED | SVMF_TARGET_CHECKED;
      op.n = (op.flags & kBoth) == kBoth ? SVM_BRANCH_CHECKED : 0;
      if (k > from && (d.ops[k - 1].flags & SVMF_BRANCH_NEXT)) {
        ScriptOp& truth = d.ops[k - 1];
        truth.flags = uint8_t(op.n ? truth.flags | SVMF_CHECKED_NEXT : truth.flags & ~SVMF_CHECKED_NEXT);
      }
    } else if (op.kind == SVM_NEXT) {
      op.aux2 = distance(k, op.aux2);
    } else if (op.kind == SVM_CALL) {
      op.b.offset = distance(k, op.target);
      constexpr uint8_t kWhole = SVMF_FRAME | SVMF_ENTERS;
      if ((op.flags & kWhole) == kWhole && !op.op && !op.borrowed) op.kind = SVM_CALL_FRAME;
    }
  }
}

void ResolveTargets(Decoded& d, Builder& b) {
  ResolveJumps(d, 0, 0);
  FuseNext(d, Script_Globals());
  MarkRuns(d);
  // calls whose group's checks take those of the group their return goes on
  // at, loops' ways back those of the groups they go on at, and the runs
  // again with them, till nothing changes
  bool settled = false;
  for (int pass = 0; pass < 8 && !settled; ++pass) {
    const bool folded = FoldWaysOn(d);
    settled = !MarkResumes(d) && !folded;
    if (!settled) MarkRuns(d);
  }
  if (!settled) {
    // the marks taken back: a next is its jump again
    for (ScriptOp& op : d.ops) {
      if (op.kind == SVM_CALL) op.flags &= uint8_t(~SVMF_RESUMES), op.a.offset = -SVM_RESUME_OPS;
      if (op.kind == SVM_BRANCH) op.flags &= uint8_t(~SVMF_TARGET_CHECKED);
      if (op.kind == SVM_BRANCH || op.kind == SVM_JUMP) op.flags &= uint8_t(~SVMF_ON_CHECKED);
      if (op.kind == SVM_NEXT) UnfuseNext(op);
    }
    MarkTakers(d, true);
  }
  for (size_t k = 0; k < d.ops.size(); ++k) ResolveOp(d, b, k);
  MarkWritesOn(d, 0, d.ops.size());
  FoldBudgets(d);
  Distances(d, 0, d.ops.size());
}

// The operation of the later statement of a group at code offset to, its
// limit the operations back to its group's head (whose checks a run entering
// it makes); -1 where it has none or its group takes values.
int32_t LaterStatement(Decoded& d, int32_t to) {
  if (d.laterAt.empty()) {
    // every offset's, in one pass over the decoded groups (backwards: the first one kept)
    d.laterAt.assign(size_t(d.codeLength) + 1, -1);
    for (int32_t k = d.opAt[size_t(d.codeLength)] - 1; k >= 0; --k) {
      const ScriptOp& op = d.ops[size_t(k)];
      if (!op.count && op.statement && op.entry >= 0 && op.entry <= d.codeLength) d.laterAt[size_t(op.entry)] = k;
    }
  }
  const int32_t k = d.laterAt[size_t(to)];
  if (k < 0) return -1;
  const size_t head = HeadOf(d, size_t(k));
  if ((d.ops[head].flags & SVMF_TAKES) || size_t(k) - head > UINT16_MAX) return -1;
  d.ops[size_t(k)].limit = uint16_t(size_t(k) - head);
  return k;
}

// The group for the instructions from code offset on (count of them, or 0:
// as far as a group goes), followed by an operation that goes on behind it:
// at the group there (one made on demand where a later statement of a group
// starts there), else by the run operations. -1 where none can be made.
// whole: the count are whole statements, after which the run goes on as after 0.
int32_t BuildPart(Decoded& d, int32_t offset, int32_t count, int depth, bool whole = false) {
  const int32_t i = d.insAt[size_t(offset)];
  if (i < 0) return -1;
  const size_t ops = d.ops.size(), places = d.places.size(), cases = d.cases.size(), parts = d.parts.size();
  const size_t targets = d.opTargets.size(), onAt = d.onAt.size();
  const int32_t constants = d.constants;
  Builder b{d, Script_Globals(), Registers(), false, 0, {}};
  b.part = true;
  if (count) b.stop = size_t(i) + size_t(count);
  const size_t next = b.BuildGroup(size_t(i));
  const ScriptOp& head = d.ops[ops];
  // values taken from the stack where only operators that change the top in
  // place ran: the instructions change them there, the push would put copies
  // (values read anew are pushed as the instructions push them)
  const ScriptOp& push = d.ops.back();
  bool onlyInPlace = push.kind == SVM_PUSH, taken = head.borrowed != 0;
  for (size_t k = ops; onlyInPlace && k + 1 < d.ops.size(); ++k) {
    const ScriptOp& o = d.ops[k];
    onlyInPlace = o.kind == SVM_NEGATE || o.kind == SVM_NOT || o.kind == SVM_COMPLEMENT ||
                  (o.kind == SVM_LENGTH && o.op == SCRIPT_OP_STRLEN);
    taken = taken || o.a.kind == SPK_BORROWED;
  }
  for (int k = 0; onlyInPlace && k < push.n; ++k) taken = taken || d.places[size_t(push.list + k)].kind == SPK_BORROWED;
  const bool inPlace = onlyInPlace && taken;
  if ((count && (head.count != count || (!whole && d.ops.back().kind != SVM_PUSH))) || inPlace) {
    // not exactly the instructions asked for
    d.ops.resize(ops), d.places.resize(places), d.cases.resize(cases), d.parts.resize(parts);
    d.opTargets.resize(targets), d.onAt.resize(onAt);
    d.constants = constants;
    return -1;
  }
  for (size_t k = ops + 1; k < d.ops.size(); ++k) d.ops[k].run = SVMR_ON;  // the head checked them
  const Ins& last = d.ins[next - 1];
  const int32_t to = next < d.ins.size() ? d.ins[next].offset : d.codeLength;
  const int32_t on = int32_t(d.ops.size());
  ScriptOp& after = b.NewOp(SVM_GENERIC);  // no instruction of its own: no budget
  after.line = next < d.ins.size() ? d.ins[next].line : Script_LineFromCodeAddress(to);  // as a jump arrives
  after.last = last.offset;
  after.entry = to;
  ResolveJumps(d, onAt, targets);
  for (size_t k = ops; k < size_t(on); ++k) ResolveOp(d, b, k);
  MarkWritesOn(d, ops, size_t(on));
  for (size_t k = size_t(on); k-- > ops;) ChainBudget(d, ops, k);
  if (!count || whole) {
    int32_t group = d.opAt[size_t(to)];
    if (d.statementAt[size_t(to)] && (group < 0 || group > d.opAt[size_t(d.codeLength)])) {
      // a later statement of a group: its own operation, entered through its group's head checks
      const int32_t later = LaterStatement(d, to);
      if (later >= 0) group = later;
    }
    if (group < 0 && d.statementAt[size_t(to)] && depth < 4) {
      // a later statement of a group: a group from there, kept as the group at its start
      group = d.partAt[size_t(to)];
      if (group == kUnmade) group = d.partAt[size_t(to)] = BuildPart(d, to, 0, depth + 1);
      if (group >= 0) d.opAt[size_t(to)] = group;
    }
    if (group >= 0) {
      ScriptOp& jump = d.ops[size_t(on)];
      jump.kind = SVM_JUMP, jump.target = group, jump.line = last.line;  // the line changes where it arrives
      // ended in a write, a branch or a for test: the head checks those of the group there too
      // (a later statement's: its group's head's), at the depth the end leaves, so that it goes on
      // there with the budget checked only
      ScriptOp& first = d.ops[ops];
      const ScriptOp& end = d.ops[size_t(on) - 1];
      const ScriptOp& to = d.ops[size_t(group)];
      const ScriptOp& checks = to.count ? to : d.ops[size_t(group) - to.limit];
      const bool ends = end.kind == SVM_SET_GLOBAL || end.kind == SVM_SET_SLOT || end.kind == SVM_WRITE_ELEMENT ||
                        end.kind == SVM_BRANCH || end.kind == SVM_FOR;
      if (ends && first.count && first.kind != SVM_GENERIC && (to.count || to.limit) && checks.count &&
          checks.kind != SVM_GENERIC && checks.kind != SVM_END && !(checks.flags & SVMF_TAKES) &&
          (first.flags & SVMF_TAKES || !end.borrowed)) {
        FoldChecks(first, checks, -int32_t(end.borrowed));
        jump.flags |= SVMF_ON_CHECKED;
      }
    }
  }
  Distances(d, ops, size_t(on) + 1);
  return int32_t(ops);
}

bool Build(Decoded& d, const ScriptContext* ctx, const ScriptRunOp* runOps) {
  const int32_t length = ctx->codeLength;
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart, uint32_t(length)));
  if (!code || length <= 0 || uint32_t(length) > SCRIPT_CODE_SIZE || !Pool() || !Registers()) return false;
  d.ins.clear();
  d.ops.clear();
  d.places.clear();
  d.parts.clear();
  d.cases.clear();
  d.opTargets.clear();
  d.onAt.clear();
  d.constants = 0;
  d.partAt.assign(size_t(length) + 1, kUnmade);
  d.laterAt.clear();
  d.prefixesAt.assign(size_t(length) + 1, -1);
  d.prefixes.clear();
  d.insAt.assign(size_t(length) + 1, -1);
  d.opAt.assign(size_t(length) + 1, -1);
  d.statementAt.assign(size_t(length) + 1, 0);
  int32_t lineNow = -1, lineEnd = -1;  // the line whose code range holds the offset
  for (int32_t at = 0; at < length;) {
    const int32_t n = Script_InstructionOperandLength(code + at);
    if (n < 0 || int64_t(at) + 1 + n > length) return false;
    if (at >= lineEnd) {
      lineNow = Script_LineFromCodeAddress(at);
      lineEnd = lineNow >= 0 && lineNow + 1 < SCRIPT_MAX_LINES ? Script_LineTableView()[lineNow + 1].codeStart : at + 1;
      if (lineNow < 0 || lineEnd <= at) lineEnd = at + 1;
    }
    Ins e{};
    e.offset = at;
    e.length = n + 1;
    e.line = lineNow;
    e.opcode = code[at];
    e.target = -1;
    uint8_t bytes[16] = {};  // the instruction, so that nothing reads past it
    std::memcpy(bytes, code + at, size_t(n + 1 < 16 ? n + 1 : 16));
    Classify(bytes, n, runOps[code[at]], ctx->codeStart + TAddr(at), code, length, &e);
    d.insAt[size_t(at)] = int32_t(d.ins.size());
    d.ins.push_back(e);
    at += 1 + n;
  }
  d.targeted.assign(d.ins.size(), 0);
  // each instruction's function's locals: from its declaration to the next function's header
  d.localsOf.assign(d.ins.size(), -1);
  for (size_t k = 0, locals = SIZE_MAX; k < d.ins.size(); ++k) {
    if (d.ins[k].opcode == 0x70 || d.ins[k].opcode == 0x74) locals = SIZE_MAX;
    if (d.ins[k].role == R_LOCALS) locals = k;
    d.localsOf[k] = locals == SIZE_MAX ? -1 : int32_t(locals);
  }
  Builder b{d, Script_Globals(), Registers(), false, 0, {}};
  MarkTargets(d, b);
  for (size_t i = 0; i < d.ins.size();) i = b.Build(i, true);
  ScriptOp& end = b.NewOp(SVM_END);
  end.entry = length;
  end.line = Script_LineFromCodeAddress(length);
  end.count = 1;
  end.statement = 1;
  d.opAt[size_t(length)] = int32_t(d.ops.size()) - 1;
  b.Rejoin();
  ResolveTargets(d, b);
  ScriptRegisters* r = Registers();
  for (int k = 0; k < SCRIPT_REGISTERS; ++k) r->cell[k] = {STC_INT, 0};
  d.view = {d.ops.data(), d.places.data(), d.parts.data(), d.cases.data(), d.opAt.data(), length, r,
            d.partAt.data(), d.prefixesAt.data(), d.prefixes.data()};
  return true;
}
}  // namespace

namespace {
// The instructions of the statement whose first operation is k (its check may
// hold those of the statements it goes on into).
int32_t OwnCount(const Decoded& d, size_t k) {
  const int32_t entry = d.ops[k].entry;
  while (k + 1 < d.ops.size() && !d.ops[k + 1].statement && d.ops[k + 1].entry == entry) ++k;
  return d.ops[k].dst;
}

// The group made on demand for the instructions from offset on (see
// BuildPart), kept; count below statement, the check of the statement there
// (own its instructions: a count that takes them makes the group of that
// statement alone, after which the run goes on).
int32_t Part(Decoded& d, int32_t offset, int32_t count, int32_t statement, int32_t own = 0) {
  int32_t* slot = &d.partAt[size_t(offset)];
  if (count) {
    if (count >= statement) return -1;
    if (d.prefixesAt[size_t(offset)] < 0) {
      d.prefixesAt[size_t(offset)] = int32_t(d.prefixes.size());
      d.prefixes.resize(d.prefixes.size() + size_t(statement), kUnmade);
    }
    slot = &d.prefixes[size_t(d.prefixesAt[size_t(offset)] + count)];
  }
  if (*slot != kUnmade) return *slot;
  const bool whole = count && own > 0 && own < statement && count >= own;
  if (whole && count > own) {
    const int32_t part = Part(d, offset, own, statement, own);
    d.prefixes[size_t(d.prefixesAt[size_t(offset)] + count)] = part;
    return part;
  }
  int32_t part = BuildPart(d, offset, count, 0, whole);
  // no group of exactly the first count instructions (a call counts its
  // function's header too): the longest shorter one, the rest by their run operations
  if (part < 0 && count > 1) part = Part(d, offset, count - 1, statement, own);
  (count ? d.prefixes[size_t(d.prefixesAt[size_t(offset)] + count)] : d.partAt[size_t(offset)]) = part;
  // a later statement of a group: the group at its start from now on
  if (part >= 0 && !count && d.statementAt[size_t(offset)]) d.opAt[size_t(offset)] = part;
  d.view.ops = d.ops.data();
  d.view.places = d.places.data();
  d.view.parts = d.parts.data();
  d.view.cases = d.cases.data();
  d.view.prefixes = d.prefixes.data();
  return part;
}
}  // namespace

int32_t Script_DecodedStart(const ScriptDecodedCode* dc, int32_t offset, int32_t budget) {
  Decoded& d = g_decoded;
  if (!d.valid || dc != &d.view || offset < 0 || offset >= d.codeLength) return -1;
  int32_t group = d.opAt[size_t(offset)];
  if (group >= 0 && budget >= d.ops[size_t(group)].statement) return group;  // the form's own
  if (group < 0 && (group = Part(d, offset, 0, 0)) < 0) return -1;
  const int32_t statement = d.ops[size_t(group)].statement;
  return budget < statement ? Part(d, offset, budget, statement, OwnCount(d, size_t(group))) : group;
}

void Script_NoteCodeChange() { ++g_scriptCodeStamp; }

void Script_DecodedQuietMarks() {
  Decoded& d = g_decoded;
  if (d.lineStamp == g_scriptLineStamp) return;
  d.lineStamp = g_scriptLineStamp;
  for (ScriptOp& op : d.ops) {
    op.quiet = op.quietWay = 0;
    if (op.kind == SVM_CALL || op.kind == SVM_CALL_FRAME || op.kind == SVM_JUMP) op.b.slot = 0;
  }
}

const ScriptDecodedCode* Script_BuildDecodedCode(const ScriptContext* ctx, const ScriptRunOp* runOps) {
  if (!ctx || !runOps) return nullptr;
  Decoded& d = g_decoded;
  ScriptDecodedKey& k = g_scriptDecodedKey;
  k = {g_scriptCodeStamp, ctx->codeStart, ctx->codeLength, runOps, nullptr};
  Script_NewResumeMark();  // the continuations name the old form's operations
  d.codeStart = ctx->codeStart;
  d.codeLength = ctx->codeLength;
  d.runOps = runOps;
  d.valid = Build(d, ctx, runOps);
  k.form = d.valid ? &d.view : nullptr;
  return k.form;
}
