// The batch runner within the machine's memory: no more pictures in flight than a
// budget holds (a small budget stands in for the machine's), each picture's need
// read from its header, and the available memory read from /proc/meminfo's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alz/batch.h"
#include "alz/inputs.h"
#include "image/encoders.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"
#include "make/pcx.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using alz::MemoryPlan;

// Runs `count` jobs on `threads` threads under `plan`; the most jobs that were in
// flight at once. Each job holds its place until a later job has started or every
// job is taken, so that a runner that lets jobs overlap shows it.
std::size_t most_in_flight(std::size_t count, std::size_t threads, const MemoryPlan& plan, std::size_t* failed) {
  std::ostringstream err;
  alz::Reporter reporter(err, false, count);
  std::atomic<std::size_t> in_flight{0}, most{0}, started{0};
  const auto job = [&](std::size_t) -> alz::Outcome<alz::Done> {
    const std::size_t now = ++in_flight;
    std::size_t seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    ++started;
    // Long enough for the other threads to take their jobs if they may.
    for (int spin = 0; spin < 2000; ++spin) std::this_thread::yield();
    --in_flight;
    return alz::Done{};
  };
  *failed = alz::run_batch(count, threads, reporter, [](std::size_t i) { return std::to_string(i); }, job, plan);
  EXPECT_EQ(started.load(), count);
  return most.load();
}

TEST(BatchMemory, NoMoreJobsInFlightThanTheBudgetHolds) {
  struct Case {
    const char* name;
    std::uint64_t need, budget;
    std::size_t most;  // at most this many at once
  };
  const std::vector<Case> cases = {
      {"one fits", 60, 100, 1},
      {"three fit", 30, 100, 3},
      {"each more than the budget: one at a time", 500, 100, 1},
      {"exactly two", 50, 100, 2},
  };
  for (const auto& c : cases) {
    std::size_t failed = 0;
    const MemoryPlan plan{[&](std::size_t) { return c.need; }, c.budget};
    EXPECT_LE(most_in_flight(12, 6, plan, &failed), c.most) << c.name;
    EXPECT_EQ(failed, 0u) << c.name;
  }
}

TEST(BatchMemory, NeedsOfDifferentSizesShareTheBudget) {
  // A large picture runs alone; small ones around it share.
  std::ostringstream err;
  alz::Reporter reporter(err, false, 6);
  const std::vector<std::uint64_t> needs = {10, 10, 90, 10, 10, 10};
  std::mutex mutex;
  std::uint64_t in_use = 0, most = 0;
  const MemoryPlan plan{[&](std::size_t i) { return needs[i]; }, 100};
  const auto job = [&](std::size_t i) -> alz::Outcome<alz::Done> {
    {
      std::lock_guard lock(mutex);
      in_use += needs[i];
      most = std::max(most, in_use);
    }
    for (int spin = 0; spin < 2000; ++spin) std::this_thread::yield();
    std::lock_guard lock(mutex);
    in_use -= needs[i];
    return alz::Done{};
  };
  EXPECT_EQ(alz::run_batch(needs.size(), 4, reporter, [](std::size_t i) { return std::to_string(i); }, job, plan), 0u);
  EXPECT_LE(most, 100u);
}

TEST(BatchMemory, TheAvailableMemoryIsReadFromMeminfo) {
  EXPECT_EQ(alz::mem_available_of("MemTotal:       24000000 kB\nMemFree:        20000000 kB\n"
                                  "MemAvailable:   22000000 kB\nBuffers:          100 kB\n"),
            std::uint64_t{22000000} * 1024);
  EXPECT_EQ(alz::mem_available_of("MemTotal:       24000000 kB\nMemFree:        20000000 kB\n"), std::nullopt);
  EXPECT_GT(alz::available_memory(), 0u);
}

TEST(BatchMemory, EachPictureNeedsWhatItsHeaderSays) {
  testing_support::TempDir dir;
  const auto grey = std::vector<std::uint16_t>(std::size_t{300} * 200, 1000);
  testing_support::write_file(dir.path() / "a.png", image::write_png_grey(300, 200, grey, image::GreyDepth::bits8).value());
  testing_support::write_file(dir.path() / "a.pgm", image::write_pgm(300, 200, grey, image::GreyDepth::bits16).value());
  make_core::IndexedPicture indexed;
  indexed.width = 300;
  indexed.height = 200;
  indexed.colours.assign(16, make_core::Rgb{});
  indexed.indices.assign(std::size_t{300} * 200, 3);
  testing_support::write_file(dir.path() / "a.pcx", std::get<std::vector<std::uint8_t>>(make_core::encode_pcx(indexed)));
  testing_support::write_file(
      dir.path() / "a.jpg",
      image_test::encode_jpeg({.width = 300, .height = 200, .components = 1,
                               .samples = std::vector<std::uint8_t>(std::size_t{300} * 200, 77),
                               .app1 = image_test::exif_orientation_block(1)}));
  testing_support::write_file(dir.path() / "notes.txt", std::vector<std::uint8_t>{'h', 'i'});
  const std::uint64_t small = alz::kPeakFixedBytes + alz::kPeakBytesPerPixel * 300 * 200;
  const std::uint64_t largest = alz::kPeakFixedBytes + alz::kPeakBytesPerPixel * make_core::kMaxPixels;
  struct Case {
    std::string name;
    std::uint64_t need;
  };
  for (const auto& c : {Case{"a.png", small}, Case{"a.pgm", small}, Case{"a.pcx", small}, Case{"a.jpg", small},
                        Case{"notes.txt", largest}, Case{"missing.png", largest}}) {
    EXPECT_EQ(alz::picture_need(alz::Endpoint::of((dir.path() / c.name).string())), c.need) << c.name;
  }
  EXPECT_EQ(alz::picture_need(alz::Endpoint::of("-")), largest);

  // The plan of a batch: the budget is the available memory less an eighth; a
  // machine of no known memory gives no plan.
  const std::vector<std::string> names = {"a.png", "a.pcx", "a.pgm"};
  const auto input_of = [&](std::size_t i) { return alz::Endpoint::of((dir.path() / names[i]).string()); };
  const MemoryPlan plan = alz::memory_plan(input_of, 8 * small);
  EXPECT_EQ(plan.budget, 7 * small);
  ASSERT_TRUE(plan.need);
  EXPECT_EQ(plan.need(1), small);
  EXPECT_FALSE(alz::memory_plan(input_of, 0).need);

  // Under a budget that holds one of these pictures, one at a time.
  std::size_t failed = 0;
  EXPECT_EQ(most_in_flight(names.size(), 3, alz::memory_plan(input_of, small + small / 2), &failed), 1u);
}

}  // namespace
