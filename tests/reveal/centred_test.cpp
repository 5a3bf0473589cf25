// The centred reveal: the levels of a geometry and their greys against the linked
// maker's separation; the move of right-end levels to their centres; echo counting;
// the accuracy on linked stereograms of the shipped samples and on netpbm's
// pamstereogram pictures of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "depth_maps.h"
#include "linked/links.h"
#include "linked/settings.h"
#include "reveal/centred.h"
#include "reveal/compare.h"
#include "stereograms.h"

namespace reveal_testing {
namespace {

using reveal::Geometry;
using reveal::kUnknown;

linked::Settings settings_of(const Geometry& g) {
  linked::Settings s;
  s.eye_px = g.eye_px;
  s.mu = g.mu;
  s.oversample = g.oversample;
  return s;
}

// --- Levels and greys.

const std::vector<Geometry> kGeometries = {
    {250.0, 1.0 / 3.0, 1}, {250.0, 1.0 / 3.0, 4}, {180.0, 1.0 / 3.0, 1}, {320.0, 0.5, 3},
    {256.0, 1.0 / 3.0, 1}, {97.5, 0.25, 8},       {1000.0, 0.9, 2},
};

std::string describe(const Geometry& g) {
  return "E " + std::to_string(g.eye_px) + " mu " + std::to_string(g.mu) + " N " + std::to_string(g.oversample);
}

TEST(CentredLevels, FollowTheMakersSeparation) {
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(describe(g));
    const auto settings = settings_of(g);
    const auto far = static_cast<long>(linked::separation(settings, 0));
    const auto near = static_cast<long>(linked::separation(settings, linked::kNearest));
    const long n = g.oversample;
    const auto range = reveal::level_range(g);
    EXPECT_EQ(range.far_shift, std::lround(static_cast<double>(far) / static_cast<double>(n) + 1e-9));
    EXPECT_EQ(range.depth, (2 * (far - near) + n) / (2 * n));

    std::vector<std::uint16_t> all(65536);
    for (std::size_t v = 0; v < all.size(); ++v) all[v] = static_cast<std::uint16_t>(v);
    const auto levels = reveal::true_levels(all, g);
    EXPECT_EQ(levels.front(), 0);
    EXPECT_EQ(levels.back(), range.depth);
    for (std::size_t v = 0; v < all.size(); ++v) {
      const long s = static_cast<long>(linked::separation(settings, static_cast<std::uint16_t>(v)));
      ASSERT_EQ(levels[v], (2 * (far - s) + n) / (2 * n)) << "depth " << v;
      if (v > 0) {
        ASSERT_GE(levels[v], levels[v - 1]) << "depth " << v;
      }
    }
  }
}

TEST(CentredLevels, GreysComeBackAsTheirLevels) {
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(describe(g));
    const auto range = reveal::level_range(g);
    std::vector<std::uint16_t> greys;
    for (int l = 0; l <= range.depth; ++l) greys.push_back(reveal::level_grey16(static_cast<std::uint16_t>(l), g));
    EXPECT_EQ(greys.front(), 0);
    EXPECT_EQ(greys.back(), 65535);
    EXPECT_TRUE(std::is_sorted(greys.begin(), greys.end()));
    const auto back = reveal::true_levels(greys, g);
    if (g.oversample == 1) {
      // Every level is a separation of its own, and its grey lies on it.
      for (int l = 0; l <= range.depth; ++l) EXPECT_EQ(back[static_cast<std::size_t>(l)], l) << "level " << l;
    } else {
      for (int l = 0; l <= range.depth; ++l) EXPECT_NEAR(back[static_cast<std::size_t>(l)], l, 1) << "level " << l;
    }
  }
  EXPECT_EQ(reveal::level_grey16(kUnknown, kGeometries[0]), 0);
  EXPECT_EQ(reveal::level_grey16(200, kGeometries[0]), 65535);
}

TEST(CentredLevels, GreysOfARevealGiveTheDepthMapQuantised) {
  // A ramp over every depth: the greys of its levels are depths whose levels are
  // those of the ramp, within one separation step of the ramp itself.
  const Geometry g{250.0, 1.0 / 3.0, 1};
  std::vector<std::uint16_t> ramp;
  for (int v = 0; v < 65536; v += 37) ramp.push_back(static_cast<std::uint16_t>(v));
  const auto levels = reveal::true_levels(ramp, g);
  const int step = 65535 / reveal::level_range(g).depth + 1;
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    const std::uint16_t grey = reveal::level_grey16(levels[i], g);
    EXPECT_EQ(reveal::true_levels(std::vector<std::uint16_t>{grey}, g)[0], levels[i]);
    EXPECT_LT(std::abs(static_cast<int>(grey) - ramp[i]), 2 * step) << ramp[i];
  }
}

TEST(CentredLevels, RejectAGeometryOutOfRange) {
  const std::vector<std::uint16_t> one(1);
  for (const Geometry& g : {Geometry{0.5, 0.3, 1}, Geometry{250.0, 1.0, 1}, Geometry{250.0, 0.3, 9},
                            Geometry{std::nan(""), 0.3, 1}}) {
    EXPECT_THROW(reveal::level_range(g), std::invalid_argument);
    EXPECT_THROW(reveal::true_levels(one, g), std::invalid_argument);
    EXPECT_THROW(reveal::level_grey16(0, g), std::invalid_argument);
    EXPECT_THROW(reveal::reveal_centred({one, 1, 1}, g), std::invalid_argument);
  }
  EXPECT_THROW(reveal::reveal_centred({one, 2, 1}, kGeometries[0]), std::invalid_argument);
}

// --- Pictures that are no stereograms, and a small one that is.

TEST(CentredReveal, SeesNoStereogramInNoiseOrFlatColour) {
  std::mt19937 random(1);
  // Two colours repeat by chance at half the pairs, and a reading that hops from
  // chance repeat to chance repeat finds one at nearly every point.
  for (const int colours : {2, 3, 16, 256, 65536}) {
    SCOPED_TRACE(std::to_string(colours) + " colours");
    std::vector<std::uint16_t> noise(640 * 200);
    for (auto& p : noise) p = static_cast<std::uint16_t>(random() % colours);
    const auto result = reveal::reveal_centred({noise, 640, 200}, Geometry{});
    EXPECT_FALSE(result.summary.stereogram);
    EXPECT_EQ(result.summary.decided_share, 0.0);
  }
  const std::vector<std::uint16_t> flat(640 * 200, 3);
  const auto result = reveal::reveal_centred({flat, 640, 200}, Geometry{});
  EXPECT_FALSE(result.summary.stereogram);
  EXPECT_EQ(result.summary.decided_share, 0.0);
  EXPECT_TRUE(std::all_of(result.levels.begin(), result.levels.end(), [](std::uint16_t l) { return l == kUnknown; }));
  const std::vector<std::uint16_t> none;
  EXPECT_EQ(reveal::reveal_centred({none, 0, 0}, Geometry{}).levels.size(), 0u);
}

TEST(CentredReveal, ReadsAStepOnEveryLineAtItsCentre) {
  // 400 x 8, far up to column 200 and near from there: the levels line up with the
  // depth map to the pixel on both sides of the edge, but for the far points that the
  // near surface hides from one eye.
  const Geometry g{100.0, 1.0 / 3.0, 1};
  DepthMap16 map{"step", 400, 8, std::vector<std::uint16_t>(400 * 8, 0)};
  for (int y = 0; y < 8; ++y) std::fill_n(map.depths.begin() + y * 400 + 200, 200, std::uint16_t{65535});
  const auto picture = linked_picture(map, g, false, 7);
  const auto result = reveal::reveal_centred({picture, 400, 8}, g);
  const auto range = reveal::level_range(g);
  EXPECT_EQ(result.summary.period, range.far_shift);
  EXPECT_EQ(result.summary.depth, range.depth);
  EXPECT_EQ(result.summary.levels_found, 2);
  const auto line = std::span<const std::uint16_t>(map.depths).first(400);
  int hidden = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 400; ++x) {
      if (!linked::seen_by_both_eyes(line, settings_of(g), static_cast<std::size_t>(x))) {
        hidden += y == 0;
        continue;
      }
      const std::uint16_t got = result.levels[static_cast<std::size_t>(y * 400 + x)];
      ASSERT_EQ(got, x < 200 ? 0 : range.depth) << "line " << y << " pixel " << x;
    }
  }
  EXPECT_GT(hidden, 0);
  EXPECT_LT(hidden, 12);
}

TEST(CentredReveal, GreysOfARevealAreTheDepthMapQuantised) {
  // The torus made by the linked method and revealed: the grey of every decided level
  // lies on that level's separation, and where the level is right the grey is the
  // depth map's own depth to within one separation step.
  const Geometry g{250.0, 1.0 / 3.0, 1};
  const DepthMap16 map = load_depth_map("torus.png");
  const auto picture = linked_picture(map, g, false, 11);
  const auto result = reveal::reveal_centred({picture, map.width, map.height}, g);
  const auto truth = reveal::true_levels(map.depths, g);
  std::vector<std::uint16_t> greys(result.levels.size());
  for (std::size_t i = 0; i < greys.size(); ++i) greys[i] = reveal::level_grey16(result.levels[i], g);
  const auto back = reveal::true_levels(greys, g);
  const int step = 65535 / reveal::level_range(g).depth + 1;
  std::int64_t compared = 0;
  for (std::size_t i = 0; i < greys.size(); ++i) {
    if (result.levels[i] == kUnknown) continue;
    ASSERT_EQ(back[i], result.levels[i]) << "pixel " << i;
    if (result.levels[i] != truth[i]) continue;
    ++compared;
    ASSERT_LT(std::abs(static_cast<int>(greys[i]) - map.depths[i]), step) << "pixel " << i;
  }
  EXPECT_GT(compared, static_cast<std::int64_t>(greys.size() * 9 / 10));
}

// --- Moving right-end levels to their centres.

TEST(MoveToCentres, PutsEachLevelOnItsPairsCentreAndTheNearerWins) {
  // Far shift 10. Level 0 (shift 10) at x moves to x - 5, level 3 (shift 7) to x - 4,
  // level 4 (shift 6) to x - 3.
  const std::uint16_t U = kUnknown;
  // Right ends 10..14 at level 0 land on 5..9, 15..19 at level 4 on 12..16, leaving
  // 10 and 11 empty between them: they take the farther side, 0. The line's ends
  // take the level next to them.
  std::vector<std::uint16_t> rising = {U, U, U, U, U, U, U, U, U, U, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4};
  EXPECT_EQ(reveal::move_to_centres(rising, 10),
            (std::vector<std::uint16_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4}));
  // Right ends 10..14 at level 3 land on 6..10, 15..19 at level 0 on 10..14: both
  // claim 10, and the nearer, 3, keeps it.
  std::vector<std::uint16_t> falling = {U, U, U, U, U, U, U, U, U, U, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(reveal::move_to_centres(falling, 10),
            (std::vector<std::uint16_t>{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // An odd shift puts its extra pixel on the right: shift 7 at 6 moves by 4, to 2.
  std::vector<std::uint16_t> odd = {U, U, U, U, U, U, 3, U, U, 0};
  EXPECT_EQ(reveal::move_to_centres(odd, 10), (std::vector<std::uint16_t>{3, 3, 3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reveal::move_to_centres(std::vector<std::uint16_t>(6, U), 4), std::vector<std::uint16_t>(6, U));
}

// --- Echoes.

TEST(Echoes, CountWrongLevelsThatAreTheTrueLevelOfAPixelNearby) {
  // One line: level 2 up to pixel 39, level 9 from 40. Period 5, so pixels 0..34
  // and 45..79 lie away from the edge, and the window of an echo reaches 10 pixels.
  std::vector<std::uint16_t> truth(80, 2);
  std::fill(truth.begin() + 40, truth.end(), 9);
  std::vector<std::uint16_t> got = truth;
  got[31] = 9;   // 9 lies 9 pixels away: an echo
  got[33] = 10;  // within one of 9, 7 pixels away: an echo
  got[20] = 9;   // 9 is 20 pixels away: wrong, no echo
  got[50] = 3;   // within one of 2, 11 pixels away: wrong, no echo
  got[52] = 2;   // 2 lies 13 pixels away: no echo
  got[46] = 3;   // within one of 2, 7 pixels away: an echo
  got[47] = 8;   // within one of its own level: near, no echo
  got[60] = kUnknown;
  got[38] = 6;   // not away from the edge
  const auto a = reveal::compare(got, truth, 80, 5);
  EXPECT_EQ(a.away_pixels, 70);
  EXPECT_EQ(a.echo_pixels, 3);
  EXPECT_DOUBLE_EQ(a.echo_away, 3.0 / 70.0);
  // Lines are apart: the same pixel on a line of level 9 alone is no echo.
  std::vector<std::uint16_t> two_truth(truth), two_got(got);
  two_truth.insert(two_truth.end(), 80, 9);
  two_got.insert(two_got.end(), 80, 9);
  two_got[80 + 30] = 2;
  EXPECT_EQ(reveal::compare(two_got, two_truth, 80, 5).echo_pixels, 3);
}

// --- Accuracy on linked stereograms.

struct Source {
  const char* name;
  Geometry geometry;
  bool pattern;
};

const std::vector<Source> kSources = {
    {"dots E250 N1", {250.0, 1.0 / 3.0, 1}, false},    {"dots E250 N4", {250.0, 1.0 / 3.0, 4}, false},
    {"dots E180 N1", {180.0, 1.0 / 3.0, 1}, false},    {"dots E320 N4", {320.0, 1.0 / 3.0, 4}, false},
    {"pattern E250 N1", {250.0, 1.0 / 3.0, 1}, true},  {"pattern E200 N4", {200.0, 1.0 / 3.0, 4}, true},
};

const std::vector<std::string> kMaps = {"sphere.pcx", "pyramid.pcx", "torus.png", "cliff.png", "text.png"};

struct Measured {
  std::string what;
  reveal::Agreement agreement;
  reveal::Summary summary;
};

Measured measure(const DepthMap16& map, const std::vector<std::uint16_t>& picture, const Geometry& g,
                 const std::string& what) {
  const auto result = reveal::reveal_centred({picture, map.width, map.height}, g);
  const auto truth = reveal::true_levels(map.depths, g);
  return {what, reveal::compare(result.levels, truth, map.width, reveal::level_range(g).far_shift), result.summary};
}

void print(const std::vector<Measured>& all) {
  std::printf("%-36s %9s %9s %9s %9s %7s\n", "run", "exact", "away", "away 1", "away px", "echoes");
  for (const Measured& m : all) {
    const auto& a = m.agreement;
    std::printf("%-36s %8.2f%% %8.2f%% %8.2f%% %9lld %7lld\n", m.what.c_str(), 100 * a.exact, 100 * a.exact_away,
                100 * a.within_one_away, static_cast<long long>(a.away_pixels),
                static_cast<long long>(a.echo_pixels));
  }
}

// Runs `count` jobs on a few threads; each writes only its own slot.
template <class Job>
void run_all(std::size_t count, const Job& job) {
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t i = t; i < count; i += threads) job(i);
    });
  }
  for (auto& worker : workers) worker.join();
}

// What every run must reach, just below what the decoder gives now: the share within
// one level away from depth edges, the share of exact levels overall, and the share
// of echo pixels among those away from edges. Random dots come back within one level
// everywhere away from edges; the shipped pattern's runs of one colour leave a few
// places open. Oversampled, a pixel repeats at the sample separation / N rounded
// either way, and the rounding turns with the place along the line, so a flat surface
// whose separation falls near half a pixel reads one level off over long stretches:
// exact shares are lower there.
struct Floors {
  double within_one_away;
  double exact;
  double echoes_away;
};
Floors floors_for(const Source& source) {
  if (source.pattern) return {0.997, source.geometry.oversample == 1 ? 0.93 : 0.86, 0.0001};
  return {0.9995, source.geometry.oversample == 1 ? 0.93 : 0.81, 0.0};
}

TEST(CentredAccuracy, LinkedStereogramsOfTheSamplesComeBack) {
  std::vector<DepthMap16> maps;
  for (const auto& name : kMaps) maps.push_back(load_depth_map(name));
  std::vector<Measured> all(maps.size() * kSources.size());
  run_all(all.size(), [&](std::size_t i) {
    const DepthMap16& map = maps[i / kSources.size()];
    const Source& source = kSources[i % kSources.size()];
    const auto picture = linked_picture(map, source.geometry, source.pattern, static_cast<std::uint32_t>(i + 1));
    all[i] = measure(map, picture, source.geometry, map.name + " " + source.name);
  });
  print(all);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Measured& m = all[i];
    const Floors floors = floors_for(kSources[i % kSources.size()]);
    SCOPED_TRACE(m.what);
    EXPECT_TRUE(m.summary.stereogram);
    EXPECT_GT(m.agreement.away_pixels, 0);
    EXPECT_GE(m.agreement.within_one_away, floors.within_one_away);
    EXPECT_GE(m.agreement.exact, floors.exact);
    EXPECT_LE(m.agreement.echo_away, floors.echoes_away);
  }
}

// --- netpbm's pamstereogram.
//
// Its conventions, found by running netpbm 11.1's pamstereogram on flat and stepped
// depth maps: a depth sample v of maxval M is the depth z = v / M, larger values near
// (without -crosseyed); a point's pair is centred as the linked method centres it,
// left = c - floor(s / 2), right = left + s; s = round((1 - mu z) E / (2 - mu z)) with
// halves rounded up, mu the -depth value and E = dpi x eyesep rounded to whole pixels
// (so -dpi 75 -eyesep 2.5 gives E = 188), though a separation of exactly half a pixel
// in real numbers may come out rounded down (-dpi 72 -eyesep 2.5 -depth 0.4 gives 67 at
// the near plane, where 67.5 rounds to 68): at most one level off, and only there. Its
// default eye separation is 2.56 in. Hidden points ask for no pair. -color draws free
// pixels in colours of the depth map's maxval (65535 here), so that pairs hardly ever
// repeat by chance; -blackandwhite in two.

struct PamRun {
  const char* name;
  const char* kind;  // -color, or -blackandwhite: two colours, half the pairs repeat by chance
  int dpi;           // pamstereogram takes whole dots per inch
  double eyesep;
  double depth;
};

const std::vector<PamRun> kPamRuns = {
    {"color dpi 100 eyesep 2.5 depth 1/3", "-color", 100, 2.5, 1.0 / 3.0},
    {"color dpi 75 eyesep 2.5 depth 0.25", "-color", 75, 2.5, 0.25},
    {"color dpi 150 eyesep 2.2 depth 0.4", "-color", 150, 2.2, 0.4},
    {"b&w dpi 100 eyesep 2.56 depth 1/3", "-blackandwhite", 100, 2.56, 1.0 / 3.0},
};

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

TEST(CentredAccuracy, PamstereogramPicturesComeBack) {
  ASSERT_EQ(std::system("command -v pamstereogram > /dev/null"), 0) << "netpbm's pamstereogram is not on PATH";
  TempDir dir;
  std::vector<DepthMap16> maps;
  for (const auto& name : kMaps) {
    maps.push_back(load_depth_map(name));
    write_pgm16(dir.path() / (name + ".pgm"), maps.back());
  }
  std::vector<Measured> all(maps.size() * kPamRuns.size());
  std::vector<int> status(all.size());
  run_all(all.size(), [&](std::size_t i) {
    const DepthMap16& map = maps[i / kPamRuns.size()];
    const PamRun& run = kPamRuns[i % kPamRuns.size()];
    const auto out = dir.path() / ("stereo-" + std::to_string(i) + ".pam");
    const std::string command = "pamstereogram " + std::string(run.kind) + " -randomseed " + std::to_string(i + 1) + " -dpi " +
                                std::to_string(run.dpi) + " -eyesep " + number(run.eyesep) + " -depth " +
                                number(run.depth) + " '" + (dir.path() / (map.name + ".pgm")).string() + "' > '" +
                                out.string() + "' 2> /dev/null";
    status[i] = std::system(command.c_str());
    if (status[i] != 0) return;
    int width = 0, height = 0;
    const auto picture = read_netpbm_indices(out, width, height);
    if (width != map.width || height != map.height) {
      status[i] = -1;
      return;
    }
    const Geometry g = reveal::pamstereogram_geometry(run.dpi, run.eyesep, run.depth);
    all[i] = measure(map, picture, g, map.name + " " + run.name);
  });
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(status[i], 0) << "pamstereogram run " << i << " failed";
  print(all);
  // Every point away from edges comes back within one level and none is an echo, with
  // colours that hardly ever match by chance as with two.
  for (const Measured& m : all) {
    SCOPED_TRACE(m.what);
    EXPECT_TRUE(m.summary.stereogram);
    EXPECT_GE(m.agreement.within_one_away, 0.9995);
    EXPECT_GE(m.agreement.exact, 0.89);
    EXPECT_EQ(m.agreement.echo_pixels, 0);
  }
}

}  // namespace
}  // namespace reveal_testing
