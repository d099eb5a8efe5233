/*
 * Computes the scripts' scalar functions, in-place Fourier transforms of float arrays and spectra
 * in decibels. Math_Compile checks a call and emits its arguments in reverse, so that Math_Run
 * finds the first one on top of the stack and chooses the scalar, transform or magnitude path by
 * member number. The transform path resolves two stack entries to arrays, copies the source into
 * the destination and lets cdft or rdft work there. Twiddle tables and the work buffer are shared
 * globals, so two transforms must not run at the same time.
 */
#include "script/script_math.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

// ---- the transforms ------------------------------------------------------------------
//
// A radix-4 Stockham transform (self-sorting, so no bit reversal) on
// interleaved complex floats, ping-ponging between the array and a work buffer,
// with one radix-2 stage when the length is an odd power of two. The twiddle
// factors are computed in double precision once per length and kept. Four
// complex points go through a butterfly at once; on x86-64 the loops are also
// built for AVX2 and picked at run time.

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FFT_CLONES
#endif
// Forced inlining puts these helpers inside each FFT_CLONES function, where they are compiled for
// that clone's instruction set; a separate function would keep the default one.
#define FFT_INLINE inline __attribute__((always_inline))

typedef float V8 __attribute__((vector_size(32)));  // four complex points

// Copying through memcpy allows any float address, since neither script arrays nor the vectors'
// buffers are required to be aligned to 32 bytes.
FFT_INLINE V8 Load(const float* p) {
  V8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
FFT_INLINE void Store(float* p, V8 v) { __builtin_memcpy(p, &v, sizeof v); }
FFT_INLINE V8 Swap(V8 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6); }
FFT_INLINE V8 Splat(float f) { return V8{f, f, f, f, f, f, f, f}; }
// Negates the real lanes. Applied after Swap it multiplies by i, turning (re, im) into (-im, re).
constexpr V8 kMinusRe = {-1, 1, -1, 1, -1, 1, -1, 1};

// x * w where wr holds w's real part in every lane and wis its imaginary part
// as (-im, +im) pairs.
FFT_INLINE V8 CMul(V8 x, V8 wr, V8 wis) { return x * wr + Swap(x) * wis; }

// x * w lane by lane, w interleaved like x; kConj multiplies by conj(w).
template <bool kConj>
FFT_INLINE V8 CMulLanes(V8 x, V8 w) {
  // Each point's real and imaginary parts of w are doubled across its two lanes. For x = 1 + 2i
  // and w = 3 + 4i the sum gives (3 - 8, 6 + 4) = -5 + 10i, and with kConj (3 + 8, 6 - 4) = 11 +
  // 2i.
  const V8 wr = __builtin_shufflevector(w, w, 0, 0, 2, 2, 4, 4, 6, 6);
  const V8 wi = __builtin_shufflevector(w, w, 1, 1, 3, 3, 5, 5, 7, 7);
  return x * wr + Swap(x) * (kConj ? -wi * kMinusRe : wi * kMinusRe);
}

struct Cpx {
  float re, im;
};
FFT_INLINE Cpx operator+(Cpx a, Cpx b) { return {a.re + b.re, a.im + b.im}; }
FFT_INLINE Cpx operator-(Cpx a, Cpx b) { return {a.re - b.re, a.im - b.im}; }
FFT_INLINE Cpx Mul(Cpx a, Cpx w) { return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }
FFT_INLINE Cpx TimesI(Cpx a) { return {-a.im, a.re}; }

// Twiddle factors exp(-2 pi i k/N) for one length N of complex points: w[k]
// for k < N, and the first stage's w^p, w^2p, w^3p side by side per p.
struct Twiddles {
  int N = 0;
  std::vector<float> w, first1, first2, first3;
};
Twiddles gTwiddles;
std::vector<float> gWork;

// Only the latest length is kept, so the returned reference holds the right factors just until a
// call with another N, and alternating between two lengths rebuilds the tables each time.
const Twiddles& TwiddlesFor(int N) {
  Twiddles& t = gTwiddles;
  if (t.N == N) return t;
  t.N = N;
  t.w.resize(size_t(2 * N));
  for (int k = 0; k < N; ++k) {
    const double angle = kTwoPi * k / N;
    t.w[size_t(2 * k)] = float(std::cos(angle));
    t.w[size_t(2 * k + 1)] = float(-std::sin(angle));
  }
  const int n1 = N / 4;
  t.first1.resize(size_t(2 * n1));
  t.first2.resize(size_t(2 * n1));
  t.first3.resize(size_t(2 * n1));
  // The factors the first stage needs for neighbouring p lie 1, 2 and 3 points apart in w. These
  // copies put them next to each other, so that StageFirst can load four at once.
  for (int p = 0; p < n1; ++p) {
    for (int m = 1; m <= 3; ++m) {
      std::vector<float>& f = m == 1 ? t.first1 : m == 2 ? t.first2 : t.first3;
      f[size_t(2 * p)] = t.w[size_t(2 * m * p)];
      f[size_t(2 * p + 1)] = t.w[size_t(2 * m * p + 1)];
    }
  }
  return t;
}

// One radix-4 stage of length n with stride s, x to y, one point at a time.
template <bool kPlus>
FFT_INLINE void StageScalar(int n, int s, const float* xf, float* yf, const float* w) {
  const Cpx* x = reinterpret_cast<const Cpx*>(xf);
  Cpx* y = reinterpret_cast<Cpx*>(yf);
  const int n1 = n / 4;
  for (int p = 0; p < n1; ++p) {
    // The table is made for the full length N, and n * s = N holds in every stage, so exp(-2 pi i
    // p/n) is found at w[p * s]. With N = 64, n = 16 and s = 4, p = 1 reads w[4] = exp(-2 pi
    // i/16).
    Cpx w1{w[2 * p * s], w[2 * p * s + 1]}, w2{w[4 * p * s], w[4 * p * s + 1]}, w3{w[6 * p * s], w[6 * p * s + 1]};
    if (kPlus) {
      w1.im = -w1.im;
      w2.im = -w2.im;
      w3.im = -w3.im;
    }
    for (int q = 0; q < s; ++q) {
      // The inputs lie a quarter of the length apart, but the four outputs go to neighbouring
      // blocks 4p to 4p + 3. This regrouping in each stage leaves the result in natural order, and
      // it is why x and y must not overlap.
      const Cpx a = x[q + s * p], b = x[q + s * (p + n1)], c = x[q + s * (p + 2 * n1)], d = x[q + s * (p + 3 * n1)];
      const Cpx apc = a + c, amc = a - c, bpd = b + d, jbmd = TimesI(b - d);
      y[q + s * (4 * p)] = apc + bpd;
      y[q + s * (4 * p + 1)] = Mul(kPlus ? amc + jbmd : amc - jbmd, w1);
      y[q + s * (4 * p + 2)] = Mul(apc - bpd, w2);
      y[q + s * (4 * p + 3)] = Mul(kPlus ? amc - jbmd : amc + jbmd, w3);
    }
  }
}

// The same with s a multiple of 4: four values of q at once.
template <bool kPlus>
FFT_INLINE void StageStrided(int n, int s, const float* x, float* y, const float* w) {
  const int n1 = n / 4;
  for (int p = 0; p < n1; ++p) {
    const float* t1 = w + 2 * p * s;
    const float* t2 = w + 4 * p * s;
    const float* t3 = w + 6 * p * s;
    // The table holds the factors of the minus transform; flipping the imaginary part gives the
    // conjugates that the plus transform needs.
    const float sign = kPlus ? -1.0f : 1.0f;
    const V8 w1r = Splat(t1[0]), w2r = Splat(t2[0]), w3r = Splat(t3[0]);
    const V8 w1i = Splat(sign * t1[1]) * kMinusRe, w2i = Splat(sign * t2[1]) * kMinusRe,
             w3i = Splat(sign * t3[1]) * kMinusRe;
    const float* x0 = x + 2 * s * p;
    const float* x1 = x + 2 * s * (p + n1);
    const float* x2 = x + 2 * s * (p + 2 * n1);
    const float* x3 = x + 2 * s * (p + 3 * n1);
    float* y0 = y + 2 * s * 4 * p;
    float* y1 = y0 + 2 * s;
    float* y2 = y1 + 2 * s;
    float* y3 = y2 + 2 * s;
    // All values of q share one set of factors here. s being a multiple of 4 makes 2 * s a
    // multiple of 8 floats, so no remainder is left over.
    for (int q = 0; q < 2 * s; q += 8) {
      const V8 a = Load(x0 + q), b = Load(x1 + q), c = Load(x2 + q), d = Load(x3 + q);
      const V8 apc = a + c, amc = a - c, bpd = b + d, jbmd = Swap(b - d) * kMinusRe;
      Store(y0 + q, apc + bpd);
      Store(y1 + q, CMul(kPlus ? amc + jbmd : amc - jbmd, w1r, w1i));
      Store(y2 + q, CMul(apc - bpd, w2r, w2i));
      Store(y3 + q, CMul(kPlus ? amc - jbmd : amc + jbmd, w3r, w3i));
    }
  }
}

// The first stage (s = 1, n/4 a multiple of 4): four values of p at once, the
// results transposed into their places 4p .. 4p + 3.
template <bool kPlus>
FFT_INLINE void StageFirst(int n, const float* x, float* y, const Twiddles& t) {
  const int n1 = n / 4;
  for (int p = 0; p < n1; p += 4) {
    const V8 a = Load(x + 2 * p), b = Load(x + 2 * (p + n1)), c = Load(x + 2 * (p + 2 * n1)),
             d = Load(x + 2 * (p + 3 * n1));
    const V8 apc = a + c, amc = a - c, bpd = b + d, jbmd = Swap(b - d) * kMinusRe;
    const V8 r0 = apc + bpd;
    const V8 r1 = CMulLanes<kPlus>(kPlus ? amc + jbmd : amc - jbmd, Load(t.first1.data() + 2 * p));
    const V8 r2 = CMulLanes<kPlus>(apc - bpd, Load(t.first2.data() + 2 * p));
    const V8 r3 = CMulLanes<kPlus>(kPlus ? amc - jbmd : amc + jbmd, Load(t.first3.data() + 2 * p));
    // Each r holds one output for four values of p, while y wants the four outputs of one p
    // together. The first shuffles pair r0 with r1 and r2 with r3, splitting even from odd p; the
    // second join those pairs into r0, r1, r2, r3 for each p in turn.
    const V8 u0 = __builtin_shufflevector(r0, r1, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 u1 = __builtin_shufflevector(r0, r1, 2, 3, 10, 11, 6, 7, 14, 15);
    const V8 u2 = __builtin_shufflevector(r2, r3, 0, 1, 8, 9, 4, 5, 12, 13);
    const V8 u3 = __builtin_shufflevector(r2, r3, 2, 3, 10, 11, 6, 7, 14, 15);
    float* out = y + 8 * p;
    Store(out, __builtin_shufflevector(u0, u2, 0, 1, 2, 3, 8, 9, 10, 11));
    Store(out + 8, __builtin_shufflevector(u1, u3, 0, 1, 2, 3, 8, 9, 10, 11));
    Store(out + 16, __builtin_shufflevector(u0, u2, 4, 5, 6, 7, 12, 13, 14, 15));
    Store(out + 24, __builtin_shufflevector(u1, u3, 4, 5, 6, 7, 12, 13, 14, 15));
  }
}

// The last stage when N is an odd power of 2: radix 2 with s = N/2.
FFT_INLINE void StageRadix2(int s, const float* x, float* y) {
  // With n = 2 left the only p is 0, whose factor is 1, so sums and differences suffice. The
  // single-float loop below serves lengths too short for a vector, such as N = 2 with s = 1.
  if (s % 4 == 0) {
    for (int q = 0; q < 2 * s; q += 8) {
      const V8 a = Load(x + q), b = Load(x + 2 * s + q);
      Store(y + q, a + b);
      Store(y + 2 * s + q, a - b);
    }
    return;
  }
  for (int q = 0; q < 2 * s; ++q) {
    const float a = x[q], b = x[2 * s + q];
    y[q] = a + b;
    y[2 * s + q] = a - b;
  }
}

// X[k] = sum x[j] exp(-+2 pi i jk/N) over the N complex points of a; kPlus
// takes the + sign. work holds 2N floats.
template <bool kPlus>
FFT_INLINE void Transform(float* a, int N, float* work, const Twiddles& t) {
  float* x = a;
  float* y = work;
  int n = N, s = 1;
  // N = 32 runs n = 32 with s = 1, then n = 8 with s = 4, and leaves n = 2 for the radix-2 stage
  // with s = 16. For powers of two the scalar stage is reached only when N is 4 or 8.
  for (; n >= 4; n /= 4, s *= 4) {
    if (s == 1 && n % 16 == 0)
      StageFirst<kPlus>(n, x, y, t);
    else if (s % 4 == 0)
      StageStrided<kPlus>(n, s, x, y, t.w.data());
    else
      StageScalar<kPlus>(n, s, x, y, t.w.data());
    std::swap(x, y);
  }
  if (n == 2) {
    StageRadix2(s, x, y);
    std::swap(x, y);
  }
  // After an odd number of stages the result lies in work and must be copied back; after an even
  // number it is already in a. Nothing is divided by N, so a plus and a minus transform in
  // succession multiply the data by N.
  if (x != a) std::memcpy(a, x, sizeof(float) * size_t(2 * N));
}

FFT_CLONES void TransformPlus(float* a, int N, float* work, const Twiddles& t) { Transform<true>(a, N, work, t); }
FFT_CLONES void TransformMinus(float* a, int N, float* work, const Twiddles& t) { Transform<false>(a, N, work, t); }

// cos and sin of 2 pi k/n side by side for k <= n/4, for the real transform's step.
struct RealTwiddles {
  int n = 0;
  std::vector<float> w;
};
RealTwiddles gRealTwiddles;

// The table ends at n/4 inclusive because RealStep handles points k and N - k together and so
// needs factors only up to the middle, N/2 = n/4. The sine is positive here, unlike in Twiddles.
const RealTwiddles& RealTwiddlesFor(int n) {
  RealTwiddles& t = gRealTwiddles;
  if (t.n == n) return t;
  t.n = n;
  t.w.resize(size_t(2 * (n / 4 + 1)));
  for (int k = 0; k <= n / 4; ++k) {
    t.w[size_t(2 * k)] = float(std::cos(kTwoPi * k / n));
    t.w[size_t(2 * k + 1)] = float(std::sin(kTwoPi * k / n));
  }
  return t;
}

constexpr V8 kMinusIm = {1, -1, 1, -1, 1, -1, 1, -1};
FFT_INLINE V8 Reverse(V8 v) { return __builtin_shufflevector(v, v, 6, 7, 4, 5, 2, 3, 0, 1); }

// The real transform's step between the N/2-point complex transform and the
// spectrum: the points k and N - k belong together, w = exp(2 pi i k/n).
// Forward: E = (Z[k] + conj Z[N-k]) / 2, O = (Z[k] - conj Z[N-k]) / 2i,
// X[k] = E + wO, X[N-k] = conj(E - wO). Inverse: E = (X[k] + conj X[N-k]) / 2,
// O = conj(w) (X[k] - conj X[N-k]) / 2, Z[k] = E + iO, Z[N-k] = conj(E - iO).
template <bool kForward>
FFT_INLINE void RealStep(float* a, int N, const float* tw) {
  const V8 half = Splat(0.5f);
  int k = 1;
  // The bound keeps the low block k to k + 3 clear of the high block N - k - 3 to N - k. With N =
  // 16 the vector loop handles 1 to 4 with 12 to 15, and the scalar loop takes 5 to 8.
  for (; k + 3 < N / 2; k += 4) {
    float* pp = a + 2 * k;
    float* qp = a + 2 * (N - k - 3);
    // The upper block is reversed on loading so that each lane of q holds the partner N - k of the
    // same lane in p, and it is reversed again before being stored.
    const V8 p = Load(pp), q = Reverse(Load(qp)), w = Load(tw + 2 * k);
    const V8 e = half * (p + q * kMinusIm);
    const V8 d = half * (p - q * kMinusIm);
    V8 np, nq;
    if (kForward) {
      const V8 wo = CMulLanes<false>(Swap(d) * kMinusIm, w);
      np = e + wo;
      nq = (e - wo) * kMinusIm;
    } else {
      const V8 io = Swap(CMulLanes<true>(d, w)) * kMinusRe;
      np = e + io;
      nq = (e - io) * kMinusIm;
    }
    Store(pp, np);
    Store(qp, Reverse(nq));
  }
  // At k = N/2 both pointers address the same point. All inputs are read before the first write,
  // so the middle point pairs with itself correctly.
  for (; k <= N / 2; ++k) {
    float* p = a + 2 * k;
    float* q = a + 2 * (N - k);
    const float c = tw[2 * k], s = tw[2 * k + 1];
    const float er = 0.5f * (p[0] + q[0]), ei = 0.5f * (p[1] - q[1]);
    if (kForward) {
      const float or_ = 0.5f * (p[1] + q[1]), oi = -0.5f * (p[0] - q[0]);
      const float wr = c * or_ - s * oi, wi = c * oi + s * or_;
      p[0] = er + wr;
      p[1] = ei + wi;
      q[0] = er - wr;
      q[1] = -(ei - wi);
    } else {
      const float dr = 0.5f * (p[0] - q[0]), di = 0.5f * (p[1] + q[1]);
      const float or_ = c * dr + s * di, oi = c * di - s * dr;
      p[0] = er - oi;
      p[1] = ei + or_;
      q[0] = er + oi;
      q[1] = -ei + or_;
    }
  }
}

FFT_CLONES void RealStepForward(float* a, int N, const float* tw) { RealStep<true>(a, N, tw); }
FFT_CLONES void RealStepInverse(float* a, int N, const float* tw) { RealStep<false>(a, N, tw); }
}  // namespace

// n counts floats, so n = 16 transforms 8 complex points. It must be a power of two, for the
// stages only divide by 4 and by 2. An isgn of 0 counts as plus.
void cdft(int n, int isgn, float* a) {
  if (!a || n < 4) return;
  const int N = n / 2;
  const Twiddles& t = TwiddlesFor(N);
  // The buffer only grows, so shorter transforms reuse it without allocating.
  if (gWork.size() < size_t(n)) gWork.resize(size_t(n));
  if (isgn >= 0)
    TransformPlus(a, N, gWork.data(), t);
  else
    TransformMinus(a, N, gWork.data(), t);
}

// The n real values are treated as n/2 complex points, which halves the work, and RealStep
// converts between their transform and the real spectrum. A forward and an inverse call in
// succession multiply the data by n/2; with n = 2 the values 3, 1 become 4, 2 and then 3, 1 again.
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
  if (isgn >= 0) {
    cdft(n, +1, a);
    // The first and the middle point of a real spectrum have no imaginary part, so they share the
    // first complex place: a[0] gets the sum of all values, a[1] their alternating sum. RealStep
    // starts at k = 1 and leaves this pair alone.
    const float z0 = a[0], z1 = a[1];
    a[0] = z0 + z1;
    a[1] = z0 - z1;
  } else {
    const float r0 = a[0], rn = a[1];
    a[0] = 0.5f * (r0 + rn);
    a[1] = 0.5f * (r0 - rn);
  }
  const float* tw = RealTwiddlesFor(n).w.data();
  if (isgn >= 0)
    RealStepForward(a, N, tw);
  else
    RealStepInverse(a, N, tw);
  // The inverse runs the steps in the opposite order: the spectrum is first turned back into the
  // half-length complex one, then transformed.
  if (isgn < 0) cdft(n, -1, a);
}

// Gives the largest power of two not above n: 1000 gives 512 and 1024 gives 1024. Zero and
// negative sizes give 1, which every caller's minimum then rejects. Comparing with n / 2 keeps the
// doubling from overflowing.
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
  // The result is counted as n + 2 floats, so two places are held back before the length is
  // chosen. With 1024 floats in both arrays n is 512 and the result 514; a destination of 1026
  // allows n = 1024.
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
  // The sign of the reference is ignored, and a reference of 0 shifts nothing, just as 1 would.
  const float magnitude = std::fabs(reference);
  const double ref = magnitude > 0 ? 20.0 * std::log10(double(magnitude)) : 0.0;
  for (int32_t k = 0; k < count; ++k) {
    const float re = input[2 * k], im = input[2 * k + 1];
    const float power = re * re + im * im;
    // Ten times the logarithm of the power equals twenty times that of the magnitude and saves a
    // square root. The point 3 + 4i with reference 0.5 gives 13.98 + 6.02 = 20 dB. Zero power gets
    // a large negative number instead of minus infinity.
    output[k] = power > 0 ? float(10.0 * std::log10(double(power)) - ref) : -3.0e37f;
  }
  return count;
}

// ---- the library ---------------------------------------------------------------------

namespace {
constexpr int32_t kAbs = MATH_ABS, kAtan2 = MATH_ATAN2, kCos = MATH_COS, kSin = MATH_SIN, kFmod = MATH_FMOD,
                  kLog10 = MATH_LOG10, kLog = MATH_LOG, kPow = MATH_POW, kSqrt = MATH_SQRT, kCfft = MATH_CFFT,
                  kRfft = MATH_RFFT, kIcfft = MATH_ICFFT, kIrfft = MATH_IRFFT, kMagnitudes = MATH_MAGNITUDES;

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
  // The whole type is compared, attribute bits included, so other entries take the popping path in
  // RunScalar. Until the result is known the slot stays unchanged, which lets the caller carry on
  // after a false.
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
  // The two-argument root of squares also serves the plain absolute value, because Math_Compile
  // supplies 0 as the second argument: 3 and 4 give 5, -3 and 0 give 3.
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
      // The rejected argument is pushed back as a float before the error is raised, so the stack
      // still holds one result for the call.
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
  // A reference that leads to no allocated array still counts as resolved, but with a null header.
  // The callers then skip the calculation and only remove the arguments.
  if (!(v->type & ST_ARRAY_MASK) || !Script_IsValidPointer(v->value)) return true;
  ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v->value);
  if (!h) return true;
  // Unused dimensions hold 0 and are left out of the product: sizes 4, 8, 0 give 32 elements. A
  // count whose byte size would not fit a signed 32-bit integer becomes 0, and then no data
  // pointer is set.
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
    // Source and destination may be the same array, so the source's time and period are read
    // before the destination's header is changed.
    const int64_t unixTime = src.header->unixTime;
    const float period = src.header->tSample;
    dst.header->len[0] = len;
    dst.header->unixTime = unixTime;
    const int32_t n = member == kRfft ? len - 2 : len;
    // A spectrum's tSample is the step between its frequencies: 1024 real values sampled every
    // 0.001 s give 1 / 1.024, about 0.977 Hz. The test on the product keeps the old value when the
    // period is 0.
    if ((member == kCfft || member == kRfft) && float(n) * period > 0) dst.header->tSample = 1.0f / (float(n) * period);
  }
  Script_PopN(ctx, 2);
}

void RunMagnitudes(ScriptContext* ctx) {
  MathArrayArg input, output;
  if (!Math_GetArrayArgs(ctx, 2, &input, &output)) return;
  float reference = 0;
  // Without a readable third argument the reference is 0, which leaves the decibels unshifted.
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
  // A caller may pass null for an array it does not need; scratch then takes the result, and the
  // entry is still checked.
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
    // The 0 is emitted before the argument, so it lies beneath it on the stack, where a second
    // argument would be.
    if (n < 2) Script_EmitPushInt(ctx, 0);
  } else if (n < member->argCount) {
    return Script_CompileError(c, IE_MISSING_ARG);
  }
  if (Script_CompileArgsReversed(c, n, (member->flags >> 20) & 7, positions)) return c->errorCode;
  // The opcode comes after the arguments because Math_Run expects them on the stack already.
  Script_EmitLibraryMember(ctx, 0xE0, member);
  return c->errorCode;
}

void Math_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  // The low seven bits select the member; the top bit is refused as an attempt to write.
  const int32_t member = memberByte & 0x7F;
  if (memberByte & 0x80) {
    Script_Error(ctx, IE_READ_ONLY);
    return;
  }
  if (member > kMagnitudes) {
    Script_Error(ctx, IE_ILLEGAL_SUBTOKEN);
    return;
  }
  // The choice depends on the order of the member numbers: everything up to kSqrt is scalar, and
  // RunScalar treats members it does not name as logarithms. A new member must be placed with that
  // in mind.
  if (member <= kSqrt) RunScalar(ctx, member);
  else if (member == kMagnitudes) RunMagnitudes(ctx);
  else RunTransform(ctx, member);
}
