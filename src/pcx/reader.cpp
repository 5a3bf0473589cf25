// Block input, RLE decoding and picture load.
//
// A data byte 11nnnnnn is a count byte: the next byte is repeated nnnnnn times (0 to
// 63). Any other byte is itself. A run that ends past the end of a scanline leaves
// its surplus (at most 62 bytes) behind the line; those bytes start the next line.
#include "pcx/reader.h"

#include <algorithm>

#include "pcx/header.h"
#include "screen/video.h"

namespace pcx {

namespace {

constexpr std::uint8_t kCountTag = 0xC0;   // 11000000: both top bits mark a count byte
constexpr std::uint8_t kCountMask = 0x3F;  // 00111111: the count

screen::LineGeometry geometry(const Header& h) {
  return screen::LineGeometry{h.xmin(), h.xmax(), h.nplanes(), h.bytes_per_line()};
}

template <typename Body>
void with_stream(const char* path, Body body) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return;
  state.stream = file;
  body();
  std::fclose(file);
  state.stream = nullptr;
}

// Reads the next block; the part that a short read does not fill becomes 0.
[[gnu::noinline]] void refill_block() {
  const std::size_t got = std::fread(state.block.data(), 1, kBlockSize, state.stream);
  std::fill(state.block.begin() + static_cast<std::ptrdiff_t>(got), state.block.end(), 0);
  state.block_position = 0;
}

inline std::uint8_t next_byte() {
  if (state.block_position == kBlockSize) refill_block();
  state.last_byte = state.block[state.block_position++];
  return state.last_byte;
}

}  // namespace

std::uint8_t leebyte() { return next_byte(); }

void descomprimelinea() {
  const auto length = static_cast<std::int16_t>(state.header.nplanes() * state.header.bytes_per_line());
  const std::int16_t carried = state.carried;
  std::fill_n(state.scanline.begin(), carried, state.last_byte);
  int position = carried;
  while (position < length) {
    const std::uint8_t b = next_byte();
    if ((b & kCountTag) == kCountTag) {
      const int count = b & kCountMask;
      const std::uint8_t value = next_byte();
      std::fill_n(state.scanline.begin() + position, count, value);
      position += count;
    } else {
      state.scanline[static_cast<std::size_t>(position++)] = b;
    }
  }
  state.carried = static_cast<std::int16_t>(position - length);
}

void load_stream(std::FILE* stream) {
  state.stream = stream;
  if (leecabecera() != kHeaderUsable) return;
  screen::modovideo(state.video_mode);
  const Header& h = state.header;
  if (h.version() == kPaletteVersion) screen::ponpaleta(h.colormap());
  // Ymin + 479 is formed in 16 bits, as the line limit is; the loop counter is wider
  // so that a last line of 32767 still ends the loop.
  auto end = static_cast<std::int16_t>(h.ymin() + state.line_limit);
  if (h.ymax() < end) end = h.ymax();
  for (int y = h.ymin(); y <= end; ++y) {
    descomprimelinea();
    screen::volcarlinea(static_cast<std::int16_t>(y), state.scanline, geometry(h));
  }
}

void cargapcx(const char* path) {
  with_stream(path, [] { load_stream(state.stream); });
}

void cargapaleta(const char* path) {
  with_stream(path, [] {
    if (leecabecera() == kHeaderUsable && state.header.version() == kPaletteVersion) {
      screen::ponpaleta(state.header.colormap());
    }
  });
}

}  // namespace pcx
