// One stereogram by the linked method from a depth map's bytes, through the make
// core's linked make. Depth values go to it at full precision.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "alz/pictures.h"
#include "make/linked.h"

namespace alz {

using LinkedMakeSettings = make_core::LinkedSettings;

/// The distance in whole pixels between the two pixels that show the far plane.
unsigned far_separation(const LinkedMakeSettings& settings);

/// The value of the parameters text chunk (make_core::parameters_text).
std::string linked_parameters_text(const LinkedMakeSettings& settings);

/// Makes the stereogram of a depth map by the linked method (see
/// make_core::make_linked_stereogram). A PCX colour index i is depth i x 65535 / 15,
/// a PNG or PNM depth value is taken as it is.
Outcome<IndexedPicture> make_linked_stereogram(std::span<const std::uint8_t> depth_bytes,
                                               const IndexedPicture* pattern, const LinkedMakeSettings& settings,
                                               unsigned threads = 1);

}  // namespace alz
