// The web server's screenshots of an 800 x 480 x 16 display: screen1.bmp
// (8 bits, RLE8 where it pays) and screen16.bmp (RGB565), on a frame of random
// pixels (RLE8 tried and given up) and on a frame of uniform areas. The anchor
// is one plain copy of the frame buffer, measured in the same run. Times are
// per frame, in milliseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_lcd_screen.h"
#include "display/lcd/lcd_driver.h"
#include "net/bmp_encoder.h"

namespace {

constexpr int kWidth = 800, kHeight = 480;

void Frame(bool random) {
  Screen800x480();
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y) {
    uint16_t* row = LCD_GetPixelPtr16(0, y);
    for (int x = 0; x < kWidth; ++x) row[x] = random ? uint16_t(rng()) : uint16_t((x / 100 + y / 60) * 0x0841);
  }
}

void Encode(benchmark::State& state, int mode, bool random) {
  Frame(random);
  std::vector<uint8_t> buffer(kWidth * kHeight * 2 + 65536);
  for (auto _ : state) {
    int32_t n = Bmp_EncodeScreen(buffer.data(), uint32_t(buffer.size()), 0, mode, kHeight, kWidth, 0);
    benchmark::DoNotOptimize(n);
  }
}

void BM_Screen1Random(benchmark::State& s) { Encode(s, 1, true); }
void BM_Screen1Areas(benchmark::State& s) { Encode(s, 1, false); }
void BM_Screen16Random(benchmark::State& s) { Encode(s, 2, true); }
void BM_Screen16Areas(benchmark::State& s) { Encode(s, 2, false); }

// Anchor: copying the 768,000-byte frame once.
void BM_AnchorFrameCopy(benchmark::State& state) {
  Frame(true);
  std::vector<uint8_t> out(kWidth * kHeight * 2);
  for (auto _ : state) {
    std::memcpy(out.data(), LCD_GetPixelPtr(0, 0), out.size());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_AnchorFrameCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen1Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen1Areas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen16Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen16Areas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
