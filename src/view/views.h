// Viewing aids for people who cannot free-view a stereogram: what each eye would see
// of the hidden surface, and the pictures made from the two views (anaglyph, wiggle
// frames, side-by-side pairs) or from the depth alone (a shaded relief).
//
// Disparity: the views are rendered from a depth map counted in pixels of disparity,
// 0 at the far plane and growing with nearness. A stereogram's revealed levels are
// exactly that: one level is one pixel less (or, crossed, more) between the two
// pixels of a pair, for both the classic and the centred methods. The surface point
// at pixel x of the depth map, at disparity d, appears in the left eye's view at
// x + floor(d / 2) and in the right eye's at x - ceil(d / 2): a near point is seen
// further right by the left eye and further left by the right eye than a far one,
// d pixels apart in all. Far points keep their place in both views.
//
// Where two points land on one pixel the nearer one is seen. A pixel that no point
// lands on is a part of the farther surface that the nearer one uncovers for that
// eye: it shows the texture of the farther of the two points on either side,
// carried on at that point's disparity.
//
// Textures: render_view() takes any texture (a colour index a pixel), so that a true
// depth map and a picture render the same way as a revealed one. From a stereogram,
// the texture of a point is the colour its pair shows: for a classic picture the
// pixel the level was read at, for a centred one the left pixel of the pair centred
// on the point (see texture_of).
//
// Everything here works on values: no files, no console, no state between calls.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/picture.h"
#include "reveal/ghosts.h"
#include "reveal/picture.h"

namespace view {

/// Indices (into a colour table kept beside them), width x height, row-major.
struct IndexedView {
  int width = 0;
  int height = 0;
  std::vector<std::uint16_t> indices;
};

/// RGB pixels, width x height, row-major.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<image::Rgb> pixels;
};

/// The two eyes' views.
struct Views {
  IndexedView left;
  IndexedView right;
};

/// Levels with every reveal::kUnknown replaced, line by line: a run of them takes
/// the farther (lower) of the known levels on either side, or the one beside it at a
/// line's end; a line with no known level at all is all 0. Throws
/// std::invalid_argument when the size does not match.
std::vector<std::uint16_t> fill_unknown(std::span<const std::uint16_t> levels, int width, int height);

/// The view of an eye placed `numerator / denominator` of the way from the centre
/// of the two eyes towards the left eye's side: a point at disparity d moves by
/// floor(d x numerator / denominator) pixels. 1/2 is the left eye, -1/2 the right
/// eye (moved by -ceil(d / 2)), 0 the point between them. `disparity` may hold
/// reveal::kUnknown (filled as fill_unknown does). Throws std::invalid_argument
/// when a size does not match or the denominator is not positive.
IndexedView render_view(std::span<const std::uint16_t> texture, std::span<const std::uint16_t> disparity, int width,
                        int height, int numerator, int denominator);

/// Both eyes' views: render_view at 1/2 and -1/2.
Views render_views(std::span<const std::uint16_t> texture, std::span<const std::uint16_t> disparity, int width,
                   int height);

/// The colour of every point of a stereogram at its level: the pixel itself for
/// pairs read at their right-hand pixel (classic), the left pixel of the pair centred
/// on it, x - floor(s / 2) for the separation s = far_shift - level, for centred
/// pairs (the right pixel when the left one falls off the line, the point's own pixel
/// when both do). Unknown levels take the point's own pixel. Throws
/// std::invalid_argument when a size does not match.
std::vector<std::uint16_t> texture_of(const reveal::Picture& picture, std::span<const std::uint16_t> levels,
                                      reveal::PairPlace place, int far_shift);

/// The two views of a stereogram from its revealed levels: fill_unknown, texture_of
/// on the filled levels, then render_views.
Views stereogram_views(const reveal::Picture& picture, std::span<const std::uint16_t> levels,
                       reveal::PairPlace place, int far_shift);

// --- Pictures made from the views.

/// Red from the left view, green and blue from the right one. `grey`: each view's
/// luma (0.299 R + 0.587 G + 0.114 B, rounded) in its channels, which keeps the
/// colours of the texture from fighting between the eyes; else the channels of the
/// colours as they are. Throws std::invalid_argument when the views differ in size
/// or an index is past the table.
RgbPicture anaglyph(const Views& views, std::span<const image::Rgb> colours, bool grey = true);

/// The two views beside each other, `gap` pixels of index `gap_index` apart: left |
/// right for parallel eyes, right | left with `crossed`. Throws
/// std::invalid_argument when the views differ in size or the gap is negative.
IndexedView side_by_side(const Views& views, bool crossed, int gap = 0, std::uint16_t gap_index = 0);

/// Frames of a wiggle animation over one colour table of at most 256 colours (a
/// GIF's): the left view, then the right one.
struct Wiggle {
  std::vector<image::Rgb> colours;
  std::vector<IndexedView> frames;
};

/// The wiggle frames of `views` over `colours`: the table holds the colours the
/// frames use, in order of first appearance, reduced as index_colours() reduces them
/// when they are more than 256. Throws std::invalid_argument as anaglyph().
Wiggle wiggle(const Views& views, std::span<const image::Rgb> colours);

// --- The depth as a shaded relief.

struct ReliefOptions {
  /// How many pixels high the nearest level stands above the far plane.
  double height = 64.0;
  /// Light that every surface gets, 0 to 1; the rest comes from the light.
  double ambient = 0.2;
  /// Radius in pixels of the median taken over a square before the blur, which
  /// drops the specks of levels that a reveal reads by chance; 0 for none.
  int median = 2;
  /// Radius in pixels of the box blur (applied twice) that softens the steps
  /// between levels before the slopes are taken; 0 for none.
  int smooth = 4;
  /// The colour of a surface facing the light; shades run from black to it.
  image::Rgb tint{255, 255, 255};
};

/// The depth lit from the upper left (a direction towards the light of (-1, -1, 1),
/// x to the right, y down, z towards the viewer) on the normals of the surface the
/// levels describe (after the median and the blur), depth the nearest level: Lambertian shading plus the ambient
/// light. `levels` may hold reveal::kUnknown (filled as fill_unknown does). Throws
/// std::invalid_argument when the size does not match or an option is out of range.
RgbPicture relief(std::span<const std::uint16_t> levels, int width, int height, int depth,
                  const ReliefOptions& options = {});

/// A colour table and indices for an RGB picture: its colours in order of first
/// appearance; when they are more than `max_colours` (at least 8; at most 65536 are
/// used), each channel goes to the nearest of 128, 64, 40, 32, 24, 16, 12, 8, 6, 5, 4,
/// 3 or 2 values evenly spread over 0 to 255, the most that fit (6 for a GIF's 256
/// colours, 40 for 65536, at the worst).
struct Indexed {
  std::vector<image::Rgb> colours;
  IndexedView picture;
};
Indexed index_colours(const RgbPicture& picture, std::size_t max_colours = 65536);

}  // namespace view
