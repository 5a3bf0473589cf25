// The header test, the decoder of whole files and the plane rows of the encoder.
#include "engine/pcx/codec.h"

#include <algorithm>
#include <cstring>

namespace engine::pcx {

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
  std::size_t position = kHeaderSize;
  auto next = [&]() -> std::uint8_t { return position < file.size() ? file[position++] : std::uint8_t{0}; };
  const int length = header.nplanes() * header.bytes_per_line();
  std::vector<std::uint8_t> scanline(
      std::max(kScanlineSize, static_cast<std::size_t>(3 * kMaxBytesPerLine + picture.row_bytes()) + kLongestPiece));
  RleState rle;
  // The last line is formed in 16 bits; the loop counter is wider so that a last
  // line of 32767 still ends the loop.
  auto end = static_cast<std::int16_t>(header.ymin() + (picture.height() - 1));
  if (header.ymax() < end) end = header.ymax();
  const std::uint8_t* const data = file.data();
  const std::size_t size = file.size();
  for (int y = header.ymin(); y <= end; ++y) {
    // The decoder of decode_scanline, with the pieces that lie wholly inside the
    // file read without a test of its end.
    std::uint8_t* const out = scanline.data();
    for (int i = 0; i < rle.carried; ++i) out[i] = rle.last_byte;
    int at = rle.carried;
    std::uint8_t last = rle.last_byte;
    while (at < length) {
      unsigned count = 1;
      if (position + 2 <= size) {
        const std::uint8_t b = data[position];
        const bool counted = (b & kCountTag) == kCountTag;
        count = counted ? (b & kCountMask) : 1u;
        last = counted ? data[position + 1] : b;
        position += counted ? 2 : 1;
      } else {
        last = next();
        if ((last & kCountTag) == kCountTag) {
          count = last & kCountMask;
          last = next();
        }
      }
      // A count of 0 stores a byte that a later piece overwrites: the line goes on.
      out[at] = last;
      if (count > 1) std::memset(out + at, last, count);
      at += static_cast<int>(count);
    }
    rle.carried = static_cast<std::int16_t>(at - length);
    rle.last_byte = last;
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
