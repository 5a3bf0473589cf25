// Timing of the linked method over a 1920x1080 picture: a smooth sphere, a terraced
// pyramid and random depth at every pixel, at 1, 4 and 8 samples per pixel, with random
// colours and with a pattern. Every iteration starts the random stream afresh, so each
// one does the same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "linked/picture.h"

namespace {

constexpr std::size_t kWidth = 1920;
constexpr std::size_t kHeight = 1080;
constexpr double kPixels = static_cast<double>(kWidth * kHeight);

enum class Depth { Sphere, Pyramid, RandomDepth };

std::vector<std::uint16_t> depth_picture(Depth kind) {
  std::vector<std::uint16_t> depth(kWidth * kHeight);
  std::mt19937 generator(12345);  // fixed seed: the same picture every time
  const double cx = kWidth / 2.0;
  const double cy = kHeight / 2.0;
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      const double dx = (static_cast<double>(x) - cx) / 450.0;
      const double dy = (static_cast<double>(y) - cy) / 450.0;
      double z = 0;
      switch (kind) {
        case Depth::Sphere: z = std::sqrt(std::max(0.0, 1.0 - dx * dx - dy * dy)); break;
        case Depth::Pyramid: z = std::floor(8.0 * std::max(0.0, 1.0 - std::max(std::fabs(dx), std::fabs(dy)))) / 8.0; break;
        case Depth::RandomDepth: z = static_cast<double>(generator() % 65536) / 65535.0; break;
      }
      depth[y * kWidth + x] = static_cast<std::uint16_t>(std::lround(65535.0 * z));
    }
  }
  return depth;
}

// A draw of the project's kind: 32-bit LCG, output bits 16..30, scaled by (v n) >> 15.
struct Draw {
  std::uint32_t state = 1;
  std::uint16_t operator()(std::uint16_t n) {
    state = state * 22695477u + 1u;
    return static_cast<std::uint16_t>((((state >> 16) & 0x7FFFu) * n) >> 15);
  }
};

void set_pixel_counters(benchmark::State& state) {
  const auto pixels = static_cast<double>(state.iterations()) * kPixels;
  state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
  state.counters["time_per_pixel"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_LinkedPicture(benchmark::State& state) {
  const auto kind = static_cast<Depth>(state.range(0));
  const linked::Settings settings{250.0, 1.0 / 3.0, static_cast<int>(state.range(1)), true};
  const auto depth = depth_picture(kind);
  std::vector<std::uint16_t> out(depth.size());
  for (auto _ : state) {
    Draw draw;
    linked::RandomColours colours(draw);
    if (linked::make_picture(depth, kWidth, kHeight, settings, colours, std::span<std::uint16_t>(out)) !=
        linked::Problem::None) {
      state.SkipWithError("the picture was refused");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_LinkedPicture)
    ->ArgNames({"depth", "oversample"})
    ->ArgsProduct({{static_cast<int>(Depth::Sphere), static_cast<int>(Depth::Pyramid), static_cast<int>(Depth::RandomDepth)},
                   {1, 4, 8}})
    ->Unit(benchmark::kMillisecond);

// The same with links kept through hidden surfaces: the cost of the ray test.
void BM_LinkedPictureSeenThrough(benchmark::State& state) {
  const linked::Settings settings{250.0, 1.0 / 3.0, static_cast<int>(state.range(1)), false};
  const auto depth = depth_picture(static_cast<Depth>(state.range(0)));
  std::vector<std::uint16_t> out(depth.size());
  for (auto _ : state) {
    Draw draw;
    linked::RandomColours colours(draw);
    linked::make_picture(depth, kWidth, kHeight, settings, colours, std::span<std::uint16_t>(out));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_LinkedPictureSeenThrough)
    ->ArgNames({"depth", "oversample"})
    ->ArgsProduct({{static_cast<int>(Depth::Sphere), static_cast<int>(Depth::RandomDepth)}, {1}})
    ->Unit(benchmark::kMillisecond);

// Pattern colours instead of random draws: 128 x 128 entries.
void BM_LinkedPicturePattern(benchmark::State& state) {
  const linked::Settings settings{250.0, 1.0 / 3.0, 1, true};
  const auto depth = depth_picture(Depth::Sphere);
  std::vector<std::uint16_t> entries(128 * 128);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 28);
  std::vector<std::uint16_t> out(depth.size());
  for (auto _ : state) {
    linked::make_picture(depth, kWidth, kHeight, settings, linked::Pattern(entries, 128, 128), std::span<std::uint16_t>(out));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_LinkedPicturePattern)->Unit(benchmark::kMillisecond);

}  // namespace
