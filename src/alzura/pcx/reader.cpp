// Block input over the cached file bytes as the byte source of the codec's scanline
// decoder, and picture load through the display model.
#include "alzura/pcx/reader.h"

#include <algorithm>

#include "alzura/screen/video.h"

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

// The block input of one load, from its header read on, as the decoder's byte
// source. A byte taken one at a time comes through the block buffer (leebyte). The
// decoder may also take the file's bytes ahead a window at a time, straight from the
// file; the block buffer and both places in the file are then brought to where
// taking those bytes one by one would have left them, before the next byte taken
// one at a time and when the load ends (catch_up).
class BlockInput {
 public:
  explicit BlockInput(State& s) : s_(s), next_(std::min(s.input.size(), kHeaderSize)) {}

  std::uint8_t operator()() {
    catch_up();
    ++next_;
    return next_byte(s_);
  }
  std::span<const std::uint8_t> window() const {
    return next_ < s_.input.size() ? s_.input.subspan(next_) : std::span<const std::uint8_t>{};
  }
  void skip(std::size_t n) {
    next_ += n;
    ahead_ = true;
  }
  void catch_up() {
    if (!ahead_) return;
    consume_through_blocks(s_, next_ - kHeaderSize);
    ahead_ = false;
  }

 private:
  State& s_;
  std::size_t next_;    // file offset of the next data byte
  bool ahead_ = false;  // bytes were taken that the block input has not passed yet
};
static_assert(engine::pcx::WindowedByteSource<BlockInput>);

int scanline_length(const Header& h) { return h.nplanes() * h.bytes_per_line(); }

}  // namespace

std::uint8_t leebyte(State& s) { return next_byte(s); }

void descomprimelinea(State& s) {
  static_assert(kScanlineSize >= 4 * kMaxBytesPerLine + engine::pcx::kLongestPiece);
  engine::pcx::decode_scanline([&s] { return next_byte(s); }, s.scanline, scanline_length(s.header), s.rle);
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
    const int length = scanline_length(h);
    const screen::LineGeometry line = geometry(h);
    BlockInput input(s);
    for (int y = h.ymin(); y <= end; ++y) {
      engine::pcx::decode_scanline(input, s.scanline, length, s.rle);
      screen::volcarlinea(display, static_cast<std::int16_t>(y), s.scanline, line, words_wanted);
    }
    input.catch_up();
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
