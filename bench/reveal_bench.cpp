// Timing of the reveal library on full-size pictures made line by line with the
// period table: a dome over flat ground with a raised bar, in 16 random colours, with
// period and depth given and with both estimated.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "line_maker.h"
#include "reveal/reveal.h"

namespace {

struct Made {
  int width;
  int height;
  int period;
  int depth;
  std::vector<std::uint16_t> pixels;
};

Made make(int width, int height, int period, int depth) {
  std::vector<std::uint16_t> levels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width / 3.0), dy = (y - height / 2.0) / (height / 2.5);
      const double inside = 1.0 - dx * dx - dy * dy;
      const int level = inside > 0            ? static_cast<int>(std::lround(depth * std::sqrt(inside)))
                        : x > width * 11 / 12 ? depth
                                              : 0;
      levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(level);
    }
  }
  return {width, height, period, depth, reveal_testing::make_picture(levels, width, period, 16, 1)};
}

const Made& picture(int which) {
  static const Made full_hd = make(1920, 1080, 140, 15);
  static const Made classic = make(640, 480, 70, 15);
  return which == 0 ? full_hd : classic;
}

void set_counters(benchmark::State& state, const Made& made) {
  const double pixels = static_cast<double>(made.width) * made.height;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
  state.counters["time_per_pixel"] =
      benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument: 0 for 1920 x 1080 (period 140), 1 for 640 x 480 (period 70).
void BM_RevealGiven(benchmark::State& state) {
  const Made& made = picture(static_cast<int>(state.range(0)));
  reveal::Options options;
  options.period = made.period;
  options.depth = made.depth;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reveal::reveal({made.pixels, made.width, made.height}, options));
  }
  set_counters(state, made);
}
BENCHMARK(BM_RevealGiven)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RevealEstimated(benchmark::State& state) {
  const Made& made = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(reveal::reveal({made.pixels, made.width, made.height}));
  }
  set_counters(state, made);
}
BENCHMARK(BM_RevealEstimated)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
