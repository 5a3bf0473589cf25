// How often a picture repeats itself at each horizontal distance, and the period and
// depth range that this suggests. Repeats are counted where the colour changes
// between two neighbouring pixels, and a pair of neighbours counts as repeated only
// when the pair one distance to the left is the same: a pattern with runs of equal
// colours then gives sharp peaks instead of peaks smeared onto nearby distances, and
// a flat colour gives no evidence at all.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "reveal/picture.h"

namespace reveal {

struct Autocorrelation {
  /// share[s], s from 1 to share.size() - 1: of the colour changes (pixel x differs
  /// from x - 1) whose pair lies at least s + 1 pixels from the left edge, the share
  /// whose pair repeats at x - s and x - s - 1. share[0] is unused.
  std::vector<double> share;
  /// How many colour changes were looked at (on a sample of the lines for a big
  /// picture).
  std::int64_t changes = 0;
};

/// Pixel pairs compared by default: enough to tell a weak period from chance.
inline constexpr std::int64_t kPairBudget = 48'000'000;

/// The repeat shares of `picture` for distances 1 to max_shift (clamped to
/// width - 2). Compares at most about `pair_budget` pixel pairs, spread over evenly
/// spaced lines.
Autocorrelation autocorrelate(const Picture& picture, int max_shift, std::int64_t pair_budget = kPairBudget);

/// autocorrelate() with the lines spread over up to `threads` threads: the same
/// counts for every thread count.
Autocorrelation autocorrelate(const Picture& picture, int max_shift, std::int64_t pair_budget, int threads);

/// Whether any distance from `shortest` to `longest` repeats beyond chance.
bool stands_out(const Autocorrelation& correlation, int shortest, int longest);

struct PeriodGuess {
  int period = 0;    // a distance that repeats strongly on its own
  int shortest = 0;  // the shortest such distance from period / 3 up to period
};

/// The distances that could be the period of the farthest depth, longest first: those whose share stands out above the
/// level of chance, peaks above both neighbours and is not the sum of two shorter distances that stand out (the repeat
/// of a repeat). With `known_period` only that period, with its shortest distance.
/// Empty when no distance stands out: the picture does not repeat beyond chance, or it
/// has no colour changes.
std::vector<PeriodGuess> period_candidates(const Autocorrelation& correlation,
                                           std::optional<int> known_period = std::nullopt);

}  // namespace reveal
