// The tests' own PCX codec, written apart from the programs' code: bytes from bit
// strings, the plane bytes of a scanline from a pixel function, headers field by
// field, an RLE encoder of scanlines and of whole files, and an RLE decoder of a
// file's data that tells which code each byte of the file belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace testing_support {

/// `n` bytes of `value`.
std::vector<std::uint8_t> repeat(std::size_t n, std::uint8_t value);

/// The parts one after another.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts);

/// "10000001 11110000" -> {0x81, 0xF0}; blanks separate bytes.
std::vector<std::uint8_t> bits(std::string_view text);

/// Plane bytes of a scanline `width_bytes` bytes per plane from a pixel function:
/// bit p of the colour of pixel x in byte p x width_bytes + x / 8, pixel 8i in bit 7.
std::vector<std::uint8_t> planes_of_row(int width_bytes, const std::function<int(int x)>& colour_at);

struct HeaderFields {
  std::uint8_t manufacturer = 10;
  std::uint8_t version = 5;
  std::uint8_t encoding = 1;
  std::uint8_t bits_per_pixel = 1;
  std::int16_t xmin = 0, ymin = 0, xmax = 639, ymax = 479;
  std::uint8_t nplanes = 4;
  std::int16_t bytes_per_line = 80;
  std::vector<std::uint8_t> colormap = {};  // up to 48 bytes; the rest is zero
};

/// The 128 header bytes with these fields (16-bit fields little-endian), every
/// other byte zero.
std::vector<std::uint8_t> header_bytes(const HeaderFields& fields);

/// RLE data of scanlines, each encoded on its own: runs of at most 63, never across
/// scanlines; a piece of 2 or more, or a lone byte of 0xC0 or more, as a count byte
/// and the value.
std::vector<std::uint8_t> encode_lines(const std::vector<std::vector<std::uint8_t>>& lines);

/// A whole file: header, then one scanline for each line Ymin to Ymax, each the planes
/// of `colour_at(x, y)` over BytesPerLine bytes a plane.
std::vector<std::uint8_t> pcx_file(const HeaderFields& fields, const std::function<int(int x, int y)>& colour_at);

/// One RLE code of a file's data: the index of its first decoded byte and how many
/// bytes it stands for.
struct RleCode {
  std::size_t start = 0;
  std::size_t length = 0;
};

/// The data of a file (from byte 128 on) decoded as one stream, and for each of its
/// bytes the code it belongs to. A count byte that ends the file stands for nothing.
struct DecodedData {
  std::vector<std::uint8_t> bytes;
  std::vector<RleCode> code_of;  // indexed by file offset - 128
};
DecodedData decode_data(std::span<const std::uint8_t> file);

}  // namespace testing_support
