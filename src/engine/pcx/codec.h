// The PCX format of 16-colour pictures as a codec over bytes: the header check, the
// RLE decoder of scanlines and of whole files into a surface, and the encoder of a
// surface.
//
//   count byte  11nnnnnn  the next byte is repeated nnnnnn times (0 to 63)
//   literal     any other byte stands for itself
//
// A scanline is NPlanes x BytesPerLine bytes, plane after plane. On decoding, a run
// may cross planes and may end past the end of its scanline; its surplus (at most 62
// bytes) starts the next scanline. The encoder cuts runs into pieces of at most 63
// that may span planes, never scanlines, and gives a lone byte of 0xC0 or more a
// count of 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/check.h"
#include "engine/pcx/header.h"
#include "engine/surface/surface.h"

namespace engine::pcx {

constexpr std::uint8_t kCountTag = 0xC0;    // 11000000: both top bits mark a count byte
constexpr std::uint8_t kCountMask = 0x3F;   // 00111111: the count
constexpr std::size_t kLongestPiece = 63;   // the longest run one count byte holds

// The picture a classic depth or pattern file holds, and the one written.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kPictureRowBytes = kPictureWidth / 8;  // 8 pixels a plane byte

constexpr std::int16_t kMinimumHeightSpan = 350;  // Ymax - Ymin at least this
constexpr std::int16_t kMaxBytesPerLine = 984;    // 4 planes x 984 + 62 carried bytes fit in 4000
constexpr std::size_t kScanlineSize = 4000;       // the decoder's scanline buffer

/// Results of the header test.
constexpr int kHeaderUsable = 0;
constexpr int kHeaderNotPcx = 1;     // Manufacturer or Encoding wrong
constexpr int kHeaderUnusable = 2;   // a PCX file of a kind that cannot be used, or too short

/// Tests a header: 0 usable, 1 not a PCX file, 2 a PCX file that cannot be used
/// (not 4 planes of 1 bit, fewer than 351 lines, BytesPerLine outside 0-984, a
/// negative width).
int test_header(const Header& header);

/// Copies the first min(128, size) bytes of `file` into `header` (the others keep
/// their values) and tests it; a file shorter than 128 bytes gives 2.
int read_header(std::span<const std::uint8_t> file, Header& header);

/// What the decoder carries from one scanline to the next.
struct RleState {
  std::int16_t carried = 0;     // bytes of the last run past the previous scanline's end
  std::uint8_t last_byte = 0;   // the last byte read: the value of the carried run
};

/// Bytes past `position` that decode_scanline_fast() needs in the data: a window of
/// 64 bytes and the value of a count byte at its end.
constexpr std::size_t kFastWindow = 65;

/// Decodes the next scanline of `length` bytes from `data` at `position`, into
/// `line`, which holds at least length + 63 bytes: what decode_scanline() gives with
/// data[position], data[position + 1], ... as the next bytes, the bytes behind the
/// line included. The pieces are found 64 bytes at a time: which bytes are count
/// bytes follows from the bytes of 0xC0 or more alone, and a run is stored with
/// fixed-size stores of 16 bytes, after which the 63 bytes behind the line are put
/// back as they were, but for the carried run. Returns false, leaving `position`,
/// `rle` and the line's bytes from `length` on as they were, when the line would need
/// a window that does not lie wholly inside `data`; the caller then decodes it one
/// byte at a time.
bool decode_scanline_fast(std::span<const std::uint8_t> data, std::size_t& position, std::span<std::uint8_t> line,
                          int length, RleState& rle);

/// A byte source that also lends the decoder the bytes ahead of it in memory:
/// window() gives them (empty where there are none), skip(n) takes n of them.
template <typename Source>
concept WindowedByteSource = requires(Source& source, const Source& held, std::size_t n) {
  { source() } -> std::convertible_to<std::uint8_t>;
  { held.window() } -> std::convertible_to<std::span<const std::uint8_t>>;
  source.skip(n);
};

/// The data of a file in memory as a byte source: the bytes from `position` on, and
/// 0 for every byte past the end.
struct DataBytes {
  std::span<const std::uint8_t> data;
  std::size_t position = 0;

  std::uint8_t operator()() { return position < data.size() ? data[position++] : std::uint8_t{0}; }
  std::span<const std::uint8_t> window() const {
    return position < data.size() ? data.subspan(position) : std::span<const std::uint8_t>{};
  }
  void skip(std::size_t n) { position += n; }
};

/// Decodes the next scanline of `length` bytes into `line`, which holds at least
/// length + 63 bytes, starting with the bytes carried from the previous scanline.
/// `next()` gives the next data byte. A source that lends its bytes ahead
/// (WindowedByteSource) is decoded 64 bytes at a time by decode_scanline_fast() while
/// a window lies inside them; the rest, one byte at a time. Either way the line, the
/// bytes behind it and `rle` are left alike: the last run's surplus behind the line,
/// every later byte as it was.
template <typename NextByte>
void decode_scanline(NextByte&& next, std::span<std::uint8_t> line, int length, RleState& rle) {
  ALZURA_CHECK(length >= 0 && line.size() >= static_cast<std::size_t>(length) + kLongestPiece);
  if constexpr (WindowedByteSource<std::remove_cvref_t<NextByte>>) {
    std::size_t used = 0;
    if (decode_scanline_fast(next.window(), used, line, length, rle)) {
      if (used != 0) next.skip(used);
      return;
    }
  }
  std::uint8_t* const out = line.data();
  int at = rle.carried;
  std::uint8_t last = rle.last_byte;
  if (at > 0) std::memset(out, last, static_cast<std::size_t>(at));
  while (at < length) {
    std::uint8_t value = next();
    unsigned count = 1;
    if ((value & kCountTag) == kCountTag) {
      count = value & kCountMask;  // a count of 0 takes its value and stores nothing
      value = next();
    }
    last = value;
    std::memset(out + at, value, count);
    at += static_cast<int>(count);
  }
  rle.carried = static_cast<std::int16_t>(at - length);
  rle.last_byte = last;
}

/// Copies a decoded scanline onto row `row` of `picture` as whole plane rows from
/// column 0: (width + 7) / 8 bytes of each plane, at most a row, the last byte of
/// each plane masked in `scanline` when the width ends inside it and the copy is not
/// cut at the right edge. Rows outside the picture are skipped. `scanline` holds at
/// least 3 x BytesPerLine + row_bytes() bytes.
void place_scanline(Surface& picture, int row, std::span<std::uint8_t> scanline, const Header& header);

/// Decodes a whole file onto `picture`: its header into `header` (as read_header),
/// then, when it passes, lines Ymin to the last of Ymax and Ymin + height - 1 (in
/// 16 bits), line y on row y. Bytes past the end of `file` read as 0. Returns the
/// header test's result; a refused file leaves the picture untouched.
int decode(std::span<const std::uint8_t> file, Surface& picture, Header& header);

/// The header written with `picture`: `given`, with the geometry of the data
/// (0,0 to width - 1,height - 1, row_bytes() bytes a plane line).
Header written_header(const Header& given, const Surface& picture);

/// The four planes of row `row` into `line` (row_bytes() bytes each, plane after
/// plane).
void plane_row(const Surface& picture, int row, std::span<std::uint8_t> line);

/// The most bytes encode_line_into() writes for a line of `length` bytes: a count
/// and a value for each byte.
constexpr std::size_t encoded_line_limit(std::size_t length) { return 2 * length; }

/// Encodes one scanline from `out` on, which has room for
/// encoded_line_limit(line.size()) bytes, and returns the number of bytes stored.
/// Runs of equal bytes are cut into pieces of at most 63; a piece of 2 or more, and
/// a lone byte of 0xC0 or more, is a count byte and the value, any other lone byte
/// stands for itself.
std::size_t encode_line_into(std::span<const std::uint8_t> line, std::uint8_t* out);

/// Appends the encoded rows of `picture` (without a header) to `out`, one scanline
/// at a time.
void encode_rows(const Surface& picture, std::vector<std::uint8_t>& out);

/// The whole file of `picture` with header `given`.
std::vector<std::uint8_t> encode(const Surface& picture, const Header& given);

}  // namespace engine::pcx
