// Timing of the picture pass and of the per-pixel screen access it rests on, and of
// saving and loading the screen through memory streams. Every iteration starts from
// the same depth picture and the same random state, so each one does the same work.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pcx/header.h"
#include "pcx/reader.h"
#include "pcx/writer.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "stereo/generator.h"
#include "stereo/pattern.h"
#include "stereo/state.h"

namespace {

constexpr double kPixels = 640.0 * 480.0;

enum class Depth { Sphere, RandomLevels };

using Memory = decltype(screen::State::memory);

int sphere_level(int x, int y) {
  const double dx = x - 320.0;
  const double dy = y - 240.0;
  const double radius = 220.0;
  const double inside = radius * radius - dx * dx - dy * dy;
  return inside <= 0 ? 0 : static_cast<int>(std::lround(15.0 * std::sqrt(inside) / radius));
}

// Paints the depth picture onto a fresh screen through the pixel services.
void paint_depth(Depth depth) {
  screen::reset();
  std::mt19937 levels(12345);  // fixed seed: the same picture every time
  for (int y = 0; y < screen::kHeight; ++y) {
    for (int x = 0; x < screen::kWidth; ++x) {
      screen::putpixel(x, y, depth == Depth::Sphere ? sphere_level(x, y) : static_cast<int>(levels() % 16));
    }
  }
}

// A random-dot run's state: settings, the random pattern store, the depth picture.
void prepare_run(Depth depth, std::uint16_t rep) {
  stereo::reset();
  stereo::state.rep = rep;
  stereo::state.paralelo = 0;
  if (!stereo::allocate_store()) std::abort();
  stereo::sorteapatron();
  paint_depth(depth);
}

void set_pixel_counters(benchmark::State& state) {
  const auto pixels = static_cast<double>(state.iterations()) * kPixels;
  state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
  // Seconds per pixel, printed with its SI prefix (for instance "3.2ns").
  state.counters["time_per_pixel"] =
      benchmark::Counter(pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Pantalla(benchmark::State& state) {
  const auto depth = static_cast<Depth>(state.range(0));
  prepare_run(depth, static_cast<std::uint16_t>(state.range(1)));
  const Memory depth_memory = screen::state.memory;
  const std::uint32_t random_after_fill = stereo::state.random_state;
  for (auto _ : state) {
    state.PauseTiming();
    screen::state.memory = depth_memory;
    stereo::state.random_state = random_after_fill;
    state.ResumeTiming();
    stereo::pantalla();
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_Pantalla)
    ->ArgNames({"random_levels", "rep"})
    ->ArgsProduct({{static_cast<int>(Depth::Sphere), static_cast<int>(Depth::RandomLevels)}, {40, 100}})
    ->Unit(benchmark::kMicrosecond);

// One getpixel and one putpixel per pixel of the screen, as the pass makes them.
void BM_PixelReadWrite(benchmark::State& state) {
  paint_depth(Depth::RandomLevels);
  for (auto _ : state) {
    for (int y = 0; y < screen::kHeight; ++y) {
      for (int x = 0; x < screen::kWidth; ++x) screen::putpixel(x, y, (screen::getpixel(x, y) + 1) & 15);
    }
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_PixelReadWrite)->Unit(benchmark::kMicrosecond);

// The screen the file operations work on: the finished sphere stereogram (arg 0), or
// the sphere depth picture itself (arg 1), which has long runs.
void prepare_file_screen(bool depth_only) {
  prepare_run(Depth::Sphere, 100);
  if (!depth_only) stereo::pantalla();
  pcx::reset();
  auto& h = pcx::state.header.bytes;
  h[0] = pcx::kManufacturer;
  h[1] = pcx::kPaletteVersion;
  h[2] = pcx::kRleEncoding;
  h[3] = 1;
  h[65] = 4;
  pcx::state.header.set_xmax(639);
  pcx::state.header.set_ymax(479);
  pcx::state.header.set_bytes_per_line(80);
}

// The file bytes of the current screen, written through a memory stream.
std::vector<unsigned char> saved_screen() {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* sink = open_memstream(&data, &size);
  if (sink == nullptr || !pcx::write_stream(sink)) std::abort();
  std::fclose(sink);
  std::vector<unsigned char> bytes(data, data + size);
  std::free(data);
  return bytes;
}

void BM_Grabapcx(benchmark::State& state) {
  prepare_file_screen(state.range(0) != 0);
  std::size_t written = 0;
  for (auto _ : state) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* sink = open_memstream(&data, &size);
    pcx::write_stream(sink);
    std::fclose(sink);
    written = size;
    benchmark::DoNotOptimize(data);
    std::free(data);
  }
  set_pixel_counters(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(written));
  state.counters["file_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_Grabapcx)->ArgName("depth_picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Cargapcx(benchmark::State& state) {
  prepare_file_screen(state.range(0) != 0);
  std::vector<unsigned char> file = saved_screen();
  for (auto _ : state) {
    std::FILE* source = fmemopen(file.data(), file.size(), "rb");
    pcx::load_stream(source);
    std::fclose(source);
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_Cargapcx)->ArgName("depth_picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
