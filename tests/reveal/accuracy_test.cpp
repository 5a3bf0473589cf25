// How well the levels come back from the program's own stereograms: the shipped
// samples at a spread of REPETICION values, in both cases and with both kinds of
// pattern; depth maps of other shapes; the same samples with period and depth left
// to be estimated. Each table makes all its stereograms at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reveal/compare.h"
#include "reveal/reveal.h"
#include "stereograms.h"

namespace reveal_testing {
namespace {

constexpr int kDepth = 15;

struct Run {
  std::string name;      // depth picture, as written in dir
  bool pattern = false;  // with samples/pattern.pcx, else random dots
  int repeticion = 0;
  int caso = 0;
};

std::string describe(const Run& run) {
  return run.name + (run.pattern ? " pattern " : " dots ") + std::to_string(run.repeticion) + " caso " +
         std::to_string(run.caso);
}

struct Outcome {
  reveal::Result result;
  reveal::Agreement agreement;
};

// Makes the stereograms of `runs` from the depth pictures in `dir`, reveals each one
// (with REPETICION and depth 15 given unless `estimate`, read cross-eyed for CASO 1)
// and compares its levels with the depth picture's colours.
std::vector<Outcome> reveal_runs(const std::filesystem::path& dir, const std::vector<Run>& runs, bool estimate) {
  std::vector<Job> jobs;
  for (const Run& run : runs) {
    Job job;
    if (run.pattern) job.pattern = kSamples / "pattern.pcx";
    job.depth = dir / run.name;
    job.repeticion = run.repeticion;
    job.caso = run.caso;
    jobs.push_back(job);
  }
  const std::vector<Indexed> stereograms = make_stereograms(dir, jobs);
  std::vector<Indexed> truths;
  for (const Run& run : runs) truths.push_back(decode_pcx(read_file(dir / run.name)));
  // The pictures are revealed on a few threads at once; each writes only its own outcome.
  std::vector<Outcome> outcomes(runs.size());
  const auto reveal_one = [&](std::size_t i) {
    reveal::Options options;
    if (!estimate) {
      options.period = runs[i].repeticion;
      options.depth = kDepth;
    }
    options.inverted = runs[i].caso != 0;
    const Indexed& picture = stereograms[i];
    outcomes[i].result = reveal::reveal({picture.pixels, picture.width, picture.height}, options);
    outcomes[i].agreement =
        reveal::compare(outcomes[i].result.levels, truths[i].pixels, truths[i].width, runs[i].repeticion);
  };
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < runs.size(); i += threads) reveal_one(i);
    });
  }
  for (auto& worker : workers) worker.join();
  return outcomes;
}

// The figures, one line a run, for the record.
void print_figures(const std::vector<Run>& runs, const std::vector<Outcome>& outcomes) {
  std::printf("%-28s %9s %9s %9s %9s %9s %7s\n", "run", "exact", "within 1", "away", "away 1", "away px", "echoes");
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const reveal::Agreement& a = outcomes[i].agreement;
    std::printf("%-28s %8.2f%% %8.2f%% %8.2f%% %8.2f%% %9lld %7lld\n", describe(runs[i]).c_str(), 100 * a.exact,
                100 * a.within_one, 100 * a.exact_away, 100 * a.within_one_away, static_cast<long long>(a.away_pixels),
                static_cast<long long>(a.echo_pixels));
  }
}

std::vector<Run> spread(const std::vector<std::string>& names, const std::vector<int>& repeticiones) {
  std::vector<Run> runs;
  for (const auto& name : names) {
    for (const bool pattern : {false, true}) {
      for (const int repeticion : repeticiones) {
        for (const int caso : {0, 1}) runs.push_back({name, pattern, repeticion, caso});
      }
    }
  }
  return runs;
}

// The accuracy a run must reach. Random dots reach the goal: 99 % of all pixels
// exact and 99.5 % of those away from depth edges. The shipped pattern picture is made
// of contour bands, long stretches of one colour in which a change of depth cannot be
// placed to the pixel, and does not reach it yet; its runs are held to what the
// decoder gives them now (98.4 % and 99.2 % at the worst), so that they cannot get
// worse unseen.
double exact_needed(const Run& run) { return run.pattern ? 0.983 : 0.99; }
double exact_away_needed(const Run& run) { return run.pattern ? 0.991 : 0.995; }

void copy_samples(const std::filesystem::path& dir) {
  for (const char* name : {"sphere.pcx", "pyramid.pcx"}) std::filesystem::copy_file(kSamples / name, dir / name);
}

TEST(ClassicAccuracy, SamplesComeBackAtEveryRepeticion) {
  TempDir dir;
  copy_samples(dir.path());
  const auto runs = spread({"sphere.pcx", "pyramid.pcx"}, {40, 55, 70, 85, 100});
  const auto outcomes = reveal_runs(dir.path(), runs, false);
  print_figures(runs, outcomes);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(describe(runs[i]));
    const auto& summary = outcomes[i].result.summary;
    EXPECT_TRUE(summary.stereogram);
    EXPECT_EQ(summary.period, runs[i].repeticion);
    EXPECT_EQ(summary.depth, kDepth);
    EXPECT_GE(outcomes[i].agreement.exact, exact_needed(runs[i]));
    EXPECT_GE(outcomes[i].agreement.exact_away, exact_away_needed(runs[i]));
  }
}

// Depth maps with wide flat parts, so that every run has pixels away from edges, and
// with slopes, small blocks and thin rings between them.
Indexed terraces() {
  return depth_picture([](int x, int) { return x < 200 ? 2 : x < 440 ? 2 + (x - 200) / 20 : 14; });
}

Indexed blocks() {
  return depth_picture([](int x, int y) { return (3 * (x / 214) + 5 * (y / 160)) % 16; });
}

Indexed rings() {
  return depth_picture([](int x, int y) {
    const double r = std::hypot(x - 320.0, y - 240.0);
    if (r < 50) return 9;
    if (r < 170) return (static_cast<int>(r) / 8) % 2 == 0 ? 12 : 6;
    return 4;
  });
}

TEST(ClassicAccuracy, OtherDepthMapsComeBackAwayFromEdges) {
  TempDir dir;
  write_file(dir.path() / "terraces.pcx", encode_pcx(terraces()));
  write_file(dir.path() / "blocks.pcx", encode_pcx(blocks()));
  write_file(dir.path() / "rings.pcx", encode_pcx(rings()));
  const auto runs = spread({"terraces.pcx", "blocks.pcx", "rings.pcx"}, {40, 70, 100});
  const auto outcomes = reveal_runs(dir.path(), runs, false);
  print_figures(runs, outcomes);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(describe(runs[i]));
    EXPECT_TRUE(outcomes[i].result.summary.stereogram);
    EXPECT_GT(outcomes[i].agreement.away_pixels, 0);
    EXPECT_GE(outcomes[i].agreement.exact_away, exact_away_needed(runs[i]));
  }
}

TEST(ClassicAccuracy, PeriodAndDepthAreFoundWithoutBeingGiven) {
  TempDir dir;
  copy_samples(dir.path());
  const auto runs = spread({"sphere.pcx", "pyramid.pcx"}, {40, 70, 100});
  const auto outcomes = reveal_runs(dir.path(), runs, true);
  print_figures(runs, outcomes);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(describe(runs[i]));
    const auto& summary = outcomes[i].result.summary;
    EXPECT_TRUE(summary.period_estimated);
    EXPECT_TRUE(summary.depth_estimated);
    EXPECT_TRUE(summary.stereogram);
    EXPECT_EQ(summary.period, runs[i].repeticion);
    EXPECT_EQ(summary.depth, kDepth);
    EXPECT_GE(outcomes[i].agreement.exact, exact_needed(runs[i]));
  }
}

}  // namespace
}  // namespace reveal_testing
