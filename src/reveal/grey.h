// Levels as grey values, farthest black and nearest white: level l of depth D is
// round(l x max / D). A depth value v made into level round(v x D / 65535) comes back as
// the quantised v.
#pragma once

#include <cstdint>

namespace reveal {

/// The 16-bit grey of `level` (0 to depth); kUnknown and depth 0 give 0, levels
/// past the depth give white.
std::uint16_t grey16(std::uint16_t level, int depth);

/// The 8-bit grey of `level`, as grey16.
std::uint8_t grey8(std::uint16_t level, int depth);

}  // namespace reveal
