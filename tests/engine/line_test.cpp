// The line generator over arrays and over picture rows, the draw count of a depth
// line, the pass order for any height, lines started from jumped random states,
// and the rules generalised to other numbers of levels and points per level.
#include "engine/stereo/line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/stereo/pattern.h"
#include "engine/stereo/random.h"
#include "engine/surface/surface.h"

namespace {

using engine::Surface;
using engine::stereo::Colour;
using engine::stereo::Depth;
using engine::stereo::LineGenerator;
using engine::stereo::PatternStore;
using engine::stereo::RandomSource;
using engine::stereo::Settings;

// Depth rows of random runs, and stretches that change at every pixel.
std::vector<std::vector<Depth>> random_depth(int width, int height, std::uint16_t levels, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::vector<Depth>> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    auto& row = rows[static_cast<std::size_t>(y)];
    while (static_cast<int>(row.size()) < width) {
      const int length = (y % 3 == 0) ? 1 : 1 + static_cast<int>(gen() % 40);
      const auto value = static_cast<Depth>(gen() % levels);
      for (int i = 0; i < length && static_cast<int>(row.size()) < width; ++i) row.push_back(value);
    }
  }
  return rows;
}

Surface surface_of(const std::vector<std::vector<Depth>>& rows, int width) {
  Surface s(width, static_cast<int>(rows.size()));
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < width; ++x) s.put(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
  return s;
}

PatternStore random_store(std::size_t rows, std::size_t width, RandomSource& random) {
  PatternStore store;
  EXPECT_TRUE(store.allocate(rows, width));
  store.fill_random(random);
  return store;
}

struct ShapeCase {
  const char* name;
  int width, height;
  std::uint16_t rep;
  bool inverted;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class LineShapeTest : public testing::TestWithParam<ShapeCase> {};

// The array form, which front ends use, and the in-place form on a picture row, which
// the classic pass uses, are the same generator.
TEST_P(LineShapeTest, ArraysAndPictureRowsGiveTheSameLines) {
  const auto& c = GetParam();
  const Settings settings{c.rep, c.inverted, 1, 16};
  ASSERT_TRUE(settings.valid());
  RandomSource random;
  const PatternStore store = random_store(static_cast<std::size_t>(c.height), c.rep, random);
  const auto depth = random_depth(c.width, c.height, 16, 5);
  Surface picture = surface_of(depth, c.width);

  LineGenerator by_rows(settings), by_arrays(settings);
  RandomSource rows_random = random, arrays_random = random;
  for (int y = 0; y < c.height; ++y) {
    by_rows.make_row(store, picture, y, rows_random);
    std::vector<Colour> colours(static_cast<std::size_t>(c.width), 999);
    by_arrays.make_line(store, static_cast<std::size_t>(y), depth[static_cast<std::size_t>(y)], colours,
                        arrays_random);
    for (int x = 0; x < c.width; ++x) {
      ASSERT_EQ(picture.get(x, y), colours[static_cast<std::size_t>(x)]) << "x " << x << ", y " << y;
    }
    ASSERT_EQ(rows_random, arrays_random) << "line " << y;
    ASSERT_EQ(by_rows.period_length(), by_arrays.period_length()) << "line " << y;
  }
}

// Bits of a row's last byte past the width (which a plane transfer may set) stay as
// they are, and the pixels come out as they do without them.
TEST_P(LineShapeTest, BitsPastTheWidthStayAsTheyAre) {
  const auto& c = GetParam();
  const unsigned used = static_cast<unsigned>(c.width) % 8;
  if (used == 0) return;  // no byte of this shape has bits past the width
  const Settings settings{c.rep, c.inverted, 1, 16};
  RandomSource random;
  const PatternStore store = random_store(static_cast<std::size_t>(c.height), c.rep, random);
  const auto depth = random_depth(c.width, c.height, 16, 21);
  Surface plain = surface_of(depth, c.width);
  Surface padded = plain;
  const auto pad = static_cast<std::uint8_t>(0xFFu >> used);
  const auto last = static_cast<std::size_t>(padded.row_bytes() - 1);
  for (int y = 0; y < c.height; ++y) {
    const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(padded.row_bytes()) + last;
    for (int p = 0; p < engine::kPlanes; ++p) {
      padded.set_plane_byte(p, offset, static_cast<std::uint8_t>(padded.plane_byte(p, offset) | pad));
    }
  }
  LineGenerator plain_generator(settings), padded_generator(settings);
  RandomSource plain_random = random, padded_random = random;
  engine::stereo::make_picture(plain_generator, store, plain, plain_random);
  engine::stereo::make_picture(padded_generator, store, padded, padded_random);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) ASSERT_EQ(padded.get(x, y), plain.get(x, y)) << x << ", " << y;
    const std::size_t offset = static_cast<std::size_t>(y) * static_cast<std::size_t>(padded.row_bytes()) + last;
    for (int p = 0; p < engine::kPlanes; ++p) {
      ASSERT_EQ(padded.plane_byte(p, offset) & pad, pad) << "plane " << p << ", line " << y;
    }
  }
}

// One draw per fall of the level, as the count says, whatever the line.
TEST_P(LineShapeTest, DrawCountMatchesTheDrawsTaken) {
  const auto& c = GetParam();
  const Settings settings{c.rep, c.inverted, 1, 16};
  RandomSource random(0xC0FFEEu);
  const PatternStore store = random_store(static_cast<std::size_t>(c.height), c.rep, random);
  const auto depth = random_depth(c.width, c.height, 16, 9);
  const Surface picture = surface_of(depth, c.width);
  LineGenerator generator(settings);
  for (int y = 0; y < c.height; ++y) {
    const auto& row = depth[static_cast<std::size_t>(y)];
    const std::size_t draws = engine::stereo::draws_for_line(settings, row);
    EXPECT_EQ(engine::stereo::draws_for_row(settings, picture, y), draws) << "line " << y;
    RandomSource expected = random;
    expected.discard(draws);
    std::vector<Colour> colours(row.size());
    generator.make_line(store, static_cast<std::size_t>(y), row, colours, random);
    ASSERT_EQ(random, expected) << "line " << y << ": " << draws << " falls";
  }
}

// Lines generated out of order, each from the state reached by jumping over the
// draws of the lines before it in the pass, make the picture of the pass itself.
TEST_P(LineShapeTest, LinesFromJumpedStatesMakeThePassPicture) {
  const auto& c = GetParam();
  const Settings settings{c.rep, c.inverted, 1, 16};
  RandomSource random;
  const PatternStore store = random_store(static_cast<std::size_t>(c.height), c.rep, random);
  const auto depth = random_depth(c.width, c.height, 16, 13);

  Surface whole = surface_of(depth, c.width);
  LineGenerator pass_generator(settings);
  RandomSource pass_random = random;
  engine::stereo::make_picture(pass_generator, store, whole, pass_random);

  std::map<int, RandomSource> start;  // the state each line starts from
  RandomSource at = random;
  engine::stereo::for_each_line(c.height, [&](int y) {
    start[y] = at;
    at.discard(engine::stereo::draws_for_line(settings, depth[static_cast<std::size_t>(y)]));
  });
  EXPECT_EQ(at, pass_random) << "the jumps add up to the pass's draws";
  LineGenerator generator(settings);
  for (int y = c.height - 1; y >= 0; --y) {
    RandomSource line_random = start.at(y);
    std::vector<Colour> colours(static_cast<std::size_t>(c.width));
    generator.make_line(store, static_cast<std::size_t>(y), depth[static_cast<std::size_t>(y)], colours, line_random);
    for (int x = 0; x < c.width; ++x) {
      ASSERT_EQ(colours[static_cast<std::size_t>(x)], whole.get(x, y)) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineShapeTest,
    testing::Values(ShapeCase{"Classic640Rep40", 640, 48, 40, false},
                    ShapeCase{"Classic640Rep100Inverted", 640, 48, 100, true}, ShapeCase{"Width13", 13, 7, 31, false}, ShapeCase{"Width1001Inverted", 1001, 9, 77, true},
                    ShapeCase{"OddHeight", 200, 5, 40, false},
                    // Rises of at least the new period, and levels past the top one.
                    ShapeCase{"ShortPattern", 300, 6, 20, false}, ShapeCase{"ShortestPatterns", 100, 4, 9, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The pass order

std::vector<int> pass_order(int height) {
  std::vector<int> order;
  engine::stereo::for_each_line(height, [&](int y) { order.push_back(y); });
  return order;
}

TEST(PassOrderTest, ForHeight480OddLinesGoDownAndEvenLinesComeUp) {
  std::vector<int> expected;
  for (int k = 0; k < 240; ++k) {
    expected.push_back(2 * k + 1);
    expected.push_back(478 - 2 * k);
  }
  EXPECT_EQ(pass_order(480), expected);
}

TEST(PassOrderTest, SmallHeightsInFull) {
  const std::map<int, std::vector<int>> cases = {
      {0, {}}, {1, {0}}, {2, {1, 0}}, {3, {1, 2, 0}}, {4, {1, 2, 3, 0}}, {5, {1, 4, 3, 2, 0}}, {6, {1, 4, 3, 2, 5, 0}}};
  for (const auto& [height, expected] : cases) EXPECT_EQ(pass_order(height), expected) << "height " << height;
}

TEST(PassOrderTest, EveryLineExactlyOnceForEvenAndOddHeights) {
  for (const int height : {7, 8, 99, 479, 480, 481, 1080}) {
    std::vector<int> seen(static_cast<std::size_t>(height), 0);
    for (const int y : pass_order(height)) {
      ASSERT_GE(y, 0);
      ASSERT_LT(y, height);
      ++seen[static_cast<std::size_t>(y)];
    }
    for (int y = 0; y < height; ++y) ASSERT_EQ(seen[static_cast<std::size_t>(y)], 1) << "line " << y << " of " << height;
  }
}

// ---------------------------------------------------------------------------
// Settings beyond the classic ones

TEST(SettingsTest, TableSizesFollowFromRepAndTheLevels) {
  struct Case {
    Settings settings;
    unsigned top_level;
    std::size_t table_size;
    bool valid;
  };
  const Case cases[] = {
      {{40, false, 1, 16}, 15, 80, true},     {{100, true, 1, 16}, 15, 200, true},
      {{16, false, 1, 16}, 15, 32, true},     {{8, false, 1, 16}, 7, 16, true},
      {{10, false, 4, 16}, 2, 20, true},      {{50, false, 3, 4}, 3, 100, true},
      {{1000, false, 1, 256}, 255, 2000, true}, {{200, false, 1, 256}, 199, 400, true},
      {{1, false, 1, 16}, 0, 2, true},        {{0, false, 1, 16}, 0, 0, false},
      {{40, false, 0, 16}, 0, 80, false},     {{40, false, 1, 0}, 0, 80, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("rep " + std::to_string(c.settings.period) + ", " + std::to_string(c.settings.levels) + " levels of " +
                 std::to_string(c.settings.points_per_level));
    EXPECT_EQ(c.settings.top_level(), c.top_level);
    EXPECT_EQ(c.settings.table_size(), c.table_size);
    EXPECT_EQ(c.settings.valid(), c.valid);
    LineGenerator generator(c.settings);
    EXPECT_EQ(generator.period().size(), c.table_size);
    EXPECT_EQ(generator.source().size(), c.table_size);
  }
}

// With 4 levels of 3 points, level 2 has the period rep - 6; a flat line repeats the
// pattern from entry 6 on (the rise at the first pixel removes 6 entries).
TEST(SettingsTest, PointsPerLevelSetThePeriod) {
  const Settings settings{50, false, 3, 4};
  PatternStore store;
  ASSERT_TRUE(store.allocate(2, 50));
  for (std::size_t i = 0; i < 50; ++i) store.at(0, i) = static_cast<Colour>(i);
  for (std::size_t i = 0; i < 50; ++i) store.at(1, i) = static_cast<Colour>(100 + i);
  LineGenerator generator(settings);
  RandomSource random;
  const std::vector<Depth> depth(300, 2);
  std::vector<Colour> colours(depth.size());
  generator.make_line(store, 0, depth, colours, random);
  for (std::size_t x = 0; x < colours.size(); ++x) ASSERT_EQ(colours[x], 6 + x % 44) << "x " << x;
  EXPECT_EQ(generator.period_length(), 44u);
  EXPECT_EQ(random, RandomSource{}) << "no fall, no draw";

  // Inverted, depth 2 is level 1: the period is rep - 3.
  LineGenerator inverted(Settings{50, true, 3, 4});
  inverted.make_line(store, 0, depth, colours, random);
  for (std::size_t x = 0; x < colours.size(); ++x) ASSERT_EQ(colours[x], 3 + x % 47) << "x " << x;
}

// A rise of at least the new period: after the rise from 0 to 15 at pixel 9 of a
// pattern of 20, the period is 5 and the next pixel goes on at position
// (9 + 1) mod 5 = 0.
TEST(SettingsTest, RiseOfAtLeastTheNewPeriodWrapsModuloThePeriod) {
  const Settings settings{20, false, 1, 16};
  PatternStore store;
  ASSERT_TRUE(store.allocate(2, 20));
  for (std::size_t i = 0; i < 40; ++i) store.entries()[i] = static_cast<Colour>(i);
  std::vector<Depth> depth(60, 0);
  for (std::size_t x = 9; x < depth.size(); ++x) depth[x] = 15;
  std::vector<Colour> colours(depth.size());
  LineGenerator generator(settings);
  RandomSource random;
  generator.make_line(store, 0, depth, colours, random);
  for (std::size_t x = 0; x < 9; ++x) EXPECT_EQ(colours[x], x);
  EXPECT_EQ(colours[9], 24) << "positions 9 on hold entries 24 on";
  for (std::size_t x = 10; x < depth.size(); ++x) ASSERT_EQ(colours[x], (x - 10) % 5) << "x " << x;
}

// Levels past the top level act as it: with a pattern of 8, level 7 is the deepest
// (period 1), and levels 7 to 15 all give it.
TEST(SettingsTest, LevelsPastTheTopActAsIt) {
  const Settings settings{8, false, 1, 16};
  PatternStore store;
  ASSERT_TRUE(store.allocate(2, 8));
  for (std::size_t i = 0; i < 16; ++i) store.entries()[i] = static_cast<Colour>(100 + i);
  std::vector<Depth> depth = {15, 15, 9, 7, 12, 0, 0, 0};
  EXPECT_EQ(engine::stereo::draws_for_line(settings, depth), 1u) << "only the fall to 0";
  std::vector<Colour> colours(depth.size());
  LineGenerator generator(settings);
  RandomSource random;
  generator.make_line(store, 0, depth, colours, random);
  for (std::size_t x = 0; x < 5; ++x) EXPECT_EQ(colours[x], 107) << "period 1 from entry 7, x " << x;
  EXPECT_EQ(generator.period_length(), 8u);
  RandomSource expected;
  expected.discard(1);
  EXPECT_EQ(random, expected);
}

// Pattern colours are not limited to 16: a line carries whatever the store holds.
TEST(SettingsTest, ManyColourPatternsPassThrough) {
  const Settings settings{64, false, 1, 16};
  PatternStore store;
  ASSERT_TRUE(store.allocate(3, 64));
  for (std::size_t i = 0; i < store.entries().size(); ++i) store.entries()[i] = static_cast<Colour>(65535 - i);
  LineGenerator generator(settings);
  RandomSource random;
  std::vector<Depth> depth(500, 0);
  for (std::size_t x = 100; x < 200; ++x) depth[x] = 9;
  std::vector<Colour> colours(depth.size());
  generator.make_line(store, 1, depth, colours, random);
  for (std::size_t x = 0; x < 100; ++x) ASSERT_EQ(colours[x], 65535 - (64 + x % 64)) << "x " << x;
  std::uint16_t lowest = 65535;
  for (const Colour c : colours) lowest = std::min(lowest, c);
  EXPECT_GE(lowest, 65535 - 191) << "only entries of rows 1 and 2";
}

// The edits on their own, with a source table of known entries.
TEST(EditTest, InsertRemoveAndFillMoveTheEntries) {
  LineGenerator generator(Settings{8, false, 1, 4});
  ASSERT_EQ(generator.period().size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    generator.period()[i] = static_cast<Colour>(i + 1);
    generator.source()[i] = static_cast<Colour>(101 + i);
  }
  generator.set_period_length(8);
  generator.remove(2, 2);
  EXPECT_EQ(generator.period_length(), 6u);
  EXPECT_EQ(std::vector<Colour>(generator.period().begin(), generator.period().begin() + 8),
            (std::vector<Colour>{1, 2, 5, 6, 7, 8, 9, 10}));
  RandomSource random(0);  // first draw below(7): output 0, so r = 0
  generator.insert(0, 1, random);
  EXPECT_EQ(generator.period_length(), 7u);
  EXPECT_EQ(std::vector<Colour>(generator.period().begin(), generator.period().begin() + 8),
            (std::vector<Colour>{101, 2, 2, 5, 6, 7, 8, 9}));
  EXPECT_EQ(random, RandomSource(1u)) << "one draw";
}

}  // namespace

#if defined(ALZURA_CHECKS) && ALZURA_CHECKS
namespace {

// In the builds that keep the engine's checks, an edit that would reach past the
// tables stops the process instead of writing past them.
TEST(TableCheckDeathTest, EditsPastTheTablesStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LineGenerator generator(Settings{8, false, 1, 4});
  generator.set_period_length(12);
  EXPECT_DEATH(generator.remove(0, 6), "");
  RandomSource random;
  generator.set_period_length(15);
  EXPECT_DEATH(generator.insert(3, 2, random), "");
}

}  // namespace
#endif
