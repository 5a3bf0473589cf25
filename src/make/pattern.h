// What colours a stereogram: a pattern picture, or random dots in the 16 VGA colours
// or 16 greys; and the guide band above it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "make/picture.h"

namespace make_core {

/// A pattern picture, whose rows give the pattern store's rows.
struct Pattern {
  IndexedPicture picture;               // at its own size
  /// For a PCX file the classic program reads as a picture: the picture it reads
  /// (see classic_screen), which a classic run takes instead.
  std::optional<IndexedPicture> screen;
};

/// Where each of the first `lines` lines of a linked stereogram starts reading its
/// pattern row: free pixel x of line y takes entry (x + shifts[y]) mod `width` of the
/// row. Line 0's shift is a draw from its own stream, line_stream(seed, 0) (two
/// outputs, 30 bits, mod width); every later line steps on from the line above by a
/// draw of its own stream between width / 4 and width - width / 4 (mod width), so
/// that no two neighbouring lines read their rows at the same or nearly the same
/// place. A line's shift depends on the seed and the lines up to it alone, never on
/// the depth; all 0 for a width of 0.
///
/// Why lines are shifted: a group of linked pixels repeats the entry its leftmost
/// member reads, so right of every surface a line crosses the pattern comes shifted by
/// an amount that follows the surface's outline from line to line. Read in place, a
/// pattern with structure down the picture (streaks, blobs) keeps it outside the
/// shapes and loses it inside them and beside them, and the plain picture shows the
/// shape. With every line shifted, neighbouring lines agree by chance alone, inside
/// and outside alike; each line still shows its row's texture along the line, where
/// the eyes fuse it.
///
/// Why the step is kept away from 0: with shifts drawn independently, one pair of
/// neighbouring lines in `width` lands on one shift and reads the same columns all
/// along, so a streaked pattern joins the two lines wherever they are flat. A shape
/// covers fewer lines than the background, so each such pair inside its lines
/// weighs more on the shape than on the background around it, and a few of them
/// showed a small shape (lines of text) in the plain picture. A step of at least a
/// quarter of the width either way round never reads the row below at or near the
/// place the row above was read, where smooth patterns (pink noise) still resemble
/// themselves.
std::vector<std::uint32_t> pattern_shifts(std::uint32_t seed, std::uint32_t lines, std::uint32_t width);

/// The 16 colours of random dots: the VGA text colours, or greys 17 x i.
std::vector<Rgb> random_colours(bool grey);

/// The diameter of a guide dot and the height of the guide band for a separation:
/// separation / 16 kept within 4 to 24 pixels, and three times that.
unsigned guide_dot_size(unsigned separation);
unsigned guide_band_height(unsigned separation);

/// Fills the top `band` rows of `out` with its lightest colour and draws two discs of
/// its darkest colour, `separation` pixels apart and centred on the band.
void draw_guides(IndexedPicture& out, unsigned separation, unsigned band);

}  // namespace make_core
