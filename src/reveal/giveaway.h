// The give-away of a stereogram: how far its plain look betrays the hidden shape.
// A stereogram should look the same everywhere to an eye that does not fuse it; a
// maker that repeats its pattern differently inside a surface than around it leaves
// the surface's outline in the picture itself. A measure that catches what eyes catch
// first: how often a pixel has the colour of the pixel below it (and, beside that,
// of the pixel to its right), inside the shape against outside it.
//
// Inside the shape are the pixels whose depth is not the map's most common value (the
// background, on the shipped maps the far plane or the ground); outside are the
// others. A pair of neighbours counts only when both lie on one side, so the outline
// itself, where a map's depth changes, weighs on neither. The give-away is the
// difference of the two shares in percentage points, inside minus outside: near 0
// for a picture that looks alike on both sides, whether its neighbours agree often
// (a smooth pattern) or seldom (random dots).
#pragma once

#include <cstdint>
#include <span>

#include "reveal/picture.h"

namespace reveal {

/// How often neighbours in one direction agree, on each side of the outline.
struct Sameness {
  std::int64_t inside_pairs = 0, outside_pairs = 0;  // pairs of neighbours counted
  double inside = 0.0, outside = 0.0;                // the shares that agree, 0 to 1
  /// How far chance alone moves points(): its standard error in points, by the
  /// delete-one jackknife over the picture's rows (a pair counts in the row of its
  /// upper or left pixel), so that pixels that repeat along a row, as a stereogram's
  /// do, weigh as the one draw they are. 0 with fewer than two rows.
  double error = 0.0;
  /// (inside - outside) x 100, or 0 when either side has no pair.
  double points() const;
};

struct Giveaway {
  Sameness vertical;    // a pixel and the one below it
  Sameness horizontal;  // a pixel and the one to its right
  std::int64_t inside_pixels = 0;
};

/// The give-away of `picture` over its depth map, one depth a pixel, row-major, of
/// the picture's size (any scale: only equality with the most common depth counts;
/// of two depths equally common, the smaller). Throws std::invalid_argument when the
/// sizes differ or the picture is empty.
Giveaway giveaway(const Picture& picture, std::span<const std::uint16_t> depth);

}  // namespace reveal
