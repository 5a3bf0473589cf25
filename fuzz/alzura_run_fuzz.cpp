// Fuzzes whole runs of alzura in this process, both forms: the random-dot run
// (depth picture only) and the pattern run. The pictures reach the run through its
// input cache, so they are never written to disk; only the stereogram is saved, into
// a directory of this process's own. The console is silent and never waits.
//
// Input:
//   byte 0        bit 0: pattern run; bit 1: graphics fail to start; bit 2: no
//                 memory for the pattern store; bit 3: a pattern run names one
//                 file for both pictures (the depth picture's bytes); bit 4: the
//                 output is in a directory that does not exist
//   REPETICION    the word up to the first newline
//   CASO          the word up to the next newline
//   pattern run:  the pattern picture's length (4 bytes, little-endian, cut to what
//                 is left) and its bytes
//   the rest      the depth picture's bytes
//
// What must hold: the exit status is 0 or 1; a run that ends with 0 printed the
// banner and the credit alone and saved a 640x480 PCX file that the decoder takes,
// whose header is that of the picture last read (the pattern picture, else the depth
// picture) with the geometry of the data, and whose bytes are what the encoder makes
// of the picture they decode to; a run that ends with 1 saved nothing, and a run
// whose output cannot be saved never ends with 0.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "alzura/app/messages.h"
#include "alzura/app/platform.h"
#include "alzura/app/run.h"
#include "engine/pcx/codec.h"
#include "files/files.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::filesystem::path& scratch_dir() {
  static std::filesystem::path dir;
  return dir;
}

void remove_scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_dir(), ignored);
}

// A directory for this process alone, on a memory file system where there is one
// (each save syncs its file), removed when the process ends normally.
void make_scratch() {
  std::string base = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') base = tmp;
  if (::access("/dev/shm", W_OK | X_OK) == 0) base = "/dev/shm";
  std::string pattern = base + "/alzura-fuzz-XXXXXX";
  require(::mkdtemp(pattern.data()) != nullptr);
  scratch_dir() = pattern;
  std::atexit(remove_scratch);
}

// Takes the bytes up to the next newline (or to the end) as a word.
std::string take_word(std::span<const std::uint8_t>& in) {
  const auto end = std::find(in.begin(), in.end(), std::uint8_t{'\n'});
  std::string word(in.begin(), end);
  in = in.subspan(static_cast<std::size_t>(end - in.begin()) + (end == in.end() ? 0 : 1));
  return word;
}

app::Platform quiet_platform(bool graphics_fail, bool no_memory) {
  app::Console console{[](unsigned) {}, [] {}, [](unsigned) {}, [] {}};
  return app::Platform{console, [graphics_fail] { return graphics_fail ? -2 : 0; },
                       [no_memory](std::size_t) { return !no_memory; }};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  make_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool pattern_run = (data[0] & 1) != 0;
  const bool graphics_fail = (data[0] & 2) != 0;
  const bool no_memory = (data[0] & 4) != 0;
  const bool one_name = pattern_run && (data[0] & 8) != 0;
  const bool unsavable = (data[0] & 16) != 0;
  std::span<const std::uint8_t> in(data + 1, size - 1);
  const std::string repeticion = take_word(in);
  const std::string caso = take_word(in);

  std::vector<std::uint8_t> pattern;
  if (pattern_run && !one_name) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4 && i < in.size(); ++i) length |= std::uint32_t{in[i]} << (8 * i);
    in = in.subspan(std::min<std::size_t>(4, in.size()));
    length = static_cast<std::uint32_t>(std::min<std::size_t>(length, in.size()));
    pattern.assign(in.begin(), in.begin() + length);
    in = in.subspan(length);
  }
  const std::vector<std::uint8_t> depth(in.begin(), in.end());
  if (one_name) pattern = depth;

  const std::string output = (scratch_dir() / (unsavable ? "missing/out.pcx" : "out.pcx")).string();
  ::unlink(output.c_str());
  std::vector<std::string> args{"alzura"};
  app::Program program;
  if (pattern_run && !one_name) {
    args.push_back("pattern.pcx");
    program.pcx.inputs.emplace("pattern.pcx", pattern);
  } else if (one_name) {
    args.push_back("depth.pcx");
  }
  args.push_back("depth.pcx");
  program.pcx.inputs.emplace("depth.pcx", depth);
  args.insert(args.end(), {output, repeticion, caso});

  std::ostringstream out;
  const int status = app::run(args, out, quiet_platform(graphics_fail, no_memory), program);
  require(status == app::kExitDone || status == app::kExitFailure);

  const auto saved = files::read_file(output);
  if (status == app::kExitFailure) {
    require(!saved.has_value());
    return 0;
  }
  require(saved.has_value() && !unsavable);
  require(out.str() == std::string(app::kBanner) + std::string(app::kCredit));

  const std::vector<std::uint8_t>& last_read = pattern_run ? pattern : depth;
  require(last_read.size() >= engine::pcx::kHeaderSize);
  engine::pcx::Header source;
  std::copy_n(last_read.begin(), engine::pcx::kHeaderSize, source.bytes.begin());

  engine::Surface picture(engine::pcx::kPictureWidth, engine::pcx::kPictureHeight);
  engine::pcx::Header header;
  require(engine::pcx::decode(*saved, picture, header) == engine::pcx::kHeaderUsable);
  require(header == engine::pcx::written_header(source, picture));
  require(engine::pcx::encode(picture, header) == *saved);
  return 0;
}
