#include "script/cli_script_decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/cli_script_arith.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/script_math_numbers.h"

namespace {
uint32_t g_codeStamp = 1;

struct Decoded {
  std::vector<ScriptDecodedEntry> entries;
  std::vector<ScriptMicroStep> steps;
  std::vector<int32_t> entryAt;
  std::vector<int32_t> loopStepAt;
  std::vector<ScriptDecodedLoop> loops;
  std::vector<ScriptLoopStep> loopSteps;
  std::vector<int32_t> loopGlobals, loopLines;
  std::vector<int32_t> loopTargets;
  std::vector<ScriptSelectCase> selectCases;
  std::vector<ScriptFramelessForm> frameless;
  ScriptDecodedCode view{};
  bool valid = false;
  // what the form was built from
  uint32_t stamp = 0;
  TAddr codeStart = 0;
  int32_t codeLength = -1;
  const ScriptRunOp* runOps = nullptr;
};
Decoded g_decoded;

bool IsOperator(int op, ScriptRunOp run) {
  return (run == Script_RunAdd && op == SOP_ADD) || (run == Script_RunSubtract && op == SOP_SUBTRACT) ||
         (run == Script_RunMultiply && op == SOP_MULTIPLY) || (run == Script_RunDivide && op == SOP_DIVIDE) ||
         (run == Script_RunModulo && op == SOP_MODULO) ||
         (run == Script_RunCompare && Script_IsComparison(uint8_t(op)));
}

// The fast form of the instruction p (operand length n, zeros behind it; at:
// its address), chosen by the run operation the table holds for its opcode so
// that a replaced row never runs the wrong form. Jump targets are filled in later.
void DecodeSingle(const uint8_t* p, int32_t n, ScriptRunOp run, TAddr at, ScriptDecodedEntry* e) {
  const uint8_t op = p[0];
  e->kind = SFAST_GENERIC;
  auto take = [&](ScriptFastKind kind, int32_t length, int32_t arg) {
    if (n != length) return;  // a suffixed or otherwise longer form runs its operation
    e->kind = kind;
    e->arg = arg;
    e->constant = {STC_INT, uint32_t(arg)};
  };
  if (run == Script_RunJump) return take(SFAST_JUMP, 3, int32_t(Script_ReadU24(p + 1)));
  if (run == Script_RunPopJumpZero) return take(SFAST_JUMP_ZERO, 3, int32_t(Script_ReadU24(p + 1)));
  if (run == Script_RunPushGlobal8 || run == Script_RunAssignGlobal8) {
    int32_t index = int8_t(p[1]);
    if (index < 0) return;
    return take(run == Script_RunPushGlobal8 ? SFAST_PUSH_GLOBAL : SFAST_ASSIGN_GLOBAL, 1, index);
  }
  if (run == Script_RunPushGlobal16 || run == Script_RunAssignGlobal16) {
    int32_t index = Script_ReadS16(p + 1);
    if (index < 0 || index >= SCRIPT_MAX_GLOBALS) return;
    return take(run == Script_RunPushGlobal16 ? SFAST_PUSH_GLOBAL : SFAST_ASSIGN_GLOBAL, 2, index);
  }
  if (IsOperator(op, run)) return take(SFAST_BINARY, 0, op);
  if (run == Script_RunPushFrameSlot && op >= 0x40 && op <= 0x43) return take(SFAST_PUSH_SLOT, 0, op - 0x40);
  if (run == Script_RunPushFrameSlot && (op == 0x4A || op == 0x4B))
    return take(SFAST_PUSH_SLOT, 1, (op & 1) ? -int32_t(p[1]) : int32_t(p[1]));
  if (run == Script_RunPopFrameSlot && op >= 0x44 && op <= 0x47) return take(SFAST_POP_SLOT, 0, op - 0x44);
  if (run == Script_RunNothing) return take(SFAST_NOTHING, 0, 0);
  if (run == Script_RunCall || run == Script_RunFunctionHeader) {  // the target: an offset until resolved
    const bool call = run == Script_RunCall;
    take(call ? SFAST_CALL : SFAST_ENTER, call ? 3 : 2, 0);
    if (e->kind != SFAST_GENERIC)
      e->target = call ? int32_t(Script_ReadU24(p + 1)) : int32_t(Script_ReadU16(p + 1)) + 1;
    return;
  }
  if (run == Script_RunReturn) return take(SFAST_RETURN, 0, 0);
  if (run == Script_RunReturnValue) return take(SFAST_RETURN_VALUE, 0, 0);
  if (run == Script_RunDropN) return take(SFAST_DROP, 1, p[1]);
  if (run == Script_RunDropOne) return take(SFAST_DROP, 0, 1);
  if ((run == Script_OpRead || run == WriteArray) && p[1] == 5 && p[5] == SPATH_INDEX_BYTE) {  // one index
    const int32_t ref = int32_t(Script_ReadU24(p + 2));
    if (ref >= SCRIPT_MAX_GLOBALS) return;
    return take(run == Script_OpRead ? SFAST_READ_ELEMENT : SFAST_WRITE_ELEMENT, 5, ref);
  }
  if ((run == Script_OpRead || run == WriteArray) && (n == 6 || n == 7) && p[1] == n && p[5] == SPATH_INDEX_BYTE &&
      p[6] == SPATH_INDEX_BYTE && (n == 6 || p[7] == SPATH_INDEX_BYTE)) {  // two or three indices
    const int32_t ref = int32_t(Script_ReadU24(p + 2));
    if (ref >= SCRIPT_MAX_GLOBALS) return;
    take(run == Script_OpRead ? SFAST_READ_ELEMENTS : SFAST_WRITE_ELEMENTS, n, ref);
    e->textLength = n - 4;
    return;
  }
  if ((run == Script_OpRead || run == WriteArray) && n == 6 && p[1] == n && p[5] == SPATH_INDEX_BYTE &&
      p[6] < 224) {  // an index and a component of the element
    const int32_t ref = int32_t(Script_ReadU24(p + 2));
    if (ref >= SCRIPT_MAX_GLOBALS) return;
    take(run == Script_OpRead ? SFAST_READ_FIELD : SFAST_WRITE_FIELD, n, ref);
    e->textLength = p[6];
    return;
  }
  if (run == Math_Run && n == 1 && Math_ScalarArguments(p[1]) > 0)  // not the write bit
    return take(SFAST_LIBRARY, 1, p[1]);
  if (run == Script_RunForTest) {
    int32_t ref = int32_t(Script_ReadU16(p + 1));
    if (ref >= SCRIPT_MAX_GLOBALS) return;
    take(SFAST_FOR_TEST, 5, ref);
    if (e->kind == SFAST_FOR_TEST) e->target = int32_t(Script_ReadU24(p + 3));  // an offset until resolved
    return;
  }
  if (run == Script_RunPushConstant) {
    switch (op) {
      case 0xC0: return take(SFAST_PUSH_CONST, 0, 0);
      case 0xC1: return take(SFAST_PUSH_CONST, 0, 1);
      case 0xC2: return take(SFAST_PUSH_CONST, 1, int8_t(p[1]));
      case 0xC3: return take(SFAST_PUSH_CONST, 2, Script_ReadS16(p + 1));
      case 0xC4: return take(SFAST_PUSH_CONST, 4, int32_t(Script_ReadU32(p + 1)));
      case 0xC5:
        take(SFAST_PUSH_CONST, 4, 0);
        e->constant = {STC_FLOAT, Script_ReadU32(p + 1)};
        return;
      case 0xC6:
        take(SFAST_PUSH_CONST, 8, 0);
        e->constant = {STC_DOUBLE, at + 1};
        return;
      default: return;
    }
  }
}

// Resolves jump targets to entries. A target outside the code keeps the fast
// form (the form hands it to the run operation, which reports it); a target
// inside an instruction makes the instruction generic.
void ResolveTargets(Decoded& d, const uint8_t* code) {
  const int32_t length = d.codeLength;
  for (ScriptDecodedEntry& e : d.entries) {
    if (e.kind == SFAST_CALL || e.kind == SFAST_ENTER) {
      // a call goes to a function header; a header not entered by a call jumps over its body
      const int32_t offset = e.kind == SFAST_CALL ? e.target : e.offset + e.target;
      const int32_t entry = offset >= 0 && offset < length ? d.entryAt[size_t(offset)] : -1;
      e.target = entry;
      if (e.kind == SFAST_CALL && (entry < 0 || (code[offset] != 0x70 && code[offset] != 0x74))) {
        e.kind = SFAST_GENERIC;  // the call reports it
      } else if (e.kind == SFAST_CALL) {
        const ScriptSymbol* s = Script_FindCallableByValue(offset);
        e.arg = s ? s->scope : 0;
      }
      continue;
    }
    if (e.kind == SFAST_JUMP || e.kind == SFAST_JUMP_ZERO || e.kind == SFAST_FOR_TEST) {
      int32_t offset = e.kind == SFAST_FOR_TEST ? e.target : e.arg;
      if (offset < 0 || offset >= length) {
        e.target = -1;
      } else if (d.entryAt[size_t(offset)] < 0) {
        e.kind = SFAST_GENERIC;
        e.target = -1;
      } else {
        e.target = d.entryAt[size_t(offset)];
      }
    }
  }
}

bool IsSource(uint8_t kind) {
  return kind == SFAST_PUSH_CONST || kind == SFAST_PUSH_GLOBAL || kind == SFAST_PUSH_SLOT;
}

// A run of count instructions, the last one last, in the first entry; its n
// micro steps go to the decoded form's list.
void End(Decoded& d, ScriptDecodedEntry& first, uint8_t sink, int count, const ScriptMicroStep* steps, int n, int depth,
         int borrowed, const ScriptDecodedEntry& last) {
  first.sink = sink;
  first.count = uint8_t(count);
  first.steps = uint8_t(n);
  first.depth = uint8_t(depth);
  first.borrowed = uint8_t(borrowed);
  first.runNext = last.next;
  first.runTarget = -1;
  first.runLast = last.offset;
  first.firstStep = int32_t(d.steps.size());
  d.steps.insert(d.steps.end(), steps, steps + n);
}

// "g = f(a)" or "g = a op f(b)" at entry i on one line, f a Math function
// of one or two numbers (its arguments pushed just before it, the first
// last), g a global; false for any other run.
bool DecodeLibraryRun(Decoded& d, size_t i) {
  ScriptDecodedEntry& first = d.entries[i];
  // the entry k on, on the run's line (not the end of the code)
  auto at = [&](size_t k) {
    return k + 1 < d.entries.size() && d.entries[k].line == first.line ? &d.entries[k] : nullptr;
  };
  ScriptMicroStep steps[5];
  int n = 0;
  size_t k = i;
  for (const ScriptDecodedEntry* e; n < 3 && (e = at(k)) && IsSource(e->kind); ++k) {
    const uint8_t kind = e->kind == SFAST_PUSH_CONST    ? SMICRO_CONST
                         : e->kind == SFAST_PUSH_GLOBAL ? SMICRO_GLOBAL
                                                        : SMICRO_SLOT;
    steps[n++] = {kind, 0, e->arg, e->constant, nullptr};
  }
  const int sources = n;
  const ScriptDecodedEntry* call = at(k);
  if (!call || call->kind != SFAST_LIBRARY) return false;
  const int arguments = Math_ScalarArguments(call->arg);
  if (sources != arguments && sources != arguments + 1) return false;
  steps[n++] = {SMICRO_LIBRARY, uint8_t(call->arg), 0, {0, 0}, nullptr};
  if (sources > arguments) {  // a op f(...)
    const ScriptDecodedEntry* op = at(++k);
    if (!op || op->kind != SFAST_BINARY) return false;
    steps[n++] = {SMICRO_OPERATOR, uint8_t(op->arg), 0, {0, 0}, nullptr};
  }
  const ScriptDecodedEntry* assign = at(++k);
  if (!assign || assign->kind != SFAST_ASSIGN_GLOBAL) return false;
  End(d, first, SSINK_ASSIGN_GLOBAL, int(k - i) + 1, steps, n, sources, 0, *assign);
  first.sinkArg = assign->arg;
  first.runTarget = assign->target;
  return true;
}

// The longest fused run starting at entry i: operands and operators whose
// values stay within the run, on one line, ended by a sink.
void DecodeRun(Decoded& d, size_t i) {
  ScriptDecodedEntry& first = d.entries[i];
  if (!IsSource(first.kind) && first.kind != SFAST_BINARY) return;
  if (DecodeLibraryRun(d, i)) return;
  ScriptMicroStep steps[SCRIPT_FUSED_MAX_STEPS];
  // sp: the run's own values less those its operators took from below them
  int nSteps = 0, sp = 0, borrowed = 0, maxDepth = 0, count = 0;
  // the last point at which the run could end by pushing its result
  int pushSteps = 0, pushCount = 0, pushDepth = 0, pushBorrowed = 0;
  for (size_t k = i; k + 1 < d.entries.size() && count < 255; ++k) {
    const ScriptDecodedEntry& e = d.entries[k];
    if (e.line != first.line) break;
    if (IsSource(e.kind)) {
      if (nSteps == SCRIPT_FUSED_MAX_STEPS || borrowed + sp == SCRIPT_FUSED_MAX_DEPTH) break;
      uint8_t kind = e.kind == SFAST_PUSH_CONST ? SMICRO_CONST : e.kind == SFAST_PUSH_GLOBAL ? SMICRO_GLOBAL : SMICRO_SLOT;
      steps[nSteps++] = {kind, 0, e.arg, e.constant, nullptr};
      ++sp;
      if (borrowed + sp > maxDepth) maxDepth = borrowed + sp;
      ++count;
      continue;
    }
    if (e.kind == SFAST_READ_ELEMENT && nSteps < SCRIPT_FUSED_MAX_STEPS) {
      if (borrowed + sp < 1) {  // the index was on the stack from the start
        if (borrowed + 1 > SCRIPT_FUSED_MAX_DEPTH) break;
        ++borrowed;
        ++maxDepth;
      }
      steps[nSteps++] = {SMICRO_ELEMENT, 0, e.arg, {0, 0}, nullptr};
      ++count;
      if (borrowed + sp == 1) pushSteps = nSteps, pushCount = count, pushDepth = maxDepth, pushBorrowed = borrowed;
      continue;
    }
    if (e.kind == SFAST_READ_FIELD && nSteps < SCRIPT_FUSED_MAX_STEPS) {
      if (borrowed + sp < 1) {  // the index was on the stack from the start
        if (borrowed + 1 > SCRIPT_FUSED_MAX_DEPTH) break;
        ++borrowed;
        ++maxDepth;
      }
      steps[nSteps++] = {SMICRO_FIELD, uint8_t(e.textLength), e.arg, {0, 0}, nullptr};
      ++count;
      if (borrowed + sp == 1) pushSteps = nSteps, pushCount = count, pushDepth = maxDepth, pushBorrowed = borrowed;
      continue;
    }
    if (e.kind == SFAST_READ_ELEMENTS && nSteps < SCRIPT_FUSED_MAX_STEPS) {
      const int n = e.textLength;
      if (borrowed + sp < n) {  // indices that were on the stack from the start
        const int more = n - (borrowed + sp);
        if (borrowed + more > SCRIPT_FUSED_MAX_DEPTH) break;
        borrowed += more;
        maxDepth += more;
      }
      steps[nSteps++] = {SMICRO_ELEMENT, uint8_t(n), e.arg, {0, 0}, nullptr};
      sp -= n - 1;
      ++count;
      if (borrowed + sp == 1) pushSteps = nSteps, pushCount = count, pushDepth = maxDepth, pushBorrowed = borrowed;
      continue;
    }
    if (e.kind == SFAST_BINARY && nSteps < SCRIPT_FUSED_MAX_STEPS) {
      if (borrowed + sp < 2) {
        const int more = 2 - (borrowed + sp);
        if (borrowed + more > SCRIPT_FUSED_MAX_DEPTH) break;
        borrowed += more;
        maxDepth += more;  // the values taken were on the stack from the start
      }
      steps[nSteps++] = {SMICRO_OPERATOR, uint8_t(e.arg), 0, {0, 0}, nullptr};
      --sp;
      ++count;
      if (borrowed + sp == 1) pushSteps = nSteps, pushCount = count, pushDepth = maxDepth, pushBorrowed = borrowed;
      continue;
    }
    const int values = borrowed + sp;
    uint8_t sink = SSINK_NONE;
    if (values == 1 && e.kind == SFAST_ASSIGN_GLOBAL) sink = SSINK_ASSIGN_GLOBAL;
    if (values == 1 && e.kind == SFAST_POP_SLOT) sink = SSINK_POP_SLOT;
    if (values == 1 && e.kind == SFAST_JUMP_ZERO && e.target >= 0) sink = SSINK_JUMP_ZERO;
    if (values == 2 && e.kind == SFAST_FOR_TEST && e.target >= 0) sink = SSINK_FOR_TEST;
    if (values == 2 && e.kind == SFAST_WRITE_ELEMENT) sink = SSINK_WRITE_ELEMENT;
    if (values == e.textLength + 1 && e.kind == SFAST_WRITE_ELEMENTS) sink = SSINK_WRITE_ELEMENTS;
    if (values == 2 && e.kind == SFAST_WRITE_FIELD) sink = SSINK_WRITE_FIELD;
    if (values == 1 && e.kind == SFAST_SELECT) sink = SSINK_SELECT;
    if (values == 1 && e.kind == SFAST_RETURN_VALUE) sink = SSINK_RETURN;
    if (count > 0 && count + 2 <= 255 && borrowed == 0 && e.kind == SFAST_CALL && e.target >= 0 &&
        d.entries[size_t(e.target)].kind == SFAST_ENTER) {
      // the call pushes its return address, the header the caller's frame base
      const ScriptDecodedEntry& header = d.entries[size_t(e.target)];
      End(d, first, SSINK_CALL, count + 2, steps, nSteps, maxDepth > values + 2 ? maxDepth : values + 2, 0, header);
      first.sinkArg = int32_t(k);
      return;
    }
    if (sink == SSINK_NONE || count == 0) break;
    End(d, first, sink, count + 1, steps, nSteps, maxDepth, borrowed, e);
    first.sinkArg =
        sink == SSINK_SELECT || sink == SSINK_WRITE_ELEMENTS || sink == SSINK_WRITE_FIELD ? int32_t(k) : e.arg;
    first.runTarget = e.target;
    return;
  }
  if (count >= 3 && pushCount < count)  // values for what follows, a call's arguments say
    return End(d, first, SSINK_VALUES, count, steps, nSteps, maxDepth, borrowed, d.entries[i + size_t(count) - 1]);
  if (pushCount < 2) return;  // one operator alone is its own fast form
  End(d, first, SSINK_PUSH, pushCount, steps, pushSteps, pushDepth, pushBorrowed, d.entries[i + size_t(pushCount) - 1]);
}

// The shape of a run whose operands are globals, constants or frame slots;
// pointers to the first two once the micro steps have their final place.
void ShapeRun(Decoded& d, ScriptDecodedEntry& e) {
  const ScriptMicroStep* s = d.steps.data() + e.firstStep;
  e.intConstants = true;
  for (int k = 0; k < e.steps; ++k)
    if (s[k].kind == SMICRO_CONST && s[k].constant.type != STC_INT) e.intConstants = false;
  if (e.borrowed) return;
  char form[SCRIPT_FUSED_MAX_STEPS + 1];
  int nSources = 0;
  for (int k = 0; k < e.steps; ++k) {
    if (s[k].kind == SMICRO_SLOT && (s[k].arg < INT16_MIN + 1 || s[k].arg > INT16_MAX)) return;
    form[k] = s[k].kind == SMICRO_OPERATOR  ? 'o'
              : s[k].kind == SMICRO_ELEMENT ? (s[k].op ? 'E' : 'e')
              : s[k].kind == SMICRO_FIELD   ? 'f'
              : s[k].kind == SMICRO_LIBRARY ? 'm'
                                            : 's';
  }
  form[e.steps] = 0;
  const std::string f = form;
  if (f == "s") e.shape = SSHAPE_ONE;
  else if (f == "sseo") e.shape = SSHAPE_ELEMENT, e.op1 = s[3].op, e.array = s[2].arg;
  else if (f == "ss") e.shape = SSHAPE_TWO;
  else if (f == "sso") e.shape = SSHAPE_BINARY, e.op1 = s[2].op;
  else if (f == "sssoo") e.shape = SSHAPE_RIGHT, e.op1 = s[3].op, e.op2 = s[4].op;
  else if (f == "ssoso") e.shape = SSHAPE_LEFT, e.op1 = s[2].op, e.op2 = s[4].op;
  else if (f == "sm" || f == "ssm") e.shape = SSHAPE_CALL, e.op1 = s[e.steps - 1].op;
  else if (f == "ssmo" || f == "sssmo")
    e.shape = SSHAPE_OP_CALL, e.op1 = s[e.steps - 1].op, e.op2 = s[e.steps - 2].op;
  else return;
  ScriptVariable* globals = Script_Globals();
  for (int k = 0; k < 3; ++k) e.slot[k] = INT16_MIN;
  for (int k = 0; k < e.steps; ++k) {
    if (s[k].kind == SMICRO_OPERATOR || s[k].kind == SMICRO_ELEMENT || s[k].kind == SMICRO_FIELD ||
        s[k].kind == SMICRO_LIBRARY)
      continue;
    if (s[k].kind == SMICRO_SLOT) {
      e.slotSources = true;
      e.slot[nSources] = int16_t(s[k].arg);
      e.source[nSources++] = nullptr;
      continue;
    }
    e.source[nSources++] = s[k].kind == SMICRO_CONST ? &s[k].constant : &globals[s[k].arg].value;
  }
}

// The fast form that runs the fused run: a specific one for the common forms.
uint8_t RunHandler(const ScriptDecodedEntry& e) {
  if (e.sink == SSINK_VALUES) return SFAST_RUN_VALUES;
  if (e.sink == SSINK_CALL) return SFAST_RUN_CALL;
  if (e.sink == SSINK_RETURN) return SFAST_RUN_RETURN;
  if (e.sink == SSINK_ASSIGN_GLOBAL && e.shape != SSHAPE_STEPS) return SFAST_RUN_SET;
  if (e.sink == SSINK_JUMP_ZERO && e.shape == SSHAPE_BINARY) return SFAST_RUN_IF_BINARY;
  if (e.sink == SSINK_SELECT && e.shape == SSHAPE_BINARY) return SFAST_RUN_SELECT;
  if (e.sink == SSINK_FOR_TEST && e.shape == SSHAPE_TWO && !e.slotSources) return SFAST_RUN_FOR;
  return SFAST_RUN;
}

// "next i": a jump to the step of a for loop, followed by its test, on one line.
void FuseLoopStep(Decoded& d, ScriptDecodedEntry& e) {
  if (e.handler != SFAST_JUMP || e.target < 0) return;
  const ScriptDecodedEntry& step = d.entries[size_t(e.target)];
  if (step.handler != SFAST_RUN_SET || step.shape != SSHAPE_BINARY || step.slotSources) return;
  const ScriptDecodedEntry& test = d.entries[size_t(step.runNext)];
  if (test.handler != SFAST_RUN_FOR || test.sinkArg != step.sinkArg || test.line != step.line) return;
  if (1 + step.count + test.count > 255) return;
  e.handler = SFAST_RUN_NEXT;
  e.count = uint8_t(1 + step.count + test.count);
}

// "g = g + text" on one line, text a literal of the encoding g has when the
// append runs: push g, push the text, add, assign g.
void FindAppend(Decoded& d, const uint8_t* code, TAddr codeStart, const ScriptRunOp* runOps, size_t i) {
  if (i + 4 >= d.entries.size()) return;
  ScriptDecodedEntry& e = d.entries[i];
  const ScriptDecodedEntry& text = d.entries[i + 1];
  const ScriptDecodedEntry& add = d.entries[i + 2];
  const ScriptDecodedEntry& assign = d.entries[i + 3];
  if (e.kind != SFAST_PUSH_GLOBAL || text.opcode < 0x60 || text.opcode > 0x63 ||
      runOps[text.opcode] != Script_RunPushConstant || add.kind != SFAST_BINARY || add.arg != SOP_ADD ||
      assign.kind != SFAST_ASSIGN_GLOBAL || assign.arg != e.arg || text.line != e.line || add.line != e.line ||
      assign.line != e.line)
    return;
  const int32_t room = code[text.offset + 1] - 1;  // the text and its terminator
  e.handler = SFAST_APPEND;
  e.count = 4;
  e.depth = 2;
  e.constant = {STC_STRING | Script_EncodingTypeBits(text.opcode - 0x60), codeStart + TAddr(text.offset + 2)};
  e.textLength = room > 1 ? int32_t(strnlen(reinterpret_cast<const char*>(code + text.offset + 2), size_t(room))) : 0;
  e.runNext = assign.next;
  e.runLast = assign.offset;
}

void AddUnique(std::vector<int32_t>& list, size_t from, int32_t value) {
  for (size_t k = from; k < list.size(); ++k)
    if (list[k] == value) return;
  list.push_back(value);
}

// Whether the loop forms of "g = a value of the shape" on ints take the shape.
bool IntSetShape(uint8_t shape) {
  return shape == SSHAPE_ONE || shape == SSHAPE_BINARY || shape == SSHAPE_RIGHT || shape == SSHAPE_LEFT;
}

// The loop form of "g = a value of the shape" on ints.
uint8_t SetForm(uint8_t shape) {
  return shape == SSHAPE_ONE      ? SLOOP_SET
         : shape == SSHAPE_BINARY ? SLOOP_SET_BINARY
         : shape == SSHAPE_RIGHT  ? SLOOP_SET_RIGHT
                                  : SLOOP_SET_LEFT;
}

// The loop step of "g = f(a, ...)" at entry e, a call's run of int constants
// and globals: f's body returns a run on them and the constants ("return a +
// b"), its result goes into g. The entry after it; the lines it passes and the
// globals it reads and writes are added; false where the call runs its forms.
bool CallStepOf(const Decoded& d, const ScriptDecodedEntry& e, ScriptLoopStep* step, int32_t* after,
                int32_t* lines, int* nLines, int32_t* globalList, int* nGlobals) {
  if (e.runHandler != SFAST_RUN_CALL || !e.intConstants || e.steps < 2) return false;
  const ScriptDecodedEntry& call = d.entries[size_t(e.sinkArg)];
  const ScriptDecodedEntry& header = d.entries[size_t(call.target)];
  if (header.next < 0 || call.next < 0 || call.offset + call.length >= d.codeLength) return false;
  const ScriptDecodedEntry& body = d.entries[size_t(header.next)];
  if (body.runHandler != SFAST_RUN_RETURN || body.borrowed || !body.intConstants || !IntSetShape(body.shape))
    return false;
  // the call's values: the result's place, the arguments, their count
  const int values = e.steps;
  const ScriptMicroStep* pushed = d.steps.data() + e.firstStep;
  for (int k = 0; k < values; ++k)
    if (pushed[k].kind != SMICRO_CONST && pushed[k].kind != SMICRO_GLOBAL) return false;
  if (pushed[0].kind != SMICRO_CONST || pushed[values - 1].kind != SMICRO_CONST ||
      int32_t(pushed[values - 1].constant.value) != values - 2)
    return false;
  const ScriptDecodedEntry& drop = d.entries[size_t(call.next)];
  if (drop.kind != SFAST_DROP || drop.arg != values - 1 || drop.next < 0) return false;
  const ScriptDecodedEntry& assign = d.entries[size_t(drop.next)];
  if (assign.kind != SFAST_ASSIGN_GLOBAL || assign.next < 0) return false;
  for (const ScriptDecodedEntry* on : {&header, &body, &drop, &assign})
    if (on->line < 0 || on->line >= SCRIPT_MAX_LINES - 1) return false;
  if (header.line == e.line) return false;  // the step passes a line
  *step = {};
  const ScriptValue* operands[3] = {};
  for (int k = 0, n = body.shape == SSHAPE_ONE ? 1 : body.shape == SSHAPE_BINARY ? 2 : 3; k < n; ++k) {
    if (body.slot[k] == INT16_MIN) {  // a constant or global of the body
      operands[k] = body.source[k];
      continue;
    }
    const int index = values + 2 + body.slot[k];  // a frame slot: the call's value there
    if (index < 1 || index > values - 2) return false;
    operands[k] = pushed[index].source;
  }
  const ScriptMicroStep* own = d.steps.data() + body.firstStep;
  for (int k = 0; k < body.steps; ++k)
    if (own[k].kind == SMICRO_GLOBAL) globalList[(*nGlobals)++] = own[k].arg;
  for (int k = 1; k < values - 1; ++k)
    if (pushed[k].kind == SMICRO_GLOBAL) globalList[(*nGlobals)++] = pushed[k].arg;
  globalList[(*nGlobals)++] = assign.arg;
  for (const ScriptDecodedEntry* on : {&header, &body, &drop, &assign}) lines[(*nLines)++] = on->line;
  step->form = SetForm(body.shape);
  step->op1 = body.op1;
  step->op2 = body.op2;
  step->count = uint8_t(e.count + body.count + 2);
  step->depth = uint8_t(e.depth + body.depth);
  step->a = operands[0];
  step->b = operands[1];
  step->c = operands[2];
  step->target = &Script_Globals()[assign.arg];
  step->exit = -1;
  step->last = assign.offset;
  step->lastLine = assign.line;
  step->crossesInside = true;
  step->call = true;
  step->scope = call.arg;
  *after = assign.next;
  return e.count + body.count + 2 <= 255;
}

// The loop step of "select a op b" at entry e on ints, whose cases each run
// "g = a value of a shape" on int globals and constants and go to endselect,
// or go there at once. Its count is that of the longest way through it. The
// entry after endselect; the lines and globals of the cases are added.
bool SelectStepOf(const Decoded& d, const ScriptDecodedEntry& e, ScriptLoopStep* step, int32_t* after,
                  int32_t* lines, int* nLines, int32_t* globalList, int* nGlobals) {
  constexpr int kMaxBodies = 16;
  if (e.shape != SSHAPE_BINARY || e.slotSources || !e.intConstants || e.borrowed) return false;
  const ScriptDecodedEntry& select = d.entries[size_t(e.sinkArg)];
  if (select.kind != SFAST_SELECT || select.caseCount <= 0) return false;
  const ScriptSelectCase* cases = d.selectCases.data() + select.firstCase;
  const int32_t join = cases[select.caseCount - 1].target;  // endselect
  const ScriptDecodedEntry& end = d.entries[size_t(join)];
  if (end.kind != SFAST_NOTHING || end.next < 0 || end.line < 0 || end.line >= SCRIPT_MAX_LINES - 1 ||
      end.line == e.line)  // every way through passes a line
    return false;
  int32_t bodies[kMaxBodies];
  int nBodies = 0, longest = 1;
  auto take = [&](int32_t to) {
    if (to == join) return true;
    for (int k = 0; k < nBodies; ++k)
      if (bodies[k] == to) return true;
    if (to < 0 || nBodies == kMaxBodies) return false;
    const ScriptDecodedEntry& body = d.entries[size_t(to)];
    if (body.runHandler != SFAST_RUN_SET || !IntSetShape(body.shape) || body.slotSources || !body.intConstants ||
        body.depth > e.depth || body.line < 0 || body.line >= SCRIPT_MAX_LINES - 1 || body.runNext < 0)
      return false;
    const ScriptDecodedEntry& leave = d.entries[size_t(body.runNext)];
    int length = body.count + 1;  // to endselect behind it
    if (body.runNext != join) {  // a case label that jumps to endselect
      if (leave.handler != SFAST_JUMP_NOTHING || leave.target != join || leave.line < 0 ||
          leave.line >= SCRIPT_MAX_LINES - 1)
        return false;
      lines[(*nLines)++] = leave.line;
      length = body.count + 2;
    }
    lines[(*nLines)++] = body.line;
    const ScriptMicroStep* m = d.steps.data() + body.firstStep;
    for (int k = 0; k < body.steps; ++k)
      if (m[k].kind == SMICRO_GLOBAL) globalList[(*nGlobals)++] = m[k].arg;
    globalList[(*nGlobals)++] = body.sinkArg;
    if (length > longest) longest = length;
    bodies[nBodies++] = to;
    return true;
  };
  for (int k = 0; k < select.caseCount; ++k)
    if (!take(cases[k].target)) return false;
  const ScriptSelectCase* ranges = d.selectCases.data() + select.firstRange;
  for (int k = 0; select.rangeCount && k <= select.rangeCount; ++k)
    if (!take(ranges[k].target)) return false;
  if (e.count + longest > 255) return false;
  lines[(*nLines)++] = end.line;
  const ScriptMicroStep* m = d.steps.data() + e.firstStep;
  for (int k = 0; k < e.steps; ++k)
    if (m[k].kind == SMICRO_GLOBAL) globalList[(*nGlobals)++] = m[k].arg;
  *step = {};
  step->form = SLOOP_SELECT;
  step->op1 = e.op1;
  step->count = uint8_t(e.count + longest);
  step->depth = e.depth;
  step->a = e.source[0];
  step->b = e.source[1];
  step->exit = -1;
  step->last = end.offset;
  step->lastLine = end.line;
  step->join = join;
  step->longest = e.count + longest;
  *after = end.next;
  return true;
}

// The loop step of a run on int globals and constants that reads or writes
// an element of a global array of two or three indices or a field of an
// element of a global array of structures: "g = a op x[i][j]", "g = x[i][j]"
// (and the same of x[i].c), "x[i][j] = a value of a shape"; false for any other run.
bool ElementsStepOf(const Decoded& d, const ScriptDecodedEntry& e, ScriptLoopStep* step) {
  static const ScriptValue kNoIndex = {STC_INT, 0};
  if (e.runHandler != SFAST_RUN || e.borrowed || !e.intConstants) return false;
  const ScriptMicroStep* m = d.steps.data() + e.firstStep;
  const int n = e.steps;
  auto isSource = [&](int k) { return m[k].kind == SMICRO_CONST || m[k].kind == SMICRO_GLOBAL; };
  *step = {};
  int indices = 0, firstIndex = 0;  // the indices' steps, the last one pushed the first index
  if (e.sink == SSINK_ASSIGN_GLOBAL) {
    int at = 0;  // the element's step
    while (at < n && m[at].kind != SMICRO_ELEMENT && m[at].kind != SMICRO_FIELD) ++at;
    if (at == n || (m[at].kind == SMICRO_ELEMENT && m[at].op < 2)) return false;
    indices = m[at].kind == SMICRO_FIELD ? 1 : m[at].op;
    const bool withOperand = at == indices + 1;
    if (!(at == indices && at == n - 1) && !(withOperand && at == n - 2 && m[n - 1].kind == SMICRO_OPERATOR))
      return false;
    for (int k = 0; k < at; ++k)
      if (!isSource(k)) return false;
    step->form = SLOOP_SET_ELEMENTS;
    step->component = int16_t(m[at].kind == SMICRO_FIELD ? m[at].op : -1);
    step->array = m[at].arg;
    step->a = withOperand ? m[0].source : nullptr;
    step->op1 = withOperand ? m[n - 1].op : 0;
    step->target = &Script_Globals()[e.sinkArg];
    firstIndex = at - 1;
  } else if (e.sink == SSINK_WRITE_ELEMENTS || e.sink == SSINK_WRITE_FIELD) {
    const ScriptDecodedEntry& w = d.entries[size_t(e.sinkArg)];
    indices = e.sink == SSINK_WRITE_FIELD ? 1 : w.textLength;
    if (indices < 1 || indices > 3 || n <= indices) return false;
    for (int k = n - indices; k < n; ++k)
      if (!isSource(k)) return false;
    char form[SCRIPT_FUSED_MAX_STEPS + 1];
    const int valueSteps = n - indices;
    int sources = 0;
    const ScriptValue* operands[3] = {};
    for (int k = 0; k < valueSteps; ++k) {
      if (isSource(k) && sources < 3) operands[sources++] = m[k].source;
      form[k] = isSource(k) ? 's' : m[k].kind == SMICRO_OPERATOR ? 'o' : 'x';
    }
    form[valueSteps] = 0;
    const std::string f = form;
    if (f == "s") step->shape = SSHAPE_ONE;
    else if (f == "sso") step->shape = SSHAPE_BINARY, step->op1 = m[2].op;
    else if (f == "sssoo") step->shape = SSHAPE_RIGHT, step->op1 = m[3].op, step->op2 = m[4].op;
    else if (f == "ssoso") step->shape = SSHAPE_LEFT, step->op1 = m[2].op, step->op2 = m[4].op;
    else return false;
    step->form = SLOOP_WRITE_ELEMENTS;
    step->component = int16_t(e.sink == SSINK_WRITE_FIELD ? w.textLength : -1);
    step->array = w.arg;
    step->a = operands[0];
    step->b = operands[1];
    step->c = operands[2];
    firstIndex = n - 1;
  } else {
    return false;
  }
  // a loop's values are ints: a step into other elements would only ever give way to the forms
  if (!Script_IntElementsOf(step->array, indices, step->component)) return false;
  step->indices = int8_t(indices);
  for (int k = 0; k < 3; ++k) step->index[k] = k < indices ? m[firstIndex - k].source : &kNoIndex;
  step->count = e.count;
  step->depth = e.depth;
  step->exit = -1;
  step->last = e.runLast;
  step->lastLine = e.line;
  return true;
}

// The loop step of the fused run at entry e; false for a run no loop step does.
bool LoopStepOf(const Decoded& d, const ScriptDecodedEntry& e, ScriptLoopStep* step) {
  if (e.shape == SSHAPE_STEPS || (e.runHandler == SFAST_RUN && e.sink == SSINK_WRITE_FIELD))
    return ElementsStepOf(d, e, step);
  if (e.shape == SSHAPE_STEPS || e.slotSources || (!e.intConstants && e.runHandler != SFAST_RUN_SET)) return false;
  ScriptVariable* globals = Script_Globals();
  *step = {};
  step->op1 = e.op1;
  step->op2 = e.op2;
  step->count = e.count;
  step->depth = e.depth;
  step->a = e.source[0];
  step->b = e.source[1];
  step->c = e.source[2];
  step->exit = -1;
  step->last = e.runLast;
  step->lastLine = e.line;
  switch (e.runHandler) {
    case SFAST_RUN_SET:
      step->shape = e.shape;
      if (!e.intConstants || e.shape == SSHAPE_CALL || e.shape == SSHAPE_OP_CALL) {  // a Math function gives no int
        if (e.shape == SSHAPE_ELEMENT) return false;
        step->form = SLOOP_SET_NUMBER;
        break;
      }
      if (e.shape == SSHAPE_ELEMENT) {
        step->form = SLOOP_SET_ELEMENT;
        step->array = e.array;
        break;
      }
      step->form = SetForm(e.shape);
      break;
    case SFAST_RUN_IF_BINARY: step->form = SLOOP_IF; break;
    case SFAST_RUN_FOR: step->form = SLOOP_FOR; break;
    case SFAST_RUN:
      if (e.sink != SSINK_WRITE_ELEMENT || e.shape != SSHAPE_TWO || !e.intConstants) return false;
      step->form = SLOOP_WRITE_ELEMENT;
      step->array = e.sinkArg;
      return true;
    default: return false;
  }
  if (step->form != SLOOP_IF) step->target = &globals[e.sinkArg];
  if (step->form == SLOOP_FOR && e.steps == 2) {
    const ScriptMicroStep& stepValue = d.steps[size_t(e.firstStep) + 1];
    if (stepValue.kind == SMICRO_CONST) step->stepSign = stepValue.arg < 0 ? -1 : 1;
  }
  return true;
}

// Whether a case of the select step s writes the value v (a global's).
bool SelectWrites(const Decoded& d, const ScriptLoopStep& s, const ScriptValue* v) {
  const ScriptDecodedEntry& select = d.entries[size_t(d.entries[size_t(s.entry)].sinkArg)];
  const ScriptSelectCase* cases = d.selectCases.data();
  auto writes = [&](int32_t to) {
    return to != s.join && &Script_Globals()[d.entries[size_t(to)].sinkArg].value == v;
  };
  for (int32_t k = 0; k < select.caseCount; ++k)
    if (writes(cases[select.firstCase + k].target)) return true;
  for (int32_t k = 0; select.rangeCount && k <= select.rangeCount; ++k)
    if (writes(cases[select.firstRange + k].target)) return true;
  return false;
}

// The targets of a select step's values where its cases name values and
// ranges of values within a short span: one load in place of a search.
void TabulateCases(Decoded& d, ScriptLoopStep& s) {
  constexpr int64_t kMaxSpan = 64;
  const ScriptDecodedEntry& select = d.entries[size_t(d.entries[size_t(s.entry)].sinkArg)];
  const ScriptSelectCase* cases = d.selectCases.data() + select.firstCase;
  int64_t low = INT32_MAX, high = INT32_MIN;
  for (int32_t k = 0; k < select.caseCount; ++k) {
    if (cases[k].kind != SCASE_VALUE && cases[k].kind != SCASE_RANGE) continue;
    low = std::min<int64_t>(low, cases[k].low);
    high = std::max<int64_t>(high, cases[k].kind == SCASE_RANGE ? cases[k].high : cases[k].low);
  }
  if (low > high || high - low >= kMaxSpan) return;
  s.caseLow = int32_t(low);
  s.caseSpan = int32_t(high - low + 1);
  s.firstTarget = int32_t(d.loopTargets.size());
  for (int64_t v = low; v <= high; ++v) d.loopTargets.push_back(Script_CaseTarget(cases, select.caseCount, int32_t(v)));
  // a value no case names
  d.loopTargets.push_back(Script_CaseTarget(cases, select.caseCount, int32_t(low > INT32_MIN ? low - 1 : high + 1)));
}

// A loop closed by the backward jump at entry j: the path from the jump's
// target back to the jump through fused runs inside the loop's code, tests
// leaving it on one side, other jumps not allowed.
void FindLoop(Decoded& d, size_t j) {
  constexpr int kMaxSteps = SCRIPT_LOOP_MAX_STEPS;
  ScriptDecodedEntry& jump = d.entries[j];
  if (jump.kind != SFAST_JUMP || jump.target < 0) return;
  const int32_t low = d.entries[size_t(jump.target)].offset, high = jump.offset;
  auto inside = [&](int32_t entry) {
    return entry >= 0 && d.entries[size_t(entry)].offset >= low && d.entries[size_t(entry)].offset <= high;
  };
  auto onLine = [&](const ScriptDecodedEntry& e) { return e.line >= 0 && e.line < SCRIPT_MAX_LINES - 1; };
  if (low >= high || !onLine(jump)) return;
  ScriptLoopStep steps[kMaxSteps];
  int32_t next[kMaxSteps];  // entry after each step
  // a select step adds up to 16 cases of two lines and four globals each
  int32_t lines[kMaxSteps * 34 + 5], globals[kMaxSteps * 70];
  int n = 0, nLines = 0, nGlobals = 0, callStep = -1;
  lines[nLines++] = jump.line;
  for (int32_t at = jump.target; at != int32_t(j);) {
    const ScriptDecodedEntry& e = d.entries[size_t(at)];
    ScriptLoopStep step;
    int32_t after = e.runNext;
    if (n == kMaxSteps || !onLine(e)) return;
    lines[nLines++] = e.line;
    if (e.runHandler == SFAST_RUN_SELECT) {
      if (!SelectStepOf(d, e, &step, &after, lines, &nLines, globals, &nGlobals)) return;
    } else if (e.runHandler == SFAST_RUN_CALL) {
      if (callStep >= 0 || !CallStepOf(d, e, &step, &after, lines, &nLines, globals, &nGlobals)) return;
      callStep = n;
    } else {
      if (!LoopStepOf(d, e, &step)) return;
      const ScriptMicroStep* m = d.steps.data() + e.firstStep;
      for (int k = 0; k < e.steps && step.form != SLOOP_SET_NUMBER; ++k)
        if (m[k].kind == SMICRO_GLOBAL) globals[nGlobals++] = m[k].arg;
      if (step.form != SLOOP_IF && step.form != SLOOP_SET_NUMBER && step.form != SLOOP_WRITE_ELEMENT &&
          step.form != SLOOP_WRITE_ELEMENTS)
        globals[nGlobals++] = e.sinkArg;
    }
    step.entry = at;
    if (step.form == SLOOP_IF || step.form == SLOOP_FOR) {
      if (inside(e.runNext) && !inside(e.runTarget)) {
        step.exit = e.runTarget, step.exitOnTrue = false;
      } else if (inside(e.runTarget) && !inside(e.runNext)) {
        after = e.runTarget, step.exit = e.runNext, step.exitOnTrue = true;
      } else {
        return;
      }
      if (step.exit == at) return;  // a test that stays on itself ends the slice
    }
    // forward only, so that the path ends at the jump
    if (!inside(after) || d.entries[size_t(after)].offset <= e.offset) return;
    next[n] = after;
    steps[n++] = step;
    at = after;
  }
  if (n == 0) return;
  // a for loop's step followed by its test on the same variable and line is one step
  int m = 0;
  for (int k = 0; k < n; ++k) {
    ScriptLoopStep s = steps[k];
    int32_t after = next[k];
    if (s.form == SLOOP_SET_BINARY && !s.call && k + 1 < n && steps[k + 1].form == SLOOP_FOR &&
        steps[k + 1].target == s.target && steps[k + 1].lastLine == s.lastLine &&
        s.count + steps[k + 1].count <= 255) {
      const ScriptLoopStep& f = steps[k + 1];
      s.form = SLOOP_NEXT;
      s.stepSign = f.stepSign;
      s.c = f.a;
      s.d = f.b;
      s.count = uint8_t(s.count + f.count);
      if (f.depth > s.depth) s.depth = f.depth;
      s.exit = f.exit;
      s.exitOnTrue = f.exitOnTrue;
      s.last = f.last;
      after = next[++k];
    }
    steps[m] = s;
    next[m++] = after;
  }
  n = m;
  // additions without choosing the operator each time
  for (int k = 0; k < n; ++k) {
    ScriptLoopStep& s = steps[k];
    if ((s.form == SLOOP_SET_BINARY || s.form == SLOOP_NEXT) && s.op1 == 0x24)
      s.form = s.form == SLOOP_NEXT ? SLOOP_NEXT_ADD : SLOOP_SET_ADD;
    else if (s.form == SLOOP_SET_RIGHT && s.op2 == 0x24)
      s.form = s.op1 == 0x28 ? SLOOP_SET_ADD_REMAINDER : s.op1 == 0x26 ? SLOOP_SET_ADD_PRODUCT : SLOOP_SET_RIGHT_ADD;
  }
  // a select beside a for step, whose cases leave the for step's values and the select's b alone
  for (int q = 0; n == 2 && q < 2; ++q) {
    ScriptLoopStep& s = steps[q];
    const ScriptLoopStep& f = steps[1 - q];
    if (s.form == SLOOP_SELECT && f.form == SLOOP_NEXT_ADD)
      s.spares = !SelectWrites(d, s, f.a) && !SelectWrites(d, s, f.b) && !SelectWrites(d, s, &f.target->value) &&
                 !SelectWrites(d, s, s.b);
    if (s.spares) TabulateCases(d, s);
  }
  // the closing jump belongs to the last step
  ScriptLoopStep& lastStep = steps[n - 1];
  if (lastStep.count == 255) return;
  lastStep.crossesInside = lastStep.crossesInside || jump.line != lastStep.lastLine;
  lastStep.count = uint8_t(lastStep.count + 1);
  lastStep.last = jump.offset;
  lastStep.lastLine = jump.line;
  ScriptDecodedLoop loop{};
  loop.firstStep = int32_t(d.loopSteps.size());
  loop.stepCount = n;
  loop.firstGlobal = int32_t(d.loopGlobals.size());
  loop.firstLine = int32_t(d.loopLines.size());
  loop.callStep = -1;
  for (int k = 0; k < n; ++k)
    if (steps[k].call) loop.callStep = k;
  loop.jumpCrosses = d.entries[size_t(steps[0].entry)].line != jump.line;
  for (int k = 0; k < nLines; ++k) AddUnique(d.loopLines, size_t(loop.firstLine), lines[k]);
  for (int k = 0; k < nGlobals; ++k) AddUnique(d.loopGlobals, size_t(loop.firstGlobal), globals[k]);
  for (int k = 0; k < n; ++k) {
    ScriptLoopStep& s = steps[k];
    s.crossesToNext = s.lastLine != d.entries[size_t(steps[(k + 1) % n].entry)].line;
    if (s.lastLine != d.entries[size_t(s.entry)].line) s.crossesInside = true;
    loop.anyCross = loop.anyCross || s.crossesInside || s.crossesToNext;
    if (s.depth > loop.depth) loop.depth = s.depth;
  }
  loop.globalCount = int32_t(d.loopGlobals.size()) - loop.firstGlobal;
  loop.lineCount = int32_t(d.loopLines.size()) - loop.firstLine;
  d.loopSteps.insert(d.loopSteps.end(), steps, steps + n);
  jump.loop = int32_t(d.loops.size());
  jump.handler = SFAST_LOOP;
  d.loops.push_back(loop);
}

// The case list a select at entry e walks, as the select itself walks it; the
// select keeps its run operation when the list is not whole.
void DecodeSelect(Decoded& d, const uint8_t* code, int32_t length, ScriptDecodedEntry& e) {
  constexpr int kMaxCases = 64;
  ScriptSelectCase cases[kMaxCases];
  int n = 0;
  auto entry = [&](int32_t offset) { return offset >= 0 && offset < length ? d.entryAt[size_t(offset)] : -1; };
  for (int32_t p = e.offset + 1; n < kMaxCases;) {
    if (p < 0 || p >= length) return;
    const uint8_t op = code[p];
    if (op == 0x8F) {
      if (entry(p) < 0) return;
      cases[n++] = {SCASE_END, 0, 0, entry(p)};
      break;
    }
    const int32_t size = Script_CaseRecordSize(code + p);
    if (size < 3 || int64_t(p) + size > length || (op == 0x8B && int64_t(p) + 4 > length)) return;
    if (op != 0x8B) {  // a text case never takes an int
      ScriptSelectCase c{SCASE_DEFAULT, 0, 0, -1};
      if (op == 0x89) c = {SCASE_VALUE, int32_t(Script_ReadU32(code + p + 3)), 0, -1};
      if (op == 0x8A) c = {SCASE_RANGE, int32_t(Script_ReadU32(code + p + 3)), int32_t(Script_ReadU32(code + p + 7)), -1};
      int32_t body = p;  // behind the labels that share the body
      for (int32_t k; body >= 0 && body < length && (k = Script_CaseRecordSize(code + body)) > 0;) body += k;
      c.target = entry(body);
      if (c.target < 0) return;
      cases[n++] = c;
    }
    const int32_t distance = Script_CaseDistance(code + p);
    if (distance <= 0) return;
    p += distance;
  }
  if (n == 0 || cases[n - 1].kind != SCASE_END) return;
  e.kind = SFAST_SELECT;
  e.firstCase = int32_t(d.selectCases.size());
  e.caseCount = n;
  e.rangeCount = 0;
  d.selectCases.insert(d.selectCases.end(), cases, cases + n);
  // the walk's targets over the values the cases before a default name, as
  // ranges of one target, for a search by halves whose branches predict
  // where a table's load would wait for the value; for a few cases the
  // walk is as fast
  constexpr int64_t kMaxSpan = 256;
  constexpr int kFewCases = 8;
  int64_t low = INT32_MAX, high = INT32_MIN;
  int walked = 0;
  for (; walked < n && cases[walked].kind != SCASE_DEFAULT; ++walked) {
    if (cases[walked].kind == SCASE_VALUE || cases[walked].kind == SCASE_RANGE) {
      low = std::min<int64_t>(low, cases[walked].low);
      high = std::max<int64_t>(high, cases[walked].kind == SCASE_RANGE ? cases[walked].high : cases[walked].low);
    }
  }
  if (walked <= kFewCases || low > high || high - low >= kMaxSpan) return;
  const int32_t other = Script_CaseTarget(cases, n, int32_t(low > INT32_MIN ? low - 1 : high + 1));  // no case's value
  e.firstRange = int32_t(d.selectCases.size());
  for (int64_t v = low; v <= high; ++v) {
    const int32_t to = Script_CaseTarget(cases, n, int32_t(v));
    ScriptSelectCase* last = d.selectCases.size() > size_t(e.firstRange) ? &d.selectCases.back() : nullptr;
    if (last && last->target == to && last->high == v - 1) last->high = int32_t(v);
    else if (to != other) d.selectCases.push_back({SCASE_RANGE, int32_t(v), int32_t(v), to});
  }
  e.rangeCount = int32_t(d.selectCases.size()) - e.firstRange;
  d.selectCases.push_back({SCASE_END, 0, 0, other});
}

// A case label reached from the body before it goes to endselect: a jump.
void DecodeCaseReached(Decoded& d, const uint8_t* code, int32_t length, ScriptDecodedEntry& e) {
  int32_t p = e.offset;
  while (p >= 0 && int64_t(p) + 4 <= length && Script_CaseRecordSize(code + p) > 0) {
    const int32_t distance = Script_CaseDistance(code + p);
    if (distance <= 0) break;
    p += distance;
  }
  if (p < 0 || p >= length || code[p] != 0x8F || d.entryAt[size_t(p)] < 0) return;
  e.kind = SFAST_JUMP;
  e.target = d.entryAt[size_t(p)];
}

// ---- the bodies of int functions, whose calls run without stack places ----

// Whether the instruction may stand in such a body, from header h to the entry end behind it.
bool FramelessSingle(const ScriptDecodedEntry* entries, int32_t h, int32_t end, int32_t codeLength,
                     const ScriptDecodedEntry& e) {
  auto inside = [&](int32_t to) { return to > h && to < end; };
  switch (e.kind) {
    case SFAST_PUSH_SLOT: return e.arg <= -3;  // a parameter or the count, never the frame's own two places
    case SFAST_PUSH_CONST: return e.constant.type == STC_INT;
    case SFAST_BINARY:
    case SFAST_NOTHING:
    case SFAST_DROP:
    case SFAST_RETURN:
    case SFAST_RETURN_VALUE: return true;
    case SFAST_JUMP:
    case SFAST_JUMP_ZERO: return inside(e.target);
    case SFAST_CALL:
      return e.target >= 0 && entries[e.target].kind == SFAST_ENTER && e.offset + e.length < codeLength &&
             e.next >= 0;
    default: return false;
  }
}

// The form of entry e of such a body; its fused run's values from its micro
// steps: an operand or an operator on two operands each.
ScriptFramelessForm FormOf(const ScriptDecodedEntry* entries, const ScriptDecodedEntry& e,
                           const ScriptMicroStep* steps) {
  ScriptFramelessForm f{};
  f.frameless = true;
  f.count = e.count;
  f.depth = e.depth;
  f.line = e.line;
  f.past = -1;
  f.next = e.next, f.target = e.target, f.last = e.offset;
  f.kind = e.sink                     ? SFL_STEPS
           : e.kind == SFAST_DROP    ? SFL_DROP
           : e.kind == SFAST_NOTHING ? SFL_NOTHING
                                     : SFL_SINGLE;
  if (f.kind == SFL_DROP) f.op = uint8_t(e.arg);
  if (!e.sink) return f;
  f.next = e.runNext, f.target = e.runTarget, f.last = e.runLast;
  const ScriptMicroStep* s = steps + e.firstStep;
  if (e.sink == SSINK_RETURN && e.borrowed == 2 && e.steps == 1 && s[0].kind == SMICRO_OPERATOR) {
    f.kind = SFL_RETURN_TOP;
    f.op = s[0].op;
    return f;
  }
  if (e.borrowed) return f;
  ScriptFramelessValue v[SCRIPT_FRAMELESS_VALUES];
  int n = 0;
  for (int k = 0; k < e.steps; ++k) {
    const ScriptMicroStep& m = s[k];
    if (m.kind == SMICRO_CONST || m.kind == SMICRO_SLOT) {
      if (n == SCRIPT_FRAMELESS_VALUES || (m.kind == SMICRO_CONST && m.constant.type != STC_INT) ||
          (m.kind == SMICRO_SLOT && (m.arg > -3 || m.arg < INT16_MIN + 1)))
        return f;
      v[n++] = {int16_t(m.kind == SMICRO_SLOT ? m.arg : INT16_MIN), INT16_MIN, 0, 0,
                m.kind == SMICRO_CONST ? m.constant.value : 0u, 0u};
    } else if (m.kind == SMICRO_OPERATOR && n >= 2 && !v[n - 1].op && !v[n - 2].op) {
      v[n - 2].bSlot = v[n - 1].aSlot;
      v[n - 2].bValue = v[n - 1].aValue;
      v[n - 2].op = m.op;
      --n;
    } else {
      return f;
    }
  }
  const uint8_t kind = e.sink == SSINK_JUMP_ZERO && n == 1 && e.runTarget >= 0 ? SFL_TEST
                       : e.sink == SSINK_CALL && n >= 1                       ? SFL_CALL
                       : e.sink == SSINK_RETURN && n == 1                     ? SFL_RETURN
                                                                              : SFL_STEPS;
  if (kind == SFL_STEPS) return f;
  for (int k = 0; k < n; ++k) {
    ScriptFramelessValue& x = v[k];
    const bool slotA = x.aSlot != INT16_MIN, slotB = x.bSlot != INT16_MIN;
    x.shape = !x.op ? (slotA ? SFV_SLOT : SFV_CONSTANT) : slotA && !slotB ? SFV_SLOT_CONSTANT : SFV_ANY;
  }
  if (kind == SFL_CALL) {
    for (int k = 0; k < n; ++k) {
      if (v[k].shape == SFV_CONSTANT) {
        f.constants[k] = v[k].aValue;
        continue;
      }
      if (f.computed == SCRIPT_FRAMELESS_COMPUTED) return f;
      f.which[f.computed] = uint8_t(k);
      f.v[f.computed++] = v[k];
    }
    const ScriptDecodedEntry& call = entries[e.sinkArg];
    const ScriptDecodedEntry& header = entries[call.target];
    f.ret = uint32_t(call.offset + call.length);
    f.scope = call.arg;
    f.headerOffset = header.offset;
    f.headerLine = header.line;
    f.enterAt = header.next;
    const ScriptDecodedEntry& after = entries[call.next];
    f.past = call.next;
    f.target = -1;
    if (after.kind == SFAST_DROP)
      f.target = after.next, f.op = uint8_t(after.arg), f.pastOffset = after.offset, f.pastLine = after.line;
  } else {
    f.v[0] = v[0];
  }
  if (kind == SFL_TEST && entries[e.runTarget].kind == SFAST_NOTHING) {
    const ScriptDecodedEntry& nothing = entries[e.runTarget];
    f.past = nothing.next, f.pastOffset = nothing.offset, f.pastLine = nothing.line;
  }
  f.kind = kind;
  f.values = uint8_t(n);
  return f;
}

// Marks the headers and body entries of functions that only compute ints
// from their parameters and constants and call only such functions
// (frameless), gives the body entries that start no loop form the handler
// SFAST_FRAMELESS, and makes the forms of their runs (forms: one per entry).
void MarkFramelessBodies(ScriptDecodedEntry* entries, int32_t count, int32_t codeLength,
                         const ScriptMicroStep* steps, std::vector<ScriptFramelessForm>* forms) {
  forms->assign(size_t(count), ScriptFramelessForm{});
  // every header whose body has only such instructions, then none that calls another function
  std::vector<char> pure(size_t(count), 0);
  for (int32_t h = 0; h < count; ++h) {
    const ScriptDecodedEntry& header = entries[h];
    const int32_t end = header.target;
    if (header.kind != SFAST_ENTER || end <= h + 1 || end >= count || entries[end - 1].kind != SFAST_RETURN)
      continue;
    bool ok = true;
    for (int32_t j = h + 1; ok && j < end; ++j) ok = FramelessSingle(entries, h, end, codeLength, entries[j]);
    pure[size_t(h)] = ok;
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t h = 0; h < count; ++h) {
      if (!pure[size_t(h)]) continue;
      for (int32_t j = h + 1; j < entries[h].target; ++j) {
        if (entries[j].kind == SFAST_CALL && !pure[size_t(entries[j].target)]) {
          pure[size_t(h)] = 0;
          changed = true;
          break;
        }
      }
    }
  }
  for (int32_t h = 0; h < count; ++h) {
    if (!pure[size_t(h)]) continue;
    entries[h].frameless = true;
    ScriptFramelessForm& header = (*forms)[size_t(h)];
    header.frameless = true;
    header.count = 1;
    header.line = entries[h].line;
    header.next = entries[h].next;
    for (int32_t j = h + 1; j < entries[h].target; ++j) {
      ScriptDecodedEntry& e = entries[j];
      e.frameless = true;
      (*forms)[size_t(j)] = FormOf(entries, e, steps);
      if (e.handler == e.runHandler) e.handler = SFAST_FRAMELESS;
    }
  }
}

bool Build(Decoded& d, const ScriptContext* ctx, const ScriptRunOp* runOps) {
  const int32_t length = ctx->codeLength;
  const uint8_t* code = static_cast<const uint8_t*>(TA_ToPtr(ctx->codeStart, uint32_t(length)));
  if (!code || length <= 0 || uint32_t(length) > SCRIPT_CODE_SIZE) return false;
  d.entries.clear();
  d.steps.clear();
  d.loops.clear();
  d.loopSteps.clear();
  d.loopGlobals.clear();
  d.loopLines.clear();
  d.loopTargets.clear();
  d.selectCases.clear();
  d.entryAt.assign(size_t(length) + 1, -1);
  int32_t lineNow = -1, lineEnd = -1;  // the line whose code range holds the offset
  for (int32_t at = 0; at < length;) {
    int32_t n = Script_InstructionOperandLength(code + at);
    if (n < 0 || int64_t(at) + 1 + n > length) return false;
    if (at >= lineEnd) {
      lineNow = Script_LineFromCodeAddress(at);
      lineEnd = lineNow >= 0 && lineNow + 1 < SCRIPT_MAX_LINES ? Script_LineTable()[lineNow + 1].codeStart : at + 1;
      if (lineNow < 0 || lineEnd <= at) lineEnd = at + 1;
    }
    ScriptDecodedEntry e{};
    e.opcode = code[at];
    e.length = n + 1;
    e.offset = at;
    e.line = lineNow;
    e.target = -1;
    e.runTarget = -1;
    uint8_t bytes[8] = {};  // the instruction, so that no form reads past it
    std::memcpy(bytes, code + at, size_t(n + 1 < 8 ? n + 1 : 8));
    DecodeSingle(bytes, n, runOps[code[at]], ctx->codeStart + TAddr(at), &e);
    d.entryAt[size_t(at)] = int32_t(d.entries.size());
    d.entries.push_back(e);
    at += 1 + n;
  }
  ScriptDecodedEntry end{};
  end.kind = SFAST_END;
  end.offset = length;
  end.line = Script_LineFromCodeAddress(length);
  end.target = end.runTarget = -1;
  d.entryAt[size_t(length)] = int32_t(d.entries.size());
  d.entries.push_back(end);
  for (size_t i = 0; i + 1 < d.entries.size(); ++i) {
    ScriptDecodedEntry& e = d.entries[i];
    e.next = d.entryAt[size_t(e.offset + e.length)];
  }
  ResolveTargets(d, code);
  for (size_t i = 0; i + 1 < d.entries.size(); ++i) {
    ScriptDecodedEntry& e = d.entries[i];
    const ScriptRunOp run = runOps[e.opcode];
    if (run == Script_RunSelect && e.length == 1) DecodeSelect(d, code, length, e);
    if (run == Script_RunCaseReached) DecodeCaseReached(d, code, length, e);
  }
  for (size_t i = 0; i + 1 < d.entries.size(); ++i) DecodeRun(d, i);
  for (ScriptMicroStep& m : d.steps)  // in their final place
    m.source = m.kind == SMICRO_CONST ? &m.constant : m.kind == SMICRO_GLOBAL ? &Script_Globals()[m.arg].value : nullptr;
  for (ScriptDecodedEntry& e : d.entries) {
    e.handler = e.kind;
    if (e.sink) ShapeRun(d, e), e.handler = RunHandler(e);
    else e.count = 1;
  }
  for (size_t i = 0; i + 1 < d.entries.size(); ++i) FindAppend(d, code, ctx->codeStart, runOps, i);
  for (ScriptDecodedEntry& e : d.entries)
    if (e.handler == SFAST_JUMP && e.target >= 0 && d.entries[size_t(e.target)].kind == SFAST_NOTHING)
      e.handler = SFAST_JUMP_NOTHING, e.count = 2;
  for (ScriptDecodedEntry& e : d.entries) FuseLoopStep(d, e), e.runHandler = e.handler, e.loop = -1;
  for (size_t j = 0; j + 1 < d.entries.size(); ++j) FindLoop(d, j);
  // a slice that ended inside a loop goes on in its form at the step where it stopped
  d.loopStepAt.assign(d.entries.size(), -1);
  for (size_t l = 0; l < d.loops.size(); ++l) {
    const ScriptDecodedLoop& loop = d.loops[l];
    for (int32_t k = 0; k < loop.stepCount; ++k) {
      ScriptDecodedEntry& e = d.entries[size_t(d.loopSteps[size_t(loop.firstStep + k)].entry)];
      if (e.handler != e.runHandler || d.loopStepAt[size_t(&e - d.entries.data())] >= 0) continue;
      e.handler = SFAST_LOOP_STEP;
      d.loopStepAt[size_t(&e - d.entries.data())] = int32_t(l) * SCRIPT_LOOP_MAX_STEPS + k;
    }
  }
  MarkFramelessBodies(d.entries.data(), int32_t(d.entries.size()), length, d.steps.data(), &d.frameless);
  d.view = {d.entries.data(),     d.steps.data(),     d.loops.data(),       d.loopSteps.data(),
            d.loopGlobals.data(), d.loopLines.data(), d.selectCases.data(), d.entryAt.data(),
            d.loopStepAt.data(),  length,             d.frameless.data(), d.loopTargets.data()};
  return true;
}
}  // namespace

void Script_NoteCodeChange() { ++g_codeStamp; }
uint32_t Script_CodeStamp() { return g_codeStamp; }

const ScriptDecodedCode* Script_DecodedCode(const ScriptContext* ctx, const ScriptRunOp* runOps) {
  if (!ctx || !runOps) return nullptr;
  Decoded& d = g_decoded;
  if (d.stamp != g_codeStamp || d.codeStart != ctx->codeStart || d.codeLength != ctx->codeLength ||
      d.runOps != runOps) {
    d.stamp = g_codeStamp;
    d.codeStart = ctx->codeStart;
    d.codeLength = ctx->codeLength;
    d.runOps = runOps;
    d.valid = Build(d, ctx, runOps);
  }
  return d.valid ? &d.view : nullptr;
}
