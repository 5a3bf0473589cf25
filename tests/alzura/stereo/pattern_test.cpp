// Tests of the pattern store: its size, a refused allocation, the random fill and
// its exact draws, the fill from the screen, and the copy of a line's two rows into
// the generator's tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "alzura/stereo/pattern_store.h"
#include "alzura/stereo/state.h"
#include "stereo_helpers.h"
#include "support/pictures.h"

namespace {

using stereo_testing::ReferenceSource;
using stereo_testing::StereoTest;
using testing_support::paint;

// Rows lie one after another, rep entries each, so with rep 40 row 201, column 3 is entry 8043.
// The index follows the current rep, which must therefore still be the width the store was
// allocated with.
std::uint16_t entry(const stereo::State& gen, std::uint16_t y, std::uint16_t x) {
  return gen.patron.entries()[static_cast<std::size_t>(y) * gen.rep + x];
}

// ---------------------------------------------------------------------------
// allocate_store

class AllocateStoreTest : public StereoTest {};

// The same store is allocated three times over, so each call has to replace the previous size and
// not add to it: 19200, then 30240, then 48000.
TEST_F(AllocateStoreTest, HoldsRepEntriesForEachOfTheLines) {
  for (std::uint16_t rep : {std::uint16_t{40}, std::uint16_t{63}, std::uint16_t{100}}) {
    gen.rep = rep;
    ASSERT_TRUE(stereo::allocate_store(gen));
    EXPECT_EQ(gen.patron.entries().size(), static_cast<std::size_t>(rep) * 480) << "rep " << rep;
  }
}

TEST_F(AllocateStoreTest, SmallestAndLargestStores) {
  gen.rep = 40;
  ASSERT_TRUE(stereo::allocate_store(gen));
  EXPECT_EQ(gen.patron.entries().size(), 19200u);
  gen.rep = 100;
  ASSERT_TRUE(stereo::allocate_store(gen));
  EXPECT_EQ(gen.patron.entries().size(), 48000u);
}

TEST_F(AllocateStoreTest, StoreThatCannotBeHadLeavesItEmptyForTheNext) {
  gen.rep = 40;
  ASSERT_TRUE(stereo::allocate_store(gen));
  // The product is 2 to the 62nd, which still fits a 64-bit size. The refusal therefore has to
  // come from the request itself and not from a product that wrapped round to something small.
  EXPECT_FALSE(gen.patron.allocate(std::size_t{1} << 40, std::size_t{1} << 22)) << "more than memory holds";
  EXPECT_TRUE(gen.patron.empty());
  EXPECT_EQ(gen.patron.rows(), 0u);
  // A refused request must not spoil the object: a request of normal size right after it has to
  // succeed.
  EXPECT_TRUE(stereo::allocate_store(gen));
  EXPECT_EQ(gen.patron.entries().size(), 19200u);
}

// ---------------------------------------------------------------------------
// sorteapatron

class SorteapatronTest : public StereoTest {};

// The values are written out as literals, so this check does not lean on ReferenceSource as the
// next ones do. It holds only while the random source is still in its starting state.
TEST_F(SorteapatronTest, RowZeroBeginsWithTheFirstDrawsOfTheProcess) {
  gen.rep = 40;
  ASSERT_TRUE(stereo::allocate_store(gen));
  stereo::sorteapatron(gen);
  const std::vector<int> expected = {0, 0, 5, 0, 5, 3, 8, 3};
  std::vector<int> got;
  for (std::uint16_t x = 0; x < 8; ++x) got.push_back(entry(gen, 0, x));
  EXPECT_EQ(got, expected);
}

TEST_F(SorteapatronTest, MakesExactlyRepTimes480Draws) {
  for (std::uint16_t rep : {std::uint16_t{40}, std::uint16_t{100}}) {
    SCOPED_TRACE("rep " + std::to_string(rep));
    // The default ReferenceSource begins at the starting state, so the source under test has to be
    // put back there before the second width.
    reset_all();
    gen.rep = rep;
    ASSERT_TRUE(stereo::allocate_store(gen));
    stereo::sorteapatron(gen);
    ReferenceSource reference;
    reference.advance(480L * rep);
    // Only the end state is compared, which shows how many draws were made but not where they
    // went; the next test covers the placing.
    EXPECT_EQ(gen.random.state(), reference.state);
  }
}

TEST_F(SorteapatronTest, FillsRowByRowLeftToRightWithTheTopFourBits) {
  gen.rep = 57;
  ASSERT_TRUE(stereo::allocate_store(gen));
  stereo::sorteapatron(gen);
  ReferenceSource reference;
  for (std::uint16_t y = 0; y < 480; ++y) {
    for (std::uint16_t x = 0; x < 57; ++x) {
      // The reference advances once per comparison, so the loops must run in the order of the
      // fill. Outputs have 15 bits, and dropping 11 leaves a colour from 0 to 15: 12000 gives 5.
      ASSERT_EQ(entry(gen, y, x), reference.next() >> 11) << "row " << y << " column " << x;
    }
  }
}

TEST_F(SorteapatronTest, DrawsGoOnFromWhereTheSourceIs) {
  gen.rep = 40;
  ASSERT_TRUE(stereo::allocate_store(gen));
  gen.random.seed(0xDEADBEEFu);
  stereo::sorteapatron(gen);
  ReferenceSource reference{0xDEADBEEFu};
  EXPECT_EQ(entry(gen, 0, 0), reference.next() >> 11);
  EXPECT_EQ(entry(gen, 0, 1), reference.next() >> 11);
}

// ---------------------------------------------------------------------------
// copiapatron

class CopiapatronTest : public StereoTest {};

TEST_F(CopiapatronTest, TakesTheFirstRepPixelsOfEveryRow) {
  // A picture of 400 lines; rows 400 to 479 are left at colour 0, as a load leaves them.
  auto colour_at = [](int x, int y) { return y < 400 ? (x * 3 + y * 7 + x / 5) % 16 : 0; };
  paint(picture, colour_at);
  gen.rep = 100;
  ASSERT_TRUE(stereo::allocate_store(gen));
  for (auto& e : gen.patron.entries()) e = 9;  // so that every colour 0 is written
  stereo::copiapatron(gen, picture);
  for (std::uint16_t y = 0; y < 480; ++y) {
    for (std::uint16_t x = 0; x < 100; ++x) {
      ASSERT_EQ(entry(gen, y, x), colour_at(x, y)) << "row " << y << " column " << x;
    }
  }
  // The fixture starts the source at state 1, so an unchanged 1 means that nothing was drawn.
  EXPECT_EQ(gen.random.state(), 1u) << "no draw";
}

TEST_F(CopiapatronTest, UsesRepColumnsNotTheWholeRow) {
  // Columns 0 to 39 are never 0 and the others always are, so a copy that ran on past column 40
  // would bring zeros into the store.
  paint(picture, [](int x, int) { return x < 40 ? 1 + x % 15 : 0; });
  gen.rep = 40;
  ASSERT_TRUE(stereo::allocate_store(gen));
  stereo::copiapatron(gen, picture);
  // Steps of 53 sample ten rows, 0 to 477.
  for (std::uint16_t y = 0; y < 480; y = static_cast<std::uint16_t>(y + 53)) {
    for (std::uint16_t x = 0; x < 40; ++x) ASSERT_EQ(entry(gen, y, x), 1 + x % 15) << y << " " << x;
  }
}

// ---------------------------------------------------------------------------
// cogepatron

constexpr std::uint16_t kUntouched = 999;

// A store in which every entry is non-zero and tells its row and column apart
// from those of the next row.
void fill_store_with_distinct_rows(stereo::State& gen, std::uint16_t rep) {
  gen.rep = rep;
  ASSERT_TRUE(stereo::allocate_store(gen));
  for (std::size_t i = 0; i < gen.patron.entries().size(); ++i) {
    // One row down in the same column adds 7 * rep + 1, which is 11 modulo 15 for both widths
    // used, 40 and 100. Neighbouring rows thus differ in every column: entry 0 is 1 and, with rep
    // 40, entry 40 is 12.
    gen.patron.entries()[i] = static_cast<std::int8_t>(1 + (i * 7 + i / rep) % 15);
  }
}

class CogepatronTest : public StereoTest {};

TEST_F(CogepatronTest, MiddleLineGetsItsRowThenTheNextRow) {
  fill_store_with_distinct_rows(gen, 40);
  stereo_testing::Table table;
  // 999 is no colour, so a position that was written can't pass for one left alone.
  table.fill(kUntouched);
  stereo::cogepatron(gen, table, 200, 0, 80);
  for (std::uint16_t i = 0; i < 40; ++i) EXPECT_EQ(table[i], entry(gen, 200, i)) << "position " << i;
  for (std::uint16_t i = 0; i < 40; ++i) EXPECT_EQ(table[40 + i], entry(gen, 201, i)) << "position " << 40 + i;
  for (std::size_t i = 80; i < table.size(); ++i) EXPECT_EQ(table[i], kUntouched) << "position " << i;
}

TEST_F(CogepatronTest, OnlyPositionsIniToFinMinusOne) {
  fill_store_with_distinct_rows(gen, 100);
  stereo_testing::Table table;
  table.fill(kUntouched);
  // ini shifts the place read as well as the place written: position 30 takes entry 730, not 700,
  // and position 129 takes entry 829, which is column 29 of row 8.
  stereo::cogepatron(gen, table, 7, 30, 130);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::uint16_t expected =
        i >= 30 && i < 130 ? static_cast<std::uint16_t>(gen.patron.entries()[7 * 100 + i]) : kUntouched;
    EXPECT_EQ(table[i], expected) << "position " << i;
  }
}

TEST_F(CogepatronTest, EmptyRangeTouchesNothing) {
  fill_store_with_distinct_rows(gen, 40);
  stereo_testing::Table table;
  table.fill(kUntouched);
  stereo::cogepatron(gen, table, 3, 50, 50);
  // Here fin lies below ini. The copy has to stop on order and not on equality, since a 16-bit
  // position counting up from 60 would have to wrap round to meet 10.
  stereo::cogepatron(gen, table, 3, 60, 10);
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], kUntouched) << "position " << i;
}

TEST_F(CogepatronTest, LastLineGetsColourZeroPastTheStore) {
  for (std::uint16_t rep : {std::uint16_t{40}, std::uint16_t{100}}) {
    SCOPED_TRACE("rep " + std::to_string(rep));
    fill_store_with_distinct_rows(gen, rep);
    stereo_testing::Table table;
    table.fill(kUntouched);
    // Row 479 is the last, so position rep already falls on entry 480 * rep, one past the end
    // (19200 for rep 40). The fill has no zeros, so those expected in the second half can't have
    // come from the store.
    stereo::cogepatron(gen, table, 479, 0, static_cast<std::uint16_t>(2 * rep));
    for (std::uint16_t i = 0; i < rep; ++i) EXPECT_EQ(table[i], entry(gen, 479, i)) << "position " << i;
    for (std::uint16_t i = rep; i < 2 * rep; ++i) EXPECT_EQ(table[i], 0) << "position " << i;
    for (std::size_t i = 2 * rep; i < table.size(); ++i) EXPECT_EQ(table[i], kUntouched) << "position " << i;
  }
}

TEST_F(CogepatronTest, MakesNoDraw) {
  fill_store_with_distinct_rows(gen, 40);
  stereo_testing::Table table{};
  stereo::cogepatron(gen, table, 10, 0, 80);
  // Filling the store by hand draws nothing either, so the state is still the starting 1.
  EXPECT_EQ(gen.random.state(), 1u);
}

}  // namespace
