// Tests of the picture pass: the order in which lines receive their draws, flat
// pictures, repeatability, and edits over whole pictures of random depth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "alzura/stereo/generator.h"
#include "alzura/stereo/pattern_store.h"
#include "alzura/stereo/state.h"
#include "engine/surface/surface.h"
#include "stereo_helpers.h"
#include "support/pictures.h"

namespace {

using stereo_testing::ReferenceSource;
using stereo_testing::StereoTest;
using testing_support::paint;

// The order the lines are meant to change in: the odd lines from the top down,
// each followed by an even line from the bottom up.
std::vector<int> expected_line_order() {
  std::vector<int> order;
  for (int k = 0; k < 240; ++k) {
    order.push_back(2 * k + 1);
    order.push_back(478 - 2 * k);
  }
  return order;
}

class PantallaTest : public StereoTest {};

TEST_F(PantallaTest, LinesReceiveTheirDrawsInInterleavedOrder) {
  // Every line falls once, by 15 at pixel 1, so it makes one draw r = random(25) and
  // shows source entries r to r + 14 at pixels 1 to 15. Row entry x is x / 2, so r
  // can be read back: r / 2 at pixel 1, and pixel 2 tells whether r is odd.
  gen.rep = 40;
  ASSERT_TRUE(stereo::allocate_store(gen));
  for (std::size_t i = 0; i < gen.patron.entries().size(); ++i) {
    gen.patron.entries()[i] = static_cast<std::int8_t>(((i % 40) / 2) & 15);
  }
  paint(picture, [](int x, int) { return x == 0 ? 15 : 0; });
  gen.random.seed(0x2468ACE1u);
  ReferenceSource reference{gen.random.state()};

  stereo::pantalla(gen, picture);

  std::vector<int> received(480, -1);
  for (int y = 0; y < 480; ++y) {
    const int first = picture.get(1, y);
    const int second = picture.get(2, y);
    ASSERT_LE(second - first, 1) << "line " << y;
    received[y] = 2 * first + (second != first ? 1 : 0);
  }
  const auto order = expected_line_order();
  ASSERT_EQ(order.front(), 1);
  ASSERT_EQ(order[1], 478);
  ASSERT_EQ(order[478], 479);
  ASSERT_EQ(order.back(), 0);
  for (std::size_t turn = 0; turn < order.size(); ++turn) {
    EXPECT_EQ(received[order[turn]], reference.draw(25)) << "line " << order[turn] << ", turn " << turn;
  }
  EXPECT_EQ(gen.random.state(), reference.state) << "one draw per line, none for line 480";
}

TEST_F(PantallaTest, EmptyScreenCasoZeroRepeatsEachRow) {
  ASSERT_TRUE(random_store(47));
  const auto start = gen.random.state();
  stereo::pantalla(gen, picture);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(picture.get(x, y), store_entry(static_cast<std::size_t>(y) * 47 + x % 47)) << x << ", " << y;
    }
  }
  EXPECT_EQ(gen.random.state(), start);
}

TEST_F(PantallaTest, EmptyScreenCasoOneRepeatsEachRowFromEntryFifteen) {
  ASSERT_TRUE(random_store(100, 1));
  const auto start = gen.random.state();
  stereo::pantalla(gen, picture);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(picture.get(x, y), store_entry(static_cast<std::size_t>(y) * 100 + 15 + x % 85)) << x << ", " << y;
    }
  }
  EXPECT_EQ(gen.random.state(), start);
}

// A depth picture of random levels: runs of random length, and a patch of levels that
// change at every pixel.
void paint_random_depth(engine::Surface& picture, std::uint32_t seed) {
  std::mt19937 gen(seed);
  for (int y = 0; y < 480; ++y) {
    int x = 0;
    while (x < 640) {
      const int length = 1 + static_cast<int>(gen() % 60);
      const int colour = static_cast<int>(gen() % 16);
      for (int i = 0; i < length && x < 640; ++i, ++x) picture.put(x, y, colour);
    }
  }
  for (int y = 100; y < 140; ++y) {
    for (int x = 300; x < 400; ++x) picture.put(x, y, static_cast<int>(gen() % 16));
  }
}

TEST_F(PantallaTest, TwoPassesFromTheSameStateGiveTheSamePicture) {
  ASSERT_TRUE(random_store(64));
  paint_random_depth(picture, 7);
  const auto stereo_before = gen;
  const auto screen_before = picture;

  stereo::pantalla(gen, picture);
  const auto first = testing_support::pixels_of(picture);
  const auto first_random_state = gen.random.state();

  gen = stereo_before;
  picture = screen_before;
  stereo::pantalla(gen, picture);
  EXPECT_EQ(testing_support::pixels_of(picture), first);
  EXPECT_EQ(gen.random.state(), first_random_state);

  // From another state of the random source the same depth gives another picture.
  gen = stereo_before;
  picture = screen_before;
  gen.random.seed(gen.random.state() ^ 0x80000u);
  stereo::pantalla(gen, picture);
  EXPECT_NE(testing_support::pixels_of(picture), first);
}

TEST_F(PantallaTest, DrawsOncePerFallOverTheWholePicture) {
  ASSERT_TRUE(random_store(40));
  paint_random_depth(picture, 11);
  long falls = 0;
  for (int y = 0; y < 480; ++y) {
    int previous = 0;
    for (int x = 0; x < 640; ++x) {
      const int level = picture.get(x, y);
      if (level < previous) ++falls;
      previous = level;
    }
  }
  ReferenceSource reference{gen.random.state()};
  reference.advance(falls);
  stereo::pantalla(gen, picture);
  EXPECT_EQ(gen.random.state(), reference.state) << falls << " falls";
}

struct BoundsCase {
  const char* name;
  std::uint16_t rep;
  std::uint16_t paralelo;
  std::uint32_t seed;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.name; }

class PantallaBoundsTest : public StereoTest, public testing::WithParamInterface<BoundsCase> {};

// Every table access of the edits is bound-checked in the Debug and sanitizer builds
// (ALZURA_CHECK), where an edit past the tables stops the test.
TEST_P(PantallaBoundsTest, EditsStayInsideTheTables) {
  const auto& c = GetParam();
  ASSERT_TRUE(random_store(c.rep, c.paralelo));
  paint_random_depth(picture, c.seed);
  stereo::pantalla(gen, picture);
  EXPECT_EQ(gen.generator.period().size(), 2u * c.rep) << "tables of twice the pattern width";
  EXPECT_GE(gen.generator.period_length(), c.rep - 15u);
  EXPECT_LE(gen.generator.period_length(), c.rep);
  for (const auto pixel : testing_support::pixels_of(picture)) ASSERT_LT(pixel, 16);
}

INSTANTIATE_TEST_SUITE_P(
    RandomDepth, PantallaBoundsTest,
    testing::Values(BoundsCase{"Rep40CasoZero", 40, 0, 1}, BoundsCase{"Rep40CasoOne", 40, 1, 2},
                    BoundsCase{"Rep100CasoZero", 100, 0, 3}, BoundsCase{"Rep100CasoOne", 100, 1, 4},
                    BoundsCase{"Rep71CasoZero", 71, 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
