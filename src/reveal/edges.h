// Changes of level along a line whose place the line itself leaves open, and how the
// neighbouring lines pin them down. A pattern with runs of one colour repeats at
// neighbouring periods too, so a change inside such a run fits anywhere in it; the
// line's two extreme readings (changes as early and as late as the evidence allows)
// bound the place. Depth edges run straight over a few lines, and each line's pattern
// is its own, so the ranges of the same edge on neighbouring lines fall in different
// places: the places a straight edge can pass through all of them are few.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace reveal {

/// A change from level `left` to level `right` whose first `right` pixel lies
/// somewhere from `lo` to `hi` (lo == hi: the place is certain).
struct Edge {
  int lo = 0;
  int hi = 0;
  std::uint16_t left = 0;
  std::uint16_t right = 0;
};

/// The single changes of a line in its `early` and `late` readings: the places where
/// both change from the same level to the same level, early at lo and late at hi,
/// and agree on that pair of levels in between. Other differences between the
/// readings are not edges.
std::vector<Edge> edges_of(std::span<const std::uint16_t> early, std::span<const std::uint16_t> late);

/// The range of `edge` on a line narrowed by the edges of the lines around it: `above`
/// and `below` hold the edges of the lines 1, 2, ... away. Of the places in the range,
/// those through which a straight edge, leaning at most a few pixels a line, meets the
/// ranges of the most matching edges (same pair of levels, near enough) on those
/// lines; an upright edge wins a tie. Without matching edges the range stays.
Edge narrowed(const Edge& edge, std::span<const std::vector<Edge>* const> above,
              std::span<const std::vector<Edge>* const> below);

}  // namespace reveal
