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

/// Where line `line` of a linked stereogram starts reading its pattern row: its free
/// pixel x takes entry (x + shift) mod `width` of the row. The shift is drawn from the
/// line's own stream, line_stream(seed, line) (two outputs, 30 bits, mod width), so
/// it depends on the line's number and the seed alone; 0 for a width of 0.
///
/// Why lines are shifted: a group of linked pixels repeats the entry its leftmost
/// member reads, so right of every surface a line crosses the pattern comes shifted by
/// an amount that follows the surface's outline from line to line. Read in place, a
/// pattern with structure down the picture (streaks, blobs) keeps it outside the
/// shapes and loses it inside them and beside them, and the plain picture shows the
/// shape. With every line shifted at random, neighbouring lines agree by chance alone,
/// inside and outside alike; each line still shows its row's texture along the line,
/// where the eyes fuse it.
std::uint32_t pattern_shift(std::uint32_t seed, std::uint32_t line, std::uint32_t width);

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
