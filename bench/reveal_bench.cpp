// Timing of the reveal library on full-size pictures made line by line with the
// period table: a dome over flat ground with a raised bar, in 16 random colours, with
// period and depth given and with both estimated; and of the centred reveal on the
// same shape made by the linked method (1920 x 1080, eye separation 250 pixels,
// oversampled 1 and 4 times); and of both on 1 to 8 threads, in wall time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "line_maker.h"
#include "linked/picture.h"
#include "reveal/centred.h"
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

// The same dome and bar as 16-bit depths, made by the linked method.
struct Linked {
  int width;
  int height;
  reveal::Geometry geometry;
  std::vector<std::uint16_t> pixels;
};

Linked make_linked(int width, int height, int oversample) {
  std::vector<std::uint16_t> depths(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width / 3.0), dy = (y - height / 2.0) / (height / 2.5);
      const double inside = 1.0 - dx * dx - dy * dy;
      const double z = inside > 0 ? std::sqrt(inside) : x > width * 11 / 12 ? 1.0 : 0.0;
      depths[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(std::lround(z * 65535.0));
    }
  }
  Linked made{width, height, {250.0, 1.0 / 3.0, oversample}, std::vector<std::uint16_t>(depths.size())};
  linked::Settings settings;
  settings.eye_px = made.geometry.eye_px;
  settings.mu = made.geometry.mu;
  settings.oversample = oversample;
  std::uint32_t state = 1;
  auto draw = [&state](std::uint16_t n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint16_t>((state >> 16) % n);
  };
  linked::RandomColours colours(draw);
  linked::make_picture(depths, static_cast<std::size_t>(width), static_cast<std::size_t>(height), settings, colours,
                       std::span<std::uint16_t>(made.pixels));
  return made;
}

// Argument: the oversampling, 1 or 4.
void BM_RevealCentred(benchmark::State& state) {
  static const Linked once = make_linked(1920, 1080, 1);
  static const Linked four = make_linked(1920, 1080, 4);
  const Linked& made = state.range(0) == 1 ? once : four;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reveal::reveal_centred({made.pixels, made.width, made.height}, made.geometry));
  }
  const double pixels = static_cast<double>(made.width) * made.height;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
}
BENCHMARK(BM_RevealCentred)->ArgName("oversample")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The 1920 x 1080 pictures on several threads. Arguments: what (0 classic with period
// and depth given, 1 classic estimated, 2 linked), threads. The time is the wall
// time: the threads' work is what the call waits for.
void BM_RevealThreaded(benchmark::State& state) {
  static const Linked linked_once = make_linked(1920, 1080, 1);
  const int what = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const Made& made = picture(0);
  reveal::Options given;
  given.period = made.period;
  given.depth = made.depth;
  for (auto _ : state) {
    if (what == 2) {
      benchmark::DoNotOptimize(reveal::reveal_centred({linked_once.pixels, linked_once.width, linked_once.height},
                                                      linked_once.geometry, threads));
    } else {
      benchmark::DoNotOptimize(
          reveal::reveal({made.pixels, made.width, made.height}, what == 0 ? given : reveal::Options{}, threads));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1920.0 * 1080.0));
}
BENCHMARK(BM_RevealThreaded)
    ->ArgNames({"what", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
