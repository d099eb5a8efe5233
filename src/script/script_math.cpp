#include "script/script_math.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

// ---- the transforms ------------------------------------------------------------------
//
// A split-radix decimation-in-frequency transform in place on interleaved
// complex floats, followed by the bit-reversal permutation. The twiddle factors
// come from the C library's cosine and sine, once per butterfly group of a
// stage; no tables and no work arrays.

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;

// X[k] = sum x[j] exp(-2 pi i jk/N) over N complex points.
void SplitRadixForward(float* a, int N) {
  int m = 0;
  while ((1 << m) < N) ++m;
  int n2 = 2 * N;
  for (int stage = 1; stage < m; ++stage) {
    n2 /= 2;
    const int n4 = n2 / 4;
    const double e = kTwoPi / n2;
    for (int j = 0; j < n4; ++j) {
      const double angle = e * j;
      const double c1 = std::cos(angle), s1 = std::sin(angle);
      const float cc1 = float(c1), ss1 = float(s1);
      const float cc3 = float(c1 * (4 * c1 * c1 - 3)), ss3 = float(s1 * (3 - 4 * s1 * s1));
      int is = j, id = 2 * n2;
      do {
        for (int i0 = is; i0 < N - 1; i0 += id) {
          float* p0 = a + 2 * i0;
          float* p1 = p0 + 2 * n4;
          float* p2 = p1 + 2 * n4;
          float* p3 = p2 + 2 * n4;
          float r1 = p0[0] - p2[0];
          p0[0] += p2[0];
          float r2 = p1[0] - p3[0];
          p1[0] += p3[0];
          float s1v = p0[1] - p2[1];
          p0[1] += p2[1];
          float s2 = p1[1] - p3[1];
          p1[1] += p3[1];
          const float s3 = r1 - s2;
          r1 += s2;
          s2 = r2 - s1v;
          r2 += s1v;
          p2[0] = r1 * cc1 - s2 * ss1;
          p2[1] = -s2 * cc1 - r1 * ss1;
          p3[0] = s3 * cc3 + r2 * ss3;
          p3[1] = r2 * cc3 - s3 * ss3;
        }
        is = 2 * id - n2 + j;
        id *= 4;
      } while (is < N - 1);
    }
  }
  int is = 0, id = 4;
  do {
    for (int i0 = is; i0 < N; i0 += id) {
      float* p0 = a + 2 * i0;
      float* p1 = p0 + 2;
      const float re = p0[0], im = p0[1];
      p0[0] = re + p1[0];
      p0[1] = im + p1[1];
      p1[0] = re - p1[0];
      p1[1] = im - p1[1];
    }
    is = 2 * id - 2;
    id *= 4;
  } while (is < N - 1);
  for (int i = 0, j = 0; i < N - 1; ++i) {
    if (i < j) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
    int k = N / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

void ConjugateAll(float* a, int n) {
  for (int i = 1; i < n; i += 2) a[i] = -a[i];
}
}  // namespace

void cdft(int n, int isgn, float* a) {
  if (!a || n < 4) return;
  if (isgn >= 0) ConjugateAll(a, n);
  SplitRadixForward(a, n / 2);
  if (isgn >= 0) ConjugateAll(a, n);
}

void rdft(int n, int isgn, float* a) {
  if (!a || n < 2) return;
  if (n == 2) {
    const float x0 = a[0], x1 = a[1];
    if (isgn >= 0) {
      a[0] = x0 + x1;
      a[1] = x0 - x1;
    } else {
      a[0] = 0.5f * (x0 + x1);
      a[1] = 0.5f * (x0 - x1);
    }
    return;
  }
  const int N = n / 2;
  const double e = kTwoPi / n;
  if (isgn >= 0) {
    cdft(n, +1, a);
    const float z0 = a[0], z1 = a[1];
    a[0] = z0 + z1;
    a[1] = z0 - z1;
  } else {
    const float r0 = a[0], rn = a[1];
    a[0] = 0.5f * (r0 + rn);
    a[1] = 0.5f * (r0 - rn);
  }
  // The points k and N - k belong together.
  for (int k = 1; k <= N / 2; ++k) {
    float* p = a + 2 * k;
    float* q = a + 2 * (N - k);
    const float c = float(std::cos(e * k)), s = float(std::sin(e * k));
    const float er = 0.5f * (p[0] + q[0]), ei = 0.5f * (p[1] - q[1]);
    if (isgn >= 0) {
      // E = (Z[k] + conj Z[N-k]) / 2, O = (Z[k] - conj Z[N-k]) / 2i, X[k] = E + wO
      const float or_ = 0.5f * (p[1] + q[1]), oi = -0.5f * (p[0] - q[0]);
      const float wr = c * or_ - s * oi, wi = c * oi + s * or_;
      p[0] = er + wr;
      p[1] = ei + wi;
      q[0] = er - wr;
      q[1] = -(ei - wi);
    } else {
      // E = (X[k] + conj X[N-k]) / 2, O = conj(w) (X[k] - conj X[N-k]) / 2, W[k] = E + iO
      const float dr = 0.5f * (p[0] - q[0]), di = 0.5f * (p[1] + q[1]);
      const float or_ = c * dr + s * di, oi = c * di - s * dr;
      p[0] = er - oi;
      p[1] = ei + or_;
      q[0] = er + oi;
      q[1] = -ei + or_;
    }
  }
  if (isgn < 0) cdft(n, -1, a);
}

int32_t Math_FftLength(int32_t n) {
  int32_t length = 1;
  while (length <= n / 2) length *= 2;
  return length;
}

namespace {
// Copies the first n source floats (the arrays may be the same).
void CopyIn(const float* src, float* dst, int32_t n) {
  if (src != dst) std::memmove(dst, src, size_t(n) * sizeof(float));
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// The first n floats of src transformed in dst; n, or 0 below the minimum.
int32_t CopyAndTransform(const float* src, float* dst, int32_t n, int32_t minimum, void (*transform)(int, int, float*),
                         int isgn) {
  if (!src || !dst || n < minimum) return 0;
  CopyIn(src, dst, n);
  transform(n, isgn, dst);
  return n;
}
}  // namespace

int32_t Math_Cfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize) {
  return CopyAndTransform(src, dst, Math_FftLength(Min(srcSize, dstSize)), 4, cdft, +1);
}

int32_t Math_Icfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize) {
  return CopyAndTransform(src, dst, Math_FftLength(Min(srcSize, dstSize)), 4, cdft, -1);
}

int32_t Math_Rfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize) {
  if (dstSize < 4) return 0;
  const int32_t n = CopyAndTransform(src, dst, Math_FftLength(Min(srcSize, dstSize - 2)), 2, rdft, +1);
  return n ? n + 2 : 0;
}

int32_t Math_Irfft(const float* src, int32_t srcSize, float* dst, int32_t dstSize) {
  return CopyAndTransform(src, dst, Math_FftLength(Min(srcSize, dstSize)), 2, rdft, -1);
}

int32_t Math_ComplexToMagnitudes(const float* input, int32_t inputSize, float* output, float reference,
                                 int32_t outputSize) {
  if (!input || !output || inputSize < 2 || outputSize < 1) return 0;
  const int32_t count = Min(inputSize / 2, outputSize);
  const float magnitude = std::fabs(reference);
  const double ref = magnitude > 0 ? 20.0 * std::log10(double(magnitude)) : 0.0;
  for (int32_t k = 0; k < count; ++k) {
    const float re = input[2 * k], im = input[2 * k + 1];
    const float power = re * re + im * im;
    output[k] = power > 0 ? float(10.0 * std::log10(double(power)) - ref) : -3.0e37f;
  }
  return count;
}

// ---- the library ---------------------------------------------------------------------

namespace {
enum : int32_t {
  kAbs = 0, kAtan2 = 1, kCos = 2, kSin = 3, kFmod = 4, kLog10 = 5, kLog = 6, kPow = 7, kSqrt = 8,
  kCfft = 9, kRfft = 10, kIcfft = 11, kIrfft = 12, kMagnitudes = 13,
};

bool IsDouble(ScriptContext* ctx, int32_t index) {
  const ScriptValueSlot* e = Script_StackTop(ctx, index);
  return e && (e->v.type & ST_ATTR_CLEAR) == STC_DOUBLE;
}

void PushResult(ScriptContext* ctx, double value, bool asDouble) {
  if (asDouble) Script_PushDouble(ctx, &value);
  else Script_PushFloat(ctx, Script_FloatToBits(float(value)));
}

// The one-argument functions of an int or a float on top of the stack: the
// result replaces the argument in its slot (neither holds heap storage).
bool RunScalarInPlace(ScriptContext* ctx, int32_t member) {
  ScriptValueSlot* e = ctx->depth ? &ctx->stack[ctx->depth - 1] : nullptr;
  if (!e || (e->v.type != STC_INT && e->v.type != STC_FLOAT)) return false;
  const double x = e->v.type == STC_INT ? double(int32_t(e->v.value)) : double(Script_BitsToFloat(e->v.value));
  double r;
  switch (member) {
    case kSqrt: r = std::sqrt(x); break;
    case kSin: r = std::sin(x); break;
    case kCos: r = std::cos(x); break;
    default: return false;
  }
  e->v = {STC_FLOAT, Script_FloatToBits(float(r))};
  e->owner = SOWN_STACK;
  ctx->stackChanged = 1;
  return true;
}

void RunScalar(ScriptContext* ctx, int32_t member) {
  if (RunScalarInPlace(ctx, member)) return;
  const bool twoArgs = member == kAbs || member == kAtan2 || member == kFmod || member == kPow;
  if (ctx->depth < uint32_t(twoArgs ? 2 : 1)) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return;
  }
  const bool asDouble = IsDouble(ctx, 0) || (twoArgs && IsDouble(ctx, 1));
  double x = 0, y = 0;
  if (member == kAbs && !asDouble) {
    float fx = 0, fy = 0;
    Script_PopFloat(ctx, &fx);
    Script_PopFloat(ctx, &fy);
    x = fx;
    y = fy;
  } else {
    Script_PopDouble(ctx, &x);
    if (twoArgs) Script_PopDouble(ctx, &y);
  }
  double r = 0;
  switch (member) {
    case kAbs: r = std::sqrt(x * x + y * y); break;
    case kAtan2: r = std::atan2(x, y); break;
    case kCos: r = std::cos(x); break;
    case kSin: r = std::sin(x); break;
    case kFmod: r = std::fmod(x, y); break;
    case kPow: r = std::pow(x, y); break;
    case kSqrt: r = std::sqrt(x); break;
    default:  // the logarithms
      if (x <= 0) {
        Script_PushFloat(ctx, Script_FloatToBits(float(x)));
        Script_Error(ctx, IE_ILLEGAL_VALUE);
        return;
      }
      r = member == kLog10 ? std::log10(x) : std::log(x);
      break;
  }
  PushResult(ctx, r, asDouble);
}

// The array a stack entry refers to; false when it is no reference into script memory.
bool ArrayOfEntry(ScriptContext* ctx, const ScriptValueSlot* e, MathArrayArg* out) {
  *out = MathArrayArg{nullptr, 0, 0, nullptr};
  if (!(e->v.type & (ST_PTR | ST_REF)) || Script_MemoryKindOf(ctx, e->v.value) <= 0) return false;
  const ScriptValue* v = Script_Ptr<ScriptValue>(e->v.value);
  if (!v) return false;
  if (!(v->type & ST_ARRAY_MASK) || !Script_IsValidPointer(v->value)) return true;
  ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v->value);
  if (!h) return true;
  int64_t count = 1;
  for (int32_t d : h->size)
    if (d > 0) count *= d;
  out->header = h;
  out->elementType = h->type & ST_ATTR_CLEAR;
  out->size = count > 0x7FFFFFFF / 4 ? 0 : int32_t(count);
  if (out->elementType == STC_FLOAT && out->size > 0) {
    const TAddr data = h->externalData ? h->externalData : v->value + TAddr(sizeof(ScriptArrayHeader));
    out->data = static_cast<float*>(TA_ToPtr(data, uint32_t(out->size) * 4u));
  }
  return true;
}

bool FloatArrays(const MathArrayArg& a, const MathArrayArg& b, int32_t minimum) {
  return a.header && b.header && a.data && b.data && a.size >= minimum && b.size >= minimum;
}

void RunTransform(ScriptContext* ctx, int32_t member) {
  MathArrayArg src, dst;
  if (!Math_GetArrayArgs(ctx, 2, &src, &dst)) return;
  if (FloatArrays(src, dst, 4)) {
    int32_t len = 0;
    switch (member) {
      case kCfft: len = Math_Cfft(src.data, src.size, dst.data, dst.size); break;
      case kRfft: len = Math_Rfft(src.data, src.size, dst.data, dst.size); break;
      case kIcfft: len = Math_Icfft(src.data, src.size, dst.data, dst.size); break;
      default: len = Math_Irfft(src.data, src.size, dst.data, dst.size); break;
    }
    const int64_t unixTime = src.header->unixTime;
    const float period = src.header->tSample;
    dst.header->len[0] = len;
    dst.header->unixTime = unixTime;
    const int32_t n = member == kRfft ? len - 2 : len;
    if ((member == kCfft || member == kRfft) && float(n) * period > 0) dst.header->tSample = 1.0f / (float(n) * period);
  }
  Script_PopN(ctx, 2);
}

void RunMagnitudes(ScriptContext* ctx) {
  MathArrayArg input, output;
  if (!Math_GetArrayArgs(ctx, 2, &input, &output)) return;
  float reference = 0;
  if (!Script_PeekFloat(ctx, 2, &reference)) reference = 0;
  if (input.header && output.header && input.data && output.data && input.size >= 2 && output.size >= 1) {
    output.header->len[0] = Math_ComplexToMagnitudes(input.data, input.size, output.data, reference, output.size);
    output.header->unixTime = input.header->unixTime;
    output.header->tSample = input.header->tSample;
  }
  Script_PopN(ctx, ctx->depth < 3 ? int32_t(ctx->depth) : 3);
}
}  // namespace

int Math_GetArrayArgs(ScriptContext* ctx, int count, MathArrayArg* first, MathArrayArg* second) {
  if (!ctx || count < 2 || ctx->depth < 2) {
    Script_Error(ctx, IE_STACK_UNDERFLOW);
    return 0;
  }
  MathArrayArg scratch;
  if (!ArrayOfEntry(ctx, Script_StackTop(ctx, 0), first ? first : &scratch) ||
      !ArrayOfEntry(ctx, Script_StackTop(ctx, 1), second ? second : &scratch)) {
    Script_Error(ctx, IE_ILLEGAL_ARRAY_TYPE);
    return 0;
  }
  return 1;
}

int Math_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* member = Script_LibraryMember(c);
  if (!member) return c->errorCode;
  if (ctx->exprMode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (Script_ScanArgumentList(c, 0, member->argCount, &n, positions)) return c->errorCode;
  if (member->token == kAbs) {
    if (n < 1) return Script_CompileError(c, IE_MISSING_ARG);
    if (n < 2) Script_EmitPushInt(ctx, 0);
  } else if (n < member->argCount) {
    return Script_CompileError(c, IE_MISSING_ARG);
  }
  if (Script_CompileArgsReversed(c, n, (member->flags >> 20) & 7, positions)) return c->errorCode;
  Script_EmitLibraryMember(ctx, 0xE0, member);
  return c->errorCode;
}

void Math_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const int32_t member = memberByte & 0x7F;
  if (memberByte & 0x80) {
    Script_Error(ctx, IE_READ_ONLY);
    return;
  }
  if (member > kMagnitudes) {
    Script_Error(ctx, IE_ILLEGAL_SUBTOKEN);
    return;
  }
  if (member <= kSqrt) RunScalar(ctx, member);
  else if (member == kMagnitudes) RunMagnitudes(ctx);
  else RunTransform(ctx, member);
}
