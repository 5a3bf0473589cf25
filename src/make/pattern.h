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
