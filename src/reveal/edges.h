// Changes of level along a line whose place the line itself leaves open, and how the
// neighbouring lines pin them down. A pattern with runs of one colour repeats at
// neighbouring periods too, so a change inside such a run fits anywhere in it; the
// line's two extreme readings (changes as early and as late as the evidence allows)
// bound the place. Depth edges run smoothly across lines, so for lines y - d and y + d
// the edge on line y lies halfway between theirs, and each such pair narrows the
// range. Each line's pattern is its own, so the ranges of neighbouring lines fall in
// different places and their overlap is narrow.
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

/// The range of `edge` on a line narrowed by the edges of the lines `reach` lines
/// above and below it (each list in `above` and `below` belongs to the line d + 1
/// away for index d): for each d with a matching edge on both sides, the range
/// halfway between them, where it overlaps what is left.
Edge narrowed(const Edge& edge, std::span<const std::vector<Edge>* const> above,
              std::span<const std::vector<Edge>* const> below);

}  // namespace reveal
