// The PCX header record, held as the 128 bytes of the file; the accessors read and
// write its little-endian fields in place.
//
//   offset  size  field           use
//   0       1     Manufacturer    must be 10
//   1       1     Version         5: the Colormap is the palette
//   2       1     Encoding        must be 1 (RLE)
//   3       1     BitsPerPixel    must be 1
//   4       2     Xmin            width of a line is Xmax - Xmin + 1
//   6       2     Ymin            first line, placed on row Ymin
//   8       2     Xmax
//   10      2     Ymax            last line; Ymax - Ymin must be at least 350
//   12      4     HDpi, VDpi      not read
//   16      48    Colormap        16 x red, green, blue
//   64      1     Reserved
//   65      1     NPlanes         must be 4
//   66      2     BytesPerLine    bytes of one plane of one scanline
//   68      1     PaletteInfo     not read; 1 (colour) in pictures made here
//   69      59    screen size, filler: not read
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace engine::pcx {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kColormapSize = 48;

constexpr std::uint8_t kManufacturer = 10;      // every PCX file starts with this byte
constexpr std::uint8_t kRleEncoding = 1;
constexpr std::uint8_t kPaletteVersion = 5;     // the Colormap holds the palette
constexpr std::uint8_t kBitsPerPixel = 1;
constexpr std::uint8_t kPlaneCount = 4;

struct Header {
  std::array<std::uint8_t, kHeaderSize> bytes{};

  std::uint8_t manufacturer() const { return bytes[0]; }
  std::uint8_t version() const { return bytes[1]; }
  std::uint8_t encoding() const { return bytes[2]; }
  std::uint8_t bits_per_pixel() const { return bytes[3]; }
  std::int16_t xmin() const { return field(4); }
  std::int16_t ymin() const { return field(6); }
  std::int16_t xmax() const { return field(8); }
  std::int16_t ymax() const { return field(10); }
  std::span<const std::uint8_t, kColormapSize> colormap() const {
    return std::span(bytes).subspan<16, kColormapSize>();
  }
  std::uint8_t nplanes() const { return bytes[65]; }
  std::int16_t bytes_per_line() const { return field(66); }
  std::uint8_t palette_info() const { return bytes[68]; }

  void set_manufacturer(std::uint8_t v) { bytes[0] = v; }
  void set_version(std::uint8_t v) { bytes[1] = v; }
  void set_encoding(std::uint8_t v) { bytes[2] = v; }
  void set_bits_per_pixel(std::uint8_t v) { bytes[3] = v; }
  void set_xmin(std::int16_t v) { set_field(4, v); }
  void set_ymin(std::int16_t v) { set_field(6, v); }
  void set_xmax(std::int16_t v) { set_field(8, v); }
  void set_ymax(std::int16_t v) { set_field(10, v); }
  /// The first min(48, size) colormap bytes; the others keep their values.
  void set_colormap(std::span<const std::uint8_t> rgb) {
    std::copy_n(rgb.begin(), std::min(rgb.size(), kColormapSize), bytes.begin() + 16);
  }
  /// The Colormap from up to 16 colours, each with members r, g and b; the entries
  /// past them are zero.
  template <class Colours>
  void set_colours(const Colours& colours) {
    std::array<std::uint8_t, kColormapSize> map{};
    std::size_t i = 0;
    for (const auto& c : colours) {
      if (3 * i >= map.size()) break;
      map[3 * i] = c.r;
      map[3 * i + 1] = c.g;
      map[3 * i + 2] = c.b;
      ++i;
    }
    set_colormap(map);
  }
  void set_nplanes(std::uint8_t v) { bytes[65] = v; }
  void set_bytes_per_line(std::int16_t v) { set_field(66, v); }
  void set_palette_info(std::uint8_t v) { bytes[68] = v; }

  friend bool operator==(const Header&, const Header&) = default;

 private:
  std::int16_t field(std::size_t offset) const {
    return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  }
  void set_field(std::size_t offset, std::int16_t v) {
    bytes[offset] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
  }
};

/// A header with the fields of a 16-colour picture of `width` x `height` pixels in
/// RLE (Version 5, 4 planes of 1 bit, whole bytes a plane line), every other byte 0.
Header picture_header(int width, int height);

}  // namespace engine::pcx
