// What the screen tests share.
#pragma once

#include <cstdint>

namespace screen_testing {

/// Sets every byte of plane p of display memory to `value`.
void fill_plane(int p, std::uint8_t value);

}  // namespace screen_testing
