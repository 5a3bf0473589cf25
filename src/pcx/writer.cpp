// Saving the screen picture.
//
//   count byte  11nnnnnn  n = 1 to 63 copies of the byte that follows
//   literal     0vvvvvvv or 10vvvvvv  a lone byte below 0xC0 stands for itself
#include "pcx/writer.h"

#include <algorithm>

#include "pcx/header.h"
#include "pcx/replace_file.h"
#include "screen/graphics.h"

namespace pcx {

namespace {

constexpr std::uint8_t kCountTag = 0xC0;   // 11000000
constexpr std::size_t kLongestPiece = 63;
constexpr int kPlaneBytes = 80;
constexpr std::size_t kLineBytes = 4 * kPlaneBytes;

template <typename Emit>
void encode(std::span<const std::uint8_t> line, Emit emit) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t value = line[i];
    std::size_t piece = 1;
    while (piece < kLongestPiece && i + piece < line.size() && line[i + piece] == value) ++piece;
    if (piece > 1 || value >= kCountTag) emit(static_cast<std::uint8_t>(kCountTag | piece));
    emit(value);
    i += piece;
  }
}

void write_block(const std::uint8_t* data, std::size_t n) {
  if (std::fwrite(data, 1, n, state.stream) != n) state.output_failed = true;
}

}  // namespace

void lineaplanos(int row) {
  auto& line = state.scanline;
  std::fill_n(line.begin(), kLineBytes, 0);
  for (int i = 0; i < kPlaneBytes; ++i) {
    for (int j = 0; j < 8; ++j) {
      const int c = screen::getpixel(8 * i + j, row);
      for (int p = 0; p < 4; ++p) {
        auto& byte = line[static_cast<std::size_t>(p * kPlaneBytes + i)];
        byte = static_cast<std::uint8_t>((byte << 1) | ((c >> p) & 1));
      }
    }
  }
}

void escribebyte(std::uint8_t byte) {
  if (state.block_position == kBlockSize) {
    write_block(state.block.data(), kBlockSize);
    state.block_position = 0;
  }
  state.block[state.block_position++] = byte;
}

std::vector<std::uint8_t> encode_scanline(std::span<const std::uint8_t> line) {
  std::vector<std::uint8_t> out;
  encode(line, [&out](std::uint8_t b) { out.push_back(b); });
  return out;
}

bool write_stream(std::FILE* stream) {
  state.stream = stream;
  state.block_position = 0;
  state.output_failed = false;

  // The data always describe 640x480 pixels in 80-byte planes; so does the header.
  Header written = state.header;
  written.set_xmin(0);
  written.set_ymin(0);
  written.set_xmax(screen::kWidth - 1);
  written.set_ymax(screen::kHeight - 1);
  written.set_bytes_per_line(kPlaneBytes);
  write_block(written.bytes.data(), kHeaderSize);

  for (int row = 0; row < screen::kHeight; ++row) {
    lineaplanos(row);
    encode(std::span<const std::uint8_t>(state.scanline.data(), kLineBytes), escribebyte);
  }
  write_block(state.block.data(), state.block_position);
  if (std::fflush(stream) != 0) state.output_failed = true;
  state.stream = nullptr;
  return !state.output_failed;
}

bool grabapcx(const char* path) {
  Replacement out;
  if (!begin_replacement(path, out)) return false;
  const bool written = write_stream(out.stream);
  return finish_replacement(out, written);
}

}  // namespace pcx
