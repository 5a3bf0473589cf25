// The exact Euclidean distance transform of a binary picture, by the separable
// method of Felzenszwalb and Huttenlocher: a lower envelope of parabolas along every
// column, then along every row, in time linear in the pixel count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace text_depth {

/// A distance larger than any a picture can hold: pixels with no feature anywhere.
inline constexpr double kFar = 1e20;

/// For every pixel of a width x height picture (rows top to bottom), the squared
/// distance from its centre to the centre of the nearest pixel whose `feature` is
/// not 0; kFar when there is none.
std::vector<double> squared_distances(std::span<const std::uint8_t> feature, std::uint32_t width,
                                      std::uint32_t height);

/// The one-dimensional transform: out[q] = min over p of (q - p)^2 + f[p].
void squared_distances_1d(std::span<const double> f, std::span<double> out);

}  // namespace text_depth
