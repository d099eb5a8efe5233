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

// The run's state: the compact copy, the frames on it and what the run has
// done so far. Kept in one place for the forms below, which the run inlines,
// so that all of it stays in registers.
template <bool kDebugger>
struct Frameless {
  ScriptContext* ctx;
  const ScriptDecodedEntry* entries;
  const ScriptLineInfo* lines;  // on the debugger path
  uint32_t* vs;                 // the copy
  Back* back;                   // by frame base
  int32_t sp, fb;               // the top; the running frame's base
  int32_t lo;                   // the running frame's lowest place: its result
  int32_t base;                 // the copy's lowest place
  int32_t fb0;                  // the frame the engine returns from: the lowest the copy holds
  int32_t peak, budget, diag;
  int line;
  bool* crossed;
  Back left;                 // of the frame left last
  bool called;               // a call's return address on top, its function not entered yet
  int32_t calledFrom;        // the entry behind that call

  // Whether the debugger path may pass into line l; PassInto then does.
  [[gnu::always_inline]] bool MayPass(int l) const { return !kDebugger || l == line || Script_QuietLine(lines, l); }
  [[gnu::always_inline]] void PassInto(int l) {
    if (kDebugger && l != line) line = l, *crossed = true;
  }
  // Both at once.
  [[gnu::always_inline]] bool Passes(int l) {
    if (!kDebugger || l == line) return true;
    if (!Script_QuietLine(lines, l)) return false;
    line = l;
    *crossed = true;
    return true;
  }
  [[gnu::always_inline]] void Note(int32_t most) {
    if (most > peak) peak = most;
  }
  [[gnu::always_inline]] void PushScope(int32_t scope) {
    if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) ctx->scopeStack[ctx->scopeDepth++] = scope;
  }
  // Leaves the running frame, which the run entered; the entry its return goes on at.
  [[gnu::always_inline]] int32_t Leave() {
    left = back[fb];
    sp = fb - 2;
    fb = int32_t(vs[fb - 1]);
    lo = left.lo;
    if (ctx->scopeDepth > 0) --ctx->scopeDepth;
    return left.to;
  }
  // Enters the function whose header follows the call just pushed (its
  // return going on at to); false where its count does not fit.
  [[gnu::always_inline]] bool Enter(const Back& to) {
    const uint32_t n = vs[sp - 2];
    if (n > 16 || sp - 3 - int32_t(n) < fb || sp >= SCRIPT_STACK_SIZE) return false;
    vs[sp] = uint32_t(fb);
    ++sp;
    back[sp] = to;
    back[sp].lo = lo;
    fb = sp;
    lo = fb - 4 - int32_t(n);
    return true;
  }
  // Before the return of the frame the run started in, to a caller in such a
  // body: the caller's frame and the places below the returning one taken in
  // too, so that the run goes on there. False where the engine returns.
  [[gnu::always_inline]] bool Rebase(const ScriptDecodedCode* dc) {
    int32_t to;
    const int32_t low = TakeCaller(ctx->stack, dc, vs, base, fb, &to);
    if (low < 0) return false;
    back[fb] = BackOf(entries, to, low);
    base = low;
    fb0 = int32_t(vs[fb - 1]);
    return true;
  }
  // Pushes a call's return address (the call's values below it from under
  // on) and enters its function (see Enter) with its scope and header line;
  // false, with the top back at under, where it does not fit.
  [[gnu::always_inline]] bool Call(int32_t under, uint32_t ret, const Back& to, int32_t scope, int headerLine) {
    vs[sp++] = ret;
    if (!Enter(to)) {
      sp = under;
      return false;
    }
    PushScope(scope);
    PassInto(headerLine);
    return true;
  }
  // Whether the running frame may return: the engine returns from fb0.
  [[gnu::always_inline]] bool MayReturn(const ScriptDecodedCode* dc) { return fb != fb0 || Rebase(dc); }
  // An operand of a value; false for a slot below the frame's places.
  [[gnu::always_inline]] bool Operand(int16_t slot, uint32_t constant, uint32_t* v) const {
    if (slot == INT16_MIN) {
      *v = constant;
      return true;
    }
    const int32_t at = fb + slot;
    if (at < lo) return false;
    *v = vs[at];
    return true;
  }
  // A value of a form; false for a slot below the frame's places or an error.
  [[gnu::always_inline]] bool Value(const ScriptFramelessValue& x, uint32_t* v) const {
    uint32_t b;
    if (x.shape == SFV_SLOT_CONSTANT) {
      const int32_t at = fb + x.aSlot;
      return at >= lo && Script_IntOperate(x.op, vs[at], x.bValue, v);
    }
    if (!Operand(x.aSlot, x.aValue, v)) return false;
    return !x.op || (Operand(x.bSlot, x.bValue, &b) && Script_IntOperate(x.op, *v, b, v));
  }
  // Drops n values of the running frame.
  [[gnu::always_inline]] bool Drop(int32_t n) {
    if (n > sp - fb) return false;
    sp -= n;
    return true;
  }
  // The result v at the running frame's lowest place and the frame left; the
  // entry its return goes on at.
  [[gnu::always_inline]] int32_t Return(uint32_t v) {
    vs[lo] = v;
    return Leave();
  }
};

// ---- the forms ----
// Each gives false, having changed nothing the run must undo, where the form
// does not hold; its instructions then run alone (f_single).

// A test's jump to an instruction that does nothing (its endif) taken with it,
// when the budget has room.
template <bool kD>
[[gnu::always_inline]] inline bool PastEndif(Frameless<kD>& st, const ScriptFramelessForm& f) {
  if (f.past < 0 || st.budget <= f.count || !st.Passes(f.pastLine)) return false;
  st.Note(st.sp + f.depth);
  st.budget -= f.count + 1;
  st.diag = f.pastOffset;
  return true;
}

// The values pushed, the call and its function's header; *most: the places' highest.
template <bool kD>
[[gnu::always_inline]] inline bool CallForm(Frameless<kD>& st, const ScriptFramelessForm& f, int32_t* most) {
  const int32_t under = st.sp;
  if (under + f.depth > SCRIPT_STACK_SIZE || !st.MayPass(f.headerLine)) return false;
  std::memcpy(&st.vs[under], f.constants, sizeof f.constants);  // the places above the values are free
  for (int k = 0; k < f.computed; ++k)
    if (!st.Value(f.v[k], &st.vs[under + f.which[k]])) return false;
  st.sp = under + f.values;
  if (!st.Call(under, f.ret, {f.past, 0, f.target, f.pastOffset, f.pastLine, f.op}, f.scope, f.headerLine))
    return false;
  *most = under + f.depth;
  return true;
}

// "return v[0]"; *next: the entry the return goes on at.
template <bool kD>
[[gnu::always_inline]] inline bool ReturnForm(Frameless<kD>& st, const ScriptDecodedCode* dc,
                                              const ScriptFramelessForm& f, int32_t* next, int32_t* most) {
  uint32_t v;
  if (st.sp + f.depth > SCRIPT_STACK_SIZE || !st.Value(f.v[0], &v) || !st.MayReturn(dc)) return false;
  *most = st.sp + f.depth;
  *next = st.Return(v);
  return true;
}

// The two values on top, op, returned.
template <bool kD>
[[gnu::always_inline]] inline bool ReturnTopForm(Frameless<kD>& st, const ScriptDecodedCode* dc,
                                                 const ScriptFramelessForm& f, int32_t* next, int32_t* most) {
  uint32_t v;
  if (st.sp - 2 < st.fb || !Script_IntOperate(f.op, st.vs[st.sp - 2], st.vs[st.sp - 1], &v) || !st.MayReturn(dc))
    return false;
  *most = st.sp - 2 + f.depth;
  *next = st.Return(v);
  return true;
}

// Any other run of the body, by its micro steps: their values into r, how
// many, or -1 where they or the run's sink do not hold.
template <bool kD>
[[gnu::always_inline]] inline int RunValuesOf(const Frameless<kD>& st, const ScriptDecodedCode* dc,
                                              const ScriptDecodedEntry& e, uint32_t* r) {
  const int32_t under = st.sp - e.borrowed;
  if (under < st.fb || under + e.depth > SCRIPT_STACK_SIZE ||
      !(e.sink == SSINK_JUMP_ZERO || e.sink == SSINK_PUSH || e.sink == SSINK_VALUES || e.sink == SSINK_CALL ||
        e.sink == SSINK_RETURN))
    return -1;
  return StepValues(dc->steps + e.firstStep, e.steps, st.vs, st.sp, st.fb, st.lo, e.borrowed, r);
}

// Such a run's values pushed in place of those it borrowed.
template <bool kD>
[[gnu::always_inline]] inline void PushValues(Frameless<kD>& st, const ScriptDecodedEntry& e, int values,
                                              const uint32_t* r) {
  const int32_t under = st.sp - e.borrowed;
  for (int k = 0; k < values; ++k) st.vs[under + k] = r[k];
  st.sp = under + values;
}

// Its sinks: a jump unless the value holds, ...
template <bool kD>
[[gnu::always_inline]] inline bool JumpZeroSink(Frameless<kD>& st, const ScriptDecodedEntry& e, int values,
                                                const uint32_t* r, int32_t* next) {
  if (values != 1 || (!r[0] && e.runTarget < 0)) return false;
  *next = r[0] ? e.runNext : e.runTarget;
  st.sp -= e.borrowed;
  return true;
}

// ... a call with its function's header (*offset: the header's), ...
template <bool kD>
[[gnu::always_inline]] inline bool CallSink(Frameless<kD>& st, const ScriptDecodedEntry& e, int values,
                                            const uint32_t* r, int32_t* next, int32_t* offset) {
  const ScriptDecodedEntry& call = st.entries[e.sinkArg];
  const ScriptDecodedEntry& header = st.entries[call.target];
  const int32_t under = st.sp - e.borrowed;
  if (!st.MayPass(header.line)) return false;
  PushValues(st, e, values, r);
  if (!st.Call(under, uint32_t(call.offset + call.length), BackOf(st.entries, call.next, 0), call.arg, header.line))
    return false;
  *next = header.next;
  *offset = header.offset;
  return true;
}

// ... and a return of the value.
template <bool kD>
[[gnu::always_inline]] inline bool ReturnSink(Frameless<kD>& st, const ScriptDecodedCode* dc, int values,
                                              const uint32_t* r, int32_t* next) {
  if (values != 1 || !st.MayReturn(dc)) return false;
  *next = st.Return(r[0]);
  return true;
}

// ---- single instructions ----
// Each as its fast form does it, giving the entry to go on at; false where
// that does not hold (the run stops before it).

template <bool kD>
[[gnu::always_inline]] inline bool PushSlot(Frameless<kD>& st, const ScriptDecodedEntry& e, int32_t* next) {
  const int32_t at = st.fb + e.arg;
  if (at < st.lo || st.sp >= SCRIPT_STACK_SIZE) return false;
  st.vs[st.sp++] = st.vs[at];
  *next = e.next;
  return true;
}

template <bool kD>
[[gnu::always_inline]] inline bool PushConst(Frameless<kD>& st, const ScriptDecodedEntry& e, int32_t* next) {
  if (st.sp >= SCRIPT_STACK_SIZE) return false;
  st.vs[st.sp++] = e.constant.value;
  *next = e.next;
  return true;
}

template <bool kD>
[[gnu::always_inline]] inline bool Binary(Frameless<kD>& st, const ScriptDecodedEntry& e, int32_t* next) {
  if (st.sp - st.fb < 2 || !Script_IntOperate(uint8_t(e.arg), st.vs[st.sp - 2], st.vs[st.sp - 1], &st.vs[st.sp - 2]))
    return false;
  --st.sp;
  *next = e.next;
  return true;
}

template <bool kD>
[[gnu::always_inline]] inline bool JumpZero(Frameless<kD>& st, const ScriptDecodedEntry& e, int32_t* next) {
  if (st.sp <= st.fb || (!st.vs[st.sp - 1] && e.target < 0)) return false;
  *next = st.vs[--st.sp] ? e.next : e.target;
  return true;
}

template <bool kD>
[[gnu::always_inline]] inline bool Jump(Frameless<kD>&, const ScriptDecodedEntry& e, int32_t* next) {
  *next = e.target;
  return e.target >= 0;
}

template <bool kD>
[[gnu::always_inline]] inline bool Nothing(Frameless<kD>&, const ScriptDecodedEntry& e, int32_t* next) {
  *next = e.next;
  return true;
}

template <bool kD>
[[gnu::always_inline]] inline bool DropValues(Frameless<kD>& st, const ScriptDecodedEntry& e, int32_t* next) {
  *next = e.next;
  return st.Drop(e.arg);
}

// The call's return address pushed; its function is entered at its header (Enter).
template <bool kD>
[[gnu::always_inline]] inline bool Call(Frameless<kD>& st, const ScriptDecodedEntry& e, int32_t* next) {
  if (st.sp >= SCRIPT_STACK_SIZE) return false;
  st.vs[st.sp++] = uint32_t(e.offset + e.length);
  st.PushScope(e.arg);
  st.called = true;
  st.calledFrom = e.next;
  *next = e.target;
  return true;
}

// Only ever after this run's call: its return address on top.
template <bool kD>
[[gnu::always_inline]] inline bool Enter(Frameless<kD>& st, const ScriptDecodedEntry& e, int32_t* next) {
  if (!st.Enter(BackOf(st.entries, st.calledFrom, 0))) return false;
  st.called = false;
  *next = e.next;
  return true;
}

template <bool kD>
[[gnu::always_inline]] inline bool ReturnValue(Frameless<kD>& st, const ScriptDecodedCode* dc,
                                               const ScriptDecodedEntry&, int32_t* next) {
  if (st.sp <= st.fb || !st.MayReturn(dc)) return false;
  *next = st.Return(st.vs[st.sp - 1]);
  return true;
}

template <bool kD>
[[gnu::always_inline]] inline bool Return(Frameless<kD>& st, const ScriptDecodedCode* dc, const ScriptDecodedEntry&,
                                          int32_t* next) {
  if (!st.MayReturn(dc)) return false;
  *next = st.Leave();
  return true;
}

// Whether a single instruction of this kind may have raised the places' highest.
inline bool MayRaise(const ScriptDecodedEntry& e) {
  return e.kind != SFAST_NOTHING && e.kind != SFAST_JUMP && (e.kind != SFAST_DROP || e.arg);
}

// Writes the copy back where the run stopped: the places from the starting
// frame's on (the frames the run entered with their return addresses), the
// depth, frame base and peak (depth0: the depth it started at).
template <bool kD>
void WriteBack(const Frameless<kD>& st, int32_t depth0) {
  ScriptContext* ctx = st.ctx;
  ScriptValueSlot* stack = ctx->stack;
  for (int32_t k = st.fb0; k < st.sp; ++k) stack[k] = {{STC_INT, st.vs[k]}, SOWN_STACK};
  for (int32_t k = st.sp; k < depth0; ++k) stack[k] = {{0, 0}, 0};
  for (int32_t f = st.fb; f > st.fb0; f = int32_t(st.vs[f - 1])) stack[f - 2].v.type = STC_CODEADDR;
  if (st.called) stack[st.sp - 1].v.type = STC_CODEADDR;
  ctx->depth = uint32_t(st.sp);
  ctx->run.frameBase = st.fb;
  if (uint32_t(st.peak) > ctx->peakDepth) ctx->peakDepth = uint32_t(st.peak);
  if (st.peak > 0 || st.sp != depth0) ctx->stackChanged = 1;  // a place was pushed, popped or written
}

// The run; kDebugger: on the debugger path, with the line table.
template <bool kDebugger>
int32_t RunFrameless(ScriptContext* ctx, const ScriptDecodedCode* dc, int32_t i, int32_t* budgetIo, int32_t* diagIo,
                     const ScriptLineInfo* linesIn, int* lineIo, bool* crossed) {
  // the running frame: result, arguments, count, return address, saved frame base
  const int32_t fbReal = ctx->run.frameBase;
  const int32_t depth0 = int32_t(ctx->depth);
  if (ctx->debugCommand == 7 || fbReal > depth0 || depth0 > SCRIPT_STACK_SIZE) return i;
  const int32_t base = FrameLow(ctx->stack, fbReal);
  if (base < 0 || !TakeValues(ctx->stack, fbReal, base, depth0, g_values + base)) return i;
  Frameless<kDebugger> st{ctx,     dc->entries, kDebugger ? linesIn : nullptr,
                          g_values, g_back,     depth0,
                          fbReal,  base,        base,
                          fbReal,  0,           *budgetIo,
                          *diagIo, *lineIo,     crossed,
                          {},      false,       -1};
  const ScriptFramelessForm* forms = dc->frameless;
  const ScriptFramelessForm* fp = nullptr;
  int32_t next = -1, most;
  uint32_t v;
  static const void* const kForms[] = {&&f_single, &&f_test,  &&f_call, &&f_return,
                                       &&f_return_top, &&f_steps, &&f_drop, &&f_nothing};
  // (on the fast path an empty budget goes to f_single, which stops: every
  // form's count is at least 1)
#define XUT_FL_NEXT()                                                    \
  do {                                                                   \
    if (kDebugger && st.budget <= 0) goto stop;                          \
    fp = &forms[i];                                                      \
    if (kDebugger && !fp->frameless) goto stop;                          \
    if (!st.Passes(fp->line)) goto stop;                                 \
    goto* kForms[st.budget >= fp->count ? fp->kind : uint8_t(SFL_SINGLE)]; \
  } while (0)
  // a fused run done: its instructions counted, on to next
#define XUT_FL_MOVED(lastOffset, most) \
  do {                                 \
    st.Note(most);                     \
    st.budget -= fp->count;            \
    st.diag = (lastOffset);            \
    i = next;                          \
    XUT_FL_NEXT();                     \
  } while (0)
  // the same for a form that is no call or return: on the debugger path one
  // that stays on itself ends the slice
#define XUT_FL_RAN(lastOffset, most)             \
  do {                                           \
    if (kDebugger && next == i) st.budget = 0;   \
    XUT_FL_MOVED(lastOffset, most);              \
  } while (0)
  // a form done whose next one, of the kind wanted, runs without a dispatch
#define XUT_FL_INTO(wanted, label, lastOffset, most)                                             \
  do {                                                                                           \
    if (forms[next].kind == (wanted) && st.budget >= fp->count + forms[next].count &&            \
        st.Passes(forms[next].line)) {                                                           \
      st.Note(most);                                                                             \
      st.budget -= fp->count;                                                                    \
      st.diag = (lastOffset);                                                                    \
      i = next;                                                                                  \
      fp = &forms[i];                                                                            \
      goto label;                                                                                \
    }                                                                                            \
  } while (0)
  // a return done: the caller's drop of its arguments behind the call goes
  // with it
#define XUT_FL_RETURNED(lastOffset, most)                                                      \
  do {                                                                                         \
    if (st.left.afterDrop >= 0 && st.budget > fp->count && st.left.dropArg <= st.sp - st.fb && \
        st.Passes(st.left.dropLine)) {                                                         \
      st.Note(most);                                                                           \
      st.sp -= st.left.dropArg;                                                                \
      st.budget -= fp->count + 1;                                                              \
      st.diag = st.left.dropOffset;                                                            \
      i = st.left.afterDrop;                                                                   \
      XUT_FL_NEXT();                                                                           \
    }                                                                                          \
    XUT_FL_MOVED(lastOffset, most);                                                            \
  } while (0)
  // a single instruction
#define XUT_FL_SINGLE(ran) \
  if (!(ran)) goto stop;   \
  break

  XUT_FL_NEXT();
f_test:
  if (!st.Value(fp->v[0], &v)) goto f_single;
  if (!v && PastEndif(st, *fp)) {
    i = fp->past;
    XUT_FL_NEXT();
  }
  next = v ? fp->next : fp->target;
  if (v) XUT_FL_INTO(SFL_RETURN, f_return, fp->last, st.sp + fp->depth);  // "if ... then return ..."
  XUT_FL_RAN(fp->last, st.sp + fp->depth);
f_drop:
  if (!st.Drop(fp->op)) goto stop;
  next = fp->next;
  XUT_FL_RAN(fp->last, fp->op ? st.sp : 0);
f_nothing:
  next = fp->next;
  XUT_FL_RAN(fp->last, 0);
f_call:
  if (!CallForm(st, *fp, &most)) goto f_single;
  next = fp->enterAt;
  XUT_FL_INTO(SFL_TEST, f_test, fp->headerOffset, most);  // a body that starts "if ... then"
  XUT_FL_MOVED(fp->headerOffset, most);
f_return:
  if (!ReturnForm(st, dc, *fp, &next, &most)) goto f_single;
  XUT_FL_RETURNED(fp->last, most);
f_return_top:
  if (!ReturnTopForm(st, dc, *fp, &next, &most)) goto f_single;
  XUT_FL_RETURNED(fp->last, most);
f_steps : {
  // any other run of the body, by its micro steps
  const ScriptDecodedEntry& e = st.entries[i];
  uint32_t r[SCRIPT_FUSED_MAX_DEPTH + 2];
  const int values = RunValuesOf(st, dc, e, r);
  if (values < 0) goto f_single;
  most = st.sp - e.borrowed + e.depth;
  switch (e.sink) {
    case SSINK_JUMP_ZERO:
      if (!JumpZeroSink(st, e, values, r, &next)) goto f_single;
      XUT_FL_RAN(e.runLast, most);
    case SSINK_PUSH:
    case SSINK_VALUES:
      PushValues(st, e, values, r);
      next = e.runNext;
      XUT_FL_RAN(e.runLast, most);
    case SSINK_CALL: {
      int32_t headerOffset;
      if (!CallSink(st, e, values, r, &next, &headerOffset)) goto f_single;
      XUT_FL_MOVED(headerOffset, most);
    }
    default:  // SSINK_RETURN
      if (!ReturnSink(st, dc, values, r, &next)) goto f_single;
      XUT_FL_RETURNED(e.runLast, most);
  }
}
f_single : {
  const ScriptDecodedEntry& e = st.entries[i];
  if (st.budget <= 0) goto stop;
  switch (e.kind) {
    case SFAST_PUSH_SLOT: XUT_FL_SINGLE(PushSlot(st, e, &next));
    case SFAST_PUSH_CONST: XUT_FL_SINGLE(PushConst(st, e, &next));
    case SFAST_BINARY: XUT_FL_SINGLE(Binary(st, e, &next));
    case SFAST_JUMP_ZERO: XUT_FL_SINGLE(JumpZero(st, e, &next));
    case SFAST_JUMP: XUT_FL_SINGLE(Jump(st, e, &next));
    case SFAST_NOTHING: XUT_FL_SINGLE(Nothing(st, e, &next));
    case SFAST_DROP: XUT_FL_SINGLE(DropValues(st, e, &next));
    case SFAST_CALL: XUT_FL_SINGLE(Call(st, e, &next));
    case SFAST_ENTER: XUT_FL_SINGLE(Enter(st, e, &next));
    case SFAST_RETURN_VALUE: XUT_FL_SINGLE(ReturnValue(st, dc, e, &next));
    case SFAST_RETURN: XUT_FL_SINGLE(Return(st, dc, e, &next));
    default: goto stop;
  }
  // the places' highest, and whether any changed (see the end)
  if (MayRaise(e)) st.Note(st.sp);
  --st.budget;
  st.diag = e.offset;
  if (kDebugger && next == i && e.kind != SFAST_RETURN && e.kind != SFAST_RETURN_VALUE) st.budget = 0;
  i = next;
  XUT_FL_NEXT();
}
#undef XUT_FL_SINGLE
#undef XUT_FL_RETURNED
#undef XUT_FL_INTO
#undef XUT_FL_RAN
#undef XUT_FL_MOVED
#undef XUT_FL_NEXT
stop:
  if (st.budget == *budgetIo) return i;  // nothing ran
  WriteBack(st, depth0);
  *budgetIo = st.budget;
  *diagIo = st.diag;
  *lineIo = st.line;
  return i;
}
}  // namespace

int32_t Script_RunFrameless(ScriptContext* ctx, const ScriptDecodedCode* dc, int32_t i, int32_t* budget,
                            int32_t* diag, const ScriptLineInfo* lines, int* line, bool* crossed) {
  return lines ? RunFrameless<true>(ctx, dc, i, budget, diag, lines, line, crossed)
               : RunFrameless<false>(ctx, dc, i, budget, diag, nullptr, line, crossed);
}
