// What the screen tests share: a display model per test, and plane fills.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "alzura/screen/display.h"

namespace screen_testing {

/// Sets every byte of plane p of display memory to `value`.
void fill_plane(screen::State& display, int p, std::uint8_t value);

/// A test with a display model as a machine just switched on has it.
class DisplayTest : public ::testing::Test {
 protected:
  screen::State display;
};

}  // namespace screen_testing
