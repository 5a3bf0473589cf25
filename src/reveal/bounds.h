// Whether settings read from a picture's own parameters are within what the picture
// can hold, before a reveal is asked to work with them. A picture can carry any text:
// settings that no picture of its size could show must not start a reveal of minutes.
//
// A reveal's work grows as pixels x levels: each line is decoded over every level of
// the period's range, by both methods (some 5 to 15 ns a pixel and level on one core
// of a current machine, measured on pictures from 400x300 to 4000x4000). Bounding the
// levels therefore bounds the work to a fixed multiple of the pixels: with
// kMostLevelsFromPicture levels, a few seconds a megapixel.
#pragma once

#include <optional>
#include <string>

#include "reveal/centred.h"
#include "reveal/reveal.h"

namespace reveal {

/// The most levels (depth + 1) that settings from a picture may ask a reveal to
/// decode. Deep pictures seen at a screen's or a printer's resolution have some tens
/// to a few hundred (a linked picture at 300 dpi and a depth of field of 0.9 has 307).
inline constexpr int kMostLevelsFromPicture = 512;

/// Why classic settings from a picture `width` pixels wide are more than it can hold,
/// or nothing when they fit: a period below the width, a depth below the period, and
/// at most kMostLevelsFromPicture levels. Settings left out are estimated by the
/// reveal within its own bounds and pass.
std::optional<std::string> beyond_picture(const Options& options, int width);

/// Why linked settings from a picture `width` pixels wide are more than it can hold,
/// or nothing when they fit: a geometry in range, eyes close enough together that the
/// far plane's pairs (half the eye separation apart) fit within a line, and at most
/// kMostLevelsFromPicture levels.
std::optional<std::string> beyond_picture(const Geometry& geometry, int width);

}  // namespace reveal
