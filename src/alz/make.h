// One stereogram: a depth map's bytes in, an indexed picture out, through the make
// core.
#pragma once

#include <cstdint>
#include <span>

#include "alz/pictures.h"
#include "make/make.h"
#include "make/pattern.h"
#include "make/settings.h"

namespace alz {

using MakeSettings = make_core::Settings;

/// Reads a depth map and makes its stereogram with make_core::make_stereogram.
/// Without guides the depth is read in the memory of two-byte levels, which the
/// picture then takes over.
Outcome<IndexedPicture> make_stereogram(std::span<const std::uint8_t> depth_bytes, const make_core::Pattern* pattern,
                                        const MakeSettings& settings, unsigned threads = 1);

}  // namespace alz
