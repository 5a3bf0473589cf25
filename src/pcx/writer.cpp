// Saving the screen picture.
//
//   count byte  11nnnnnn  n = 1 to 63 copies of the byte that follows
//   literal     0vvvvvvv or 10vvvvvv  a lone byte below 0xC0 stands for itself
#include "pcx/writer.h"

#include <algorithm>
#include <cstdlib>

#include "files/files.h"
#include "pcx/header.h"
#include "screen/graphics.h"

namespace pcx {

namespace {

constexpr std::uint8_t kCountTag = 0xC0;   // 11000000
constexpr std::size_t kLongestPiece = 63;
constexpr int kPlaneBytes = 80;
constexpr std::size_t kLineBytes = 4 * kPlaneBytes;

/// Cuts the line into pieces and hands each to `emit(count_byte, value, with_count)`:
/// the piece is written as the count byte and the value when `with_count`, else as
/// the value alone.
template <typename Emit>
void encode(std::span<const std::uint8_t> line, Emit emit) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t value = line[i];
    std::size_t piece = 1;
    while (piece < kLongestPiece && i + piece < line.size() && line[i + piece] == value) ++piece;
    emit(static_cast<std::uint8_t>(kCountTag | piece), value, piece > 1 || value >= kCountTag);
    i += piece;
  }
}

/// One piece through the block buffer, as escribebyte would write its bytes. While
/// both bytes fit in the buffer they are stored without a branch on the piece's kind.
void write_piece(std::uint8_t count, std::uint8_t value, bool with_count) {
  if (state.block_position <= kBlockSize - 2) {
    std::uint8_t* out = state.block.data() + state.block_position;
    out[0] = count;
    out[with_count ? 1 : 0] = value;
    state.block_position = static_cast<std::uint16_t>(state.block_position + 1 + (with_count ? 1 : 0));
    return;
  }
  if (with_count) escribebyte(count);
  escribebyte(value);
}

void write_block(const std::uint8_t* data, std::size_t n) {
  if (std::fwrite(data, 1, n, state.stream) != n) state.output_failed = true;
}

}  // namespace

void lineaplanos(int row) {
  // Each plane byte is shifted left once per pixel, so after its eighth pixel the
  // first of the eight stands in bit 7. The four bytes are built in registers and
  // stored whole; every byte of the 320 is written.
  auto& line = state.scanline;
  for (int i = 0; i < kPlaneBytes; ++i) {
    unsigned p0 = 0, p1 = 0, p2 = 0, p3 = 0;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const auto c = static_cast<unsigned>(screen::getpixel(8 * i + j, row));
      p0 = (p0 << 1) | (c & 1u);
      p1 = (p1 << 1) | (c >> 1 & 1u);
      p2 = (p2 << 1) | (c >> 2 & 1u);
      p3 = (p3 << 1) | (c >> 3 & 1u);
    }
    line[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(p0);
    line[static_cast<std::size_t>(kPlaneBytes + i)] = static_cast<std::uint8_t>(p1);
    line[static_cast<std::size_t>(2 * kPlaneBytes + i)] = static_cast<std::uint8_t>(p2);
    line[static_cast<std::size_t>(3 * kPlaneBytes + i)] = static_cast<std::uint8_t>(p3);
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
  encode(line, [&out](std::uint8_t count, std::uint8_t value, bool with_count) {
    if (with_count) out.push_back(count);
    out.push_back(value);
  });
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
    encode(std::span<const std::uint8_t>(state.scanline.data(), kLineBytes), write_piece);
  }
  write_block(state.block.data(), state.block_position);
  if (std::fflush(stream) != 0) state.output_failed = true;
  state.stream = nullptr;
  return !state.output_failed;
}

bool grabapcx(const char* path) {
  // The whole file is made in memory, then saved in one go.
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&data, &size);
  if (memory == nullptr) return false;
  const bool encoded = write_stream(memory);
  const bool closed = std::fclose(memory) == 0;
  bool saved = false;
  if (encoded && closed) {
    saved = files::save_file(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), size));
  }
  std::free(data);
  return saved;
}

}  // namespace pcx
