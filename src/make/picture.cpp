// Depth levels from colour indices, depth values and RGBA pixels.
#include "make/picture.h"

#include <algorithm>

namespace make_core {

// Levels take one byte each when the top fits in a byte and two otherwise, or when wide is set.
// Only one of the two vectors is filled, and the other methods tell which by narrow_.empty().
Levels::Levels(std::uint32_t width, std::uint32_t height, unsigned top, bool wide)
    : width_(width), height_(height), top_(top) {
  const std::size_t n = std::size_t{width} * height;
  if (top < 256 && !wide) {
    narrow_.assign(n, 0);
  } else {
    wide_.assign(n, 0);
  }
}

// Takes over the caller's buffer and scales it in place, so no second array is needed. The levels
// stay 16-bit even for a top below 256; values missing at the end count as 0.
Levels::Levels(std::uint32_t width, std::uint32_t height, unsigned top, std::vector<std::uint16_t>&& values)
    : width_(width), height_(height), top_(top), wide_(std::move(values)) {
  wide_.resize(std::size_t{width} * height);
  assign_scaled(wide_);
}

// Gives 16-bit levels from either storage; out must hold at least width_ entries and y must be
// below the height.
void Levels::row(std::uint32_t y, std::span<std::uint16_t> out) const {
  const std::size_t first = std::size_t{y} * width_;
  if (narrow_.empty()) {
    std::copy_n(wide_.begin() + static_cast<std::ptrdiff_t>(first), width_, out.begin());
  } else {
    std::copy_n(narrow_.begin() + static_cast<std::ptrdiff_t>(first), width_, out.begin());
  }
}

// Extra values are ignored, and levels without a value keep what they had. The values may be wide_
// itself, since each entry is read before it is overwritten. With a top of 255, the value 25700
// becomes 100.
void Levels::assign_scaled(std::span<const std::uint16_t> values) {
  const std::size_t n = std::min(values.size(), std::size_t{width_} * height_);
  // Depth values are their own levels when the top is 65535.
  if (narrow_.empty() && top_ == 65535) {
    // When called from the constructor above, source and target are the same memory and there is
    // nothing to copy.
    if (values.data() != wide_.data()) std::copy_n(values.begin(), n, wide_.begin());
    return;
  }
  if (narrow_.empty()) {
    for (std::size_t i = 0; i < n; ++i) wide_[i] = static_cast<std::uint16_t>(scaled(values[i], 65535, top_));
  } else {
    for (std::size_t i = 0; i < n; ++i) narrow_[i] = static_cast<std::uint8_t>(scaled(values[i], 65535, top_));
  }
}

DepthInput depth_from_values(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t>&& values,
                             unsigned top, bool wide) {
  if (wide || top >= 256) return DepthInput{Levels(width, height, top, std::move(values)), std::nullopt, {}};
  DepthInput input{Levels(width, height, top), std::nullopt, {}};
  input.levels.assign_scaled(values);
  return input;
}

std::vector<std::uint16_t> rgba_depth_values(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height) {
  std::vector<std::uint16_t> values(std::size_t{width} * height);
  // Each pixel is 4 bytes, so pixel 3 starts at byte 12; rgba must hold 4 x width x height bytes.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = rgba_depth(rgba.data() + 4 * i);
  return values;
}

}  // namespace make_core
