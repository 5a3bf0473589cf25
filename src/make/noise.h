// Pink noise patterns: tiles of 1/f noise, in greys or in colour, made from a seed.
// Random-dot stereograms of 1/f noise fuse faster than those of white noise, whose
// dots are all of one size; pink noise has blobs of every size, each octave of
// spatial frequency carrying the same power.
//
// A channel is made by spectral synthesis: every spatial frequency f (in cycles a
// pixel, f > 0) gets amplitude 1 / f and a random phase, and the inverse Fourier
// transform of that spectrum (its real part) is the noise, so that its power falls as
// 1 / f^2 and the amplitude halves with every octave. The transform runs over a grid
// of powers of two at least the tile's size; the tile is its top left corner, and a
// tile whose sides are powers of two repeats without a seam. Each channel's values are
// then spread over `levels` levels by rank (level = rank x levels / pixels), so every
// level is used as often as any other: a monotone map, which keeps the blobs and their
// sizes. Greys are one channel; colour is three (red, green, blue), each its own.
//
// The phases come from the generator's random source: channel c draws from
// line_stream(seed, c), two outputs a frequency in row-major order of the grid.
#pragma once

#include <cstdint>

#include "make/outcome.h"
#include "make/pattern.h"

namespace make_core {

constexpr std::uint32_t kMaxNoiseSide = 4096;
constexpr std::uint64_t kMaxNoiseGrid = std::uint64_t{1} << 22;  // points of the transform's grid

struct PinkNoise {
  std::uint32_t width = 256, height = 256;  // the tile, 1 to kMaxNoiseSide each
  std::uint32_t seed = 1;
  bool grey = false;
  /// Greys: the number of greys, 2 to 256 (0: 16, the greys 17 x i of random dots).
  /// Colour: levels a channel, 2 to 6 (0: 4, so 64 colours).
  unsigned levels = 0;
};

/// The levels a channel takes: the given ones, or the default of the variant.
unsigned noise_levels(const PinkNoise& noise);

/// The tile as a pattern: colour table grey i = 255 i / (levels - 1), or, in
/// colour, index (r x levels + g) x levels + b for the channel levels r, g, b, each
/// 255 l / (levels - 1). Fails with the reason for a size or a level count out of
/// range ("the pink noise is 0 x 256 pixels, not 1 to 4096 a side").
Outcome<Pattern> pink_noise_pattern(const PinkNoise& noise);

}  // namespace make_core
