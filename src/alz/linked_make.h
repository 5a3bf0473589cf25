// One stereogram by the linked method: a depth map's bytes in, an indexed picture
// out, through the linked library. Depth values go to it at full precision.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "alz/pictures.h"
#include "linked/settings.h"

namespace alz {

struct LinkedMakeSettings {
  linked::Settings geometry;  // eye separation in pixels, depth of field, oversampling
  std::uint32_t seed = 1;     // the random source's start state
  bool grey = false;          // random dots in 16 greys instead of the VGA colours
  bool guides = false;        // a band above the picture with two dots s(0) apart
};

/// The distance in whole pixels between the two pixels that show the far plane:
/// round(eye_px / 2), the library's separation of depth 0 without oversampling.
unsigned far_separation(const LinkedMakeSettings& settings);

/// The value of the parameters text chunk: "method=linked eye-px=250
/// mu=0.3333333333333333 oversample=1 seed=1", each number written so that reading
/// it back gives the same double.
std::string linked_parameters_text(const LinkedMakeSettings& settings);

/// Makes the stereogram of a depth map by the linked method. A PCX colour index i is
/// depth i x 65535 / 15, a PNG or PNM depth value is taken as it is. Free pixels take
/// a draw of 16 from one random stream run through the lines in order, or, with
/// `pattern`, entry x mod width of its row y mod height; the colours are chosen as for
/// the classic method (the pattern's, a PCX depth picture's palette, greys or VGA).
Outcome<IndexedPicture> make_linked_stereogram(std::span<const std::uint8_t> depth_bytes,
                                               const IndexedPicture* pattern, const LinkedMakeSettings& settings);

}  // namespace alz
