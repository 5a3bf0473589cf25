// A read-only view of a picture as colour indices, row by row, and the level value
// that marks a pixel whose depth could not be told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace reveal {

/// Marks a pixel whose level could not be decided.
inline constexpr std::uint16_t kUnknown = 0xFFFF;

/// width x height colour indices, row-major, row 0 at the top. Only equality of two
/// indices matters, so any mapping of colours to indices will do.
struct Picture {
  std::span<const std::uint16_t> pixels;
  int width = 0;
  int height = 0;

  std::span<const std::uint16_t> row(int y) const {
    return pixels.subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                          static_cast<std::size_t>(width));
  }
};

}  // namespace reveal
