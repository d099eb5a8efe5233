// The 800 x 480 screen that the display benchmarks draw on (16 bits per pixel
// unless given), and their anchor:
// a memset of the 768,000 bytes of that frame, measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "display/lcd/lcd_driver.h"

inline void Screen800x480(int depth = 16) {
  LCD_ResetModule();
  LCD_Screen.width = 800;
  LCD_Screen.height = 480;
  LCD_Screen.bitsPerPixel = uint16_t(depth);
  LCD_Screen.secondBuffer = depth < 8 ? 1 : 0;
  LCD_Init();
}

constexpr size_t kFrameBytes800x480x16 = 800 * 480 * 2;

// Seconds of one memset of the frame's bytes, the median of many: the loop it
// is compared with is a mean over iterations, which a best time would flatter.
inline double MemsetAnchorSeconds() {
  static const double seconds = [] {
    static std::vector<unsigned char> block(kFrameBytes800x480x16);
    std::vector<double> times;
    for (int i = 0; i < 401; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      std::memset(block.data(), i & 0xFF, block.size());
      benchmark::DoNotOptimize(block.data());
      benchmark::ClobberMemory();
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
  }();
  return seconds;
}

// Times the loop of a benchmark (declare it just before the loop) and adds the
// column "x_memset": the time of one iteration divided by the anchor. Benchmarks
// with manual time pass each iteration's seconds to Add.
class MemsetRatio {
 public:
  explicit MemsetRatio(benchmark::State& state) : state_(state), start_(std::chrono::steady_clock::now()) {}
  MemsetRatio(const MemsetRatio&) = delete;
  MemsetRatio& operator=(const MemsetRatio&) = delete;
  void Add(double seconds) { manual_ += seconds; }
  ~MemsetRatio() {
    const double total =
        manual_ > 0 ? manual_ : std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (state_.iterations() > 0)
      state_.counters["x_memset"] = total / double(state_.iterations()) / MemsetAnchorSeconds();
  }

 private:
  benchmark::State& state_;
  std::chrono::steady_clock::time_point start_;
  double manual_ = 0;
};

// The anchor itself, as a row of the table.
inline void BM_MemsetFrame800x480x16(benchmark::State& state) {
  std::vector<unsigned char> block(kFrameBytes800x480x16);
  int i = 0;
  MemsetRatio ratio(state);
  for (auto _ : state) {
    std::memset(block.data(), ++i & 0xFF, block.size());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
}
