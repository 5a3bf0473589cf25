// The picture pass over arrays on any number of threads against the one-thread pass
// (a plain loop over the pass order with one random source), the classic in-place
// pass on a 640x480 picture, the draws taken before each line, and the random
// pattern fill in pieces.
#include "engine/parallel/pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/stereo/line.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/picture.h"
#include "engine/stereo/random.h"
#include "engine/surface/surface.h"

namespace {

using engine::Surface;
using engine::stereo::Colour;
using engine::stereo::DepthPicture;
using engine::stereo::LineGenerator;
using engine::stereo::PatternStore;
using engine::stereo::RandomSource;
using engine::stereo::Settings;

// Runs of random length and level, with every third line changing at each pixel.
std::vector<std::uint16_t> random_levels(std::size_t width, std::size_t height, unsigned levels, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint16_t> values;
  values.reserve(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    std::size_t x = 0;
    while (x < width) {
      const std::size_t length = (y % 3 == 0) ? 1 : 1 + gen() % 40;
      const auto level = static_cast<std::uint16_t>(gen() % levels);
      for (std::size_t i = 0; i < length && x < width; ++i, ++x) values.push_back(level);
    }
  }
  return values;
}

enum class StoreKind { random, pattern };

// A random store takes rows x rep draws from `random`; a pattern store holds colours
// of a many-colour picture and takes none.
PatternStore make_store(StoreKind kind, std::size_t rows, std::size_t rep, RandomSource& random) {
  PatternStore store;
  EXPECT_TRUE(store.allocate(rows, rep));
  if (kind == StoreKind::random) {
    store.fill_random(random, 16);
  } else {
    for (std::size_t y = 0; y < rows; ++y)
      for (std::size_t x = 0; x < rep; ++x) store.at(y, x) = static_cast<Colour>((x * 37 + y * 101) % 1000);
  }
  return store;
}

// The one-thread pass written out: the pass order, one random source, one generator.
std::vector<Colour> one_thread_pass(const Settings& settings, const PatternStore& store,
                                    const std::vector<std::uint16_t>& levels, std::size_t width, std::size_t height,
                                    RandomSource& random) {
  std::vector<Colour> colours(levels.size());
  LineGenerator generator(settings);
  engine::stereo::for_each_line(static_cast<int>(height), [&](int line) {
    const auto y = static_cast<std::size_t>(line);
    generator.make_line(store, y, std::span(levels).subspan(y * width, width),
                        std::span(colours).subspan(y * width, width), random);
  });
  return colours;
}

enum class Input { bits8, bits16, in_place };

struct PassCase {
  std::size_t width, height;
  Settings settings;
  StoreKind store;
};

std::string name_of(const PassCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "_rep" + std::to_string(c.settings.period) +
         "_levels" + std::to_string(c.settings.levels) + "_points" + std::to_string(c.settings.points_per_level) +
         (c.settings.inverted ? "_inverted" : "") + (c.store == StoreKind::random ? "_random" : "_pattern");
}

void PrintTo(const PassCase& c, std::ostream* os) { *os << name_of(c); }

class ParallelPassTest : public testing::TestWithParam<PassCase> {};

// Every thread count and every input form gives the one-thread picture and leaves
// the random source where the one-thread pass leaves it.
TEST_P(ParallelPassTest, EveryThreadCountGivesTheOneThreadPicture) {
  const auto& c = GetParam();
  RandomSource random(0x1234567u + static_cast<std::uint32_t>(c.height));
  const PatternStore store = make_store(c.store, c.height, c.settings.period, random);
  const auto levels = random_levels(c.width, c.height, c.settings.levels, static_cast<std::uint32_t>(c.height));
  const RandomSource start = random;
  RandomSource expected_end = start;
  const auto expected = one_thread_pass(c.settings, store, levels, c.width, c.height, expected_end);
  ASSERT_NE(expected_end, start) << "the case takes no draw";

  const std::vector<std::uint8_t> levels8(levels.begin(), levels.end());
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    for (const Input input : {Input::bits8, Input::bits16, Input::in_place}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, input " << static_cast<int>(input));
      RandomSource r = start;
      std::vector<Colour> colours(levels.size(), 0xFFFF);
      if (input == Input::bits8) {
        engine::parallel::make_picture(c.settings, store, DepthPicture<std::uint8_t>{levels8, c.width, c.height},
                                       colours, r, threads);
      } else if (input == Input::bits16) {
        engine::parallel::make_picture(c.settings, store, DepthPicture<std::uint16_t>{levels, c.width, c.height},
                                       colours, r, threads);
      } else {
        colours = levels;
        engine::parallel::make_picture(c.settings, store, DepthPicture<std::uint16_t>{colours, c.width, c.height},
                                       colours, r, threads);
      }
      EXPECT_EQ(r, expected_end);
      ASSERT_EQ(colours.size(), expected.size());
      for (std::size_t i = 0; i < colours.size(); ++i) {
        ASSERT_EQ(colours[i], expected[i]) << "pixel " << i % c.width << ", " << i / c.width;
      }
    }
  }
}

std::vector<PassCase> pass_cases() {
  std::vector<PassCase> cases;
  const Settings classic{60, false, 1, 16};
  for (const std::size_t height : {1u, 2u, 3u, 17u, 480u, 1081u}) {
    for (const bool inverted : {false, true}) {
      for (const StoreKind store : {StoreKind::random, StoreKind::pattern}) {
        Settings s = classic;
        s.inverted = inverted;
        cases.push_back({height > 500 ? 203u : 333u, height, s, store});
      }
    }
  }
  // More levels than 16, two points a level, and a rep that the top levels outrun.
  cases.push_back({400, 61, Settings{125, false, 1, 26}, StoreKind::random});
  cases.push_back({400, 61, Settings{125, true, 2, 40}, StoreKind::pattern});
  cases.push_back({257, 33, Settings{30, false, 3, 16}, StoreKind::random});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ParallelPassTest, testing::ValuesIn(pass_cases()),
                         [](const testing::TestParamInfo<PassCase>& info) { return name_of(info.param); });

// The classic run: a 640x480 picture of 16 levels, made in place by the display pass
// of the program, and the same levels as an array on threads.
TEST(ParallelPassTest, ClassicPictureMatchesTheInPlacePass) {
  for (const bool inverted : {false, true}) {
    for (const std::uint16_t rep : {std::uint16_t{40}, std::uint16_t{100}}) {
      SCOPED_TRACE(testing::Message() << "rep " << rep << (inverted ? ", inverted" : ""));
      const Settings settings{rep, inverted, 1, 16};
      RandomSource random;
      const PatternStore store = make_store(StoreKind::random, 480, rep, random);
      const auto levels = random_levels(640, 480, 16, rep);
      Surface picture(640, 480);
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) picture.put(x, y, levels[static_cast<std::size_t>(y) * 640 + x]);
      RandomSource classic_random = random;
      LineGenerator generator(settings);
      engine::stereo::make_picture(generator, store, picture, classic_random);

      for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        RandomSource r = random;
        std::vector<Colour> colours = levels;
        engine::parallel::make_picture(settings, store, DepthPicture<std::uint16_t>{colours, 640, 480}, colours, r,
                                       threads);
        EXPECT_EQ(r, classic_random) << threads << " threads";
        for (int y = 0; y < 480; ++y) {
          for (int x = 0; x < 640; ++x) {
            ASSERT_EQ(colours[static_cast<std::size_t>(y) * 640 + x], picture.get(x, y))
                << threads << " threads, pixel " << x << ", " << y;
          }
        }
      }
    }
  }
}

// Small pictures over many threads, each on arrays freed as soon as the call returns:
// threads that start after the picture is done are common here, and must neither
// touch the freed arrays (which the sanitizer build reports) nor change a byte.
TEST(ParallelPassTest, LateThreadsLeaveFinishedPicturesAlone) {
  const Settings settings{40, false, 1, 16};
  RandomSource random(17);
  const PatternStore store = make_store(StoreKind::random, 40, 40, random);
  const auto levels = random_levels(97, 40, 16, 8);
  RandomSource expected_end = random;
  const auto expected = one_thread_pass(settings, store, levels, 97, 40, expected_end);
  for (int round = 0; round < 200; ++round) {
    auto depth = std::make_unique<std::vector<std::uint16_t>>(levels);
    auto colours = std::make_unique<std::vector<Colour>>(levels.size());
    RandomSource r = random;
    engine::parallel::make_picture(settings, store, DepthPicture<std::uint16_t>{*depth, 97, 40}, *colours, r, 8);
    ASSERT_EQ(*colours, expected) << "round " << round;
    ASSERT_EQ(r, expected_end) << "round " << round;
  }
}

// Arrays whose sizes do not match are left alone, and the random source with them.
TEST(ParallelPassTest, MismatchedSizesDoNothing) {
  const Settings settings{40, false, 1, 16};
  RandomSource random;
  const PatternStore store = make_store(StoreKind::random, 8, 40, random);
  const std::vector<std::uint16_t> levels = random_levels(100, 8, 16, 3);
  struct Mismatch {
    std::size_t width, height, colours;
  };
  // Too many lines for the values, too few colours, no width, a width that does not
  // divide the values, a width whose product with the height wraps to their number.
  const std::size_t wraps = (std::size_t{1} << 61) + 100;  // x 8 = 2^64 + 800
  for (const Mismatch m : {Mismatch{100, 9, 800}, Mismatch{100, 8, 799}, Mismatch{0, 8, 800}, Mismatch{99, 8, 800},
                           Mismatch{wraps, 8, 800}}) {
    for (const unsigned threads : {1u, 4u}) {
      RandomSource r = random;
      std::vector<Colour> colours(m.colours, 7);
      engine::parallel::make_picture(settings, store, DepthPicture<std::uint16_t>{levels, m.width, m.height},
                                     colours, r, threads);
      EXPECT_EQ(r, random);
      EXPECT_EQ(colours, std::vector<Colour>(m.colours, 7));
    }
  }
}

// The count of a line's draws, which the threaded pass starts its lines by, is the
// number the generator takes, for 8- and 16-bit values: levels kept as they are,
// levels past the deepest one the period allows (which act as it), and more levels
// than 8 bits hold.
TEST(LineDrawsTest, CountsMatchTheDrawsTaken) {
  const std::vector<Settings> settings = {
      {60, false, 1, 16}, {60, true, 1, 16},   {30, false, 3, 16},   {30, true, 3, 16},
      {125, true, 2, 40}, {300, false, 1, 300}, {300, true, 1, 300}, {20, true, 1, 256},
  };
  for (const Settings& s : settings) {
    SCOPED_TRACE(testing::Message() << "rep " << s.period << ", levels " << s.levels << ", points "
                                    << s.points_per_level << (s.inverted ? ", inverted" : ""));
    RandomSource random(5);
    const PatternStore store = make_store(StoreKind::random, 4, s.period, random);
    const unsigned values8 = std::min<unsigned>(s.levels, 256);
    const auto levels16 = random_levels(517, 4, s.levels, s.levels);
    const auto levels8 = random_levels(517, 4, values8, s.levels + 1u);
    LineGenerator generator(s);
    std::vector<Colour> colours(517);
    for (std::size_t y = 0; y < 4; ++y) {
      const auto row16 = std::span(levels16).subspan(y * 517, 517);
      const std::vector<std::uint8_t> row8(levels8.begin() + static_cast<std::ptrdiff_t>(y * 517),
                                           levels8.begin() + static_cast<std::ptrdiff_t>((y + 1) * 517));
      RandomSource taken = random, counted = random;
      generator.make_line(store, y, row16, colours, taken);
      counted.discard(engine::stereo::draws_for_line(s, row16));
      EXPECT_EQ(counted, taken) << "16-bit line " << y;
      taken = counted = random;
      generator.make_line(store, y, std::span<const std::uint8_t>(row8), colours, taken);
      counted.discard(engine::stereo::draws_for_line(s, std::span<const std::uint8_t>(row8)));
      EXPECT_EQ(counted, taken) << "8-bit line " << y;
    }
  }
}

// Draws before each line follow the pass order (for 5 lines: 1, 4, 3, 2, 0).
TEST(DrawsBeforeLinesTest, SumsInThePassOrder) {
  struct Case {
    std::vector<std::uint64_t> draws, before;
    std::uint64_t total;
  };
  const std::vector<Case> cases = {
      {{}, {}, 0},
      {{5}, {0}, 5},
      {{5, 7}, {7, 0}, 12},            // order 1, 0
      {{5, 7, 11}, {18, 0, 7}, 23},    // order 1, 2, 0
      {{1, 2, 4, 8}, {14, 0, 2, 6}, 15},          // order 1, 2, 3, 0
      {{1, 2, 4, 8, 16}, {30, 0, 26, 18, 2}, 31},  // order 1, 4, 3, 2, 0
  };
  for (const auto& c : cases) {
    auto draws = c.draws;
    EXPECT_EQ(engine::stereo::draws_before_lines(draws), c.total);
    EXPECT_EQ(draws, c.before);
  }
}

// The random fill in blocks on threads: the entries and the end state of one fill.
TEST(ParallelFillTest, EveryThreadCountGivesTheOneThreadStore) {
  struct Size {
    std::size_t rows, width;
  };
  for (const Size size : {Size{0, 0}, Size{1, 1}, Size{480, 100}, Size{2160, 125}, Size{3, 65536 + 7}}) {
    for (const std::uint16_t colours : {std::uint16_t{16}, std::uint16_t{1000}}) {
      PatternStore expected;
      ASSERT_TRUE(expected.allocate(size.rows, size.width));
      RandomSource expected_end(99);
      expected.fill_random(expected_end, colours);
      for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << size.rows << "x" << size.width << ", " << colours << " colours, "
                                        << threads << " threads");
        PatternStore store;
        ASSERT_TRUE(store.allocate(size.rows, size.width));
        RandomSource r(99);
        engine::parallel::fill_random(store, r, colours, threads);
        EXPECT_EQ(r, expected_end);
        EXPECT_TRUE(std::equal(store.entries().begin(), store.entries().end(), expected.entries().begin(),
                               expected.entries().end()));
      }
    }
  }
}

// Starts threads as a system that runs out of them would: the first `allowed` as
// std::threads, then none (std::system_error, as std::thread throws). Held work runs
// only when the starter is told to, after the pass: threads that start too late.
class ScarceThreads {
 public:
  enum class Then { refuse, hold };
  ScarceThreads(unsigned allowed, Then then) : allowed_(allowed), then_(then) {}
  ~ScarceThreads() { run_held(); }
  engine::parallel::ThreadStarter starter() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(mutex_);
      ++asked_;
      if (started_.size() < allowed_) {
        started_.emplace_back(std::move(work));
      } else if (then_ == Then::hold) {
        held_.push_back(std::move(work));
      } else {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
    };
  }
  unsigned asked() const { return asked_; }
  void run_held() {
    for (auto& work : held_) started_.emplace_back(std::move(work));
    held_.clear();
    for (auto& thread : started_) thread.join();
    started_.clear();
  }

 private:
  unsigned allowed_;
  Then then_;
  std::mutex mutex_;
  unsigned asked_ = 0;
  std::vector<std::thread> started_;
  std::vector<std::function<void()>> held_;
};

// Threads that cannot be started, none or only some of them, or that start only
// after the pass: the pass runs on the threads it has, down to the calling thread,
// and gives the one-thread picture, store and random state.
TEST(ParallelPassTest, ThreadsThatCannotStartLeaveTheSameBytes) {
  const Settings settings{60, false, 1, 16};
  RandomSource random(5);
  const PatternStore store = make_store(StoreKind::random, 200, 60, random);
  const auto levels = random_levels(333, 200, 16, 12);
  RandomSource expected_end = random;
  const auto expected = one_thread_pass(settings, store, levels, 333, 200, expected_end);
  PatternStore expected_fill;
  ASSERT_TRUE(expected_fill.allocate(3, 65536 + 7));
  RandomSource expected_fill_end(99);
  expected_fill.fill_random(expected_fill_end, 16);

  for (const ScarceThreads::Then then : {ScarceThreads::Then::refuse, ScarceThreads::Then::hold}) {
    for (const unsigned allowed : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << allowed << " threads start, then the others "
                                      << (then == ScarceThreads::Then::refuse ? "cannot" : "start late"));
      ScarceThreads scarce(allowed, then);
      const engine::parallel::Threads threads{4, scarce.starter()};
      RandomSource r = random;
      std::vector<Colour> colours(levels.size());
      engine::parallel::make_picture(settings, store, DepthPicture<std::uint16_t>{levels, 333, 200}, colours, r,
                                     threads);
      scarce.run_held();
      EXPECT_EQ(r, expected_end);
      EXPECT_EQ(colours, expected);
      EXPECT_GE(scarce.asked(), allowed + 1) << "the pass did not ask for threads";

      PatternStore filled;
      ASSERT_TRUE(filled.allocate(3, 65536 + 7));
      RandomSource fill_random(99);
      engine::parallel::fill_random(filled, fill_random, 16, threads);
      scarce.run_held();
      EXPECT_EQ(fill_random, expected_fill_end);
      EXPECT_TRUE(std::equal(filled.entries().begin(), filled.entries().end(), expected_fill.entries().begin(),
                             expected_fill.entries().end()));
    }
  }
}

}  // namespace
