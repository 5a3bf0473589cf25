// Block input over the cached file bytes, scanline decoding through the codec and
// picture load through the display model.
#include "pcx/reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "screen/video.h"

namespace pcx {

namespace {

screen::LineGeometry geometry(const Header& h) {
  return screen::LineGeometry{h.xmin(), h.xmax(), h.nplanes(), h.bytes_per_line()};
}

// Reads the next block; the part past the end of the file becomes 0.
[[gnu::noinline]] void refill_block(State& s) {
  const std::size_t start = std::min(s.input_position, s.input.size());
  const std::size_t got = std::min(kBlockSize, s.input.size() - start);
  std::copy_n(s.input.begin() + static_cast<std::ptrdiff_t>(start), got, s.block.begin());
  std::fill(s.block.begin() + static_cast<std::ptrdiff_t>(got), s.block.end(), 0);
  s.input_position = start + got;
  s.block_position = 0;
}

inline std::uint8_t next_byte(State& s) {
  if (s.block_position == kBlockSize) refill_block(s);
  s.rle.last_byte = s.block[s.block_position++];
  return s.rle.last_byte;
}

// Runs `body` with the named file as the file being read.
template <typename Body>
void with_input(State& s, const char* path, Body body) {
  const auto* bytes = input_bytes(s, path);
  if (bytes == nullptr) return;
  s.input = *bytes;
  body();
  s.input = {};
}

// Leaves the block input as reading the first `consumed` data bytes one by one
// through it leaves it: the blocks are read when their first byte is needed, so the
// last one read is the one that holds the last byte consumed.
void consume_through_blocks(State& s, std::size_t consumed) {
  if (consumed == 0) return;
  const std::size_t blocks = (consumed + kBlockSize - 1) / kBlockSize;
  s.input_position = std::min(s.input.size(), kHeaderSize + (blocks - 1) * kBlockSize);
  refill_block(s);
  s.block_position = static_cast<std::uint16_t>(consumed - (blocks - 1) * kBlockSize);
}

}  // namespace

std::uint8_t leebyte(State& s) { return next_byte(s); }

void descomprimelinea(State& s) {
  const int length = s.header.nplanes() * s.header.bytes_per_line();
  // The block position and the decoder's state are kept in locals while the line is
  // decoded: a store of a decoded byte may, as far as the compiler knows, change any
  // member of the state, which would then be read again for every byte.
  std::uint16_t position = s.block_position;
  std::uint8_t last = s.rle.last_byte;
  const std::uint8_t* const block = s.block.data();
  std::uint8_t* const out = s.scanline.data();
  static_assert(kScanlineSize >= 4 * kMaxBytesPerLine + engine::pcx::kLongestPiece);
  const int carried = s.rle.carried;
  for (int i = 0; i < carried; ++i) out[i] = last;
  int at = carried;
  while (at < length) {
    unsigned count = 1;
    if (std::size_t{position} + 2 <= kBlockSize) {
      // Both bytes a piece may take are in the block: no refill to test for.
      const std::uint8_t b = block[position];
      const bool counted = (b & engine::pcx::kCountTag) == engine::pcx::kCountTag;
      count = counted ? (b & engine::pcx::kCountMask) : 1u;
      last = counted ? block[position + 1] : b;
      position = static_cast<std::uint16_t>(position + (counted ? 2 : 1));
    } else {
      // A piece at the end of the block, whose value may start the next one.
      auto next = [&]() -> std::uint8_t {
        if (position == kBlockSize) {
          refill_block(s);
          position = 0;
        }
        return block[position++];
      };
      const std::uint8_t b = next();
      last = b;
      if ((b & engine::pcx::kCountTag) == engine::pcx::kCountTag) {
        count = b & engine::pcx::kCountMask;
        last = next();
      }
    }
    // A count of 0 stores a byte that the next piece overwrites, since the line is
    // not yet complete.
    out[at] = last;
    if (count > 1) std::memset(out + at, last, count);
    at += static_cast<int>(count);
  }
  s.rle.carried = static_cast<std::int16_t>(at - length);
  s.rle.last_byte = last;
  s.block_position = position;
}

void load_bytes(State& s, screen::State& display, std::span<const std::uint8_t> file, int words_wanted) {
  s.input = file;
  if (leecabecera(s) == kHeaderUsable) {
    screen::modovideo(display, s.video_mode);
    const Header& h = s.header;
    if (h.version() == kPaletteVersion) screen::ponpaleta(display, h.colormap());
    // Ymin + 479 is formed in 16 bits, as the line limit is; the loop counter is
    // wider so that a last line of 32767 still ends the loop.
    auto end = static_cast<std::int16_t>(h.ymin() + s.line_limit);
    if (h.ymax() < end) end = h.ymax();
    // The lines are decoded straight from the file's bytes while a line's pieces lie
    // well inside them; the rest, near the end of the data, through the block input,
    // which is first brought to where that decoding stopped. Decoding straight from
    // the bytes stores past a line's end; the 63 bytes behind the line are kept as
    // the byte decoder leaves them, with the runs carried past each line, and put
    // back when it stops. A picture whose transfer reads past its lines is decoded
    // through the block input throughout, since those bytes show.
    const int length = h.nplanes() * h.bytes_per_line();
    const screen::LineGeometry line = geometry(h);
    std::size_t position = std::min(s.input.size(), kHeaderSize);
    bool direct = screen::transfer_stays_in_line(line);
    std::array<std::uint8_t, engine::pcx::kLongestPiece> behind{};
    std::uint8_t* const after_line = s.scanline.data() + length;
    static_assert(kScanlineSize >= 4 * kMaxBytesPerLine + engine::pcx::kLongestPiece);
    std::copy_n(after_line, behind.size(), behind.begin());
    const auto stop_direct = [&] {
      direct = false;
      std::copy(behind.begin(), behind.end(), after_line);
      consume_through_blocks(s, position - kHeaderSize);
    };
    for (int y = h.ymin(); y <= end; ++y) {
      if (direct) {
        if (engine::pcx::decode_scanline_fast(s.input, position, s.scanline, length, s.rle)) {
          std::fill_n(behind.begin(), s.rle.carried, s.rle.last_byte);
        } else {
          stop_direct();
        }
      }
      if (!direct) descomprimelinea(s);
      screen::volcarlinea(display, static_cast<std::int16_t>(y), s.scanline, line, words_wanted);
    }
    if (direct) stop_direct();
  }
  s.input = {};
}

void cargapcx(State& s, screen::State& display, const char* path, int words_wanted) {
  const auto* bytes = input_bytes(s, path);
  if (bytes != nullptr) load_bytes(s, display, *bytes, words_wanted);
}

void cargapaleta(State& s, screen::State& display, const char* path) {
  with_input(s, path, [&] {
    if (leecabecera(s) == kHeaderUsable && s.header.version() == kPaletteVersion) {
      screen::ponpaleta(display, s.header.colormap());
    }
  });
}

}  // namespace pcx
