// The Math library's transforms on 16,384 floats (copy included, as a script
// call does it), beside FFTW's single-precision plans for the same transforms
// (measured plans, the copy into the plan's input included as well). The
// spectra are compared first; a difference beyond rounding stops the bench.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/script_math.h"

#ifdef XUT_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {
constexpr int kFloats = 16384;

std::vector<float> Samples() {
  std::vector<float> v(kFloats);
  for (int i = 0; i < kFloats; ++i) v[size_t(i)] = float(std::sin(i * 0.01) + 0.25 * std::cos(i * 0.37));
  return v;
}

void BM_Rfft16384(benchmark::State& state) {
  const std::vector<float> src = Samples();
  std::vector<float> dst(kFloats + 2);
  for (auto _ : state) {
    Math_Rfft(src.data(), kFloats, dst.data(), kFloats + 2);
    benchmark::DoNotOptimize(dst[1]);
  }
}
BENCHMARK(BM_Rfft16384)->Unit(benchmark::kMicrosecond);

void BM_Cfft16384(benchmark::State& state) {
  const std::vector<float> src = Samples();
  std::vector<float> dst(kFloats);
  for (auto _ : state) {
    Math_Cfft(src.data(), kFloats, dst.data(), kFloats);
    benchmark::DoNotOptimize(dst[1]);
  }
}
BENCHMARK(BM_Cfft16384)->Unit(benchmark::kMicrosecond);

#ifdef XUT_BENCH_FFTW
// FFTW's real transform gives X[k] = sum x[j] exp(-2 pi i jk/n); ours packs
// (Re, -Im) with Re X[n/2] in a[1]. Its complex one with FFTW_BACKWARD is ours
// with isgn = +1.
struct FftwPlans {
  float* rin = fftwf_alloc_real(kFloats);
  fftwf_complex* rout = fftwf_alloc_complex(kFloats / 2 + 1);
  fftwf_complex* cin = fftwf_alloc_complex(kFloats / 2);
  fftwf_complex* cout = fftwf_alloc_complex(kFloats / 2);
  fftwf_plan real = fftwf_plan_dft_r2c_1d(kFloats, rin, rout, FFTW_MEASURE);
  fftwf_plan complex = fftwf_plan_dft_1d(kFloats / 2, cin, cout, FFTW_BACKWARD, FFTW_MEASURE);
};

FftwPlans& Plans() {
  static FftwPlans plans;
  return plans;
}

double Worst(const float* a, const float* b, int n) {
  double worst = 0, scale = 0;
  for (int i = 0; i < n; ++i) {
    worst = std::fmax(worst, std::fabs(double(a[i]) - b[i]));
    scale = std::fmax(scale, std::fabs(double(b[i])));
  }
  return worst / scale;
}

// Both libraries' spectra of the same samples agree to float rounding.
void CheckSameSpectra() {
  FftwPlans& p = Plans();
  const std::vector<float> src = Samples();
  std::vector<float> ours(kFloats + 2), theirs(kFloats);
  Math_Rfft(src.data(), kFloats, ours.data(), kFloats + 2);
  std::memcpy(p.rin, src.data(), sizeof(float) * kFloats);
  fftwf_execute(p.real);
  theirs[0] = p.rout[0][0];
  theirs[1] = p.rout[kFloats / 2][0];
  for (int k = 1; k < kFloats / 2; ++k) theirs[size_t(2 * k)] = p.rout[k][0], theirs[size_t(2 * k + 1)] = -p.rout[k][1];
  const double real = Worst(ours.data(), theirs.data(), kFloats);
  Math_Cfft(src.data(), kFloats, ours.data(), kFloats);
  std::memcpy(p.cin, src.data(), sizeof(float) * kFloats);
  fftwf_execute(p.complex);
  const double complex = Worst(ours.data(), &p.cout[0][0], kFloats);
  std::printf("largest difference to FFTW, relative to the largest value: real %.1e, complex %.1e\n", real, complex);
  if (real > 1e-5 || complex > 1e-5) {
    std::printf("the spectra differ beyond rounding\n");
    std::exit(1);
  }
}

void BM_FftwRfft16384(benchmark::State& state) {
  FftwPlans& p = Plans();
  const std::vector<float> src = Samples();
  for (auto _ : state) {
    std::memcpy(p.rin, src.data(), sizeof(float) * kFloats);
    fftwf_execute(p.real);
    benchmark::DoNotOptimize(p.rout[1][0]);
  }
}
BENCHMARK(BM_FftwRfft16384)->Unit(benchmark::kMicrosecond);

void BM_FftwCfft16384(benchmark::State& state) {
  FftwPlans& p = Plans();
  const std::vector<float> src = Samples();
  for (auto _ : state) {
    std::memcpy(p.cin, src.data(), sizeof(float) * kFloats);
    fftwf_execute(p.complex);
    benchmark::DoNotOptimize(p.cout[1][0]);
  }
}
BENCHMARK(BM_FftwCfft16384)->Unit(benchmark::kMicrosecond);
#endif
}  // namespace

int main(int argc, char** argv) {
#ifdef XUT_BENCH_FFTW
  CheckSameSpectra();
#else
  std::printf("FFTW anchor skipped: libfftw3-dev (fftw3f) was not found when the bench was configured\n");
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
