// Saving the screen picture: the codec's encoder with the block buffer as its sink.
#include "pcx/writer.h"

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

/// The codec's byte sink: the header straight to the output, each piece through the
/// block buffer as escribebyte would write its bytes. While both bytes fit in the
/// buffer they are stored without a branch on the piece's kind.
struct BlockSink {
  State& s;
  void write(std::span<const std::uint8_t> bytes) { write_block(s, bytes.data(), bytes.size()); }
  void piece(std::uint8_t count, std::uint8_t value, bool with_count) {
    if (s.block_position <= kBlockSize - 2) {
      std::uint8_t* out = s.block.data() + s.block_position;
      out[0] = count;
      out[with_count ? 1 : 0] = value;
      s.block_position = static_cast<std::uint16_t>(s.block_position + 1 + (with_count ? 1 : 0));
      return;
    }
    if (with_count) escribebyte(s, count);
    escribebyte(s, value);
  }
};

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

std::vector<std::uint8_t> encode_scanline(std::span<const std::uint8_t> line) {
  std::vector<std::uint8_t> out;
  engine::pcx::encode_line(line, [&out](std::uint8_t count, std::uint8_t value, bool with_count) {
    if (with_count) out.push_back(count);
    out.push_back(value);
  });
  return out;
}

std::vector<std::uint8_t> write_bytes(State& s, const engine::Surface& picture) {
  s.output.clear();
  s.block_position = 0;
  BlockSink sink{s};
  engine::pcx::encode(picture, s.header, sink);
  write_block(s, s.block.data(), s.block_position);
  return std::move(s.output);
}

bool grabapcx(State& s, const engine::Surface& picture, const char* path) {
  const std::vector<std::uint8_t> bytes = write_bytes(s, picture);
  return files::save_file(path, bytes);
}

}  // namespace pcx
