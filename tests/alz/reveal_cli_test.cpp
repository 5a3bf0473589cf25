// alz reveal as a process: the depth of make's stereograms (both methods), of alzura's
// and of pamstereogram's comes back (through the comparison it prints and the picture
// it writes), the report, what
// is not a stereogram, standard input and output, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "alz/inputs.h"
#include "alz/linked_make.h"
#include "alz/pictures.h"
#include "alz/run_alz.h"
#include "support/process.h"
#include "image/decode.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"
#include "reveal/centred.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kAlz = ALZ_BINARY;
const std::string kAlzura = ALZURA_BINARY;
const fs::path kSource = SOURCE_DIR;

std::string sample(const std::string& name) { return (kSource / "samples" / name).string(); }

using alz_test::alz;
using alz_test::joined;

// Runs alz in `dir` with `words` and then `more`; a run that fails fails the test.
e2e::Outcome alz_ok(const TempDir& dir, std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  auto out = alz(dir.path(), words);
  EXPECT_EQ(out.status, 0) << joined(words) << e2e::describe(out);
  return out;
}

// The first three comparison lines, read back: all pixels, PSNR and SSIM, away from
// depth edges.
struct Comparison {
  long long pixels = 0;
  double exact = 0, within_one = 0, undecided = 0;
  double psnr = 0, ssim = 0;  // PSNR: infinite when identical
  int range = 0;
  long long away_pixels = 0;
  double exact_away = 0, within_one_away = 0;
};

std::optional<Comparison> comparison_in(const std::string& err, const std::string& name, const std::string& truth) {
  const std::string number = "([0-9]+\\.[0-9]{2}) %";
  const std::regex all("alz: " + name + ": compared with " + truth + ": ([0-9]+) pixels: exact " + number +
                       ", within one step " + number + ", undecided " + number + "\n");
  const std::regex quality("alz: " + name + ": PSNR (infinite \\(identical\\)|([-0-9.e+]+) dB), SSIM ([-0-9.e+]+) "
                           "\\(levels 0 to ([0-9]+), undecided as 0\\)\n");
  const std::regex away("alz: " + name + ": away from depth edges: ([0-9]+) pixels: exact " + number +
                        ", within one step " + number + "\n");
  std::smatch a, q, b;
  if (!std::regex_search(err, a, all) || !std::regex_search(err, q, quality) || !std::regex_search(err, b, away)) {
    return std::nullopt;
  }
  // The lines follow each other.
  if (a.position(0) + a.length(0) != q.position(0) || q.position(0) + q.length(0) != b.position(0)) return std::nullopt;
  Comparison c{std::stoll(a[1]), std::stod(a[2]) / 100, std::stod(a[3]) / 100, std::stod(a[4]) / 100};
  c.psnr = q[2].matched ? std::stod(q[2]) : std::numeric_limits<double>::infinity();
  c.ssim = std::stod(q[3]);
  c.range = std::stoi(q[4]);
  c.away_pixels = std::stoll(b[1]);
  c.exact_away = std::stod(b[2]) / 100;
  c.within_one_away = std::stod(b[3]) / 100;
  return c;
}

// The levels 0..top of a depth picture file, row-major.
std::vector<unsigned> levels_of(const fs::path& file, unsigned top) {
  auto read = alz::read_depth(read_file(file), top);
  EXPECT_TRUE(read.ok()) << file << ": " << (read.ok() ? "" : read.reason());
  std::vector<unsigned> levels;
  if (!read.ok()) return levels;
  const alz::Levels& l = read.value().levels;
  for (std::size_t i = 0; i < std::size_t{l.width()} * l.height(); ++i) levels.push_back(l.at(i));
  return levels;
}

double share_equal(const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i] ? 1 : 0;
  return static_cast<double>(same) / static_cast<double>(a.size());
}

// --- Round trips -------------------------------------------------------------------

// The goal: 99 % of the pixels exact, 99.5 % of those away from depth edges, which
// random dots reach on the samples at their usual settings and on flat or rounded
// shapes. Pictures that do not reach it yet are held to what they give now, so that
// they cannot get worse unseen: the shipped pattern picture (long runs of one colour,
// in which a change of depth cannot always be placed to the pixel: the floors of
// the library's own accuracy test), deep relief (a jump of many levels leaves a wide
// stretch of pixels that repeat at either period) and slopes whose level changes
// come closer together than a period (a change is placed a few pixels off). Away
// from edges every case reaches the goal.
struct RoundTrip {
  std::string label;
  std::string depth;               // file in the test's directory
  std::vector<std::string> make;   // options of make beyond the output
  unsigned top;                    // the depth the picture was made with
  std::vector<std::string> reveal; // options of reveal beyond the output
  double exact = 0.99, exact_away = 0.995;
};

// Makes each case's stereogram in `dir`, reveals it and checks the figures and the
// written picture.
void check_round_trips(const std::vector<RoundTrip>& cases, const TempDir& dir) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      // Stereograms are PNG, with their parameters, unless make is told otherwise.
      const bool ppm = std::find(c.make.begin(), c.make.end(), "ppm") != c.make.end();
      const std::string stereo = c.label + (ppm ? "-stereo.ppm" : "-stereo.png");
      // The classic method's pictures unless a case names its method.
      std::vector<std::string> make{"make", c.depth, "-o", stereo, "-q"};
      if (std::find(c.make.begin(), c.make.end(), "--method") == c.make.end()) make.insert(make.end(), {"--method", "classic"});
      ASSERT_EQ(alz_ok(dir, make, c.make).status, 0);
      const std::string out = c.label + "-depth.png";
      const auto revealed = alz_ok(dir, {"reveal", stereo, "-o", out, "--compare", c.depth}, c.reveal);
      ASSERT_EQ(revealed.status, 0);
      const auto figures = comparison_in(revealed.err, stereo, c.depth);
      ASSERT_TRUE(figures.has_value()) << revealed.err;
      EXPECT_GE(figures->exact, c.exact) << revealed.err;
      EXPECT_GE(figures->exact_away, c.exact_away) << revealed.err;
      EXPECT_GT(figures->away_pixels, 0);
      EXPECT_GE(figures->within_one, figures->exact);
      // Nearly every pixel exact: a high PSNR and an SSIM near 1, over the levels
      // the picture was made with.
      EXPECT_GT(figures->psnr, 20.0) << revealed.err;
      EXPECT_GT(figures->ssim, 0.8) << revealed.err;
      EXPECT_LE(figures->ssim, 1.0);
      // The written picture holds the levels: read onto the same depth, as make
      // reads a depth map, it agrees with the true levels wherever the reveal was
      // exact (undecided pixels are black, level 0).
      const auto written = levels_of(dir.path() / out, c.top);
      const auto truth = levels_of(dir.path() / c.depth, c.top);
      EXPECT_GE(share_equal(written, truth), figures->exact - 0.00005);
    }
}

TEST(RevealRoundTrip, ShippedSamplesWithTheirParameters) {
  TempDir dir;
  for (const char* name : {"sphere.pcx", "pyramid.pcx", "pattern.pcx", "torus.png"}) {  // pattern.pcx: the pattern
    fs::copy_file(sample(name), dir.path() / name);
  }
  check_round_trips(
      {
          {"sphere-100", "sphere.pcx", {"--period", "100", "--depth", "15"}, 15, {}},
          {"sphere-40-crossed", "sphere.pcx", {"--period", "40", "--depth", "15", "--cross-eyed"}, 15, {}},
          {"pyramid-70", "pyramid.pcx", {"--period", "70", "--depth", "15"}, 15, {}},
          {"torus", "torus.png", {}, 25, {}},
          {"torus-crossed-grey", "torus.png", {"--cross-eyed", "--grey"}, 25, {}},
          {"torus-deep-crossed", "torus.png", {"--period", "150", "--depth", "40", "--cross-eyed"}, 40, {}, 0.975},
          {"sphere-patterned", "sphere.pcx", {"--period", "100", "--depth", "15", "--pattern", "pattern.pcx"}, 15,
           {}, 0.983, 0.991},
          {"pyramid-patterned-crossed",
           "pyramid.pcx",
           {"--period", "55", "--depth", "15", "--pattern", "pattern.pcx", "--cross-eyed"},
           15,
           {},
           0.983,
           0.991},
      },
      dir);
}

std::uint16_t disc_on_slope(std::uint32_t x, std::uint32_t y) {
  const double r = std::hypot(static_cast<double>(x) - 300.0, static_cast<double>(y) - 200.0);
  if (r < 120) return 52000;
  return static_cast<std::uint16_t>(x * 40000u / 1200u);
}

// Three half spheres, apart and overlapping.
std::uint16_t domes(std::uint32_t x, std::uint32_t y) {
  double best = 0;
  for (const auto& [cx, cy, r] : {std::array<double, 3>{250, 200, 150}, {650, 300, 200}, {1000, 150, 120}}) {
    const double d = std::hypot(x - cx, y - cy);
    if (d < r) best = std::max(best, std::sqrt(1 - (d / r) * (d / r)));
  }
  return static_cast<std::uint16_t>(65535 * best);
}

std::uint16_t terraces(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint16_t>(((x / 150 + y / 100) % 4) * 21845u);
}

TEST(RevealRoundTrip, GeneratedPicturesOfSeveralSizesAndPeriods) {
  TempDir dir;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, 333, 211, alz_test::steps));
  write_file(dir.path() / "domes.png", alz_test::depth_file(alz_test::Kind::grey16, 1200, 500, domes));
  write_file(dir.path() / "disc.png", alz_test::depth_file(alz_test::Kind::grey16, 1200, 700, disc_on_slope));
  write_file(dir.path() / "terraces.png", alz_test::depth_file(alz_test::Kind::palette, 1000, 300, terraces));
  write_file(dir.path() / "terraces.ppm", alz_test::depth_file(alz_test::Kind::rgb, 1000, 300, terraces));
  // A depth past 255 levels, whose written picture has 16 bits, with a flat part
  // wide enough for pixels away from edges at its period.
  write_file(dir.path() / "deep.png",
             alz_test::depth_file(alz_test::Kind::grey16, 2400, 90, [](std::uint32_t x, std::uint32_t y) {
               return static_cast<std::uint16_t>(x < 1500 ? (y < 45 ? 20000 : 40000) : 60000);
             }));
  check_round_trips(
      {
          {"steps-30", "steps.png", {"--period", "30", "--depth", "6"}, 6, {}},
          {"domes", "domes.png", {"--period", "80", "--depth", "16"}, 16, {}},
          // A disc over a slope whose level changes every 40 pixels, at period 110.
          {"disc-crossed", "disc.png", {"--period", "110", "--depth", "30", "--cross-eyed"}, 30, {}, 0.914},
          // The options give what the picture carries.
          {"terraces-given", "terraces.png", {"--period", "64", "--depth", "12", "--format", "ppm"}, 12,
           {"--period", "64", "--depth", "12"}},
          // A PPM carries its parameters in a header comment.
          {"terraces-ppm", "terraces.ppm", {"--period", "80", "--depth", "15", "--format", "ppm"}, 15, {}},
          {"deep", "deep.png", {"--period", "600", "--depth", "280"}, 280, {}, 0.972},
      },
      dir);
  // The levels of the written picture are the revealed ones: compared with itself,
  // a reveal is exact wherever it decided.
  for (const char* label : {"steps-30", "deep"}) {
    SCOPED_TRACE(label);
    const std::string stereo = std::string(label) + "-stereo.png", out = std::string(label) + "-depth.png";
    const auto again = alz(dir.path(), {"reveal", stereo, "-o", "again.png", "--compare", out});
    ASSERT_EQ(again.status, 0) << e2e::describe(again);
    const auto figures = comparison_in(again.err, stereo, out);
    ASSERT_TRUE(figures.has_value()) << again.err;
    EXPECT_NEAR(figures->exact + figures->undecided, 1.0, 0.00011) << again.err;
    EXPECT_EQ(read_file(dir.path() / "again.png"), read_file(dir.path() / out));
  }
  auto narrow = image::read_depth(read_file(dir.path() / "steps-30-depth.png"));
  auto wide = image::read_depth(read_file(dir.path() / "deep-depth.png"));
  ASSERT_TRUE(narrow.ok() && wide.ok());
  EXPECT_EQ(narrow->input_bits, 8u);
  EXPECT_EQ(wide->input_bits, 16u);
}

// --- alzura's pictures: no parameters ------------------------------------------------

TEST(RevealClassic, AlzuraPicturesAreEstimatedInBothCases) {
  TempDir dir;
  fs::copy_file(sample("pyramid.pcx"), dir.path() / "pyramid.pcx");
  for (const int caso : {0, 1}) {
    SCOPED_TRACE(caso);
    const std::string stereo = "caso" + std::to_string(caso) + ".pcx";
    const auto made =
        e2e::run_program(e2e::Launch({kAlzura, "pyramid.pcx", stereo, "70", std::to_string(caso)}, dir.path()));
    ASSERT_EQ(made.status, 0) << e2e::describe(made);
    std::vector<std::string> words{"reveal", stereo, "-o", "depth.pgm", "--compare", "pyramid.pcx"};
    if (caso == 1) words.push_back("--cross-eyed");
    const auto out = alz(dir.path(), words);
    ASSERT_EQ(out.status, 0) << e2e::describe(out);
    const std::string start = "alz: " + stereo + ": ";
    EXPECT_NE(out.err.find(start + "period 70 pixels, estimated\n"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find(start + "depth 15 pixels (levels 0 to 15), estimated\n"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find(start + (caso == 1 ? "eyes crossed, given\n" : "eyes parallel, by default\n")),
              std::string::npos)
        << out.err;
    EXPECT_TRUE(std::regex_search(out.err, std::regex(start + "[0-9]+ distinct depths found\n"))) << out.err;
    const auto figures = comparison_in(out.err, stereo, "pyramid.pcx");
    ASSERT_TRUE(figures.has_value()) << out.err;
    EXPECT_GE(figures->exact, 0.99);
    EXPECT_GE(figures->exact_away, 0.995);
    const auto pgm = read_file(dir.path() / "depth.pgm");
    ASSERT_GE(pgm.size(), 2u);
    EXPECT_EQ(std::string(pgm.begin(), pgm.begin() + 2), "P5");
  }
}

// Another maker's picture of a shape that covers few of the pixels (pamstereogram's,
// in colour, of a line of text), read without parameters: the period and a depth are
// estimated, and the shape comes back where it stands.
TEST(RevealClassic, ASmallShapeOfAnotherMakersPictureIsFoundByTheEstimate) {
  ASSERT_EQ(std::system("command -v pamstereogram > /dev/null"), 0) << "netpbm's pamstereogram is not on PATH";
  TempDir dir;
  fs::copy_file(sample("text.png"), dir.path() / "text.png");
  ASSERT_EQ(std::system(("cd '" + dir.path().string() +
                         "' && pngtopam text.png > text.pgm && pamstereogram -color -randomseed 3 -dpi 100 "
                         "-eyesep 2.5 -depth 0.3333 text.pgm | pamtopnm > text-pam.ppm")
                            .c_str()),
            0);
  const auto out = alz(dir.path(), {"reveal", "text-pam.ppm", "-o", "depth.png", "--compare", "text.png"});
  ASSERT_EQ(out.status, 0) << e2e::describe(out);
  const std::string start = "alz: text-pam.ppm: ";
  EXPECT_NE(out.err.find(start + "period 125 pixels, estimated\n"), std::string::npos) << out.err;
  std::smatch depth;
  ASSERT_TRUE(std::regex_search(out.err, depth, std::regex(start + "depth ([0-9]+) pixels \\(levels 0 to [0-9]+\\), estimated\n")))
      << out.err;
  EXPECT_GE(std::stoi(depth[1]), 25) << out.err;  // the text's shrink, 125 - 100
  const auto figures = comparison_in(out.err, "text-pam.ppm", "text.png");
  ASSERT_TRUE(figures.has_value()) << out.err;
  EXPECT_GE(figures->exact_away, 0.99) << out.err;
}

// --- The report ------------------------------------------------------------------------

TEST(RevealReport, EveryFindingItsOriginAndQuietKeepsTheComparison) {
  TempDir dir;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, 400, 120, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "s.png", "--period", "50", "--depth", "10", "--cross-eyed", "--method", "classic"})
                .status,
            0);
  const auto report = alz(dir.path(), {"reveal", "s.png", "-o", "d.png", "--depth", "12"});
  ASSERT_EQ(report.status, 0) << e2e::describe(report);
  const std::regex lines(
      "alz: s\\.png: method classic, read from the picture's parameters\n"
      "alz: s\\.png: period 50 pixels, read from the picture's parameters\n"
      "alz: s\\.png: depth 12 pixels \\(levels 0 to 12\\), given\n"
      "alz: s\\.png: eyes crossed, read from the picture's parameters\n"
      "alz: s\\.png: [0-9]+ distinct depths? found\n"
      "alz: s\\.png: [0-9]+\\.[0-9]{2} % of the pixels decided, [0-9]+ undecided \\(black\\)\n");
  EXPECT_TRUE(std::regex_match(report.err, lines)) << report.err;

  const auto quiet = alz(dir.path(), {"reveal", "s.png", "-o", "d.png", "-q", "--compare", "steps.png"});
  ASSERT_EQ(quiet.status, 0) << e2e::describe(quiet);
  EXPECT_TRUE(comparison_in(quiet.err, "s.png", "steps.png").has_value()) << quiet.err;
  EXPECT_EQ(quiet.err.find("period"), std::string::npos) << quiet.err;
  // All, PSNR and SSIM, away, echoes, ghosts.
  EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 5) << quiet.err;
  // Every level found again: identical.
  EXPECT_NE(quiet.err.find("alz: s.png: PSNR infinite (identical), SSIM 1 (levels 0 to 10, undecided as 0)\n"),
            std::string::npos)
      << quiet.err;
}

TEST(RevealReport, AMalformedParametersChunkIsReportedAndThePictureEstimated) {
  TempDir dir;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, 600, 200, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "s.ppm", "--period", "60", "--depth", "12", "--method", "classic"}).status, 0);
  auto picture = alz::read_indexed(read_file(dir.path() / "s.ppm"));
  ASSERT_TRUE(picture.ok());
  alz::PngExtras extras;
  extras.text = {{"alz:parameters", "method=classic period=6O depth=12"}};
  write_file(dir.path() / "bad.png", alz::encode(picture.value(), alz::Format::png, extras).value());
  for (const bool quiet : {false, true}) {
    std::vector<std::string> words{"reveal", "bad.png", "-o", "d.png", "--compare", "steps.png"};
    if (quiet) words.push_back("-q");
    const auto out = alz(dir.path(), words);
    ASSERT_EQ(out.status, 0) << e2e::describe(out);
    EXPECT_NE(out.err.find("alz: bad.png: the picture's parameters \"method=classic period=6O depth=12\" are "
                           "ignored: a bad period '6O'\n"),
              std::string::npos)
        << out.err;
    EXPECT_EQ(out.err.find("period 60 pixels, estimated\n") != std::string::npos, !quiet) << out.err;
    const auto figures = comparison_in(out.err, "bad.png", "steps.png");
    ASSERT_TRUE(figures.has_value()) << out.err;
    EXPECT_GE(figures->exact, 0.99);
  }
}

// A picture can carry any parameters: those asking for more than a picture of its
// size holds (here more levels than its width, or its eyes, allow) are reported and
// ignored as a malformed chunk is, by reveal and by view, and the picture read as
// one without them.
TEST(RevealReport, ParametersBeyondWhatThePictureHoldsAreReportedAndIgnored) {
  struct Case {
    std::uint32_t width, height;
    std::string chunk;
  };
  const std::vector<Case> cases = {
      {1280, 240, "method=linked eye-px=100000 mu=0.9999999 oversample=8"},
      {4000, 120, "method=classic period=3999 depth=1999"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, c.width, c.height, alz_test::steps));
    ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "s.ppm", "--period", "80", "--depth", "12", "--method", "classic"}).status, 0);
    auto picture = alz::read_indexed(read_file(dir.path() / "s.ppm"));
    ASSERT_TRUE(picture.ok());
    alz::PngExtras extras;
    extras.text = {{"alz:parameters", c.chunk}};
    write_file(dir.path() / "odd.png", alz::encode(picture.value(), alz::Format::png, extras).value());
    const std::string report = "alz: odd.png: the picture's parameters \"" + c.chunk + "\" are ignored: ";
    const auto revealed = alz(dir.path(), {"reveal", "odd.png", "-o", "d.png"});
    ASSERT_EQ(revealed.status, 0) << e2e::describe(revealed);
    EXPECT_NE(revealed.err.find(report), std::string::npos) << revealed.err;
    EXPECT_NE(revealed.err.find("method classic, by default\n"), std::string::npos) << revealed.err;
    EXPECT_NE(revealed.err.find("period 80 pixels, estimated\n"), std::string::npos) << revealed.err;
    const auto viewed = alz(dir.path(), {"view", "odd.png", "-o", "v.png"});
    ASSERT_EQ(viewed.status, 0) << e2e::describe(viewed);
    EXPECT_EQ(viewed.err.rfind(report, 0), 0u) << viewed.err;
  }
}

// The lines are decoded on any number of threads to the same picture and report.
TEST(RevealThreads, OneThreadAndEightGiveTheSameResult) {
  TempDir dir;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, 480, 160, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "c.png", "--period", "60", "--depth", "12", "--method", "classic"}).status, 0);
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "l.png", "--method", "linked"}).status, 0);
  for (const std::string stereo : {"c.png", "l.png"}) {
    SCOPED_TRACE(stereo);
    std::vector<std::string> outputs;
    for (const std::string jobs : {"1", "8"}) {
      const std::string out = "d" + jobs + "-" + stereo;
      const auto run = alz(dir.path(), {"reveal", stereo, "-o", out, "-j", jobs, "--compare", "steps.png"});
      ASSERT_EQ(run.status, 0) << e2e::describe(run);
      EXPECT_TRUE(comparison_in(run.err, stereo, "steps.png").has_value()) << run.err;
      outputs.push_back(run.err);
      EXPECT_FALSE(read_file(dir.path() / out).empty());
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(read_file(dir.path() / ("d1-" + stereo)), read_file(dir.path() / ("d8-" + stereo)));
  }
  EXPECT_EQ(alz(dir.path(), {"reveal", "c.png", "-o", "x.png", "-j", "0"}).status, 2);
}

// --- What is not a stereogram ---------------------------------------------------------

std::vector<std::uint8_t> grey_pgm(std::uint32_t width, std::uint32_t height,
                                   const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& grey) {
  std::vector<std::uint16_t> values;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) values.push_back(static_cast<std::uint16_t>(grey(x, y) * 257u));
  }
  return image::write_pgm(width, height, values, image::GreyDepth::bits8).value();
}

TEST(RevealNotAStereogram, NoiseFlatColourAndStripesWriteNothing) {
  TempDir dir;
  std::uint32_t state = 12345;
  write_file(dir.path() / "noise.pgm", grey_pgm(400, 300, [&](std::uint32_t, std::uint32_t) {
               state = state * 1664525u + 1013904223u;
               return static_cast<std::uint8_t>(state >> 24);
             }));
  write_file(dir.path() / "flat.pgm", grey_pgm(400, 300, [](std::uint32_t, std::uint32_t) { return 90; }));
  write_file(dir.path() / "stripes.pgm", grey_pgm(400, 300, [](std::uint32_t x, std::uint32_t) {
               return static_cast<std::uint8_t>(x / 7 % 2 == 0 ? 0 : 255);
             }));
  const struct {
    std::vector<std::string> words;
    std::string reason;
  } cases[] = {
      {{"reveal", "noise.pgm", "-o", "out.png"}, "alz: noise.pgm: not a stereogram: nothing repeats"},
      {{"reveal", "noise.pgm", "-o", "out.png", "--period", "80", "--depth", "16"},
       "alz: noise.pgm: not a stereogram: no pixel repeats as a stereogram's do at a period of 80 pixels\n"},
      {{"reveal", "flat.pgm", "-o", "out.png"}, "alz: flat.pgm: not a stereogram: a picture of one colour\n"},
      {{"reveal", "stripes.pgm", "-o", "out.png"}, "alz: stripes.pgm: not a stereogram: "},
      {{"reveal", "noise.pgm", "-o", "-"}, "alz: noise.pgm: not a stereogram: "},
  };
  for (const auto& c : cases) {
    const auto out = alz(dir.path(), c.words);
    EXPECT_EQ(out.status, 1) << joined(c.words) << e2e::describe(out);
    EXPECT_NE(out.err.find(c.reason), std::string::npos) << joined(c.words) << out.err;
    EXPECT_EQ(out.out, "") << joined(c.words);
    EXPECT_FALSE(fs::exists(dir.path() / "out.png")) << joined(c.words);
  }
}

// --- Pictures whose pairs are centred on their point ----------------------------------

// The echo line, read back: the pixels away from edges that show a surface that is
// not there.
std::optional<long long> echo_pixels_in(const std::string& err, const std::string& name) {
  const std::regex echo("alz: " + name + ": echo pixels: ([0-9]+) \\(([0-9]+\\.[0-9]{2}) % of those away from depth edges\\)\n");
  std::smatch m;
  if (!std::regex_search(err, m, echo)) return std::nullopt;
  return std::stoll(m[1]);
}

// The share of pixels with ghost repeats, read back.
std::optional<double> ghost_share_in(const std::string& err, const std::string& name) {
  const std::regex ghosts("alz: " + name + ": ghost repeats: [0-9]+ pixels \\(([0-9]+\\.[0-9]{2}) %\\)\n");
  std::smatch m;
  if (!std::regex_search(err, m, ghosts)) return std::nullopt;
  return std::stod(m[1]) / 100;
}

// The separation levels of a 16-bit depth file in a geometry, as the linked maker
// rounds them.
std::vector<std::uint16_t> linked_levels_of(const fs::path& file, const reveal::Geometry& geometry) {
  auto read = alz::read_depth(read_file(file), 65535, true);
  EXPECT_TRUE(read.ok()) << file;
  if (!read.ok()) return {};
  return reveal::true_levels(read.value().levels.wide(), geometry);
}

// Linked pictures carry their geometry; pamstereogram's are given it on the command
// line. Away from depth edges every one comes back within one step and shows no
// surface that is not there; the written greys read back as the revealed levels.
TEST(RevealLinked, LinkedAndPamstereogramPicturesComeBackFromTheirGeometry) {
  ASSERT_EQ(std::system("command -v pamstereogram > /dev/null"), 0) << "netpbm's pamstereogram is not on PATH";
  TempDir dir;
  for (const char* name : {"torus.png", "cliff.png", "text.png", "sphere.pcx"}) {
    fs::copy_file(sample(name), dir.path() / name);
  }
  ASSERT_EQ(std::system(("cd '" + dir.path().string() +
                         "' && pngtopam text.png > text.pgm && pamstereogram -color -randomseed 3 -dpi 100 "
                         "-eyesep 2.5 -depth 0.3333 text.pgm | pamtopnm > text-pam.ppm")
                            .c_str()),
            0);
  const std::vector<std::string> pam_geometry{"--method", "linked", "--dpi", "100", "--eye-sep", "2.5",
                                              "--depth-of-field", "0.3333"};
  const struct {
    std::string label;
    std::string depth;
    std::vector<std::string> make;  // empty: the stereogram is text-pam.ppm
    std::vector<std::string> reveal;
    reveal::Geometry geometry;
    double exact;  // floors just below what each gives
  } cases[] = {
      {"torus", "torus.png", {"--method", "linked"}, {}, {250, 1.0 / 3.0, 1}, 0.99},
      {"cliff-4", "cliff.png", {"--method", "linked", "--oversample", "4"}, {}, {250, 1.0 / 3.0, 4}, 0.89},
      {"text-narrow", "text.png", {"--method", "linked", "--eye-sep", "2", "--grey"}, {}, {200, 1.0 / 3.0, 1}, 0.92},
      {"sphere-pcx", "sphere.pcx", {"--method", "linked", "--depth-of-field", "0.25"}, {}, {250, 0.25, 1}, 0.98},
      {"text-pamstereogram", "text.png", {}, pam_geometry, {250, 0.3333, 1}, 0.97},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string stereo = "text-pam.ppm";
    if (!c.make.empty()) {
      stereo = c.label + "-stereo.png";
      ASSERT_EQ(alz_ok(dir, {"make", c.depth, "-o", stereo, "-q"}, c.make).status, 0);
    }
    const std::string out = c.label + "-depth.png";
    const auto revealed = alz_ok(dir, {"reveal", stereo, "-o", out, "--compare", c.depth}, c.reveal);
    ASSERT_EQ(revealed.status, 0);
    EXPECT_NE(revealed.err.find("alz: " + stereo + ": method linked, " +
                                (c.make.empty() ? "given" : "read from the picture's parameters") + "\n"),
              std::string::npos)
        << revealed.err;
    const auto figures = comparison_in(revealed.err, stereo, c.depth);
    ASSERT_TRUE(figures.has_value()) << revealed.err;
    EXPECT_GE(figures->exact, c.exact) << revealed.err;
    EXPECT_GT(figures->away_pixels, 0);
    EXPECT_GE(figures->within_one_away, 0.999) << revealed.err;
    EXPECT_EQ(echo_pixels_in(revealed.err, stereo), 0) << revealed.err;
    const auto ghosts = ghost_share_in(revealed.err, stereo);
    ASSERT_TRUE(ghosts.has_value()) << revealed.err;
    EXPECT_LE(*ghosts, 0.005) << revealed.err;
    const auto written = linked_levels_of(dir.path() / out, c.geometry);
    const auto truth = linked_levels_of(dir.path() / c.depth, c.geometry);
    ASSERT_EQ(written.size(), truth.size());
    std::size_t same = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) same += written[i] == truth[i] ? 1 : 0;
    EXPECT_GE(static_cast<double>(same) / static_cast<double>(truth.size()), figures->exact - 0.00005);
  }
}

// Read as the eyes pair them (centred pairs), a classic picture repeats at the
// shift of its shapes half a period beside them; a linked picture of the same depth
// hardly anywhere.
TEST(RevealLinked, GhostRepeatsShowTheClassicMethodsOneSidedDepth) {
  TempDir dir;
  fs::copy_file(sample("pyramid.pcx"), dir.path() / "pyramid.pcx");
  const std::vector<std::string> centred{"--method", "linked", "--dpi", "100", "--eye-sep", "2.5"};
  double share[2] = {};
  const std::vector<std::string> made_by[2] = {{"--method", "classic", "--period", "125", "--depth", "25"},
                                                 {"--method", "linked"}};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(alz_ok(dir, {"make", "pyramid.pcx", "-o", "p.png", "-q"}, made_by[i]).status, 0);
    const auto revealed = alz_ok(dir, {"reveal", "p.png", "-o", "d.png", "-q", "--compare", "pyramid.pcx"}, centred);
    ASSERT_EQ(revealed.status, 0);
    const auto ghosts = ghost_share_in(revealed.err, "p.png");
    ASSERT_TRUE(ghosts.has_value()) << revealed.err;
    share[i] = *ghosts;
  }
  EXPECT_GE(share[0], 0.2);
  EXPECT_LE(share[1], 0.002);
}

TEST(RevealLinked, OptionsOfTheOtherMethodAndContradictionsAreRefused) {
  TempDir dir;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, 600, 100, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "l.png", "--method", "linked"}).status, 0);
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "c.png", "--method", "classic"}).status, 0);
  const struct {
    std::vector<std::string> words;
    std::string err;
  } cases[] = {
      {{"reveal", "l.png", "-o", "out.png", "--period", "125", "--dpi", "90"},
       "alz: l.png: --period and --dpi both set the eyes' separation\n"},
      {{"reveal", "l.png", "-o", "out.png", "--period", "125", "--dpi", "90", "--eye-sep", "2"},
       "alz: l.png: --period and --dpi and --eye-sep both set the eyes' separation\n"},
      {{"reveal", "l.png", "-o", "out.png", "--depth", "20", "--depth-of-field", "0.3"},
       "alz: l.png: --depth and --depth-of-field both set the depth\n"},
      {{"reveal", "l.png", "-o", "out.png", "--depth", "125"},
       "alz: l.png: the far separation is 125 pixels (read from the picture's parameters), so --depth must be from "
       "1 to 124\n"},
      {{"reveal", "l.png", "-o", "out.png", "--depth", "0", "--eye-sep", "1.25"},
       "alz: l.png: the far separation is 62.5 pixels (given), so --depth must be from 1 to 62\n"},
      {{"reveal", "l.png", "-o", "out.png", "--period", "50001"},
       "alz: l.png: --period 50001 is out of range 1 to 50000 for the linked method\n"},
      {{"reveal", "c.png", "-o", "out.png", "--dpi", "90"},
       "alz: c.png: --dpi, --eye-sep, --depth-of-field and --oversample do not apply to the classic method (read "
       "from the picture's parameters)\n"},
      {{"reveal", "c.png", "-o", "out.png", "--method", "classic", "--oversample", "2"},
       "do not apply to the classic method (given)"},
      {{"reveal", "l.png", "-o", "out.png", "--depth-of-field", "1"},
       "alz: --depth-of-field must be strictly between 0 and 1\n"},
      {{"reveal", "l.png", "-o", "out.png", "--oversample", "9"}, "--oversample"},
      {{"reveal", "l.png", "-o", "out.png", "--method", "mixed"}, "--method"},
  };
  for (const auto& c : cases) {
    const auto out = alz(dir.path(), c.words);
    EXPECT_EQ(out.status, 2) << joined(c.words) << e2e::describe(out);
    EXPECT_NE(out.err.find(c.err), std::string::npos) << joined(c.words) << out.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out.png")) << joined(c.words);
  }
  // The method given on the command line wins over the picture's own.
  const auto as_classic = alz(dir.path(), {"reveal", "l.png", "-o", "out.png", "--method", "classic"});
  EXPECT_NE(as_classic.err.find("alz: l.png: method classic, given\n"), std::string::npos) << as_classic.err;
}

// Every kind of picture make makes comes back through its parameters, as PNG and
// as PPM: guide bands (left out of the reveal and the view: the band's picture gives
// what the same picture without it gives), and cross-eyed linked pictures (whose
// depth comes back the right way round, nearest white), from their parameters or
// the command line. Cross-eyed linked pictures are made in process, as the make
// core makes them.
TEST(RevealRoundTrip, EveryKindOfPictureComesBackThroughItsParameters) {
  TempDir dir;
  constexpr std::uint32_t kWidth = 640, kHeight = 160;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey16, kWidth, kHeight, alz_test::steps));
  const auto depth_bytes = read_file(dir.path() / "steps.png");
  // A cross-eyed linked picture and its chunk, or none.
  auto make_crossed = [&](const std::string& name, bool guides, bool chunk) {
    alz::LinkedMakeSettings settings;
    settings.cross_eyed = true;
    settings.guides = guides;
    auto made = alz::make_linked_stereogram(depth_bytes, nullptr, settings);
    ASSERT_TRUE(made.ok()) << made.reason();
    alz::PngExtras extras;
    if (chunk) extras.text = {{"alz:parameters", alz::linked_parameters_text(settings)}};
    const auto format = name.ends_with(".ppm") ? alz::Format::ppm : alz::Format::png;
    write_file(dir.path() / name, alz::encode(made.value(), format, extras).value());
  };
  const reveal::Geometry linked{250, 1.0 / 3.0, 1};
  const std::string parameters = "read from the picture's parameters";
  const struct {
    std::string stereo;
    std::vector<std::string> make;  // empty: a cross-eyed linked picture made in process
    bool guides;
    std::vector<std::string> reveal;
    std::string method, eyes;       // the report's lines
    std::string plain;              // the same picture without its band, or none
  } cases[] = {
      {"classic.png", {"--method", "classic", "--period", "60", "--depth", "12"}, false, {}, "classic, " + parameters,
       "eyes parallel, " + parameters, ""},
      {"classic-guides.png", {"--method", "classic", "--period", "60", "--depth", "12", "--guides"}, true, {},
       "classic, " + parameters, "eyes parallel, " + parameters, "classic.png"},
      {"classic-crossed-guides.ppm", {"--method", "classic", "--period", "60", "--depth", "12", "--cross-eyed", "--guides"},
       true, {}, "classic, " + parameters, "eyes crossed, " + parameters, ""},
      // The same pictures as PPM and PGM (their parameters in header comments) reveal
      // as their PNGs do.
      {"classic-guides.ppm", {"--method", "classic", "--period", "60", "--depth", "12", "--guides"}, true, {},
       "classic, " + parameters, "eyes parallel, " + parameters, "classic-guides.png"},
      {"classic-grey.png", {"--method", "classic", "--period", "60", "--depth", "12", "--grey"}, false, {},
       "classic, " + parameters, "eyes parallel, " + parameters, ""},
      {"classic-grey-guides.pgm", {"--method", "classic", "--period", "60", "--depth", "12", "--grey", "--guides"}, true,
       {}, "classic, " + parameters, "eyes parallel, " + parameters, "classic-grey.png"},
      {"linked.ppm", {"--method", "linked"}, false, {}, "linked, " + parameters, "eyes parallel, by default", ""},
      {"linked.png", {"--method", "linked"}, false, {}, "linked, " + parameters, "eyes parallel, by default", "linked.ppm"},
      {"linked-grey.png", {"--grey"}, false, {}, "linked, " + parameters, "eyes parallel, by default", ""},
      {"linked-grey-guides.pgm", {"--grey", "--guides"}, true, {}, "linked, " + parameters, "eyes parallel, by default",
       "linked-grey.png"},
      {"linked-guides.png", {"--method", "linked", "--guides"}, true, {}, "linked, " + parameters,
       "eyes parallel, by default", ""},
      {"crossed.png", {}, false, {}, "linked, " + parameters, "eyes crossed, " + parameters, ""},
      {"crossed-guides.ppm", {}, true, {}, "linked, " + parameters, "eyes crossed, " + parameters, "crossed.png"},
      {"crossed-bare.png", {}, false, {"--method", "linked", "--cross-eyed"}, "linked, given", "eyes crossed, given", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stereo);
    if (c.make.empty()) {
      make_crossed(c.stereo, c.guides, c.stereo != "crossed-bare.png");
    } else {
      ASSERT_EQ(alz_ok(dir, {"make", "steps.png", "-o", c.stereo, "-q"}, c.make).status, 0);
    }
    auto stereo = alz::read_indexed(read_file(dir.path() / c.stereo));
    ASSERT_TRUE(stereo.ok());
    EXPECT_EQ(stereo.value().height > kHeight, c.guides);
    const std::string out = c.stereo + "-depth.png";
    const auto revealed = alz_ok(dir, {"reveal", c.stereo, "-o", out, "--compare", "steps.png"}, c.reveal);
    ASSERT_EQ(revealed.status, 0);
    const std::string start = "alz: " + c.stereo + ": ";
    EXPECT_NE(revealed.err.find(start + "method " + c.method + "\n"), std::string::npos) << revealed.err;
    EXPECT_NE(revealed.err.find(start + c.eyes + "\n"), std::string::npos) << revealed.err;
    EXPECT_EQ(revealed.err.find(start + "a guide band of " + std::to_string(stereo.value().height - kHeight) +
                                " lines above it, left out\n") != std::string::npos,
              c.guides)
        << revealed.err;
    const auto figures = comparison_in(revealed.err, c.stereo, "steps.png");
    ASSERT_TRUE(figures.has_value()) << revealed.err;
    // Linked pictures of steps leave the pixels beside the steps' edges undecided or
    // a step off (what the plain linked picture gives, 93 %).
    const bool is_linked = c.method.starts_with("linked");
    EXPECT_GE(figures->exact, is_linked ? 0.925 : 0.99) << revealed.err;
    EXPECT_GE(figures->within_one_away, 0.999) << revealed.err;
    // The written depth is the map's: nearest white.
    const auto written = is_linked ? linked_levels_of(dir.path() / out, linked) : std::vector<std::uint16_t>{};
    const auto truth = is_linked ? linked_levels_of(dir.path() / "steps.png", linked) : std::vector<std::uint16_t>{};
    if (is_linked) {
      ASSERT_EQ(written.size(), truth.size());
      std::size_t same = 0;
      for (std::size_t i = 0; i < truth.size(); ++i) same += written[i] == truth[i] ? 1 : 0;
      EXPECT_GE(static_cast<double>(same) / static_cast<double>(truth.size()), figures->exact - 0.00005);
    } else {
      EXPECT_GE(share_equal(levels_of(dir.path() / out, 12), levels_of(dir.path() / "steps.png", 12)),
                figures->exact - 0.00005);
    }
    const std::string view = c.stereo + "-relief.png";
    std::vector<std::string> view_options = c.reveal;  // view names the flag --made-cross-eyed
    std::replace(view_options.begin(), view_options.end(), std::string("--cross-eyed"), std::string("--made-cross-eyed"));
    const auto viewed = alz_ok(dir, {"view", c.stereo, "-o", view, "--relief"}, view_options);
    ASSERT_EQ(viewed.status, 0);
    auto relief = alz::read_indexed(read_file(dir.path() / view));
    ASSERT_TRUE(relief.ok());
    EXPECT_EQ(relief.value().width, kWidth);
    EXPECT_EQ(relief.value().height, kHeight);
    if (!c.plain.empty()) {
      // Below its band, the picture is the plain one; so are its depth and its views.
      EXPECT_EQ(read_file(dir.path() / out), read_file(dir.path() / (c.plain + "-depth.png")));
      EXPECT_EQ(read_file(dir.path() / view), read_file(dir.path() / (c.plain + "-relief.png")));
    }
  }
  // A cross-eyed linked picture shows the surface of the plain one, not its inside
  // (which agrees with it on under 1 % of the pixels).
  auto relief_of = [&](const std::string& name) {
    auto read = image::read_depth(read_file(dir.path() / (name + "-relief.png")));
    EXPECT_TRUE(read.ok()) << name;
    return read.ok() ? read->values : std::vector<std::uint16_t>{};
  };
  const auto plain = relief_of("linked.ppm"), crossed = relief_of("crossed.png");
  ASSERT_EQ(plain.size(), crossed.size());
  std::size_t close = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) close += std::abs(plain[i] - crossed[i]) <= 8 * 257 ? 1 : 0;
  EXPECT_GE(static_cast<double>(close) / static_cast<double>(plain.size()), 0.93);
}

// --- Standard input and output --------------------------------------------------------

TEST(RevealStreams, StandardInputAndOutputGiveTheFilesBytes) {
  TempDir dir;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, 500, 150, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "s.png", "--period", "60", "--depth", "12", "--method", "classic"}).status, 0);
  for (const char* format : {"png", "pgm"}) {
    SCOPED_TRACE(format);
    const std::string file = std::string("d.") + format;
    const auto to_file = alz(dir.path(), {"reveal", "s.png", "-o", file});
    ASSERT_EQ(to_file.status, 0) << e2e::describe(to_file);
    e2e::Launch launch({kAlz, "reveal", "-", "-o", "-", "--format", format, "--compare", "steps.png"}, dir.path());
    launch.input = testing_support::read_text(dir.path() / "s.png");
    const auto piped = e2e::run_program(launch);
    ASSERT_EQ(piped.status, 0) << e2e::describe(piped);
    EXPECT_TRUE(piped.out == testing_support::read_text(dir.path() / file));
    EXPECT_NE(piped.err.find("alz: standard input: period 60 pixels, read from the picture's parameters\n"),
              std::string::npos)
        << piped.err;
    EXPECT_TRUE(comparison_in(piped.err, "standard input", "steps.png").has_value()) << piped.err;
  }
  // The true depth map may come from standard input too.
  e2e::Launch launch({kAlz, "reveal", "s.png", "-o", "e.png", "--compare", "-", "-q"}, dir.path());
  launch.input = testing_support::read_text(dir.path() / "steps.png");
  const auto piped = e2e::run_program(launch);
  ASSERT_EQ(piped.status, 0) << e2e::describe(piped);
  EXPECT_TRUE(comparison_in(piped.err, "s.png", "standard input").has_value()) << piped.err;
}

// --- Errors -------------------------------------------------------------------------------

// Each command's help ends with an example of it, a command line that runs.
TEST(RevealHelp, RevealAndViewEndWithAnExample) {
  for (const char* command : {"reveal", "view"}) {
    TempDir dir;
    const auto help = alz(dir.path(), {command, "--help"});
    ASSERT_EQ(help.status, 0) << e2e::describe(help);
    const auto example = help.out.rfind("\nExample");
    ASSERT_NE(example, std::string::npos) << help.out;
    EXPECT_NE(help.out.find(std::string("\n  alz ") + command + " stereo.png -o ", example), std::string::npos)
        << help.out;
  }
}

TEST(RevealErrors, StatusesAndMessagesAndNoOutput) {
  TempDir dir;
  write_file(dir.path() / "steps.png", alz_test::depth_file(alz_test::Kind::grey8, 400, 100, alz_test::steps));
  write_file(dir.path() / "small.png", alz_test::depth_file(alz_test::Kind::grey8, 399, 100, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"make", "steps.png", "-o", "s.png", "--period", "40", "--depth", "8", "--method", "classic"}).status, 0);
  write_file(dir.path() / "notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  fs::create_directory(dir.path() / "folder.png");
  const struct {
    std::vector<std::string> words;
    int status;
    std::string err;  // a part of standard error
  } cases[] = {
      {{"reveal", "--help"}, 0, ""},
      {{"reveal", "s.png"}, 2, "--output"},
      {{"reveal", "-o", "out.png"}, 2, "STEREO"},
      {{"reveal", "missing.png", "-o", "out.png"}, 1, "alz: missing.png: No such file or directory\n"},
      {{"reveal", "notes.txt", "-o", "out.png"}, 1, "alz: notes.txt: not a PNG, JPEG, WebP, TIFF, PNM or PCX picture\n"},
      {{"reveal", "s.png", "-o", "out.png", "--period", "1"}, 2, "--period"},
      {{"reveal", "s.png", "-o", "out.png", "--period", "abc"}, 2, "--period"},
      {{"reveal", "s.png", "-o", "out.png", "--depth", "-1"}, 2, "--depth"},
      {{"reveal", "s.png", "-o", "out.png", "--period", "40", "--depth", "40"}, 2,
       "alz: --depth 40 must be below the period (40 pixels)\n"},
      {{"reveal", "s.png", "-o", "out.png", "--depth", "45"}, 2,
       "alz: s.png: the period is 40 pixels (read from the picture's parameters), so --depth must be below 40\n"},
      {{"reveal", "s.png", "-o", "out.png", "--period", "8"}, 2,
       "alz: s.png: the depth is 8 pixels (read from the picture's parameters), so --period must be above 8\n"},
      {{"reveal", "s.png", "-o", ""}, 2, "alz: the output name is empty: give a file name, or - for standard output\n"},
      // The output is refused before the input is read.
      {{"reveal", "missing.png", "-o", "no/such/dir/out.png"}, 1,
       "alz: missing.png: cannot write no/such/dir/out.png: No such file or directory\n"},
      {{"reveal", "s.png", "-o", "folder.png"}, 1, "alz: s.png: cannot write folder.png: Is a directory\n"},
      {{"reveal", "s.png", "-o", "out.png", "--compare", "small.png"}, 1,
       "alz: s.png: the true depth map small.png is 399x100, the stereogram 400x100\n"},
      {{"reveal", "s.png", "-o", "out.png", "--compare", "missing.png"}, 1,
       "alz: missing.png: No such file or directory\n"},
      {{"reveal", "s.png", "-o", "out.png", "--compare", "notes.txt"}, 1, "alz: notes.txt: not a PNG"},
      {{"reveal", "s.png", "-o", "s.png"}, 1, "alz: s.png: the output s.png is the input\n"},
      {{"reveal", "s.png", "-o", "./steps.png", "--compare", "steps.png"}, 1, "is the true depth map\n"},
      {{"reveal", "s.png", "-o", "no/such/dir/out.png"}, 1, "alz: s.png: cannot write no/such/dir/out.png: "},
      {{"reveal", "s.png", "-o", "out.pcx"}, 2, "name it .png or .pgm, or give --format"},
      {{"reveal", "s.png", "-o", "out.png", "--format", "pcx"}, 2, "--format"},
      {{"reveal", "-", "-o", "out.png", "--compare", "-"}, 2, "standard input can be read only once"},
  };
  const auto stereo = read_file(dir.path() / "s.png");
  const auto depth = read_file(dir.path() / "steps.png");
  for (const auto& c : cases) {
    const auto out = alz(dir.path(), c.words);
    EXPECT_EQ(out.status, c.status) << joined(c.words) << e2e::describe(out);
    EXPECT_NE(out.err.find(c.err), std::string::npos) << joined(c.words) << out.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out.png")) << joined(c.words);
    EXPECT_EQ(read_file(dir.path() / "s.png"), stereo) << joined(c.words);
    EXPECT_EQ(read_file(dir.path() / "steps.png"), depth) << joined(c.words);
  }
}

}  // namespace
