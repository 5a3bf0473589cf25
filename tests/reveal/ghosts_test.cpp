// Ghost repeats on hand-made lines: a stretch that repeats at another surface's
// shift is counted where that surface lies near, and not when the stretch is shorter
// than the window, the surface is far, or the shift is the pixel's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "reveal/ghosts.h"

namespace {

constexpr int kWidth = 200;
constexpr int kFarShift = 20;

// A line of distinct colours (nothing repeats), with a surface of level 5 at
// [near_from, near_from + 10) and level 0 elsewhere; then pixels [from, from + length)
// made to repeat at the shift of level 5 (15), their pairs placed as `place` says.
struct Line {
  std::vector<std::uint16_t> colours = std::vector<std::uint16_t>(kWidth);
  std::vector<std::uint16_t> truth = std::vector<std::uint16_t>(kWidth, 0);
};

Line line_with(int near_from, int from, int length, reveal::PairPlace place) {
  Line line;
  for (int x = 0; x < kWidth; ++x) line.colours[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(x);
  for (int x = near_from; x < near_from + 10; ++x) line.truth[static_cast<std::size_t>(x)] = 5;
  const int s = kFarShift - 5;
  const int back = place == reveal::PairPlace::centred ? s / 2 : s;
  for (int x = from; x < from + length; ++x) {
    line.colours[static_cast<std::size_t>(x - back + s)] = line.colours[static_cast<std::size_t>(x - back)];
  }
  return line;
}

std::int64_t ghosts_of(const Line& line, reveal::PairPlace place, int window = 8) {
  const reveal::Picture picture{line.colours, kWidth, 1};
  return reveal::ghost_repeats(picture, line.truth, kFarShift, place, window).pixels;
}

TEST(Ghosts, ARepeatAtANearbySurfacesShiftIsCountedWhereItLies) {
  for (const auto place : {reveal::PairPlace::centred, reveal::PairPlace::right_end}) {
    SCOPED_TRACE(place == reveal::PairPlace::centred ? "centred" : "right end");
    // Eight pixels at level 0, 20 pixels after the surface of level 5.
    EXPECT_EQ(ghosts_of(line_with(60, 90, 8, place), place), 8);
    // Seven are too few for the window of eight, enough for one of seven.
    EXPECT_EQ(ghosts_of(line_with(60, 90, 7, place), place), 0);
    EXPECT_EQ(ghosts_of(line_with(60, 90, 7, place), place, 7), 7);
    // The surface more than two far shifts away is not near.
    EXPECT_EQ(ghosts_of(line_with(20, 120, 8, place), place), 0);
    // On the surface itself the repeat is its own depth.
    EXPECT_EQ(ghosts_of(line_with(60, 61, 8, place), place), 0);
  }
}

TEST(Ghosts, ThePairsPlaceDecidesWhosePixelTheRepeatIs) {
  // Pairs whose right-hand pixels lie on the surface of level 5 at its own shift: a
  // look-back maker's surface, but to the eyes, which see a pair at its middle, the
  // surface seen half a shift to the left, beside the place it is.
  const Line line = line_with(60, 60, 8, reveal::PairPlace::right_end);
  EXPECT_EQ(ghosts_of(line, reveal::PairPlace::right_end), 0);
  EXPECT_EQ(ghosts_of(line, reveal::PairPlace::centred), 8);
}

TEST(Ghosts, RefusesMismatchedInput) {
  const std::vector<std::uint16_t> colours(10), truth(9);
  const reveal::Picture picture{colours, 10, 1};
  EXPECT_THROW(reveal::ghost_repeats(picture, truth, 5, reveal::PairPlace::centred), std::invalid_argument);
  EXPECT_THROW(reveal::ghost_repeats(picture, colours, 0, reveal::PairPlace::centred), std::invalid_argument);
  EXPECT_THROW(reveal::ghost_repeats(picture, colours, 5, reveal::PairPlace::centred, 0), std::invalid_argument);
}

}  // namespace
