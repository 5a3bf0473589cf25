// Saving the screen picture: the codec's encoder of whole scanlines into one buffer,
// and the block output of single bytes.
#include "alzura/pcx/writer.h"

#include <algorithm>
#include <utility>

#include "engine/pcx/codec.h"
#include "files/files.h"

namespace pcx {

namespace {

void write_block(State& s, const std::uint8_t* data, std::size_t n) {
  const std::size_t at = s.output.size();
  s.output.resize(at + n);
  std::copy_n(data, n, s.output.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

void lineaplanos(State& s, const engine::Surface& picture, int row) {
  engine::pcx::plane_row(picture, row, s.scanline);
}

void escribebyte(State& s, std::uint8_t byte) {
  if (s.block_position == kBlockSize) {
    write_block(s, s.block.data(), kBlockSize);
    s.block_position = 0;
  }
  s.block[s.block_position++] = byte;
}

std::vector<std::uint8_t> write_bytes(State& s, const engine::Surface& picture) {
  // The bytes are those that the block buffer would pass on, in the same order;
  // each scanline is encoded straight into the output.
  s.output = engine::pcx::encode(picture, s.header);
  s.block_position = 0;
  return std::move(s.output);
}

bool grabapcx(State& s, const engine::Surface& picture, const char* path) {
  const std::vector<std::uint8_t> bytes = write_bytes(s, picture);
  return files::save_file(path, bytes);
}

}  // namespace pcx
