// How well recovered levels agree with the true ones, over the whole picture and over
// the pixels away from depth edges, where a stereogram holds its depth most clearly.
#pragma once

#include <cstdint>
#include <span>

namespace reveal {

struct Agreement {
  std::int64_t pixels = 0;
  double exact = 0.0;       // share of pixels whose level is the true one
  double within_one = 0.0;  // share off by at most one level
  double unknown = 0.0;     // share left undecided (counted as wrong above)
  /// Pixels whose true level is the same for `period` pixels on either side along
  /// the line (the line's ends are no change), and the shares among them.
  std::int64_t away_pixels = 0;
  double exact_away = 0.0;
  double within_one_away = 0.0;
  /// Echoes: pixels away from edges whose level is wrong by more than one level and
  /// within one level of the true level of some pixel up to two periods away along the
  /// line; the ghost of a surface that is not at that place. Their count and their
  /// share of the away pixels.
  std::int64_t echo_pixels = 0;
  double echo_away = 0.0;
};

/// Compares `recovered` (kUnknown where undecided) with `truth`, both row-major with
/// `width` pixels a line. Throws std::invalid_argument when the sizes differ, the
/// width does not divide them or the period is below 1.
Agreement compare(std::span<const std::uint16_t> recovered, std::span<const std::uint16_t> truth, int width,
                  int period);

}  // namespace reveal
