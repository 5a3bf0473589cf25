// Timing of the picture pass and of the per-pixel screen access it rests on, of
// saving and loading the screen through memory, of the engine's encoder and decoder
// on their own, of the pattern store's fills, of loading the sample pictures and of
// a whole pattern run in process. Every iteration starts from the same depth picture
// and the same random state, so each one does the same work.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "alzura/app/output.h"
#include "alzura/app/platform.h"
#include "alzura/app/run.h"
#include "files/files.h"

#include "alzura/pcx/file_state.h"
#include "alzura/pcx/reader.h"
#include "alzura/pcx/writer.h"
#include "alzura/screen/display.h"
#include "alzura/screen/graphics.h"
#include "alzura/stereo/generator.h"
#include "alzura/stereo/pattern_store.h"
#include "alzura/stereo/state.h"
#include "engine/pcx/codec.h"
#include "engine/stereo/line.h"

namespace {

constexpr double kPixels = 640.0 * 480.0;

enum class Depth { Sphere, RandomLevels };

// The state of one run, as run control keeps it.
struct Run {
  screen::State display;
  pcx::State files;
  stereo::State generator;
};

int sphere_level(int x, int y) {
  const double dx = x - 320.0;
  const double dy = y - 240.0;
  const double radius = 220.0;
  const double inside = radius * radius - dx * dx - dy * dy;
  return inside <= 0 ? 0 : static_cast<int>(std::lround(15.0 * std::sqrt(inside) / radius));
}

// Paints the depth picture onto a fresh screen through the pixel services.
void paint_depth(screen::State& display, Depth depth) {
  display = screen::State{};
  std::mt19937 levels(12345);  // fixed seed: the same picture every time
  for (int y = 0; y < screen::kHeight; ++y) {
    for (int x = 0; x < screen::kWidth; ++x) {
      screen::putpixel(display, x, y, depth == Depth::Sphere ? sphere_level(x, y) : static_cast<int>(levels() % 16));
    }
  }
}

// A random-dot run's state: settings, the random pattern store, the depth picture.
void prepare_run(Run& run, Depth depth, std::uint16_t rep) {
  run.generator = stereo::State{};
  run.generator.rep = rep;
  run.generator.paralelo = 0;
  if (!stereo::allocate_store(run.generator)) std::abort();
  stereo::sorteapatron(run.generator);
  paint_depth(run.display, depth);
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
  Run run;
  prepare_run(run, depth, static_cast<std::uint16_t>(state.range(1)));
  const engine::Surface depth_memory = run.display.memory;
  const auto random_after_fill = run.generator.random;
  for (auto _ : state) {
    state.PauseTiming();
    run.display.memory = depth_memory;
    run.generator.random = random_after_fill;
    state.ResumeTiming();
    stereo::pantalla(run.generator, run.display.memory);
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_Pantalla)
    ->ArgNames({"random_levels", "rep"})
    ->ArgsProduct({{static_cast<int>(Depth::Sphere), static_cast<int>(Depth::RandomLevels)}, {40, 100}})
    ->Unit(benchmark::kMicrosecond);

// The engine's line generator over arrays, as front ends call it: a depth row in, a
// row of colours out, every line of the picture in the pass order.
void BM_MakeLineArrays(benchmark::State& state) {
  const auto depth = static_cast<Depth>(state.range(0));
  Run run;
  prepare_run(run, depth, static_cast<std::uint16_t>(state.range(1)));
  std::vector<std::vector<engine::stereo::Depth>> rows(screen::kHeight);
  for (int y = 0; y < screen::kHeight; ++y) {
    for (int x = 0; x < screen::kWidth; ++x) {
      rows[static_cast<std::size_t>(y)].push_back(static_cast<engine::stereo::Depth>(run.display.memory.get(x, y)));
    }
  }
  engine::stereo::LineGenerator generator(stereo::settings(run.generator));
  std::vector<engine::stereo::Colour> colours(screen::kWidth);
  for (auto _ : state) {
    auto random = run.generator.random;
    engine::stereo::for_each_line(screen::kHeight, [&](int y) {
      generator.make_line(run.generator.patron, static_cast<std::size_t>(y), rows[static_cast<std::size_t>(y)],
                          colours, random);
      benchmark::DoNotOptimize(colours.data());
    });
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_MakeLineArrays)
    ->ArgNames({"random_levels", "rep"})
    ->ArgsProduct({{static_cast<int>(Depth::Sphere), static_cast<int>(Depth::RandomLevels)}, {40, 100}})
    ->Unit(benchmark::kMicrosecond);

// One getpixel and one putpixel per pixel of the screen, as the pass makes them.
void BM_PixelReadWrite(benchmark::State& state) {
  screen::State display;
  paint_depth(display, Depth::RandomLevels);
  for (auto _ : state) {
    for (int y = 0; y < screen::kHeight; ++y) {
      for (int x = 0; x < screen::kWidth; ++x) {
        screen::putpixel(display, x, y, (screen::getpixel(display, x, y) + 1) & 15);
      }
    }
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
}
BENCHMARK(BM_PixelReadWrite)->Unit(benchmark::kMicrosecond);

// The screen the file operations work on: the finished sphere stereogram (arg 0), or
// the sphere depth picture itself (arg 1), which has long runs.
void prepare_file_screen(Run& run, bool depth_only) {
  prepare_run(run, Depth::Sphere, 100);
  if (!depth_only) stereo::pantalla(run.generator, run.display.memory);
  run.files = pcx::State{};
  run.files.header = engine::pcx::picture_header(640, 480);
}

void BM_Grabapcx(benchmark::State& state) {
  Run run;
  prepare_file_screen(run, state.range(0) != 0);
  std::size_t written = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> file = pcx::write_bytes(run.files, run.display.memory);
    written = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  set_pixel_counters(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(written));
  state.counters["file_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_Grabapcx)->ArgName("depth_picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Cargapcx(benchmark::State& state) {
  Run run;
  prepare_file_screen(run, state.range(0) != 0);
  const std::vector<std::uint8_t> file = pcx::write_bytes(run.files, run.display.memory);
  for (auto _ : state) {
    pcx::load_bytes(run.files, run.display, file);
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_Cargapcx)->ArgName("depth_picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The engine's codec alone, as every front end calls it: the encoder of a 640x480
// surface to the bytes of a file, and the decoder of those bytes onto a surface.
void BM_EncodeSurface(benchmark::State& state) {
  Run run;
  prepare_file_screen(run, state.range(0) != 0);
  std::size_t written = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> file = engine::pcx::encode(run.display.memory, run.files.header);
    written = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  set_pixel_counters(state);
  state.counters["file_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_EncodeSurface)->ArgName("depth_picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DecodeSurface(benchmark::State& state) {
  Run run;
  prepare_file_screen(run, state.range(0) != 0);
  const std::vector<std::uint8_t> file = engine::pcx::encode(run.display.memory, run.files.header);
  engine::Surface picture(640, 480);
  engine::pcx::Header header;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::pcx::decode(file, picture, header));
    benchmark::ClobberMemory();
  }
  set_pixel_counters(state);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_DecodeSurface)->ArgName("depth_picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The pattern store of a run: 480 x rep random colours, or the first rep pixels of
// each row of a picture.
void BM_FillStore(benchmark::State& state) {
  Run run;
  prepare_run(run, Depth::RandomLevels, static_cast<std::uint16_t>(state.range(1)));
  const bool from_picture = state.range(0) != 0;
  for (auto _ : state) {
    if (from_picture) {
      stereo::copiapatron(run.generator, run.display.memory);
    } else {
      stereo::sorteapatron(run.generator);
    }
    benchmark::DoNotOptimize(run.generator.patron.entries().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillStore)
    ->ArgNames({"from_picture", "rep"})
    ->ArgsProduct({{0, 1}, {40, 100}})
    ->Unit(benchmark::kMicrosecond);

// The sample pictures that the run benchmark feeds the program.
std::vector<std::uint8_t> sample(const char* name) {
  auto bytes = files::read_file(std::string(ALZURA_SAMPLES_DIR) + "/" + name);
  if (!bytes) std::abort();
  return *bytes;
}

// A load of a sample picture's bytes onto the screen, as a run makes it: the
// pattern (arg 0), 192 KB of short runs, or the sphere depth picture (arg 1).
void BM_LoadSample(benchmark::State& state) {
  const std::vector<std::uint8_t> file = sample(state.range(0) == 0 ? "pattern.pcx" : "sphere.pcx");
  Run run;
  for (auto _ : state) {
    pcx::load_bytes(run.files, run.display, file);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_LoadSample)->ArgName("sphere")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The engine's decoder of the same files onto a surface.
void BM_DecodeSample(benchmark::State& state) {
  const std::vector<std::uint8_t> file = sample(state.range(0) == 0 ? "pattern.pcx" : "sphere.pcx");
  engine::Surface picture(640, 480);
  engine::pcx::Header header;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine::pcx::decode(file, picture, header));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_DecodeSample)->ArgName("sphere")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole run in process, as `alzura pattern.pcx sphere.pcx out.pcx 100 0` (arg 1)
// or `alzura sphere.pcx out.pcx 100 0` (arg 0) makes it, with a console that neither
// sounds nor waits: reading the inputs, every step of the run and the save to a new
// file (removed outside the timing), in a directory of its own.
void BM_WholeRun(benchmark::State& state) {
  const bool with_pattern = state.range(0) != 0;
  std::string directory = (std::filesystem::temp_directory_path() / "alzura-bench.XXXXXX").string();
  if (::mkdtemp(directory.data()) == nullptr) std::abort();
  const std::string depth = directory + "/sphere.pcx";
  const std::string pattern = directory + "/pattern.pcx";
  const std::string output = directory + "/out.pcx";
  if (!files::save_file(depth, sample("sphere.pcx")) || !files::save_file(pattern, sample("pattern.pcx"))) std::abort();
  std::vector<std::string> args = {"alzura"};
  if (with_pattern) args.push_back(pattern);
  args.insert(args.end(), {depth, output, "100", "0"});
  app::Platform platform = app::system_platform();
  platform.console = app::Console{[](unsigned) {}, [] {}, [](unsigned) {}, [] {}};
  const int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_device < 0) std::abort();
  app::DescriptorOutput out(null_device);  // the messages, as a run with its output sent away
  for (auto _ : state) {
    if (app::run(args, out, platform) != app::kExitDone) std::abort();
    state.PauseTiming();
    std::filesystem::remove(output);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(directory);
  ::close(null_device);
}
BENCHMARK(BM_WholeRun)->ArgName("pattern")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
