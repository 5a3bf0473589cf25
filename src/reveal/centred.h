// Recovering the depth of stereograms whose pixel pairs are centred on their point:
// the linked method (src/linked) and makers like it. A point at pixel c of a line
// whose depth gives the separation s asks for the pixels left = c - floor(s / 2) and
// right = left + s to show one colour, with
//     s = round((1 - mu z) E / (2 - mu z))      (halves rounded up)
// for depth z from 0 (far) to 1 (near), E the eye separation in samples (eye_px x
// oversample). A point that one eye cannot see asks for nothing. With oversample N the
// line is linked in samples and each pixel shows its middle sample, so the pixel shift
// of a repeat is s / N rounded either way.
//
// Levels count pixel shifts: level l is the pixel shift far_shift - l, from 0 (the far
// plane) to depth (the near plane), so that level = round((S(0) - S(z)) / N) with S the
// separation in samples. A level belongs to the point the pair is centred on, so the
// levels line up with the depth map.
//
// The decoder scores every point at every level by whether its centred pair repeats
// and keeps, line by line, the best sequence of levels with a cost for each change (a
// dynamic programme, linear in width x levels; ties go to the farther level); the
// lines around a line then settle what the line alone leaves open. A short stretch
// that does not repeat between points that do is taken for points that a nearer
// surface hides from one eye, which ask for no pair: it gets the farther of the
// levels around it. Points whose surroundings do not repeat at their level beyond
// chance (measured on the picture at shifts no point asks for), or that repeat at
// every level (flat colour), are left kUnknown. The points near a line's ends, whose
// pairs fall off the line at some level, go with the nearest point whose pairs do not.
// A picture whose lines repeat at their reading no better than the programme does
// when given only shifts that no point asks for (noise, of two colours too) is no
// stereogram: every level kUnknown.
//
// netpbm's pamstereogram makes pictures of this kind (netpbm 11.1, found by running
// it): its depth map is read as z = value / maxval with the larger value near (without
// -crosseyed), its pairs sit as above, the separation is the formula above with halves
// rounded up, E = dpi x eyesep rounded to whole pixels, mu = -depth, and no
// oversampling. Its default eye separation is 2.56 in, not 2.5 in. Its pictures are
// revealed with Geometry{round(dpi x eyesep), depth, 1}.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reveal/picture.h"
#include "reveal/reveal.h"

namespace reveal {

/// The viewing geometry a centred stereogram was made with, as linked::Settings has it.
struct Geometry {
  double eye_px = 250.0;    // eye separation in output pixels, 1 to 100000
  double mu = 1.0 / 3.0;    // depth of field, strictly between 0 and 1
  int oversample = 1;       // samples per pixel, 1 to 8
};

/// The geometry of a picture made by `pamstereogram -dpi dpi -eyesep eye_inches -depth
/// depth` (see above). A linked picture's is {dpi x eye inches, mu, oversample}.
inline Geometry pamstereogram_geometry(double dpi, double eye_inches, double depth) {
  return {static_cast<double>(static_cast<long>(dpi * eye_inches + 0.5)), depth, 1};
}

/// The levels a geometry gives: the pixel shift of the far plane and the number of
/// levels above it. Throws std::invalid_argument for a geometry out of range.
struct LevelRange {
  int far_shift = 0;  // round(S(0) / N): the pixel shift of level 0
  int depth = 0;      // the level of the near plane, round((S(0) - S(1)) / N)
};
LevelRange level_range(const Geometry& geometry);

/// The level of every depth (0 far to 65535 near) of `depths` in this geometry, as
/// the maker rounds its separation. Throws as level_range().
std::vector<std::uint16_t> true_levels(std::span<const std::uint16_t> depths, const Geometry& geometry);

/// The 16-bit depth whose separation is that of `level`: the separation formula
/// solved for z, so that true_levels() gives the level back. kUnknown gives 0, levels
/// past the range's depth give 65535. Throws as level_range().
std::uint16_t level_grey16(std::uint16_t level, const Geometry& geometry);

/// The levels of every pixel of `picture` (kUnknown where undecided) and a summary
/// whose period is the far shift and whose depth is the range's depth (never
/// estimated). Time grows with width x height x levels; memory beside the picture
/// and the result is one more reading (2 bytes a pixel) and, a thread, a decoder of
/// 12 bytes a point and level of a line (it takes four lines at once).
/// Throws std::invalid_argument when the picture's size does not match its pixels or
/// the geometry is out of range.
Result reveal_centred(const Picture& picture, const Geometry& geometry);

/// reveal_centred() with the lines decoded on up to `threads` threads (below 1
/// counts as 1): the first pass reads each line alone and the second takes its hints
/// from the first only, so the result is the same for every count.
Result reveal_centred(const Picture& picture, const Geometry& geometry, int threads);

/// Levels read at the right-hand pixel of each repeat (the pixel repeating the one
/// far_shift - level to its left, as LineDecoder gives them) moved, along one line, to
/// the point their pair is centred on, x - ceil(s / 2) for shift s. Where two land on
/// one pixel the nearer (higher) level wins; pixels nothing lands on take the farther
/// of the nearest levels on either side (a gap is the surface a nearer one hides), or
/// at a line's ends the one beside them; kUnknown entries are not moved.
std::vector<std::uint16_t> move_to_centres(std::span<const std::uint16_t> right_levels, int far_shift);

}  // namespace reveal
