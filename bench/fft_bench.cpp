// The Math library's transforms on 16,384 floats (copy included, as a script
// call does it), beside a plain copy of the same floats as the anchor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "script/script_math.h"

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

// Anchor: copying the 16,384 floats that every transform copies first.
void BM_CopyAnchor16384(benchmark::State& state) {
  const std::vector<float> src = Samples();
  std::vector<float> dst(kFloats);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), sizeof(float) * kFloats);
    benchmark::DoNotOptimize(dst[1]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyAnchor16384)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
