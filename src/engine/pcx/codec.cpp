// The header test, the decoder of scanlines 64 bytes at a time and of whole files,
// and the encoder.
#include "engine/pcx/codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::pcx {

namespace {

// Bit i set: byte i of the 64 at `p` has both top bits set (it is 0xC0 or more).
inline std::uint64_t tagged_bytes(const std::uint8_t* p) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i tag = _mm_set1_epi8(static_cast<char>(kCountTag));
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, tag), tag)));
    mask |= std::uint64_t{bits} << (16 * k);
  }
#else
  for (int k = 0; k < 8; ++k) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + 8 * k, sizeof w);
    // Bit 7 of each byte that has bits 7 and 6, gathered into the top byte.
    const std::uint64_t both = w & (w << 1) & 0x8080808080808080u;
    mask |= (((both >> 7) * 0x0102040810204080u) >> 56) << (8 * k);
  }
#endif
  return mask;
}

// The count bytes among the tagged bytes of a window, `value_first` (0 or 1) telling
// whether the window's first byte is the value of a count byte just before it. A
// byte after a piece's end starts a piece; a tagged one is a count byte and the next
// byte is its value, whatever it is. So in a stretch of tagged bytes that starts
// after a piece's end the count bytes stand at even distances from its start, and
// every other byte of the window starts a piece of its own or is a value.
inline std::uint64_t count_bytes(std::uint64_t tagged, std::uint64_t value_first) {
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t h = tagged & ~value_first;
  const std::uint64_t starts = h & ~(h << 1);
  // Adding a stretch's first bit clears the whole stretch (the carry stops at the
  // byte after it, which is not tagged), so what h loses in the sum are the
  // stretches that start at even positions.
  const std::uint64_t even_started = h & ~(h + (starts & kEven));
  return (even_started & kEven) | (h & ~even_started & ~kEven);
}

// Sixteen copies of `value` at `to`.
inline void store_16(std::uint8_t* to, std::uint8_t value) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_set1_epi8(static_cast<char>(value)));
#else
  const std::uint64_t splat = value * 0x0101010101010101u;
  std::memcpy(to, &splat, sizeof splat);
  std::memcpy(to + 8, &splat, sizeof splat);
#endif
}

// The bytes a piece that starts with byte b stands for: its count for a count byte,
// 1 for a literal.
constexpr auto kPieceLength = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (unsigned b = 0; b < 256; ++b) lengths[b] = static_cast<std::uint8_t>(b >= kCountTag ? (b & kCountMask) : 1u);
  return lengths;
}();

}  // namespace

Header picture_header(int width, int height) {
  Header h;
  h.set_manufacturer(kManufacturer);
  h.set_version(kPaletteVersion);
  h.set_encoding(kRleEncoding);
  h.set_bits_per_pixel(kBitsPerPixel);
  h.set_xmin(0);
  h.set_ymin(0);
  h.set_xmax(static_cast<std::int16_t>(width - 1));
  h.set_ymax(static_cast<std::int16_t>(height - 1));
  h.set_nplanes(kPlaneCount);
  h.set_bytes_per_line(static_cast<std::int16_t>((width + 7) / 8));
  return h;
}

int test_header(const Header& h) {
  if (h.manufacturer() != kManufacturer) return kHeaderNotPcx;
  if (h.encoding() != kRleEncoding) return kHeaderNotPcx;
  if (h.nplanes() != kPlaneCount) return kHeaderUnusable;
  if (h.bits_per_pixel() != kBitsPerPixel) return kHeaderUnusable;
  if (static_cast<std::int16_t>(h.ymax() - h.ymin()) < kMinimumHeightSpan) return kHeaderUnusable;
  // Bounds the decoder and the plane transfer need to stay inside their buffers.
  if (h.bytes_per_line() < 0 || h.bytes_per_line() > kMaxBytesPerLine) return kHeaderUnusable;
  if (static_cast<std::int16_t>(h.xmax() - h.xmin() + 1) < 0) return kHeaderUnusable;
  return kHeaderUsable;
}

int read_header(std::span<const std::uint8_t> file, Header& header) {
  const std::size_t got = std::min(file.size(), kHeaderSize);
  std::copy_n(file.begin(), got, header.bytes.begin());
  if (got < kHeaderSize) return kHeaderUnusable;
  return test_header(header);
}

bool decode_scanline_fast(std::span<const std::uint8_t> data, std::size_t& position, std::span<std::uint8_t> line,
                          int length, RleState& rle) {
  ALZURA_CHECK(length >= 0 && line.size() >= static_cast<std::size_t>(length) + kLongestPiece);
  const std::uint8_t* const bytes = data.data();
  const std::size_t size = data.size();
  std::uint8_t* const out = line.data();
  // The stores of whole runs reach up to 63 bytes behind the line, where the byte
  // decoder leaves the carried run and nothing else: those bytes are put back.
  std::uint8_t* const behind = out + length;
  std::array<std::uint8_t, kLongestPiece> kept;
  std::memcpy(kept.data(), behind, kept.size());
  const auto put_back = [&](int from) {
    std::memcpy(behind + from, kept.data() + from, kept.size() - static_cast<std::size_t>(from));
  };
  int at = rle.carried;
  std::uint8_t last = rle.last_byte;
  if (at > 0) std::memset(out, last, static_cast<std::size_t>(at));
  std::size_t base = position;
  std::uint64_t value_first = 0;
  while (at < length) {
    if (size < kFastWindow || base > size - kFastWindow) {
      put_back(0);
      return false;
    }
    const std::uint8_t* const window = bytes + base;
    const std::uint64_t counts = count_bytes(tagged_bytes(window), value_first);
    // Every byte that is not a count byte's value starts a piece.
    std::uint64_t pieces = ~((counts << 1) | value_first);
    while (pieces != 0) {
      const int i = std::countr_zero(pieces);
      pieces &= pieces - 1;
      // The kind of piece by arithmetic and a table, not by a branch: it changes
      // from piece to piece as the data do.
      const auto counted = static_cast<unsigned>(counts >> i) & 1u;
      const std::uint8_t value = window[i + static_cast<int>(counted)];
      const unsigned count = kPieceLength[window[i]];
      // Sixteen bytes of the value, and 64 for a longer run, whatever its length
      // (the stores end within the line's 63 spare bytes; a fixed number of them
      // costs no branch that the length of each run decides). A count of 0 stores
      // bytes that later pieces overwrite, since the line is not complete.
      store_16(out + at, value);
      if (count > 16) {
        store_16(out + at + 16, value);
        store_16(out + at + 32, value);
        store_16(out + at + 48, value);
      }
      at += static_cast<int>(count);
      last = value;
      if (at >= length) {
        position = base + static_cast<std::size_t>(i) + 1 + counted;
        rle.carried = static_cast<std::int16_t>(at - length);
        rle.last_byte = last;
        put_back(rle.carried);
        return true;
      }
    }
    value_first = counts >> 63;
    base += 64;
  }
  // The carried run filled the line: nothing was read.
  rle.carried = static_cast<std::int16_t>(at - length);
  return true;
}

void place_scanline(Surface& picture, int row, std::span<std::uint8_t> scanline, const Header& header) {
  if (row < 0 || row >= picture.height()) return;
  const int row_bytes = picture.row_bytes();
  const auto width = static_cast<std::int16_t>(header.xmax() - header.xmin() + 1);
  int count = (width + 7) >> 3;
  int tail = width & 7;
  if (count >= row_bytes) {
    count = row_bytes;  // the copy stops at the right edge; the last byte is not masked
    tail = 0;
  }
  if (count <= 0) return;  // a negative width is refused by the header test
  const auto mask = static_cast<std::uint8_t>(tail == 0 ? 0xFF : 0xFF << (8 - tail));
  const std::size_t offset = static_cast<std::size_t>(row) * static_cast<std::size_t>(row_bytes);
  if (header.nplanes() == kPlanes && header.bytes_per_line() >= count) {
    // Four plane rows that do not overlap: masked first, then each word is stored
    // once with its four bytes, which leaves what the copy plane by plane leaves.
    const auto stride = static_cast<std::size_t>(header.bytes_per_line());
    ALZURA_CHECK(3 * stride + static_cast<std::size_t>(count) <= scanline.size());
    std::uint8_t* const p0 = scanline.data();
    for (int p = 0; p < kPlanes; ++p) p0[static_cast<std::size_t>(p) * stride + static_cast<std::size_t>(count) - 1] &= mask;
    const std::uint8_t* const p1 = p0 + stride;
    const std::uint8_t* const p2 = p1 + stride;
    const std::uint8_t* const p3 = p2 + stride;
    std::uint32_t* const words = picture.row(row);
    for (int i = 0; i < count; ++i) {
      words[i] = std::uint32_t{p0[i]} | std::uint32_t{p1[i]} << 8 | std::uint32_t{p2[i]} << 16 |
                 std::uint32_t{p3[i]} << 24;
    }
    return;
  }
  for (int p = 0; p < header.nplanes(); ++p) {
    const auto base = static_cast<std::size_t>(p * header.bytes_per_line());
    ALZURA_CHECK(base + static_cast<std::size_t>(count) <= scanline.size());
    scanline[base + static_cast<std::size_t>(count) - 1] &= mask;
    picture.write_planes(offset, scanline.subspan(base, static_cast<std::size_t>(count)), 1u << p);
  }
}

int decode(std::span<const std::uint8_t> file, Surface& picture, Header& header) {
  const int result = read_header(file, header);
  if (result != kHeaderUsable) return result;
  DataBytes data{file, kHeaderSize};
  const int length = header.nplanes() * header.bytes_per_line();
  std::vector<std::uint8_t> scanline(
      std::max(kScanlineSize, static_cast<std::size_t>(3 * kMaxBytesPerLine + picture.row_bytes()) + kLongestPiece));
  RleState rle;
  // The last line is formed in 16 bits; the loop counter is wider so that a last
  // line of 32767 still ends the loop.
  auto end = static_cast<std::int16_t>(header.ymin() + (picture.height() - 1));
  if (header.ymax() < end) end = header.ymax();
  for (int y = header.ymin(); y <= end; ++y) {
    decode_scanline(data, scanline, length, rle);
    place_scanline(picture, y, scanline, header);
  }
  return kHeaderUsable;
}

Header written_header(const Header& given, const Surface& picture) {
  Header h = given;
  h.set_xmin(0);
  h.set_ymin(0);
  h.set_xmax(static_cast<std::int16_t>(picture.width() - 1));
  h.set_ymax(static_cast<std::int16_t>(picture.height() - 1));
  h.set_bytes_per_line(static_cast<std::int16_t>(picture.row_bytes()));
  return h;
}

void plane_row(const Surface& picture, int row, std::span<std::uint8_t> line) {
  const auto row_bytes = static_cast<std::size_t>(picture.row_bytes());
  ALZURA_CHECK(line.size() >= kPlaneCount * row_bytes && row >= 0 && row < picture.height());
  const std::uint32_t* words = picture.row(row);
  std::uint8_t* p0 = line.data();
  std::uint8_t* p1 = p0 + row_bytes;
  std::uint8_t* p2 = p1 + row_bytes;
  std::uint8_t* p3 = p2 + row_bytes;
  for (std::size_t i = 0; i < row_bytes; ++i) {
    const std::uint32_t w = words[i];
    p0[i] = static_cast<std::uint8_t>(w);
    p1[i] = static_cast<std::uint8_t>(w >> 8);
    p2[i] = static_cast<std::uint8_t>(w >> 16);
    p3[i] = static_cast<std::uint8_t>(w >> 24);
  }
}

std::size_t encode_line_into(std::span<const std::uint8_t> line, std::uint8_t* out) {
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

void encode_rows(const Surface& picture, std::vector<std::uint8_t>& out) {
  const auto line_size = static_cast<std::size_t>(kPlaneCount) * static_cast<std::size_t>(picture.row_bytes());
  const std::size_t limit = encoded_line_limit(line_size);
  std::vector<std::uint8_t> planes(line_size);
  // Room for the worst case is reserved once; pages that no row reaches stay
  // untouched. Each row is encoded in place, past the bytes already there.
  out.reserve(out.size() + static_cast<std::size_t>(picture.height()) * limit);
  for (int row = 0; row < picture.height(); ++row) {
    plane_row(picture, row, planes);
    const std::size_t at = out.size();
    out.resize(at + limit);
    out.resize(at + encode_line_into(planes, out.data() + at));
  }
}

std::vector<std::uint8_t> encode(const Surface& picture, const Header& given) {
  std::vector<std::uint8_t> out;
  const Header header = written_header(given, picture);
  out.reserve(kHeaderSize + static_cast<std::size_t>(picture.height()) *
                              encoded_line_limit(std::size_t{kPlaneCount} * static_cast<std::size_t>(picture.row_bytes())));
  out.resize(kHeaderSize);
  std::copy(header.bytes.begin(), header.bytes.end(), out.begin());
  encode_rows(picture, out);
  return out;
}

}  // namespace engine::pcx
