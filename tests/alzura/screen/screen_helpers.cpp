// Plane fills for the screen tests.
#include "screen_helpers.h"

#include <cstddef>

namespace screen_testing {

void fill_plane(screen::State& display, int p, std::uint8_t value) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(screen::kPlaneBytes); ++i) {
    screen::set_plane_byte(display, p, i, value);
  }
}

}  // namespace screen_testing
