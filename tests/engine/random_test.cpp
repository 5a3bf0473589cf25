// The random source: its start, its recurrence and the jump ahead that lets lines
// start on several cores from the states they would reach in turn.
#include "engine/stereo/random.h"
#include "engine/stereo/pattern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using engine::stereo::RandomSource;

TEST(RandomSourceTest, StartsAtStateOneWithTheFixedSequence) {
  RandomSource r;
  EXPECT_EQ(r.state(), 1u);
  const std::vector<std::uint16_t> expected = {346, 130, 10982, 1090, 11656, 7117, 17595, 6415};
  std::vector<std::uint16_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(r.next());
  EXPECT_EQ(got, expected);
}

TEST(RandomSourceTest, SeedSetsTheState) {
  RandomSource r(0x89ABCDEFu);
  EXPECT_EQ(r.state(), 0x89ABCDEFu);
  r.next();
  EXPECT_EQ(r.state(), 0x89ABCDEFu * 22695477u + 1u);
  r.seed(5);
  EXPECT_EQ(r.state(), 5u);
  EXPECT_EQ(r.below(16), (((5u * 22695477u + 1u) >> 16 & 0x7FFF) * 16u) >> 15);
}

TEST(RandomSourceTest, DiscardMatchesThatManySteps) {
  for (const std::uint32_t seed : {1u, 0u, 0xFFFFFFFFu, 0x2468ACE1u}) {
    for (const std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 63ull, 64ull, 1000ull, 123457ull, 307200ull}) {
      RandomSource stepped(seed), jumped(seed);
      for (std::uint64_t i = 0; i < n; ++i) stepped.next();
      jumped.discard(n);
      ASSERT_EQ(jumped.state(), stepped.state()) << "seed " << seed << ", " << n << " steps";
    }
  }
}

// The recurrence has the full period 2^32: a jump of 2^32 comes back, one of 2^31
// does not, and jumps compose.
TEST(RandomSourceTest, DiscardOverThePeriod) {
  RandomSource r(77);
  r.discard(std::uint64_t{1} << 32);
  EXPECT_EQ(r.state(), 77u);
  r.discard(std::uint64_t{1} << 31);
  EXPECT_NE(r.state(), 77u);
  RandomSource a(9), b(9);
  a.discard(5000000000ull);
  b.discard(3000000000ull);
  b.discard(2000000000ull);
  EXPECT_EQ(a, b);
}

// The store's fill draws its entries in order, one step each, whatever the store's
// size (odd sizes included) and the number of colours, and leaves the state where
// that many single draws leave it.
TEST(PatternFillTest, EntriesAreTheDrawsInOrder) {
  struct Size {
    std::size_t rows, width;
  };
  for (const Size size : {Size{0, 0}, Size{1, 1}, Size{1, 2}, Size{1, 3}, Size{3, 7}, Size{480, 41}, Size{480, 100}}) {
    for (const std::uint16_t colours : {std::uint16_t{16}, std::uint16_t{1}, std::uint16_t{7}, std::uint16_t{255}}) {
      for (const std::uint32_t seed : {1u, 0xFFFFFFFFu}) {
        engine::stereo::PatternStore store;
        ASSERT_TRUE(store.allocate(size.rows, size.width));
        RandomSource filled(seed), stepped(seed);
        store.fill_random(filled, colours);
        const auto entries = store.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
          ASSERT_EQ(entries[i], stepped.below(colours))
              << size.rows << " x " << size.width << ", " << colours << " colours, entry " << i;
        }
        EXPECT_EQ(filled, stepped) << size.rows << " x " << size.width << ", " << colours << " colours";
      }
    }
  }
}

}  // namespace
