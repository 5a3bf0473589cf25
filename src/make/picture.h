// The pictures of a make: indexed pictures (a colour table and one index a pixel)
// and depth levels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/pcx/header.h"
#include "make/outcome.h"
#include "make/pixels.h"

namespace make_core {

/// An indexed picture: a colour table and one index a pixel, row after row.
struct IndexedPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<Rgb> colours;
  std::vector<std::uint16_t> indices;
  std::optional<engine::pcx::Header> pcx_header;  // when read from a PCX file
};

/// Depth levels 0..D of a picture, one byte a pixel while D is below 256.
class Levels {
 public:
  Levels() = default;
  /// Two bytes a level when `wide` or top is 256 or more; one otherwise.
  Levels(std::uint32_t width, std::uint32_t height, unsigned top, bool wide = false);
  /// Two-byte levels of width x height depth values 0..65535, scaled in their own
  /// memory (see assign_scaled).
  Levels(std::uint32_t width, std::uint32_t height, unsigned top, std::vector<std::uint16_t>&& values);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  unsigned top() const { return top_; }
  unsigned at(std::size_t index) const { return narrow_.empty() ? wide_[index] : narrow_[index]; }
  void set(std::size_t index, unsigned level) {
    if (narrow_.empty()) {
      wide_[index] = static_cast<std::uint16_t>(level);
    } else {
      narrow_[index] = static_cast<std::uint8_t>(level);
    }
  }
  /// Sets every level from depth values 0..65535, value v to round(v x top / 65535).
  void assign_scaled(std::span<const std::uint16_t> values);
  /// Copies row y into `out` (width() entries).
  void row(std::uint32_t y, std::span<std::uint16_t> out) const;
  void release() {
    narrow_ = {};
    wide_ = {};
  }
  /// All levels, row after row: one byte each while top() is below 256 (narrow, and
  /// wide empty), two bytes each otherwise (wide, and narrow empty).
  std::span<const std::uint8_t> narrow() const { return narrow_; }
  std::span<const std::uint16_t> wide() const { return wide_; }
  /// Hands over the two-byte levels, leaving none.
  std::vector<std::uint16_t> take_wide() { return std::move(wide_); }

 private:
  std::uint32_t width_ = 0, height_ = 0;
  unsigned top_ = 0;
  std::vector<std::uint8_t> narrow_;
  std::vector<std::uint16_t> wide_;
};

/// A depth map read for the generator: levels 0..top and what came with it.
struct DepthInput {
  Levels levels;
  std::optional<engine::pcx::Header> pcx_header;  // a PCX input's header
  std::vector<Rgb> pcx_palette;                    // and its 16 colours
};

/// The depth input of width x height depth values 0..65535: value v is level
/// round(v x top / 65535). With `wide` (or a top of 256 or more) the levels are the
/// values' own memory.
DepthInput depth_from_values(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t>&& values,
                             unsigned top, bool wide = false);

/// The depth values 0..65535 of width x height RGBA pixels (4 bytes each): their
/// luma, composited over black.
std::vector<std::uint16_t> rgba_depth_values(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height);

/// The depth value 0..65535 of a PCX colour index 0..15.
constexpr std::uint16_t pcx_index_depth(unsigned index) { return static_cast<std::uint16_t>(index * 65535u / 15u); }

}  // namespace make_core
