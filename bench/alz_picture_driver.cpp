// A small stand-in for a whole-picture command, for the run benchmark: a grey PNG or
// PGM depth map of any size in, a random-dot stereogram of 16 grey colours out (PNG
// or PGM, chosen by the output name's ending), made on N threads.
//
//   alz_picture_driver [-t THREADS] [-r REP] [-l LEVELS] [-x] [-v] DEPTH OUT
//
// The depth values 0 (far) to 65535 (near) become levels 0 to LEVELS - 1, rounded;
// the period at level L is REP - L pixels (REP 125 and 26 levels by default: periods
// 125 down to 100). -x turns the relief for crossed eyes; -v prints the wall time of
// each step on standard error. The levels are turned into
// colours in their own memory, so the picture costs 2 bytes a pixel while it is made.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parallel/pass.h"
#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/picture.h"
#include "engine/stereo/random.h"
#include "files/files.h"
#include "image/decode.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"

namespace {

int usage() {
  std::fputs("usage: alz_picture_driver [-t THREADS] [-r REP] [-l LEVELS] [-x] [-v] DEPTH.png|pgm OUT.png|pgm\n",
             stderr);
  return 2;
}

// Wall time of the steps of a run, printed on standard error when asked for.
class Steps {
 public:
  explicit Steps(bool print) : print_(print), last_(std::chrono::steady_clock::now()) {}
  void done(const char* step) {
    const auto now = std::chrono::steady_clock::now();
    if (print_) std::fprintf(stderr, "%-10s %8.2f ms\n", step, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }

 private:
  bool print_;
  std::chrono::steady_clock::time_point last_;
};

bool number(const char* text, unsigned long low, unsigned long high, unsigned long& out) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long threads = engine::parallel::hardware_threads(), rep = 125, levels = 26;
  bool crossed = false, verbose = false;
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    const std::string_view flag = argv[at];
    if (flag == "-x" || flag == "-v") {
      (flag == "-x" ? crossed : verbose) = true;
      continue;
    }
    if (at + 1 >= argc) return usage();
    const char* value = argv[++at];
    if (!((flag == "-t" && number(value, 1, 1024, threads)) || (flag == "-r" && number(value, 2, 4096, rep)) ||
          (flag == "-l" && number(value, 1, 4096, levels)))) {
      return usage();
    }
  }
  if (argc - at != 2) return usage();
  const std::string in = argv[at], out = argv[at + 1];
  const bool png = ends_with(out, ".png");
  if (!png && !ends_with(out, ".pgm")) return usage();

  Steps steps(verbose);
  image::DepthMap depth;
  {
    std::error_code why;
    const auto bytes = files::read_file(in, why);
    if (!bytes) {
      std::fprintf(stderr, "%s: %s\n", in.c_str(), why.message().c_str());
      return 1;
    }
    auto read = image::read_depth(*bytes);
    if (!read) {
      std::fprintf(stderr, "%s: %s\n", in.c_str(), read.error().reason.c_str());
      return 1;
    }
    depth = std::move(read.value());
  }
  steps.done("read");

  // Levels in place of the depth values, through a table of every depth value.
  const std::uint32_t top = static_cast<std::uint32_t>(levels - 1);
  {
    std::vector<std::uint16_t> level_of(65536);
    for (std::uint32_t v = 0; v < 65536; ++v) level_of[v] = static_cast<std::uint16_t>((v * top + 32767u) / 65535u);
    for (auto& v : depth.values) v = level_of[v];
  }
  steps.done("levels");

  const engine::stereo::Settings settings{static_cast<std::uint16_t>(rep), crossed, 1,
                                          static_cast<std::uint16_t>(levels)};
  engine::stereo::RandomSource random;
  engine::stereo::PatternStore store;
  if (!settings.valid() || settings.top_level() != top || !store.allocate(depth.height, rep)) {
    std::fputs("alz_picture_driver: REP must exceed LEVELS - 1, and the pattern must fit in memory\n", stderr);
    return 1;
  }
  const auto workers = static_cast<unsigned>(threads);
  engine::parallel::fill_random(store, random, 16, workers);
  steps.done("pattern");
  engine::parallel::make_picture(settings, store,
                                 engine::stereo::DepthPicture<std::uint16_t>{depth.values, depth.width, depth.height},
                                 depth.values, random, workers);
  steps.done("pass");

  image::Result<std::vector<std::uint8_t>> written = image::Error{image::Problem::bad_argument, "not written"};
  if (png) {
    std::vector<image::Rgb> greys(16);
    for (unsigned i = 0; i < 16; ++i) {
      const auto g = static_cast<std::uint8_t>(17 * i);
      greys[i] = image::Rgb{g, g, g};
    }
    written = image::write_png_colour(depth.width, depth.height, depth.values, greys);
  } else {
    for (auto& v : depth.values) v = static_cast<std::uint16_t>(v * 4369u);  // 0..15 onto 0..65535
    written = image::write_pgm(depth.width, depth.height, depth.values, image::GreyDepth::bits8);
  }
  if (!written) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), written.error().reason.c_str());
    return 1;
  }
  steps.done("encode");
  depth.values = {};
  std::error_code why;
  if (!files::save_file(out, written.value(), why)) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), why.message().c_str());
    return 1;
  }
  steps.done("save");
  return 0;
}
