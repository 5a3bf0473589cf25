// A picture of 16 colours held as four bit planes, the layout of display memory:
// the word at index o holds byte o of every plane, plane p in bits 8p to 8p + 7,
//
//   bits 31..24   23..16   15..8    7..0
//        plane 3  plane 2  plane 1  plane 0
//
// so that a pixel is read or written with one load and one store. A row takes
// (width + 7) / 8 words; within a plane byte the leftmost of its 8 pixels is bit 7.
// Bits of a row's last byte past the width are never set by the pixel operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/check.h"

namespace engine {

constexpr int kPlanes = 4;
constexpr unsigned kAllPlanes = 0x0F;

/// Entry n has bit p of n at bit 8p: one bit for each plane's byte of a word.
constexpr std::array<std::uint32_t, 16> kSpreadNibble = [] {
  std::array<std::uint32_t, 16> table{};
  for (unsigned n = 0; n < 16; ++n) {
    table[n] = (n & 1u) | ((n >> 1 & 1u) << 8) | ((n >> 2 & 1u) << 16) | ((n >> 3 & 1u) << 24);
  }
  return table;
}();

/// The colour 0-15 of the pixel at bit (7 - bit) of the plane bytes of `word`.
inline int colour_in_word(std::uint32_t word, unsigned bit) {
  const std::uint32_t w = word >> (7 - bit);
  // The pixel's bit of plane p now stands at bit 8p; the product gathers the four
  // bits into bits 28 to 31 without carries (plane p's bit moves up by 28 - 7p).
  return static_cast<int>(((w & 0x01010101u) * 0x10204080u) >> 28);
}

/// Sets the pixel at bit (7 - bit) of the plane bytes of `word` to the low 4 bits of
/// `colour`, in the planes whose bits are set in `plane_mask`.
inline void put_in_word(std::uint32_t& word, unsigned bit, unsigned colour, unsigned plane_mask) {
  const std::uint32_t pixel = 0x80u >> bit;
  const std::uint32_t reach = (pixel * 0x01010101u) & (kSpreadNibble[plane_mask & 0x0F] * 0xFFu);
  const std::uint32_t value = kSpreadNibble[colour & 0x0F] * pixel;
  word ^= (word ^ value) & reach;
}

class Surface {
 public:
  /// A picture of `width` x `height` pixels (both at least 0), every pixel 0.
  Surface(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  /// Words of one row: one byte of each plane for every 8 pixels.
  int row_bytes() const { return static_cast<int>(stride_); }

  /// All words, row after row.
  std::span<std::uint32_t> words() { return words_; }
  std::span<const std::uint32_t> words() const { return words_; }
  /// The words of row y.
  std::uint32_t* row(int y) { return words_.data() + static_cast<std::size_t>(y) * stride_; }
  const std::uint32_t* row(int y) const { return words_.data() + static_cast<std::size_t>(y) * stride_; }

  /// Colour index 0-15 of pixel (x, y), which must lie inside the picture.
  int get(int x, int y) const {
    ALZURA_CHECK(x >= 0 && x < width_ && y >= 0 && y < height_);
    return colour_in_word(row(y)[static_cast<unsigned>(x) >> 3], static_cast<unsigned>(x) & 7);
  }

  /// Pixel (x, y) takes the low 4 bits of `colour` in the planes of `plane_mask`.
  void put(int x, int y, int colour, unsigned plane_mask = kAllPlanes) {
    ALZURA_CHECK(x >= 0 && x < width_ && y >= 0 && y < height_);
    put_in_word(row(y)[static_cast<unsigned>(x) >> 3], static_cast<unsigned>(x) & 7,
                static_cast<unsigned>(colour), plane_mask);
  }

  /// Byte `offset` of plane `plane` (offsets run row after row, row_bytes() a row).
  std::uint8_t plane_byte(int plane, std::size_t offset) const {
    return static_cast<std::uint8_t>(words_[offset] >> (8 * plane));
  }
  void set_plane_byte(int plane, std::size_t offset, std::uint8_t value) {
    auto& word = words_[offset];
    word = (word & ~(0xFFu << (8 * plane))) | (std::uint32_t{value} << (8 * plane));
  }

  /// `bytes` land at plane byte offsets `offset` onwards in every plane of
  /// `plane_mask`; bytes past the end of a plane are dropped.
  void write_planes(std::size_t offset, std::span<const std::uint8_t> bytes, unsigned plane_mask);

  /// Every pixel becomes 0.
  void clear();

  friend bool operator==(const Surface&, const Surface&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;  // words a row; not of a type that a store to a word may alias
  std::vector<std::uint32_t> words_;
};

/// A surface of width x height pixels holding `indices`, one a pixel, row after row
/// (the low four bits of each). Needs width x height indices.
Surface surface_of(std::span<const std::uint16_t> indices, int width, int height);

}  // namespace engine
