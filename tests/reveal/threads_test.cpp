// The reveal on several threads: the blocks of lines each thread takes, and the same
// levels and summary for every thread count, by both methods, on pictures that repeat
// and on pictures that do not.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "depth_maps.h"
#include "line_maker.h"
#include "reveal/centred.h"
#include "reveal/lines.h"
#include "reveal/period.h"
#include "reveal/reveal.h"

namespace reveal_testing {
namespace {

// Checks that splitting the work over threads changes no result. The block tests call
// reveal::for_blocks directly and record in atomics which lines and workers were used. The reveal
// tests take a run without a thread count as the reference, check its verdict where one is known,
// and compare it with the runs for these counts. Inputs come from fixed seeds or sample maps, so a
// difference between two results comes from the run and not from the picture.
const std::vector<int> kThreadCounts = {2, 3, 8};

// --- Blocks of lines.

TEST(Blocks, CoverEveryLineOnceWithEachWorkersCallsInTurn) {
  struct Case {
    int count, threads, block;
  };
  // Covers no lines, fewer lines than threads, a short last block (97 lines in blocks of 8 leave
  // 1), and thread counts and block sizes of zero or less, which are expected to act as 1.
  for (const Case c : {Case{0, 4, 3}, Case{1, 8, 4}, Case{10, 1, 3}, Case{10, 3, 3}, Case{100, 8, 1}, Case{97, 4, 8},
                       Case{5, 0, 2}, Case{7, -3, 0}}) {
    SCOPED_TRACE(std::to_string(c.count) + " lines, " + std::to_string(c.threads) + " threads, blocks of " +
                 std::to_string(c.block));
    // At least one worker is expected even for no lines. The number also sizes the busy array
    // below, which the callback indexes by worker.
    const int workers = reveal::workers_for(c.count, c.threads, c.block);
    EXPECT_GE(workers, 1);
    EXPECT_LE(workers, std::max(c.threads, 1));
    std::vector<std::atomic<int>> taken(static_cast<std::size_t>(c.count));
    std::vector<std::atomic<int>> busy(static_cast<std::size_t>(workers));
    std::atomic<bool> overlapped{false}, bad_block{false};
    reveal::for_blocks(c.count, c.threads, c.block, [&](int worker, int begin, int end) {
      // This test comes before any indexing, since a worker number out of range would write
      // outside busy. A block may be shorter than asked for, but neither empty nor longer.
      if (worker < 0 || worker >= workers || begin >= end || end - begin > std::max(c.block, 1)) {
        bad_block = true;
        return;
      }
      // fetch_add returns the old value, so anything but 0 means that another call with the same
      // worker number is still running.
      if (busy[static_cast<std::size_t>(worker)].fetch_add(1) != 0) overlapped = true;
      for (int i = begin; i < end; ++i) ++taken[static_cast<std::size_t>(i)];
      busy[static_cast<std::size_t>(worker)].fetch_sub(1);
    });
    EXPECT_FALSE(bad_block);
    EXPECT_FALSE(overlapped);
    // A count of 0 is a line that was skipped, and 2 or more a line handed out twice.
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], 1) << "line " << i;
  }
}

TEST(Blocks, PassOnTheFailureOfAnyWorker) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    try {
      reveal::for_blocks(1000, threads, 1, [&](int, int begin, int) {
        // With blocks of one line, a single call begins at 3, so one known exception is thrown
        // whichever worker gets it.
        if (begin == 3) throw std::runtime_error("line 3");
      });
      // Reached only if for_blocks returns normally and so has swallowed the exception.
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "line 3");
    }
  }
}

// --- Classic pictures.

// A dome over flat ground with a raised bar and a slope, in `colours` colours.
std::vector<std::uint16_t> dome_levels(int width, int height, int depth) {
  std::vector<std::uint16_t> levels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width / 3.0), dy = (y - height / 2.0) / (height / 2.5);
      // This is 1 at the centre and 0 on an ellipse with half-axes width / 3 and height / 2.5; its
      // square root gives the dome's height.
      const double inside = 1.0 - dx * dx - dy * dy;
      // The first match wins: dome, then bar, then slope. At 320 x 203 with depth 12, the bar
      // starts at x = 294 and the slope at y = 178, where x = 160 gives 12 * 160 / 320 = 6.
      const int level = inside > 0            ? static_cast<int>(std::lround(depth * std::sqrt(inside)))
                        : x > width * 11 / 12 ? depth
                        : y > height * 7 / 8  ? depth * x / width
                                              : 0;
      levels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(level);
    }
  }
  return levels;
}

void expect_same(const reveal::Result& one, const reveal::Result& many) {
  EXPECT_EQ(many.levels, one.levels);
  EXPECT_EQ(many.summary.period, one.summary.period);
  EXPECT_EQ(many.summary.period_estimated, one.summary.period_estimated);
  EXPECT_EQ(many.summary.depth, one.summary.depth);
  EXPECT_EQ(many.summary.depth_estimated, one.summary.depth_estimated);
  EXPECT_EQ(many.summary.levels_found, one.summary.levels_found);
  // Compared without a tolerance, so the share must not depend on how the lines were divided or in
  // what order the threads finished.
  EXPECT_EQ(many.summary.decided_share, one.summary.decided_share);
  EXPECT_EQ(many.summary.stereogram, one.summary.stereogram);
}

struct ClassicCase {
  std::string name;
  int width, height;
  std::vector<std::uint16_t> pixels;
  reveal::Options options;
  // The verdict expected in the summary, not an input to the reveal.
  bool stereogram;
};

std::vector<ClassicCase> classic_cases() {
  std::vector<ClassicCase> cases;
  const auto dome = [](int w, int h, int period, int depth, int colours, unsigned seed) {
    return make_picture(dome_levels(w, h, depth), w, period, colours, seed);
  };
  reveal::Options given;
  // These are the period and depth that the first dome is built with, so the options agree with
  // the picture.
  given.period = 60;
  given.depth = 12;
  cases.push_back({"dots, given", 320, 203, dome(320, 203, 60, 12, 16, 1), given, true});
  // Default options, so neither value is handed to the reveal.
  cases.push_back({"dots, estimated", 320, 203, dome(320, 203, 60, 12, 16, 2), {}, true});
  reveal::Options crossed = given;
  crossed.inverted = true;
  cases.push_back({"four colours, crossed", 300, 150, dome(300, 150, 60, 12, 4, 3), crossed, true});
  reveal::Options depth_only;
  depth_only.depth = 9;
  cases.push_back({"two colours, depth given", 257, 61, dome(257, 61, 45, 9, 2, 4), depth_only, true});
  // Five lines are fewer than the largest thread count, 8.
  cases.push_back({"a few lines", 200, 5, dome(200, 5, 40, 8, 16, 5), {}, true});
  std::mt19937 random(9);
  std::vector<std::uint16_t> noise(250 * 40);
  for (auto& p : noise) p = static_cast<std::uint16_t>(random() % 16);
  cases.push_back({"noise", 250, 40, noise, {}, false});
  // Even with a period and depth supplied, noise must not be taken for a stereogram.
  cases.push_back({"noise, given", 250, 40, noise, given, false});
  return cases;
}

TEST(ThreadedReveal, ClassicPicturesComeBackTheSameOnEveryThreadCount) {
  for (const ClassicCase& c : classic_cases()) {
    SCOPED_TRACE(c.name);
    const reveal::Picture picture{c.pixels, c.width, c.height};
    const reveal::Result one = reveal::reveal(picture, c.options);
    // Checked on the reference itself, because runs that all gave the same wrong verdict would
    // still match one another.
    EXPECT_EQ(one.summary.stereogram, c.stereogram);
    expect_same(one, reveal::reveal(picture, c.options, 1));
    for (const int threads : kThreadCounts) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      expect_same(one, reveal::reveal(picture, c.options, threads));
    }
  }
}

TEST(ThreadedReveal, RepeatSharesAreTheSameOnEveryThreadCount) {
  const auto pixels = make_picture(dome_levels(300, 97, 10), 300, 50, 16, 6);
  const reveal::Picture picture{pixels, 300, 97};
  // The reference is computed anew for each budget; results are compared within a budget, not
  // between the two.
  for (const std::int64_t budget : {std::int64_t{100'000}, reveal::kPairBudget}) {
    const reveal::Autocorrelation one = reveal::autocorrelate(picture, 120, budget);
    for (const int threads : kThreadCounts) {
      const reveal::Autocorrelation many = reveal::autocorrelate(picture, 120, budget, threads);
      EXPECT_EQ(many.share, one.share);
      EXPECT_EQ(many.changes, one.changes);
    }
  }
}

// --- Linked pictures of the shipped samples.

TEST(ThreadedReveal, LinkedPicturesComeBackTheSameOnEveryThreadCount) {
  struct Case {
    const char* map;
    reveal::Geometry geometry;
    bool pattern;
  };
  const std::vector<Case> cases = {
      {"sphere.pcx", {250.0, 1.0 / 3.0, 1}, false},
      {"text.png", {200.0, 1.0 / 3.0, 4}, true},
      {"torus.png", {250.0, 0.5, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const DepthMap16 map = load_depth_map(c.map);
    const auto pixels = linked_picture(map, c.geometry, c.pattern, 3);
    const reveal::Picture picture{pixels, map.width, map.height};
    const reveal::Result one = reveal::reveal_centred(picture, c.geometry);
    // Makes sure the comparison is of pictures that were really recognised, and not of equal
    // failures.
    EXPECT_TRUE(one.summary.stereogram);
    expect_same(one, reveal::reveal_centred(picture, c.geometry, 1));
    for (const int threads : kThreadCounts) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      expect_same(one, reveal::reveal_centred(picture, c.geometry, threads));
    }
  }
}

TEST(ThreadedReveal, LinkedNoiseAndFewLinesAreTheSameOnEveryThreadCount) {
  const reveal::Geometry geometry{100.0, 1.0 / 3.0, 1};
  std::mt19937 random(4);
  // Heights 1 and 3 leave some of 8 threads without a line, and 37 divides evenly by none of the
  // thread counts. The generator runs on between heights, so each picture has its own noise.
  for (const int height : {1, 3, 37}) {
    SCOPED_TRACE(std::to_string(height) + " lines");
    std::vector<std::uint16_t> noise(static_cast<std::size_t>(180) * static_cast<std::size_t>(height));
    for (auto& p : noise) p = static_cast<std::uint16_t>(random() % 2);
    const reveal::Picture picture{noise, 180, height};
    const reveal::Result one = reveal::reveal_centred(picture, geometry);
    EXPECT_FALSE(one.summary.stereogram);
    for (const int threads : kThreadCounts) expect_same(one, reveal::reveal_centred(picture, geometry, threads));
  }
}

}  // namespace
}  // namespace reveal_testing
