// The icons tab's costs on a 320 x 240 picture: one paint step of a 16-bit icon
// at zoom 5 (the pixel test, the icon drawn into the work picture and enlarged
// into the view's image, as each mouse move repaints it) and the import of a
// picture as an 8-bit icon (nearest of the 256 colours per pixel). The anchor
// is one plain copy of the 320 x 240 x 32 picture, measured in the same run.
// Times in milliseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "devices/storage.h"
#include "pageeditor/icon_convert.h"

namespace {
constexpr int kWidth = 320, kHeight = 240;

IconBitmap Picture() {
  IconBitmap b;
  b.Resize(kWidth, kHeight);
  std::mt19937 rng(7);
  for (uint32_t& p : b.pixels) p = rng() & 0xFFFFFF;
  return b;
}

IconHeader* NewIcon(int type) {
  ICON_ResetModule();
  ICON_ResetMemory();
  IconHeader head{};
  std::strcpy(head.name, "bench");
  head.type = uint8_t(type);
  head.width = kWidth;
  head.height = kHeight;
  return AllocateIcon(&head) == 1 ? CurrentIconPtr : nullptr;
}

void BM_PaintStep16BitZoom5(benchmark::State& state) {
  IconHeader* icon = NewIcon(4);
  if (!icon) return state.SkipWithError("no icon memory");
  IconBitmap work;
  std::vector<uint32_t> view;
  int x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(IconPixel(icon, x % kWidth, 100, -1));
    IconToBitmap(icon, &work);
    IconBitmap_Zoom(work, 5, &view);
    benchmark::DoNotOptimize(view.data());
    ++x;
  }
}

void BM_ImportAsType2(benchmark::State& state) {
  IconHeader* icon = NewIcon(2);
  if (!icon) return state.SkipWithError("no icon memory");
  const IconBitmap picture = Picture();
  for (auto _ : state) {
    BitmapToIcon(picture, icon);
    benchmark::ClobberMemory();
  }
}

void BM_AnchorPictureCopy(benchmark::State& state) {
  const IconBitmap picture = Picture();
  std::vector<uint32_t> out(picture.pixels.size());
  for (auto _ : state) {
    std::memcpy(out.data(), picture.pixels.data(), out.size() * sizeof(uint32_t));
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_AnchorPictureCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStep16BitZoom5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAsType2)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
