// One stereogram: a depth map's bytes in, an indexed picture out, through the
// engine's generator.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "alz/pictures.h"

namespace alz {

struct MakeSettings {
  unsigned period = 125;   // the pattern width at the farthest depth
  unsigned depth = 25;     // how far the period shrinks at the nearest depth; below period / 2
  bool cross_eyed = false; // level D - v instead of v
  std::uint32_t seed = 1;  // the random source's start state
  bool grey = false;       // random dots in 16 greys instead of the VGA colours
  bool guides = false;     // a band above the picture with two dots one period apart
};

/// The largest pattern store: lines x period entries.
constexpr std::uint64_t kMaxStoreEntries = std::uint64_t{1} << 28;

/// The 16 colours of random dots: the VGA text colours, or greys 17 x i.
std::vector<image::Rgb> random_colours(bool grey);

/// The diameter of a guide dot and the height of the guide band for a period.
unsigned guide_dot_size(unsigned period);
unsigned guide_band_height(unsigned period);

/// Fills the top `band` rows of `out` with its lightest colour and draws two discs of
/// its darkest colour, `separation` pixels apart and centred on the band.
void draw_guides(IndexedPicture& out, unsigned separation, unsigned band);

/// The value of the parameters text chunk: "method=classic period=P depth=D
/// cross-eyed=0 seed=1".
std::string parameters_text(const MakeSettings& settings);

/// Makes the stereogram of a depth map. `pattern`, when given, is at least `period`
/// pixels wide; its rows are used cyclically. The result keeps the header of the
/// PCX file its colours come from (the pattern, or the depth map of a random-dot
/// run), so that a PCX output of a classic run is the classic file. The random
/// store and the picture are made on up to `threads` threads; the result is the same
/// for every count.
Outcome<IndexedPicture> make_stereogram(std::span<const std::uint8_t> depth_bytes, const IndexedPicture* pattern,
                                        const MakeSettings& settings, unsigned threads = 1);

}  // namespace alz
