// The picture pass over a 3840x2160 picture of 26 levels (REP 125) on 1, 2, 4 and 8
// threads, wall time per picture: a smooth scene of domes, and a level drawn at random
// for every pixel. Every iteration starts from the same random state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/parallel/pass.h"
#include "engine/stereo/picture.h"

namespace {

constexpr std::size_t kWidth = 3840, kHeight = 2160;
// Levels run from 0 to 25, so with REP 125 the periods run from 125 down to 100.
constexpr std::uint16_t kRep = 125, kLevels = 26;

enum class Scene { domes, random_levels };

// Gives one level per pixel, row after row. The fixed seed gives each thread count the same random
// picture, so their times can be compared.
std::vector<std::uint8_t> levels_of(Scene scene) {
  std::vector<std::uint8_t> levels(kWidth * kHeight);
  std::mt19937 gen(2024);
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      double z = 0;
      if (scene == Scene::domes) {
        for (int k = 0; k < 3; ++k) {
          const double cx = 960.0 + 960.0 * k, cy = 1080.0, r = 700.0;
          const double inside = r * r - (x - cx) * (x - cx) - (y - cy) * (y - cy);
          // The centres lie 960 apart and the radius is 700, so neighbouring domes overlap and the
          // larger height wins. Midway between two, at x = 1440, y = 1080, inside is 490000 -
          // 230400 = 259600 and z about 0.728, which becomes level 18.
          if (inside > 0) z = std::max(z, std::sqrt(inside) / r);
        }
        levels[y * kWidth + x] = static_cast<std::uint8_t>(std::lround(z * (kLevels - 1)));
      } else {
        levels[y * kWidth + x] = static_cast<std::uint8_t>(gen() % kLevels);
      }
    }
  }
  return levels;
}

void BM_ParallelPass(benchmark::State& state, Scene scene) {
  const auto threads = static_cast<unsigned>(state.range(0));
  const engine::stereo::Settings settings{kRep, false, 1, kLevels};
  const auto levels = levels_of(scene);
  std::vector<engine::stereo::Colour> colours(levels.size());
  engine::stereo::PatternStore store;
  if (!store.allocate(kHeight, kRep)) {
    state.SkipWithError("no memory for the pattern");
    return;
  }
  engine::stereo::RandomSource start;
  engine::parallel::fill_random(store, start, 16, threads);
  for (auto _ : state) {
    // A fresh copy for each picture leaves start at its state after the fill, which ran once,
    // outside the timing.
    engine::stereo::RandomSource random = start;
    engine::parallel::make_picture(settings, store,
                                   engine::stereo::DepthPicture<std::uint8_t>{levels, kWidth, kHeight}, colours,
                                   random, threads);
    benchmark::DoNotOptimize(colours.data());
    benchmark::ClobberMemory();
  }
  // The count is for one picture; the library multiplies it by the iterations and divides by the
  // time, so 8294400 pixels in 10 ms show as about 829M/s.
  state.counters["pixels"] =
      benchmark::Counter(static_cast<double>(kWidth * kHeight), benchmark::Counter::kIsIterationInvariantRate);
}

// Each scene on 1, 2, 4 and 8 threads, in wall time.
void thread_counts(benchmark::internal::Benchmark* b) {
  // Without UseRealTime the rate would rest on the main thread's CPU time, which leaves out work
  // done on other threads.
  b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ParallelPass, domes, Scene::domes)->Apply(thread_counts);
BENCHMARK_CAPTURE(BM_ParallelPass, random_levels, Scene::random_levels)->Apply(thread_counts);

}  // namespace
