// Tests of the line generator: the table edits on their own, the worked line of
// 8-entry rows, flat lines, the draws that falls make, and edits at the last pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "alzura/stereo/generator.h"
#include "alzura/stereo/pattern_store.h"
#include "alzura/stereo/state.h"
#include "engine/surface/surface.h"
#include "stereo_helpers.h"
#include "support/pictures.h"

namespace {

using stereo_testing::inverse_multiplier;
using stereo_testing::kMultiplier;
using stereo_testing::ReferenceSource;
using stereo_testing::StereoTest;
using testing_support::paint;

// A state from which the next random(n) gives r: the step is undone from a state
// whose output is the highest one that scales to r, so that a draw from another
// range would most likely give another r.
std::uint32_t state_for_draw(std::uint16_t n, std::uint16_t r) {
  const std::uint32_t output = ((std::uint32_t{r} + 1u) * 32768u - 1u) / n;
  return ((output << 16) - 1u) * inverse_multiplier();
}

// Paints screen row y from runs: colour runs[i].second from pixel runs[i].first on.
void paint_row(engine::Surface& picture, int y, const std::vector<std::pair<int, int>>& runs) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int end = i + 1 < runs.size() ? runs[i + 1].first : 640;
    for (int x = runs[i].first; x < end; ++x) picture.put(x, y, runs[i].second);
  }
}

std::vector<int> row_pixels(const engine::Surface& picture, int y) {
  std::vector<int> row;
  for (int x = 0; x < 640; ++x) row.push_back(picture.get(x, y));
  return row;
}

// ---------------------------------------------------------------------------
// atras, adelante and genera on small tables

enum class Edit { Atras, Adelante, Genera };

struct EditCase {
  const char* name;
  Edit edit;
  std::uint16_t maximo;
  std::vector<std::uint16_t> period;  // positions 0 on; the rest of the table is 0
  std::uint16_t ini, second;          // salto for atras and adelante, fin for genera
  std::uint16_t r;                    // the forced draw, for adelante and genera
  std::vector<std::uint16_t> period_after;
  std::uint16_t maximo_after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Every case uses rep 8 and this source table: row 1..8, then 9..15, 0.
const std::vector<std::uint16_t> kSource = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};

class TableEditTest : public StereoTest, public testing::WithParamInterface<EditCase> {};

TEST_P(TableEditTest, EditsThePeriodTable) {
  const auto& c = GetParam();
  set_rep(8);
  gen.generator.set_period_length(c.maximo);
  for (std::size_t i = 0; i < c.period.size(); ++i) gen.generator.period()[i] = c.period[i];
  for (std::size_t i = 0; i < kSource.size(); ++i) gen.generator.source()[i] = kSource[i];
  const auto source = [this] {
    return std::vector<std::uint16_t>(gen.generator.source().begin(), gen.generator.source().end());
  };
  const auto source_before = source();

  std::uint32_t expected_state = 0;
  switch (c.edit) {
    case Edit::Atras:
      gen.random.seed(0x1234u);
      expected_state = 0x1234u;
      stereo::atras(gen, c.ini, c.second);
      break;
    case Edit::Adelante:
      gen.random.seed(state_for_draw(static_cast<std::uint16_t>(8 - c.second), c.r));
      expected_state = gen.random.state() * kMultiplier + 1u;
      stereo::adelante(gen, c.ini, c.second);
      break;
    case Edit::Genera:
      gen.random.seed(state_for_draw(static_cast<std::uint16_t>(8 - (c.second - c.ini)), c.r));
      expected_state = gen.random.state() * kMultiplier + 1u;
      stereo::genera(gen, c.ini, c.second);
      break;
  }

  std::vector<std::uint16_t> after(gen.generator.period().begin(),
                                   gen.generator.period().begin() + static_cast<std::ptrdiff_t>(c.period_after.size()));
  EXPECT_EQ(after, c.period_after);
  for (std::size_t i = c.period_after.size(); i < gen.generator.period().size(); ++i) {
    ASSERT_EQ(gen.generator.period()[i], 0) << "position " << i;
  }
  EXPECT_EQ(gen.generator.period_length(), c.maximo_after);
  EXPECT_EQ(gen.random.state(), expected_state) << "atras draws nothing, the others once";
  EXPECT_EQ(source(), source_before) << "the source table is only read";
}

INSTANTIATE_TEST_SUITE_P(
    SmallTables, TableEditTest,
    testing::Values(
        // The worked line's edits, in turn.
        EditCase{"AtrasInsideThePeriod", Edit::Atras, 8,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 2, 2, 0,
                 {1, 2, 5, 6, 7, 8, 9, 10, 9, 10, 11, 12, 13, 14, 15, 0}, 6},
        EditCase{"AdelanteKeepsTheSlotPastTheRun", Edit::Adelante, 6,
                 {1, 2, 5, 6, 7, 8, 9, 10, 9, 10, 11, 12, 13, 14, 15, 0}, 0, 1, 3,
                 {4, 2, 2, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14, 15, 0}, 7},
        EditCase{"AtrasLeavesThePositionBeyondThePeriod", Edit::Atras, 7,
                 {4, 2, 2, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14, 15, 0}, 5, 2, 0,
                 {4, 2, 2, 5, 6, 9, 9, 9, 9, 10, 11, 12, 13, 14, 15, 0}, 5},
        // Removal in the last k places: the places before ini keep their entries and
        // position ini takes the entry that lay k places beyond it.
        EditCase{"AtrasAtTheLastPlace", Edit::Atras, 8,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 7, 2, 0,
                 {1, 2, 3, 4, 5, 6, 7, 10, 9, 10, 11, 12, 13, 14, 15, 0}, 6},
        EditCase{"AtrasFromPositionZero", Edit::Atras, 8,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 0, 3, 0,
                 {4, 5, 6, 7, 8, 9, 10, 11, 9, 10, 11, 12, 13, 14, 15, 0}, 5},
        // Insertion in the middle: old ini is overwritten, ini + k keeps its entry,
        // ini + 1 to maximo move up by k (the first entry past the period too).
        EditCase{"AdelanteInTheMiddle", Edit::Adelante, 8,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 3, 2, 0,
                 {1, 2, 3, 1, 2, 6, 5, 6, 7, 8, 9, 12, 13, 14, 15, 0}, 10},
        // The kept slot lies at the old period's end: it shows an entry from beyond.
        EditCase{"AdelanteKeptSlotFromBeyondThePeriod", Edit::Adelante, 5,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 4, 2, 1,
                 {1, 2, 3, 4, 2, 3, 7, 6, 9, 10, 11, 12, 13, 14, 15, 0}, 7},
        EditCase{"AdelanteTakesTheLastRunTheDrawAllows", Edit::Adelante, 4,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 1, 3, 4,
                 {1, 5, 6, 7, 5, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 0}, 7},
        EditCase{"GeneraCopiesARunOfTheSource", Edit::Genera, 8,
                 {20, 21, 22, 23, 24, 25, 26, 27}, 2, 5, 4,
                 {20, 21, 5, 6, 7, 25, 26, 27}, 8},
        EditCase{"GeneraOfOneEntry", Edit::Genera, 8,
                 {20, 21, 22, 23, 24, 25, 26, 27}, 7, 8, 6,
                 {20, 21, 22, 23, 24, 25, 26, 7}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The worked line: rows of 8 entries, levels 0 2 1 3, the one draw forced to 3

class WorkedLineTest : public StereoTest {
 protected:
  static constexpr std::uint16_t kLine = 100;

  void SetUp() override {
    StereoTest::SetUp();
    gen.rep = 8;
    ASSERT_TRUE(stereo::allocate_store(gen));
    const std::uint16_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint16_t next_row[8] = {9, 10, 11, 12, 13, 14, 15, 0};
    for (std::size_t i = 0; i < 8; ++i) {
      gen.patron.entries()[kLine * 8 + i] = static_cast<std::int8_t>(row[i]);
      gen.patron.entries()[(kLine + 1) * 8 + i] = static_cast<std::int8_t>(next_row[i]);
    }
    paint(picture, [](int x, int) { return x % 16; });
    paint_row(picture, kLine, {{0, 0}, {10, 2}, {20, 1}, {25, 3}});
    gen.random.seed(state_for_draw(7, 3));
  }
};

TEST_F(WorkedLineTest, WritesTheColoursOfEachStretch) {
  const auto start = gen.random.state();
  stereo::rastrealinea(gen, picture, kLine);
  const std::vector<int> expected = {
      1, 2, 3, 4, 5, 6, 7, 8, 1, 2,  // level 0: period 8
      5, 6, 7, 8, 1, 2, 5, 6, 7, 8,  // level 2: entries 3 and 4 removed at position 2
      4, 2, 2, 5, 6,                 // level 1: new entry 4, then the kept slot's 2
      9,                             // level 3: position 5 lies beyond the period of 5
      2, 2, 5, 6, 4, 2, 2};          // then the period from position 1 on
  const auto row = row_pixels(picture, kLine);
  EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 33), expected);
  EXPECT_EQ(row[21], 2) << "the kept slot";
  EXPECT_EQ(row[25], 9) << "an entry from row numlin + 1";
  const int period[5] = {4, 2, 2, 5, 6};
  for (int x = 26; x < 640; ++x) ASSERT_EQ(row[x], period[(x - 25) % 5]) << "x " << x;
  EXPECT_EQ(gen.random.state(), start * kMultiplier + 1u) << "one fall, one draw";
}

TEST_F(WorkedLineTest, LeavesTheLastPeriodInTheTable) {
  stereo::rastrealinea(gen, picture, kLine);
  EXPECT_EQ(gen.generator.period_length(), 5);
  const std::vector<std::uint16_t> expected = {4, 2, 2, 5, 6, 9, 9, 9, 9, 10, 11, 12, 13, 14, 15, 0};
  EXPECT_EQ(std::vector<std::uint16_t>(gen.generator.period().begin(), gen.generator.period().begin() + 16),
            expected);
}

TEST_F(WorkedLineTest, ChangesOnlyItsOwnRow) {
  const auto before = testing_support::pixels_of(picture);
  stereo::rastrealinea(gen, picture, kLine);
  const auto after = testing_support::pixels_of(picture);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i / 640 != kLine) {
      ASSERT_EQ(after[i], before[i]) << "pixel (" << i % 640 << ", " << i / 640 << ")";
    }
  }
}

TEST_F(WorkedLineTest, AnotherDrawGivesAnotherRun) {
  gen.random.seed(state_for_draw(7, 6));  // source entries 6: colour 7
  stereo::rastrealinea(gen, picture, kLine);
  const auto row = row_pixels(picture, kLine);
  EXPECT_EQ(row[20], 7);
  EXPECT_EQ(row[21], 2) << "the kept slot does not depend on the draw";
}

// ---------------------------------------------------------------------------
// Flat lines

struct FlatCase {
  const char* name;
  std::uint16_t rep;
  std::uint16_t paralelo;
  int colour;
  std::uint16_t line;
  std::uint16_t first_entry;  // the period is entries first_entry to rep - 1
};

void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.name; }

class FlatLineTest : public StereoTest, public testing::WithParamInterface<FlatCase> {};

TEST_P(FlatLineTest, RepeatsTheRowWithoutDrawing) {
  const auto& c = GetParam();
  ASSERT_TRUE(random_store(c.rep, c.paralelo));
  paint(picture, [&](int, int y) { return y == c.line ? c.colour : 3; });
  const auto start = gen.random.state();

  stereo::rastrealinea(gen, picture, c.line);

  const std::size_t row_start = static_cast<std::size_t>(c.line) * c.rep;
  const int period = c.rep - c.first_entry;
  for (int x = 0; x < 640; ++x) {
    ASSERT_EQ(picture.get(x, c.line), store_entry(row_start + c.first_entry + static_cast<std::size_t>(x % period)))
        << "x " << x;
  }
  EXPECT_EQ(gen.random.state(), start) << "no fall, no draw";
  EXPECT_EQ(gen.generator.period_length(), period);
  if (c.line > 0) {
    EXPECT_EQ(picture.get(0, c.line - 1), 3);
  }
  if (c.line < 479) {
    EXPECT_EQ(picture.get(0, c.line + 1), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FlatLineTest,
    testing::Values(FlatCase{"CasoZeroColourZeroRep40", 40, 0, 0, 17, 0},
                    FlatCase{"CasoZeroColourZeroRep100", 100, 0, 0, 250, 0},
                    FlatCase{"CasoZeroColourZeroTopLine", 73, 0, 0, 0, 0},
                    FlatCase{"CasoZeroColourZeroBottomLine", 40, 0, 0, 479, 0},
                    FlatCase{"CasoOneColourZeroRep40", 40, 1, 0, 17, 15},
                    FlatCase{"CasoOneColourZeroRep100", 100, 1, 0, 250, 15},
                    FlatCase{"CasoOneColourZeroBottomLine", 100, 1, 0, 479, 15},
                    FlatCase{"CasoZeroColourFifteenRep40", 40, 0, 15, 1, 15},
                    FlatCase{"CasoZeroColourFifteenRep100", 100, 0, 15, 478, 15},
                    FlatCase{"CasoOneColourFifteenIsLevelZero", 55, 1, 15, 300, 0},
                    FlatCase{"CasoNonZeroInvertsToo", 40, 7, 0, 5, 15}),
    [](const auto& info) { return std::string(info.param.name); });

class RastrealineaTest : public StereoTest {};

TEST_F(RastrealineaTest, LastLineTablesHoldZerosPastTheStore) {
  gen.rep = 40;
  ASSERT_TRUE(stereo::allocate_store(gen));
  for (auto& e : gen.patron.entries()) e = 11;
  std::ranges::fill(gen.generator.period(), 5);
  std::ranges::fill(gen.generator.source(), 5);
  stereo::rastrealinea(gen, picture, 479);  // colour 0 throughout: no edit
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(gen.generator.period()[i], 11) << i;
    EXPECT_EQ(gen.generator.source()[i], 11) << i;
  }
  for (std::size_t i = 40; i < 80; ++i) {
    EXPECT_EQ(gen.generator.period()[i], 0) << i;
    EXPECT_EQ(gen.generator.source()[i], 0) << i;
  }
}

TEST_F(RastrealineaTest, TablesStartOverAtEveryLine) {
  ASSERT_TRUE(random_store(40));
  paint_row(picture, 10, {{0, 4}, {100, 0}, {300, 9}});
  stereo::rastrealinea(gen, picture, 10);
  stereo::rastrealinea(gen, picture, 11);  // a flat line of level 0 after an edited one
  for (int x = 0; x < 640; ++x) ASSERT_EQ(picture.get(x, 11), store_entry(11 * 40 + x % 40)) << "x " << x;
}

TEST_F(RastrealineaTest, LineBelowThePictureLeavesNoTrace) {
  ASSERT_TRUE(random_store(40));
  paint(picture, [](int x, int y) { return (x / 7 + y) % 16; });
  std::ranges::fill(gen.generator.period(), 3);
  std::ranges::fill(gen.generator.source(), 4);
  gen.generator.set_period_length(33);
  const auto pixels = testing_support::pixels_of(picture);
  const auto random_state = gen.random.state();

  stereo::rastrealinea(gen, picture, 480);

  EXPECT_EQ(testing_support::pixels_of(picture), pixels);
  EXPECT_EQ(gen.random.state(), random_state);
  ASSERT_EQ(gen.generator.period().size(), 80u);
  for (std::size_t i = 0; i < gen.generator.period().size(); ++i) {
    ASSERT_EQ(gen.generator.period()[i], 3) << i;
    ASSERT_EQ(gen.generator.source()[i], 4) << i;
  }
  EXPECT_EQ(gen.generator.period_length(), 33u);
}

// ---------------------------------------------------------------------------
// Draws: one for each fall of the level, whatever its size, none for rises

struct DrawCase {
  const char* name;
  std::uint16_t paralelo;
  std::vector<std::pair<int, int>> runs;  // (first pixel, colour)
  long draws;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class FallDrawTest : public StereoTest, public testing::WithParamInterface<DrawCase> {};

TEST_P(FallDrawTest, DrawsOncePerFall) {
  const auto& c = GetParam();
  ASSERT_TRUE(random_store(40, c.paralelo));
  paint_row(picture, 200, c.runs);
  ReferenceSource reference{gen.random.state()};
  reference.advance(c.draws);
  stereo::rastrealinea(gen, picture, 200);
  EXPECT_EQ(gen.random.state(), reference.state);
}

std::vector<std::pair<int, int>> ascending_runs() {
  std::vector<std::pair<int, int>> runs;
  for (int c = 0; c < 16; ++c) runs.push_back({40 * c, c});
  return runs;
}

std::vector<std::pair<int, int>> falls_of_every_size() {
  std::vector<std::pair<int, int>> runs;  // 15, 14, 15, 13, 15, 12, ..., 15, 0
  for (int size = 1; size <= 15; ++size) {
    runs.push_back({40 * (size - 1), 15});
    runs.push_back({40 * (size - 1) + 20, 15 - size});
  }
  return runs;
}

std::vector<std::pair<int, int>> alternating_pixels() {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < 640; ++x) runs.push_back({x, x & 1});
  return runs;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FallDrawTest,
    testing::Values(DrawCase{"OnlyRises", 0, ascending_runs(), 0},
                    DrawCase{"OneFallOfFifteen", 0, {{0, 15}, {1, 0}}, 1},
                    DrawCase{"OneFallOfOne", 0, {{0, 8}, {300, 7}}, 1},
                    DrawCase{"FallsOfEverySize", 0, falls_of_every_size(), 15},
                    DrawCase{"FallOnEveryOtherPixel", 0, alternating_pixels(), 319},
                    DrawCase{"CasoOneAscendingColoursFall", 1, ascending_runs(), 15},
                    DrawCase{"CasoOneDescendingColoursRise", 1, {{0, 15}, {100, 9}, {200, 0}}, 0},
                    DrawCase{"RiseAndFallBack", 0, {{0, 0}, {10, 15}, {20, 0}, {30, 15}, {40, 0}}, 2},
                    DrawCase{"FallAtTheLastPixel", 0, {{0, 5}, {639, 0}}, 1},
                    DrawCase{"RiseAtTheLastPixel", 0, {{0, 0}, {639, 15}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Edits at pixel 639

class LastPixelTest : public StereoTest {
 protected:
  void SetUp() override {
    StereoTest::SetUp();
    ASSERT_TRUE(random_store(40));
    paint(picture, [](int, int) { return 12; });
  }
};

TEST_F(LastPixelTest, FallThereStillDrawsAndShowsTheNewRun) {
  paint_row(picture, 50, {{0, 5}, {639, 0}});
  ReferenceSource reference{gen.random.state()};
  stereo::rastrealinea(gen, picture, 50);
  // Level 5 gives period 35 from entry 5; at pixel 639 the position is 639 mod 35 = 9,
  // where the insertion of 5 puts source entries r to r + 4, r drawn from 0 to 34.
  for (int x = 0; x < 639; ++x) ASSERT_EQ(picture.get(x, 50), store_entry(50 * 40 + 5 + x % 35)) << "x " << x;
  const std::uint16_t r = reference.draw(35);
  EXPECT_EQ(picture.get(639, 50), store_entry(50 * 40 + r));
  EXPECT_EQ(gen.random.state(), reference.state);
  EXPECT_EQ(gen.generator.period_length(), 40);
  EXPECT_EQ(picture.get(0, 51), 12) << "nothing is written past the line's end";
  EXPECT_EQ(picture.get(639, 49), 12);
}

TEST_F(LastPixelTest, RiseThereShowsAnEntryFromTheNextRow) {
  paint_row(picture, 50, {{0, 0}, {639, 15}});
  const auto start = gen.random.state();
  stereo::rastrealinea(gen, picture, 50);
  // Position 39 is within the last 15 places of the period: the pixel shows what lay
  // at position 54, entry 14 of row 51.
  EXPECT_EQ(picture.get(639, 50), store_entry(51 * 40 + 14));
  EXPECT_EQ(picture.get(638, 50), store_entry(50 * 40 + 38));
  EXPECT_EQ(gen.generator.period_length(), 25);
  EXPECT_EQ(gen.random.state(), start);
  EXPECT_EQ(picture.get(0, 51), 12);
}

// ---------------------------------------------------------------------------
// Bounds of the table positions touched. Every access is bound-checked in the Debug
// and sanitizer builds (ALZURA_CHECK), where a reach past the tables stops the test.

class TableBoundsTest : public StereoTest {};

// A removal of 15 at the first pixel reads up to position rep + 14: the last entry
// it moves, to position rep - 1, is entry 14 of the next row.
TEST_F(TableBoundsTest, FirstPixelOfLevelFifteenReachesRepPlusFourteen) {
  for (std::uint16_t rep : {std::uint16_t{40}, std::uint16_t{77}, std::uint16_t{100}}) {
    SCOPED_TRACE("rep " + std::to_string(rep));
    reset_all();
    ASSERT_TRUE(random_store(rep));
    paint_row(picture, 9, {{0, 15}});
    stereo::rastrealinea(gen, picture, 9);
    EXPECT_EQ(gen.generator.period()[rep - 1u], store_entry(10u * rep + 14u));
    EXPECT_EQ(gen.generator.period_length(), rep - 15u);
  }
}

TEST_F(TableBoundsTest, LevelChangesEveryPixelStayWithinBounds) {
  for (std::uint16_t rep : {std::uint16_t{40}, std::uint16_t{100}}) {
    for (std::uint16_t paralelo : {std::uint16_t{0}, std::uint16_t{1}}) {
      SCOPED_TRACE("rep " + std::to_string(rep) + " paralelo " + std::to_string(paralelo));
      reset_all();
      ASSERT_TRUE(random_store(rep, paralelo));
      // Swings between 0 and 15 at every pixel, and small steps in between.
      for (int x = 0; x < 640; ++x) {
        const int swing = (x & 1) ? 15 : 0;
        picture.put(x, 30, x < 320 ? swing : (x * 5) % 16);
        picture.put(x, 479, x < 320 ? 15 - swing : (x * 11) % 16);
      }
      stereo::rastrealinea(gen, picture, 30);
      stereo::rastrealinea(gen, picture, 479);
      EXPECT_GE(gen.generator.period_length(), rep - 15);
      EXPECT_LE(gen.generator.period_length(), rep);
    }
  }
}

}  // namespace
