// The check of a linked-method stereogram against the linked library's own links.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "alz/pictures.h"
#include "linked/settings.h"

namespace alz_test {

/// The first place where a stereogram breaks its links, or an empty string: each line
/// of `depth` (row-major, `width` a line) is linked again by linked::Linker, and every
/// two pixels whose shown samples (linked::shown_sample) fall in one group must have
/// one colour. Line y of the depth is row `band + y` of `out`.
std::string broken_link(const alz::IndexedPicture& out, std::uint32_t band, std::span<const std::uint16_t> depth,
                        std::uint32_t width, const linked::Settings& settings);

}  // namespace alz_test
