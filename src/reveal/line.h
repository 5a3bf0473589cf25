// The decoder of one line: for every pixel, the shrink l (0 to depth) of the period
// P - l at which its colour repeats, chosen for the whole line at once.
//
// The model is the line maker's period table, read cyclically:
// - where the level holds or rises, a pixel shows the entry it showed one period
//   earlier, so it repeats the pixel one period to its left;
// - where it rises, the first pixel may instead show an entry from past the period;
// - where it falls by k, the table grows by k and the next k + 1 pixels show entries
//   not shown before: k new ones, then the slot after them, which still holds the
//   entry of the old period and so repeats the pixel one old period to its left;
// - the first period of a line repeats nothing.
// The decoder scores every pixel's repeat or mismatch at each level, charges each
// change by its size, and keeps the best-scoring sequence of levels: a dynamic
// programme over the line, linear in width x levels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reveal/picture.h"

namespace reveal {

class LineDecoder {
 public:
  /// Tries the periods period - depth to period on lines of `width` pixels;
  /// needs 0 <= depth < period.
  LineDecoder(int width, int period, int depth);

  /// Decodes `row` twice over: two best readings that differ only where the line
  /// leaves the place of a change open, `early` making each change as early as the
  /// evidence allows and `late` as late. `hints` are readings of neighbouring lines
  /// (`width` entries each, any value): a reading that agrees with them wins where the
  /// line alone has no preference. All spans of pixels hold `width` entries.
  void decode(std::span<const std::uint16_t> row, std::span<const std::span<const std::uint16_t>> hints,
              std::span<std::uint16_t> early, std::span<std::uint16_t> late);

  /// Sets to kUnknown the pixels of `shrink` (a reading of `row`) that the line does
  /// not bear out: nothing around them repeats at their level beyond chance, or a flat
  /// colour repeats at every level.
  void settle(std::span<const std::uint16_t> row, std::span<std::uint16_t> shrink);

  /// The share of the pixels of `shrink` (a reading of `row`) from the first full
  /// period on that repeat the pixel one period to their left at their level.
  double repeat_share(std::span<const std::uint16_t> row, std::span<const std::uint16_t> shrink) const;

 private:
  void trace(const std::vector<std::uint16_t>& from, int level, std::span<std::uint16_t> shrink) const;

  int width_;
  int period_;
  int levels_;  // depth + 1
  // Scores per (pixel, level) for the last few pixels (a ring), each pixel's levels
  // padded on both sides; and the same for the diagonal maxima that big falls start
  // from, with the level each maximum lies at.
  std::vector<std::int32_t> scores_;
  std::vector<std::int32_t> diagonal_;
  std::vector<std::int32_t> diagonal_from_;
  // Sums of the hint agreement per level up to each pixel: (width + 1) x levels.
  std::vector<std::int32_t> agreed_;
  // Per level, for the pixel being decoded: what it scores held and as a kept slot,
  // and the best start of a big rise onto each level and where it lies.
  std::vector<std::int32_t> held_, kept_, low_, low_from_;
  // Constants per level: zeros, and the slopes of the big steps.
  std::vector<std::int32_t> zeros_, down_slope_, up_slope_, level_slope_;
  // Per pixel and level: the level of the path's previous step (itself: it held),
  // where ties go to holding (early) or to changing (late).
  std::vector<std::uint16_t> from_early_, from_late_;
  std::vector<std::uint8_t> support_;  // per pixel: it repeats at its level
  std::vector<std::uint8_t> flat_;     // per pixel: it repeats at every level
};

/// Where `early` and `late` differ, the first half of each differing stretch takes
/// `late`'s level and the second half `early`'s: the change put in the middle of the
/// places the evidence leaves open. Writes `out`; all three hold the same number of
/// entries.
void split_difference(std::span<const std::uint16_t> early, std::span<const std::uint16_t> late,
                      std::span<std::uint16_t> out);

}  // namespace reveal
