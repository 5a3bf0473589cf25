// alz make --method linked as a process: the kept links in the files it writes,
// determinism over seeds, jobs and --oversample 1, the parameters chunk read back,
// PCX output, a pattern run and the command lines it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "alz/inputs.h"
#include "alz/linked_check.h"
#include "alz/linked_make.h"
#include "alz/make.h"
#include "alz/pictures.h"
#include "alz/run_alz.h"
#include "support/process.h"
#include "image/pnm_writer.h"
#include "make/pattern.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The pngcheck program the build names; with -t it prints the text chunks, which is how the tests
// read the parameters back.
const std::string kPngcheck = PNGCHECK_BINARY;

// Here argv starts with the program itself, unlike alz(), which takes only the words after it.
e2e::Outcome run(const fs::path& dir, std::vector<std::string> argv) {
  return e2e::run_program(e2e::Launch(std::move(argv), dir));
}

using alz_test::alz;

constexpr std::uint32_t kWidth = 360, kHeight = 24;

/// A far plane with a step up, a narrow near bar and a slope: every case of the
/// links on each line.
std::uint16_t scene(std::uint32_t x, std::uint32_t y) {
  // The bar has to be tested first: its pixels, 170 to 175, lie inside the step from 90 to 249 and
  // would otherwise get 30000.
  if (x >= 170 && x < 176) return 65535;
  if (x >= 250) return static_cast<std::uint16_t>(20000 + 300 * y);
  return x >= 90 ? 30000 : 0;
}

// The values go line by line, left to right, the order in which both write_pgm and broken_link
// take them.
std::vector<std::uint16_t> scene_values() {
  std::vector<std::uint16_t> values;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) values.push_back(scene(x, y));
  }
  return values;
}

void write_scene(const TempDir& dir, const std::string& name = "d.pgm") {
  // 16-bit samples keep the depths exact, so the values handed to broken_link are the very ones
  // alz reads.
  write_file(dir.path() / name, image::write_pgm(kWidth, kHeight, scene_values(), image::GreyDepth::bits16).value());
}

alz::IndexedPicture read_back(const fs::path& path) {
  auto picture = alz::read_indexed(read_file(path));
  // A failed read is recorded without stopping the test. The empty picture returned has width 0,
  // which broken_link then reports as a wrong width.
  EXPECT_TRUE(picture.ok()) << path << ": " << picture.reason();
  return picture.ok() ? std::move(picture.value()) : alz::IndexedPicture{};
}

TEST(LinkedCommand, WrittenPicturesKeepTheLinksInEveryFormat) {
  TempDir dir;
  write_scene(dir);
  const auto values = scene_values();
  struct FileCase {
    std::vector<std::string> words;
    double eye_px;
    double mu;
    int oversample;
  };
  // The expected eye_px is the dpi times the eye separation: 72 x 2.5 = 180. The last case gives
  // only a separation of 2 and expects 200, so the dpi there is the default of 100.
  const FileCase cases[] = {
      {{"-o", "a.png"}, 250, 1.0 / 3.0, 1},
      {{"-o", "b.pcx", "--oversample", "3"}, 250, 1.0 / 3.0, 3},
      {{"-o", "c.ppm", "--dpi", "72", "--eye-sep", "2.5", "--depth-of-field", "0.5", "--oversample", "8"}, 180, 0.5, 8},
      {{"-o", "d.png", "--grey", "--eye-sep", "2", "--oversample", "2", "--seed", "99"}, 200, 1.0 / 3.0, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"make", "d.pgm", "--method", "linked"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const auto made = alz(dir.path(), words);
    // Each case begins with -o, so words[1] is the output's name.
    ASSERT_EQ(made.status, 0) << c.words[1] << e2e::describe(made);
    // The geometry is built from the case's own numbers and not from anything alz reports, so an
    // option turned into the wrong geometry shows up as links that do not hold.
    linked::Settings geometry;
    geometry.eye_px = c.eye_px;
    geometry.mu = c.mu;
    geometry.oversample = c.oversample;
    EXPECT_EQ(alz_test::broken_link(read_back(dir.path() / c.words[1]), 0, values, kWidth, geometry), "")
        << c.words[1];
  }
}

TEST(LinkedCommand, SameSeedSameBytesOtherSeedOtherPicture) {
  TempDir dir;
  write_scene(dir);
  // The copies hold the same bytes as d.pgm, so the batch below must give every one of them the
  // picture of the single run.
  for (int i = 1; i < 4; ++i) fs::copy_file(dir.path() / "d.pgm", dir.path() / ("d" + std::to_string(i) + ".pgm"));
  // Each call overwrites out.png and returns its bytes. Whole files are compared, so equality
  // covers the parameters chunk as well as the pixels.
  auto make = [&](std::vector<std::string> extra) {
    std::vector<std::string> words{"make", "d.pgm", "--method", "linked", "-o", "out.png"};
    words.insert(words.end(), extra.begin(), extra.end());
    const auto made = alz(dir.path(), words);
    EXPECT_EQ(made.status, 0) << e2e::describe(made);
    return read_file(dir.path() / "out.png");
  };
  const auto first = make({});
  EXPECT_EQ(make({}), first);
  // Naming seed 1 changes nothing because 1 is the default.
  EXPECT_EQ(make({"--seed", "1"}), first);
  EXPECT_NE(make({"--seed", "2"}), first);
  // Oversampling 1 is no oversampling, and the parameters chunk says the same.
  EXPECT_EQ(make({"--oversample", "1"}), first);
  // These sixteen digits read back to the same double as 1.0 / 3.0, the default, so even the
  // number written in the chunk is unchanged.
  EXPECT_EQ(make({"--depth-of-field", "0.3333333333333333"}), first);
  EXPECT_NE(make({"--oversample", "2"}), first);
  // A batch on one thread or several gives each picture the bytes of its own run.
  for (const char* jobs : {"1", "4"}) {
    // With several inputs, -o names a directory, j1 or j4, and each output takes its input's name
    // with -stereo.png added. The assertion stops the test here because the reads below need those
    // files.
    ASSERT_EQ(alz(dir.path(), {"make", "d.pgm", "d1.pgm", "d2.pgm", "d3.pgm", "--method", "linked", "-j", jobs,
                               "-o", std::string("j") + jobs})
                  .status,
              0);
  }
  // The first and the last picture of the batch stand for all four.
  for (const char* name : {"d-stereo.png", "d3-stereo.png"}) {
    EXPECT_EQ(read_file(dir.path() / "j1" / name), first) << name;
    EXPECT_EQ(read_file(dir.path() / "j4" / name), first) << name;
  }
}

TEST(LinkedCommand, TheParametersChunkRemakesThePicture) {
  TempDir dir;
  write_scene(dir);
  const auto made = alz(dir.path(), {"make", "d.pgm", "--method", "linked", "-o", "s.png", "--dpi", "96",
                                     "--eye-sep", "2.7", "--depth-of-field", "0.3", "--oversample", "3", "--seed",
                                     "31", "--grey"});
  ASSERT_EQ(made.status, 0) << e2e::describe(made);
  const auto check = run(dir.path(), {kPngcheck, "-t", "s.png"});
  ASSERT_EQ(check.status, 0) << check.out;
  const auto at = check.out.find("method=linked ");
  ASSERT_NE(at, std::string::npos) << check.out;
  double eye = 0, mu = 0;
  int oversample = 0;
  unsigned seed = 0;
  // All four numbers must convert, which ties the chunk to this spelling and this order of fields.
  ASSERT_EQ(std::sscanf(check.out.c_str() + at, "method=linked eye-px=%lf mu=%lf oversample=%d seed=%u", &eye, &mu,
                        &oversample, &seed),
            4)
      << check.out;
  // The comparison is exact, with no tolerance: the chunk has to carry enough digits for 96 * 2.7
  // to come back as the same double.
  EXPECT_EQ(eye, 96 * 2.7);
  EXPECT_EQ(mu, 0.3);
  EXPECT_EQ(oversample, 3);
  EXPECT_EQ(seed, 31u);
  // The picture is made again from the numbers just read, not from those on the command line. Grey
  // is not one of the four values read, so it is set by hand to match --grey.
  alz::LinkedMakeSettings settings;
  settings.geometry.eye_px = eye;
  settings.geometry.mu = mu;
  settings.geometry.oversample = oversample;
  settings.seed = seed;
  settings.grey = true;
  auto again = alz::make_linked_stereogram(read_file(dir.path() / "d.pgm"), nullptr, settings);
  ASSERT_TRUE(again.ok()) << again.reason();
  const auto written = read_back(dir.path() / "s.png");
  // The loop below uses one index for both pictures, so their sizes must agree first.
  ASSERT_EQ(written.indices.size(), again.value().indices.size());
  for (std::size_t i = 0; i < written.indices.size(); ++i) {
    // Pixels are compared by colour through each picture's own palette, so the order of the
    // palette entries in the file does not matter.
    ASSERT_EQ(written.colours[written.indices[i]], again.value().colours[again.value().indices[i]]) << "pixel " << i;
  }
}

TEST(LinkedCommand, PatternRunAndPcxDepthPicture) {
  TempDir dir;
  write_scene(dir);
  // A pattern of 7 colours, 130 pixels wide (at least the far separation, 125).
  write_file(dir.path() / "pattern.png",
             alz_test::depth_file(alz_test::Kind::palette, 130, 5,
                                  [](std::uint32_t x, std::uint32_t y) {
                                    // The remainder is 0 to 6, so there are seven values and the
                                    // largest, 60000, fits 16 bits. Pixel 5 of row 1 gives 16 % 7
                                    // = 2, a depth of 20000.
                                    return static_cast<std::uint16_t>(((x * 3 + y) % 7) * 10000);
                                  }));
  const auto patterned = alz(dir.path(), {"make", "d.pgm", "--method", "linked", "--pattern", "pattern.png", "-o",
                                          "p.pcx", "--oversample", "2", "--guides"});
  ASSERT_EQ(patterned.status, 0) << e2e::describe(patterned);
  const auto out = read_back(dir.path() / "p.pcx");
  // The default eyes are 250 pixels apart, which makes the far separation 125. The guides take
  // this many rows at the top, so depth line y is row band + y of the output.
  const unsigned band = make_core::guide_band_height(125);
  linked::Settings geometry;
  geometry.oversample = 2;
  EXPECT_EQ(alz_test::broken_link(out, band, scene_values(), kWidth, geometry), "");
  const auto pattern = read_back(dir.path() / "pattern.png");
  const auto shifts = make_core::pattern_shifts(1, kHeight, 130);  // the default seed, 1
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < 90; ++x) {  // the far plane's free pixels
      const auto shown = out.colours[out.indices[(band + y) * kWidth + x]];
      // Each line starts at its own shift into the pattern and wraps round at its width: with a
      // shift of 100, pixel 89 takes entry 189 % 130 = 59.
      const std::uint32_t entry = (x + shifts[y]) % 130;
      ASSERT_EQ(shown, pattern.colours[pattern.indices[(y % 5) * 130 + entry]]) << "line " << y << ", pixel " << x;
    }
  }
  // 2.7 at the default 100 dpi puts the eyes 270 pixels apart and the far separation at 135, wider
  // than the 130-pixel pattern. The command line itself is well formed, so the status is 1 and not
  // 2.
  const auto narrow = alz(dir.path(), {"make", "d.pgm", "--method", "linked", "--pattern", "pattern.png", "-o",
                                       "n.png", "--eye-sep", "2.7"});
  EXPECT_EQ(narrow.status, 1);
  EXPECT_NE(narrow.err.find("narrower than the far separation 135"), std::string::npos) << narrow.err;

  // A PCX depth picture in, PCX out: its palette and header stay.
  ASSERT_EQ(alz(dir.path(), {"convert", "--for-alzura", "d.pgm", "depth.pcx"}).status, 0);
  const auto from_pcx = alz(dir.path(), {"make", "depth.pcx", "--method", "linked", "-o", "s.pcx"});
  ASSERT_EQ(from_pcx.status, 0) << e2e::describe(from_pcx);
  const auto depth_picture = read_back(dir.path() / "depth.pcx");
  const auto stereo = read_back(dir.path() / "s.pcx");
  EXPECT_EQ(stereo.colours, depth_picture.colours);
  std::vector<std::uint16_t> depth;
  // The depth is taken from the PCX's indices and not from scene_values(): the file holds just 16
  // levels, and the links follow those reduced depths.
  for (const auto index : depth_picture.indices) depth.push_back(alz::pcx_index_depth(index));
  EXPECT_EQ(alz_test::broken_link(stereo, 0, depth, depth_picture.width, linked::Settings{}), "");
}

TEST(LinkedCommand, RefusedCommandLines) {
  TempDir dir;
  write_scene(dir);
  struct Refusal {
    std::vector<std::string> words;
    int status;
    std::string err;  // a part of standard error
  };
  // The linked method is the default: each case runs without --method and with
  // --method linked, to the same refusal.
  const Refusal cases[] = {
      {{"--period", "100", "--dpi", "72"}, 2, "alz: --period and --dpi both set the eyes' separation: give one\n"},
      {{"--eye-sep", "2", "--period", "100"}, 2,
       "alz: --period and --eye-sep both set the eyes' separation: give one\n"},
      {{"--depth", "10", "--depth-of-field", "0.2"}, 2, "alz: --depth and --depth-of-field both set the depth: give one\n"},
      {{"--depth", "999"}, 2, "alz: --depth 999: the period is 125 pixels, so the depth must be from 1 to 124"},
      {{"--depth", "125"}, 2, "so the depth must be from 1 to 124"},
      {{"--depth", "0"}, 2, "alz: --depth 0: the period is 125 pixels, so the depth must be from 1 to 124"},
      {{"--period", "40", "--depth", "40"}, 2, "the period is 40 pixels, so the depth must be from 1 to 39"},
      {{"--dpi", "101", "--depth", "127"}, 2, "the period is 126.25 pixels, so the depth must be from 1 to 126"},
      {{"--period", "50001"}, 2, "alz: --period 50001 is out of range 1 to 50000 for --method linked\n"},
      {{"--period", "0"}, 2, "alz: --period 0 is out of range 1 to 50000"},
      {{"--period", "abc"}, 2, "--period: abc is not a whole number"},
      {{"--oversample", "9"}, 2, "--oversample"},
      {{"--oversample", "0"}, 2, "--oversample"},
      {{"--depth-of-field", "1"}, 2, "alz: --depth-of-field must be strictly between 0 and 1\n"},
      {{"--depth-of-field", "0"}, 2, "strictly between 0 and 1"},
      {{"--depth-of-field", "-0.5"}, 2, "strictly between 0 and 1"},
      {{"--depth-of-field", "nan"}, 2, ""},
      {{"--dpi", "100000", "--eye-sep", "100"}, 2, "eye separation"},
      {{"--dpi", "1", "--eye-sep", "0.5"}, 2, "eye separation"},
  };
  // The period is half the eyes' separation, and a linked depth must be at least 1 and less than
  // the period. At 101 dpi the eyes are 252.5 pixels apart and the period is 126.25, so 126 is the
  // last depth allowed and 127 is refused.
  for (const auto& c : cases) {
    for (const bool named : {false, true}) {
      std::vector<std::string> words{"make", "d.pgm", "-o", "x.png"};
      // The method goes before the case's words, so those words stay together at the end in both
      // forms.
      if (named) words.insert(words.end(), {"--method", "linked"});
      words.insert(words.end(), c.words.begin(), c.words.end());
      SCOPED_TRACE(alz_test::joined(words));
      const auto out = alz(dir.path(), words);
      EXPECT_EQ(out.status, c.status) << e2e::describe(out);
      EXPECT_NE(out.err.find(c.err), std::string::npos) << out.err;
      // x.png is the output of every case, so it must never appear.
      EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
    }
  }
  // The limits themselves are taken, and the classic units give the geometry:
  // period 125 and depth 25 are the default eyes and depth of field.
  for (const std::vector<std::string>& taken :
       {std::vector<std::string>{"--depth", "124"}, {"--depth", "1"}, {"--period", "40", "--depth", "39"}}) {
    // 124 and 39 are one below their periods of 125 and 40, and 1 is the smallest depth.
    SCOPED_TRACE(alz_test::joined(taken));
    std::vector<std::string> words{"make", "d.pgm", "-o", "t.png"};
    words.insert(words.end(), taken.begin(), taken.end());
    const auto out = alz(dir.path(), words);
    EXPECT_EQ(out.status, 0) << e2e::describe(out);
  }
  ASSERT_EQ(alz(dir.path(), {"make", "d.pgm", "-o", "plain.png"}).status, 0);
  ASSERT_EQ(alz(dir.path(), {"make", "d.pgm", "-o", "units.png", "--period", "125", "--depth", "25"}).status, 0);
  // Equal files mean that the units lead to the same chunk too, so --period 125 and --depth 25
  // must come out as exactly the default eye-px and mu.
  EXPECT_EQ(read_file(dir.path() / "units.png"), read_file(dir.path() / "plain.png"));
  // The linked options on the classic method, and methods that do not exist.
  const Refusal classic[] = {
      {{"--method", "classic", "--oversample", "2"}, 2, "alz: --oversample applies to --method linked only\n"},
      {{"--method", "classic", "--depth-of-field", "0.5"}, 2, "--depth-of-field applies to --method linked only"},
      {{"--method", "classic", "--depth", "63"}, 2,
       "alz: --depth 63: the period is 125 pixels, so the depth must be from 0 to 62 (below half the period)\n"},
      {{"--method", "classic", "--period", "0"}, 2, "alz: --period 0 is out of range 1 to 65535\n"},
      {{"--method", "classic", "--period", "65536"}, 2, "alz: --period 65536 is out of range 1 to 65535\n"},
      {{"--method", "fast"}, 2, "--method"},
  };
  // The classic method has other bounds: the depth may be 0 but must stay below half the period,
  // 125 / 2 = 62.5, so 63 is the first one refused. Its period may go up to 65535, where the
  // linked one stops at 50000.
  for (const auto& c : classic) {
    std::vector<std::string> words{"make", "d.pgm", "-o", "x.png"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(alz_test::joined(words));
    const auto out = alz(dir.path(), words);
    EXPECT_EQ(out.status, c.status) << e2e::describe(out);
    EXPECT_NE(out.err.find(c.err), std::string::npos) << out.err;
  }
  // The classic method takes --period with --dpi (the dpi is the resolution written).
  EXPECT_EQ(alz(dir.path(), {"make", "d.pgm", "-o", "c.png", "--method", "classic", "--period", "60", "--dpi", "72"})
                .status,
            0);
  // The linked method is the default, and says so in its chunk.
  ASSERT_EQ(alz(dir.path(), {"make", "d.pgm", "-o", "m.png", "--method", "linked"}).status, 0);
  EXPECT_EQ(read_file(dir.path() / "plain.png"), read_file(dir.path() / "m.png"));
  // The space after 250 ends the number, so a longer one such as 2500 would not match.
  EXPECT_NE(run(dir.path(), {kPngcheck, "-t", "plain.png"}).out.find("method=linked eye-px=250 "), std::string::npos);
}

}  // namespace
