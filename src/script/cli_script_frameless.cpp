#include "script/cli_script_frameless.h"

#include <cstring>

#include "script/cli_script_arith.h"

namespace {
// By a frame's base: the entry its return goes on at, its caller's lowest
// place and, where that entry drops values (the arguments), how many, its
// offset and line and the entry behind it (else -1): kept beside the copy so
// that a return waits on no load of them.
struct Back {
  int32_t to, lo;
  int32_t afterDrop, dropOffset, dropLine;
  int32_t dropArg;
};
// The same of the entry to a return goes on at.
Back BackOf(const ScriptDecodedEntry* entries, int32_t to, int32_t lo) {
  const ScriptDecodedEntry& drop = entries[to];
  if (drop.kind != SFAST_DROP) return {to, lo, -1, 0, 0, 0};
  return {to, lo, drop.next, drop.offset, drop.line, drop.arg};
}

// The lowest place of the frame at frame base fb (its result) when its count
// and its own two places are in order; else -1.
int32_t FrameLow(const ScriptValueSlot* stack, int32_t fb) {
  if (fb < 4 || fb > SCRIPT_STACK_SIZE) return -1;
  const ScriptValue& count = stack[fb - 3].v;
  if (count.type != STC_INT || count.value > 16 || fb - 4 - int32_t(count.value) < 0) return -1;
  if ((stack[fb - 2].v.type & ST_ATTR_CLEAR) != STC_CODEADDR || stack[fb - 1].v.type != STC_INT ||
      stack[fb - 1].v.value > 255)
    return -1;
  return fb - 4 - int32_t(count.value);
}

// The values of the places from..to of the stack into out, false unless every
// one but the frame's own two places (at fb) is an int of the stack's own.
bool TakeValues(const ScriptValueSlot* stack, int32_t fb, int32_t from, int32_t to, uint32_t* out) {
  for (int32_t k = from; k < to; ++k) {
    const ScriptValueSlot& s = stack[k];
    if ((k < fb - 2 || k >= fb) && (s.v.type != STC_INT || s.owner != SOWN_STACK)) return false;
    out[k - from] = s.v.value;
  }
  return true;
}

// The compact copy: the value of every stack place by its index, from the
// run's lowest one on.
uint32_t g_values[SCRIPT_STACK_SIZE + SCRIPT_FRAMELESS_VALUES];
Back g_back[SCRIPT_STACK_SIZE + 1];

// Takes the caller's frame of the frame at fb (the copy's lowest) and the
// places between them into the copy, when the caller runs such a body too;
// the copy's new lowest place (*to: the entry the return goes on at), or -1.
int32_t TakeCaller(const ScriptValueSlot* stack, const ScriptDecodedCode* dc, uint32_t* vs, int32_t base,
                   int32_t fb, int32_t* to) {
  const int32_t caller = int32_t(vs[fb - 1]);
  const uint32_t ret = vs[fb - 2];
  if (caller > base || ret >= uint32_t(dc->codeLength)) return -1;
  *to = dc->entryAt[ret];
  if (*to < 0 || !dc->entries[*to].frameless) return -1;
  const int32_t low = FrameLow(stack, caller);
  return low >= 0 && TakeValues(stack, caller, low, base, vs + low) ? low : -1;
}

// The values of a fused run's micro steps, on the values it borrows from the
// top, into r; how many, or -1 where one is not as its fast form needs (a
// slot outside the frame's, a division by zero).
int StepValues(const ScriptMicroStep* s, int n, const uint32_t* vs, int32_t sp, int32_t fb, int32_t lo,
               int borrowed, uint32_t* r) {
  int k = 0;
  for (; k < borrowed; ++k) r[k] = vs[sp - borrowed + k];
  for (const ScriptMicroStep* end = s + n; s < end; ++s) {
    switch (s->kind) {
      case SMICRO_CONST:
        if (s->constant.type != STC_INT) return -1;
        r[k++] = s->constant.value;
        break;
      case SMICRO_SLOT: {
        const int32_t at = fb + s->arg;
        if (at < lo || s->arg > -3) return -1;
        r[k++] = vs[at];
        break;
      }
      case SMICRO_OPERATOR:
        if (k < 2 || !Script_IntOperate(s->op, r[k - 2], r[k - 1], &r[k - 2])) return -1;
        --k;
        break;
      default: return -1;
    }
  }
  return k;
}

// The run; kDebugger: on the debugger path, with the line table.
template <bool kDebugger>
int32_t RunFrameless(ScriptContext* ctx, const ScriptDecodedCode* dc, int32_t i, int32_t* budgetIo, int32_t* diagIo,
                     const ScriptLineInfo* linesIn, int* lineIo, bool* crossed) {
  const ScriptLineInfo* const lines = kDebugger ? linesIn : nullptr;
  // the running frame: result, arguments, count, return address, saved frame base
  ScriptValueSlot* stack = ctx->stack;
  const int32_t fbReal = ctx->run.frameBase;
  const int32_t depth0 = int32_t(ctx->depth);
  if (ctx->debugCommand == 7 || fbReal > depth0 || depth0 > SCRIPT_STACK_SIZE) return i;
  int32_t base = FrameLow(stack, fbReal);  // the copy's lowest place
  uint32_t* vs = g_values;
  if (base < 0 || !TakeValues(stack, fbReal, base, depth0, vs + base)) return i;
  const ScriptDecodedEntry* entries = dc->entries;
  const ScriptFramelessForm* forms = dc->frameless;
  int32_t fb0 = fbReal;  // the frame the engine returns from: the lowest the copy holds
  constexpr int32_t limit = SCRIPT_STACK_SIZE;
  int32_t sp = depth0, fb = fbReal;
  int32_t lo = base;  // the running frame's lowest place: its result
  int32_t peak = 0;
  int32_t budget = *budgetIo, diag = *diagIo;
  int line = *lineIo;
  const int32_t sp0 = sp;
  bool called = false;  // a call's return address on top, its function not entered yet
  int32_t calledFrom = -1;  // the entry behind that call
  uint32_t r[SCRIPT_FUSED_MAX_DEPTH + 2];
  int values = 0;
  // leaves the running frame, which the run entered, with its result at lo when given
  Back* const back = g_back;
  Back left{};  // of the frame left last
  auto leave = [&]() __attribute__((always_inline)) {
    left = back[fb];
    sp = fb - 2;
    fb = int32_t(vs[fb - 1]);
    lo = left.lo;
    if (ctx->scopeDepth > 0) --ctx->scopeDepth;
    return left.to;
  };
  // enters the function whose header follows the call just pushed (its
  // return going on at entry to); false where its count does not fit
  auto enter = [&](const Back& to) __attribute__((always_inline)) {
    const uint32_t n = vs[sp - 2];
    if (n > 16 || sp - 3 - int32_t(n) < fb || sp >= limit) return false;
    vs[sp] = uint32_t(fb);
    ++sp;
    back[sp] = to;
    back[sp].lo = lo;
    fb = sp;
    lo = fb - 4 - int32_t(n);
    return true;
  };
  // whether the debugger path may pass into line l (it then does)
  auto passes = [&](int l) __attribute__((always_inline)) {
    if (!kDebugger || l == line) return true;
    if (!Script_QuietLine(lines, l)) return false;
    line = l;
    *crossed = true;
    return true;
  };
  // Before the return of the frame the run started in, to a caller in such a
  // body: the caller's frame and the places below the returning one taken in
  // too, so that the run goes on there. False where the engine returns.
  auto rebase = [&]() __attribute__((always_inline)) {
    int32_t to;
    const int32_t low = TakeCaller(stack, dc, vs, base, fb, &to);
    if (low < 0) return false;
    back[fb] = BackOf(entries, to, low);
    base = low;
    fb0 = int32_t(vs[fb - 1]);
    return true;
  };
  const ScriptDecodedEntry* ep = nullptr;
  const ScriptFramelessForm* fp = nullptr;
  int32_t next = -1;
  // an operand of a value; false for a slot below the frame's places
  auto operand = [&](int16_t slot, uint32_t constant, uint32_t* v) __attribute__((always_inline)) {
    if (slot == INT16_MIN) {
      *v = constant;
      return true;
    }
    const int32_t at = fb + slot;
    if (at < lo) return false;
    *v = vs[at];
    return true;
  };
  // a value of a form; false for a slot below the frame's places or an error
  auto value = [&](const ScriptFramelessValue& x, uint32_t* v) __attribute__((always_inline)) {
    uint32_t b;
    if (x.shape == SFV_SLOT_CONSTANT) {
      const int32_t at = fb + x.aSlot;
      return at >= lo && Script_IntOperate(x.op, vs[at], x.bValue, v);
    }
    if (!operand(x.aSlot, x.aValue, v)) return false;
    return !x.op || (operand(x.bSlot, x.bValue, &b) && Script_IntOperate(x.op, *v, b, v));
  };
  static const void* const kForms[] = {&&f_single, &&f_test,  &&f_call, &&f_return,
                                       &&f_return_top, &&f_steps, &&f_drop, &&f_nothing};
  // (on the fast path an empty budget goes to f_single, which stops: every
  // form's count is at least 1)
#define XUT_FL_NEXT()                                                        \
  do {                                                                       \
    if (kDebugger && budget <= 0) goto stop;                                 \
    fp = &forms[i];                                                          \
    if (kDebugger && !fp->frameless) goto stop;                              \
    if (lines && fp->line != line) {                                         \
      if (!Script_QuietLine(lines, fp->line)) goto stop;                     \
      line = fp->line;                                                       \
      *crossed = true;                                                       \
    }                                                                        \
    goto* kForms[budget >= fp->count ? fp->kind : uint8_t(SFL_SINGLE)];      \
  } while (0)
  // a fused run done: its instructions counted, on to next
#define XUT_FL_MOVED(lastOffset, most)                                           \
  do {                                                                           \
    if ((most) > peak) peak = (most);                                            \
    budget -= fp->count;                                                         \
    diag = (lastOffset);                                                         \
    i = next;                                                                    \
    XUT_FL_NEXT();                                                               \
  } while (0)
  // the same for a form that is no call or return: on the debugger path one
  // that stays on itself ends the slice
#define XUT_FL_RAN(lastOffset, most)        \
  do {                                      \
    if (lines && next == i) budget = 0;     \
    XUT_FL_MOVED(lastOffset, most);         \
  } while (0)
  // a form done whose next one, of the kind wanted, runs without a dispatch
#define XUT_FL_INTO(wanted, label, lastOffset, most)                                                      \
  do {                                                                                                    \
    if (forms[next].kind == (wanted) && budget >= fp->count + forms[next].count && passes(forms[next].line)) { \
      if ((most) > peak) peak = (most);                                                                   \
      budget -= fp->count;                                                                                \
      diag = (lastOffset);                                                                                \
      i = next;                                                                                           \
      fp = &forms[i];                                                                                     \
      goto label;                                                                                         \
    }                                                                                                     \
  } while (0)
  // a return done: the caller's drop of its arguments behind the call goes
  // with it
#define XUT_FL_RETURNED(lastOffset, most)                                                     \
  do {                                                                                        \
    if (left.afterDrop >= 0 && budget > fp->count && left.dropArg <= sp - fb && passes(left.dropLine)) { \
      if ((most) > peak) peak = (most);                                                       \
      sp -= left.dropArg;                                                                     \
      budget -= fp->count + 1;                                                                \
      diag = left.dropOffset;                                                                 \
      i = left.afterDrop;                                                                     \
      XUT_FL_NEXT();                                                                          \
    }                                                                                         \
    XUT_FL_MOVED(lastOffset, most);                                                           \
  } while (0)

  XUT_FL_NEXT();
f_test : {
  uint32_t v;
  if (!value(fp->v[0], &v)) goto f_single;
  if (!v && fp->past >= 0 && budget > fp->count && passes(fp->pastLine)) {
    // the endif jumped to with it
    if (sp + fp->depth > peak) peak = sp + fp->depth;
    budget -= fp->count + 1;
    diag = fp->pastOffset;
    i = fp->past;
    XUT_FL_NEXT();
  }
  next = v ? fp->next : fp->target;
  if (v) XUT_FL_INTO(SFL_RETURN, f_return, fp->last, sp + fp->depth);  // "if ... then return ..."
  XUT_FL_RAN(fp->last, sp + fp->depth);
}
f_drop:
  if (fp->op > sp - fb) goto stop;
  sp -= fp->op;
  next = fp->next;
  XUT_FL_RAN(fp->last, fp->op ? sp : 0);
f_nothing:
  next = fp->next;
  XUT_FL_RAN(fp->last, 0);
f_call : {
  const int32_t under = sp;
  if (under + fp->depth > limit || (lines && fp->headerLine != line && !Script_QuietLine(lines, fp->headerLine)))
    goto f_single;
  std::memcpy(&vs[under], fp->constants, sizeof fp->constants);  // the places above the values are free
  for (int k = 0; k < fp->computed; ++k)
    if (!value(fp->v[k], &vs[under + fp->which[k]])) goto f_single;
  sp = under + fp->values;
  vs[sp++] = fp->ret;
  if (!enter({fp->past, 0, fp->target, fp->pastOffset, fp->pastLine, fp->op})) {
    sp = under;
    goto f_single;
  }
  if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) ctx->scopeStack[ctx->scopeDepth++] = fp->scope;
  if (lines && fp->headerLine != line) line = fp->headerLine, *crossed = true;
  next = fp->enterAt;
  XUT_FL_INTO(SFL_TEST, f_test, fp->headerOffset, under + fp->depth);  // a body that starts "if ... then"
  XUT_FL_MOVED(fp->headerOffset, under + fp->depth);
}
f_return : {
  uint32_t v;
  if (sp + fp->depth > limit || !value(fp->v[0], &v) || (fb == fb0 && !rebase())) goto f_single;
  const int32_t most = sp + fp->depth;
  vs[lo] = v;
  next = leave();
  XUT_FL_RETURNED(fp->last, most);
}
f_return_top : {
  uint32_t v;
  if (sp - 2 < fb || !Script_IntOperate(fp->op, vs[sp - 2], vs[sp - 1], &v) || (fb == fb0 && !rebase()))
    goto f_single;
  const int32_t most = sp - 2 + fp->depth;
  vs[lo] = v;
  next = leave();
  XUT_FL_RETURNED(fp->last, most);
}
f_steps : {
  // any other run of the body, by its micro steps
  ep = &entries[i];
  const ScriptDecodedEntry& e = *ep;
  const int32_t under = sp - e.borrowed;
  if (under < fb || under + e.depth > limit ||
      !(e.sink == SSINK_JUMP_ZERO || e.sink == SSINK_PUSH || e.sink == SSINK_VALUES || e.sink == SSINK_CALL ||
        e.sink == SSINK_RETURN) ||
      (values = StepValues(dc->steps + e.firstStep, e.steps, vs, sp, fb, lo, e.borrowed, r)) < 0)
    goto f_single;
  switch (e.sink) {
    case SSINK_JUMP_ZERO:
      if (values != 1 || (!r[0] && e.runTarget < 0)) goto f_single;
      next = r[0] ? e.runNext : e.runTarget;
      sp = under;
      break;
    case SSINK_PUSH:
    case SSINK_VALUES:
      for (int k = 0; k < values; ++k) vs[under + k] = r[k];
      sp = under + values;
      next = e.runNext;
      break;
    case SSINK_CALL: {
      const ScriptDecodedEntry& call = entries[e.sinkArg];
      const ScriptDecodedEntry& header = entries[call.target];
      if (lines && header.line != line && !Script_QuietLine(lines, header.line)) goto f_single;
      for (int k = 0; k < values; ++k) vs[under + k] = r[k];
      sp = under + values;
      vs[sp++] = uint32_t(call.offset + call.length);
      if (!enter(BackOf(entries, call.next, 0))) {
        sp = under;
        goto f_single;
      }
      if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) ctx->scopeStack[ctx->scopeDepth++] = call.arg;
      if (lines && header.line != line) line = header.line, *crossed = true;
      next = header.next;
      XUT_FL_MOVED(header.offset, under + e.depth);
    }
    default:  // SSINK_RETURN
      if (values != 1 || (fb == fb0 && !rebase())) goto f_single;
      vs[lo] = r[0];
      next = leave();
      XUT_FL_RETURNED(e.runLast, under + e.depth);
  }
  XUT_FL_RAN(e.runLast, under + e.depth);
}
f_single : {
  ep = &entries[i];
  const ScriptDecodedEntry& e = *ep;
  if (budget <= 0) goto stop;
  switch (e.kind) {
    case SFAST_PUSH_SLOT: {
      const int32_t at = fb + e.arg;
      if (at < lo || sp >= limit) goto stop;
      vs[sp++] = vs[at];
      next = e.next;
      break;
    }
    case SFAST_PUSH_CONST:
      if (sp >= limit) goto stop;
      vs[sp++] = e.constant.value;
      next = e.next;
      break;
    case SFAST_BINARY:
      if (sp - fb < 2 || !Script_IntOperate(uint8_t(e.arg), vs[sp - 2], vs[sp - 1], &vs[sp - 2])) goto stop;
      --sp;
      next = e.next;
      break;
    case SFAST_JUMP_ZERO:
      if (sp <= fb || (!vs[sp - 1] && e.target < 0)) goto stop;
      next = vs[--sp] ? e.next : e.target;
      break;
    case SFAST_JUMP:
      if (e.target < 0) goto stop;
      next = e.target;
      break;
    case SFAST_NOTHING: next = e.next; break;
    case SFAST_DROP:
      if (e.arg > sp - fb) goto stop;
      sp -= e.arg;
      next = e.next;
      break;
    case SFAST_CALL:
      if (sp >= limit) goto stop;
      vs[sp++] = uint32_t(e.offset + e.length);
      if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) ctx->scopeStack[ctx->scopeDepth++] = e.arg;
      called = true;
      calledFrom = e.next;
      next = e.target;
      break;
    case SFAST_ENTER:
      // only ever after this run's call: its return address on top
      if (!enter(BackOf(entries, calledFrom, 0))) goto stop;
      called = false;
      next = e.next;
      break;
    case SFAST_RETURN_VALUE:
      if (sp <= fb || (fb == fb0 && !rebase())) goto stop;
      vs[lo] = vs[sp - 1];
      next = leave();
      break;
    case SFAST_RETURN:
      if (fb == fb0 && !rebase()) goto stop;
      next = leave();
      break;
    default: goto stop;
  }
  // the places' highest, and whether any changed (see the end)
  if (sp > peak && e.kind != SFAST_NOTHING && e.kind != SFAST_JUMP && (e.kind != SFAST_DROP || e.arg)) peak = sp;
  --budget;
  diag = e.offset;
  if (lines && next == i && e.kind != SFAST_RETURN && e.kind != SFAST_RETURN_VALUE) budget = 0;
  i = next;
  XUT_FL_NEXT();
}
#undef XUT_FL_RETURNED
#undef XUT_FL_INTO
#undef XUT_FL_RAN
#undef XUT_FL_MOVED
#undef XUT_FL_NEXT
stop:
  if (budget == *budgetIo) return i;  // nothing ran
  // the places from the starting frame's on; the frames the run entered have their return addresses
  for (int32_t k = fb0; k < sp; ++k) stack[k] = {{STC_INT, vs[k]}, SOWN_STACK};
  for (int32_t k = sp; k < depth0; ++k) stack[k] = {{0, 0}, 0};
  for (int32_t f = fb; f > fb0; f = int32_t(vs[f - 1])) stack[f - 2].v.type = STC_CODEADDR;
  if (called) stack[sp - 1].v.type = STC_CODEADDR;
  ctx->depth = uint32_t(sp);
  ctx->run.frameBase = fb;
  if (uint32_t(peak) > ctx->peakDepth) ctx->peakDepth = uint32_t(peak);
  if (peak > 0 || sp != sp0) ctx->stackChanged = 1;  // a place was pushed, popped or written
  *budgetIo = budget;
  *diagIo = diag;
  *lineIo = line;
  return i;
}
}  // namespace

int32_t Script_RunFrameless(ScriptContext* ctx, const ScriptDecodedCode* dc, int32_t i, int32_t* budget,
                            int32_t* diag, const ScriptLineInfo* lines, int* line, bool* crossed) {
  return lines ? RunFrameless<true>(ctx, dc, i, budget, diag, lines, line, crossed)
               : RunFrameless<false>(ctx, dc, i, budget, diag, nullptr, line, crossed);
}
