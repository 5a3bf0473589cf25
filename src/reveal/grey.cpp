/*
 * Maps levels to 16-bit and 8-bit greys through one integer helper, so both widths clamp and round
 * alike.
 */
#include "reveal/grey.h"

#include <algorithm>

#include "reveal/picture.h"

namespace reveal {

namespace {

// round(level x top / depth) in integers, halves rounded up.
std::uint32_t scaled(std::uint16_t level, int depth, std::uint32_t top) {
  if (level == kUnknown || depth <= 0) return 0;
  const auto l = std::min<std::uint32_t>(level, static_cast<std::uint32_t>(depth));
  const auto d = static_cast<std::uint64_t>(depth);
  // Level 1 of depth 2 with top 255 gives (510 + 2) / 4 = 128; at top 65535 the product can exceed
  // 32 bits.
  return static_cast<std::uint32_t>((2 * std::uint64_t{l} * top + d) / (2 * d));
}

}  // namespace

std::uint16_t grey16(std::uint16_t level, int depth) { return static_cast<std::uint16_t>(scaled(level, depth, 65535)); }

std::uint8_t grey8(std::uint16_t level, int depth) { return static_cast<std::uint8_t>(scaled(level, depth, 255)); }

}  // namespace reveal
