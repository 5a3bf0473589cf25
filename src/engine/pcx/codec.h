// The PCX format of 16-colour pictures as a codec over bytes: the header check, the
// RLE decoder into a surface and the encoder of a surface.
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
#include <cstring>
#include <span>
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

/// Decodes the next scanline of `length` bytes into `line`, which holds at least
/// length + 63 bytes, starting with the bytes carried from the previous scanline.
/// `next()` gives the next data byte.
template <typename NextByte>
void decode_scanline(NextByte&& next, std::span<std::uint8_t> line, int length, RleState& rle) {
  ALZURA_CHECK(length >= 0 && line.size() >= static_cast<std::size_t>(length) + kLongestPiece);
  const int carried = rle.carried;
  std::uint8_t* out = line.data();
  for (int i = 0; i < carried; ++i) out[i] = rle.last_byte;
  int position = carried;
  while (position < length) {
    const std::uint8_t b = next();
    rle.last_byte = b;
    if ((b & kCountTag) == kCountTag) {
      const int count = b & kCountMask;
      const std::uint8_t value = next();
      rle.last_byte = value;
      for (int i = 0; i < count; ++i) out[position + i] = value;
      position += count;
    } else {
      out[position++] = b;
    }
  }
  rle.carried = static_cast<std::int16_t>(position - length);
}

/// Bytes past `position` that decode_scanline_fast() needs in the data: a window of
/// 64 bytes and the value of a count byte at its end.
constexpr std::size_t kFastWindow = 65;

/// Decodes the next scanline of `length` bytes from `data` at `position`, as
/// decode_scanline() does with data[position], data[position + 1], ... as the next
/// bytes, into `line`, which holds at least length + 63 bytes. The pieces are found
/// 64 bytes at a time: which bytes are count bytes follows from the bytes of 0xC0 or
/// more alone, and a run is stored with fixed-size stores of 16 bytes (bytes past
/// its end, up to 62 past the line, are overwritten later or left as they are). Returns false,
/// leaving `position` and `rle` as they were, when the line would need a window that
/// does not lie wholly inside `data`; the caller decodes that line on the exact path.
bool decode_scanline_fast(std::span<const std::uint8_t> data, std::size_t& position, std::span<std::uint8_t> line,
                          int length, RleState& rle);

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

/// Cuts `line` into pieces and hands each to `emit(count_byte, value, with_count)`:
/// the piece is written as the count byte and the value when `with_count`, else as
/// the value alone.
template <typename Emit>
void encode_line(std::span<const std::uint8_t> line, Emit&& emit) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t value = line[i];
    std::size_t piece = 1;
    while (piece < kLongestPiece && i + piece < line.size() && line[i + piece] == value) ++piece;
    emit(static_cast<std::uint8_t>(kCountTag | piece), value, piece > 1 || value >= kCountTag);
    i += piece;
  }
}

/// The most bytes encode_line_into() writes for a line of `length` bytes: a count
/// and a value for each byte.
constexpr std::size_t encoded_line_limit(std::size_t length) { return 2 * length; }

/// The same pieces as encode_line(), stored from `out` on, which has room for
/// encoded_line_limit(line.size()) bytes. Returns the number of bytes stored.
inline std::size_t encode_line_into(std::span<const std::uint8_t> line, std::uint8_t* out) {
  const std::uint8_t* at = line.data();
  const std::uint8_t* const end = at + line.size();
  std::uint8_t* o = out;
  while (at < end) {
    if (end - at >= 9) {
      // Eight bytes of which none equals the byte after it are eight lone bytes: a
      // test of the eight differences at once, then no test a byte.
      std::uint64_t here = 0, after = 0;
      std::memcpy(&here, at, sizeof here);
      std::memcpy(&after, at + 1, sizeof after);
      const std::uint64_t differences = here ^ after;  // a zero byte where two are equal
      if (((differences - 0x0101010101010101u) & ~differences & 0x8080808080808080u) == 0) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
          const std::uint8_t lone = at[k];
          const std::size_t with_count = lone >= kCountTag ? 1 : 0;
          o[0] = static_cast<std::uint8_t>(kCountTag | 1u);
          o[with_count] = lone;
          o += 1 + with_count;
        }
        at += 8;
        continue;
      }
    }
    const std::uint8_t value = *at;
    if (at + 1 == end || at[1] != value) {
      // A lone byte, the usual piece of a stereogram's scanline.
      const std::size_t with_count = value >= kCountTag ? 1 : 0;
      o[0] = static_cast<std::uint8_t>(kCountTag | 1u);
      o[with_count] = value;
      o += 1 + with_count;
      ++at;
      continue;
    }
    const std::uint8_t* const limit = end - at > static_cast<std::ptrdiff_t>(kLongestPiece) ? at + kLongestPiece : end;
    const std::uint8_t* next = at + 1;
    while (next < limit && *next == value) ++next;
    const auto piece = static_cast<std::size_t>(next - at);
    // Both bytes are stored; the value lands on the count's place when it stands
    // alone, so the kind of piece costs no branch.
    const std::size_t with_count = (piece > 1 || value >= kCountTag) ? 1 : 0;
    o[0] = static_cast<std::uint8_t>(kCountTag | piece);
    o[with_count] = value;
    o += 1 + with_count;
    at = next;
  }
  return static_cast<std::size_t>(o - out);
}

/// Appends the encoded rows of `picture` (without a header) to `out`, one scanline
/// at a time.
void encode_rows(const Surface& picture, std::vector<std::uint8_t>& out);

/// A byte sink takes the header with write(bytes) and every piece of the data with
/// piece(count_byte, value, with_count).
template <typename Sink>
void encode(const Surface& picture, const Header& given, Sink& sink) {
  const Header header = written_header(given, picture);
  sink.write(std::span<const std::uint8_t>(header.bytes));
  std::vector<std::uint8_t> line(static_cast<std::size_t>(kPlaneCount) * static_cast<std::size_t>(picture.row_bytes()));
  for (int row = 0; row < picture.height(); ++row) {
    plane_row(picture, row, line);
    encode_line(line, [&sink](std::uint8_t count, std::uint8_t value, bool with_count) {
      sink.piece(count, value, with_count);
    });
  }
}

/// The whole file of `picture` with header `given`.
std::vector<std::uint8_t> encode(const Surface& picture, const Header& given);

}  // namespace engine::pcx
