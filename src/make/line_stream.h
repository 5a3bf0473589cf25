// Steady dots: a random stream of its own for every line of a picture. Line y draws
// from the seed's state moved on by (y + 1) x kLineStride steps of the generator's
// recurrence, so a line's dots depend on its number and the seed alone: lines can be
// made in any order, on any thread, and a line whose depth is the same in two frames
// of an animation is the same in both.
#pragma once

#include <cstdint>

#include "engine/stereo/random.h"

namespace make_core {

/// The distance between the start states of two neighbouring lines' streams: odd, so
/// that the 2^32 lines a picture could have all start at different states of the
/// recurrence (whose cycle is 2^32 steps long).
constexpr std::uint64_t kLineStride = 0x9E3779B97F4A7C15u;

/// The stream of line `line` for `seed`.
constexpr engine::stereo::RandomSource line_stream(std::uint32_t seed, std::uint32_t line) {
  engine::stereo::RandomSource stream(seed);
  stream.discard((std::uint64_t{line} + 1) * kLineStride);
  return stream;
}

}  // namespace make_core
