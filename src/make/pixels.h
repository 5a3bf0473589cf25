// Colours and the integer conversions between samples, depth values and colours
// that every reader and the page share: a sample v of scale maxval becomes
// round(v x to / maxval), luma takes the weights 299, 587 and 114 (which add up to
// 1000, so grey stays grey), alpha scales a value by a / maxval with rounding.
#pragma once

#include <cstdint>

namespace make_core {

/// Pictures above this many pixels are refused, by every reader and maker, before
/// anything is allocated.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The conversions take values and scales of at most 65535, whose products stay
// within 32 bits: 32-bit arithmetic, which WebAssembly divides by a constant fast.

/// round(v x to_max / from_max) for v in 0..from_max.
constexpr std::uint32_t scaled(std::uint32_t v, std::uint32_t from_max, std::uint32_t to_max) {
  return (v * to_max + from_max / 2) / from_max;
}

/// The luma of three samples of one scale, on that scale.
constexpr std::uint16_t luma(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<std::uint16_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

/// A value composited over black: round(v x alpha / maxval).
constexpr std::uint32_t times_alpha(std::uint32_t v, std::uint32_t alpha, std::uint32_t maxval) {
  return (v * alpha + maxval / 2) / maxval;
}

/// The depth value 0..65535 of an 8-bit RGBA pixel: the luma of its 16-bit samples
/// (v x 257), composited over black.
constexpr std::uint16_t rgba_depth(const std::uint8_t* p) {
  const std::uint16_t grey = luma(p[0] * 257u, p[1] * 257u, p[2] * 257u);
  return p[3] == 255 ? grey : static_cast<std::uint16_t>(times_alpha(grey, p[3], 255));
}

/// The colour of an 8-bit RGBA pixel composited over black.
constexpr Rgb rgba_colour(const std::uint8_t* p) {
  return {static_cast<std::uint8_t>(times_alpha(p[0], p[3], 255)), static_cast<std::uint8_t>(times_alpha(p[1], p[3], 255)),
          static_cast<std::uint8_t>(times_alpha(p[2], p[3], 255))};
}

/// The weighted luma of a colour, x 1000, for ordering colours from dark to light.
constexpr std::uint32_t luma_weight(const Rgb& c) { return 299u * c.r + 587u * c.g + 114u * c.b; }

}  // namespace make_core
