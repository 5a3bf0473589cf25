// Recovering the depth hidden in a single-image stereogram: for every pixel, the
// level whose period its colour repeats at, plus a summary of the whole picture. The
// picture is plain colour indices; nothing here reads files, prints or keeps state.
//
// Levels: the period at level l is period - l, for l from 0 (farthest, the longest
// period) to depth (nearest). With `inverted` the levels are read the other way round
// (depth - l), for pictures made to be seen cross-eyed. A pixel's level is the one its
// line was made with at that pixel, a pixel repeating the one a period to its left,
// as the period-table line maker makes them. Each line is decoded as a whole (see
// line.h), twice: the second time with the first readings of the lines around it as
// hints, and with the changes a line leaves open placed where its neighbours put them
// (see edges.h).
//
// Without a period, it is estimated from the repeat shares of the picture (see
// period.h): each candidate is tried on a sample of lines and the shortest that
// explains them as well as any is taken. Without a depth, the sample's levels give it:
// the largest shrink that a share of its pixels shows, searched up to 96 levels (up to
// the shortest distance that repeats on its own, or over the whole range when none
// does).
//
// The lines can be decoded on several threads (see lines.h): the first pass reads
// each line alone, the second takes its hints from the first pass only, so the levels
// and the summary are the same for every thread count. Memory beside the picture and
// the result: one more reading of the picture (2 bytes a pixel) and, a thread, the
// decoder of one line (8 bytes a pixel and level of a line).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "reveal/picture.h"

namespace reveal {

struct Options {
  std::optional<int> period;  // pixels at the farthest depth; estimated when absent
  std::optional<int> depth;   // how many pixels the period shrinks at the nearest depth
  bool inverted = false;
};

struct Summary {
  int period = 0;  // used: given, or estimated (0 when none was found)
  bool period_estimated = false;
  int depth = 0;  // used: given, or estimated from the levels found
  bool depth_estimated = false;
  int levels_found = 0;        // distinct levels among the decided pixels
  double decided_share = 0.0;  // share of the pixels with a level
  bool stereogram = false;     // the picture repeats like a stereogram
};

struct Result {
  std::vector<std::uint16_t> levels;  // width x height, row-major; kUnknown: undecided
  Summary summary;
};

/// The levels of every pixel of `picture` and the summary. Throws
/// std::invalid_argument when the picture's size does not match its pixels, or when a
/// given period or depth is impossible (period below 2, depth negative or not below the
/// period). A picture that does not repeat gives every pixel kUnknown and a summary
/// that says it is not a stereogram.
Result reveal(const Picture& picture, const Options& options = {});

/// reveal() with the lines decoded on up to `threads` threads (below 1 counts as 1):
/// the same result for every count.
Result reveal(const Picture& picture, const Options& options, int threads);

}  // namespace reveal
