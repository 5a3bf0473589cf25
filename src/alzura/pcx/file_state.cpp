// The input cache, the header read and the header check.
#include "alzura/pcx/file_state.h"

#include <algorithm>

#include "files/files.h"

namespace pcx {

namespace {

// Keeps whole input files in a cache by name and parses a file's header into the shared state.
// compruebapcx gets the bytes from input_bytes, points s.input at them for the length of
// leecabecera, then clears the view again; leecabecera relies on s.input being set beforehand.
constexpr std::int16_t kVideoMode640x480x16 = 18;
constexpr std::int16_t kLastLineOffset = engine::pcx::kPictureHeight - 1;  // at most 480 lines are decoded

}  // namespace

const std::vector<std::uint8_t>* input_bytes(State& s, const std::string& path) {
  if (const auto found = s.inputs.find(path); found != s.inputs.end()) return &found->second;
  auto bytes = files::read_file(path);
  if (!bytes) return nullptr;
  // Map nodes stay put when others are added, so pointers handed out earlier remain valid.
  return &s.inputs.emplace(path, std::move(*bytes)).first->second;
}

int leecabecera(State& s) {
  const int result = engine::pcx::read_header(s.input, s.header);
  s.input_position = std::min(s.input.size(), kHeaderSize);
  s.rle.carried = 0;
  // 4096 means used up, so the next byte read refills the block instead of serving an earlier
  // file's data.
  s.block_position = kBlockSize;
  if (result == kHeaderUsable) {
    s.video_mode = kVideoMode640x480x16;
    s.line_limit = kLastLineOffset;
  }
  return result;
}

int compruebapcx(State& s, const char* path) {
  const auto* bytes = input_bytes(s, path);
  if (bytes == nullptr) return kCheckCannotOpen;
  s.input = *bytes;
  const int result = leecabecera(s);
  s.input = {};
  return result == kHeaderUsable ? kCheckPassed : kCheckBadHeader;
}

}  // namespace pcx
