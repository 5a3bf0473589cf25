// The alz program as a process: the classic result byte for byte, batches, the
// progress line, PNG chunks, the command line and inputs that must not stop a run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "alz/inputs.h"
#include "alz/pictures.h"
#include "alz/run_alz.h"
#include "support/process.h"
#include "image/decode.h"
#include "make/pcx.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The build must define these macros as string literals, or this file does not compile. They name
// the programs that the tests start as separate processes, and the source tree that holds the
// samples, the model script and the golden files.
const std::string kAlz = ALZ_BINARY;
const std::string kAlzura = ALZURA_BINARY;
const std::string kPython = PYTHON_BINARY;
const std::string kScript = SCRIPT_BINARY;
const std::string kPngcheck = PNGCHECK_BINARY;
const fs::path kSource = SOURCE_DIR;

// Runs any program with `dir` as its working directory, so that the bare file names in the tests
// fall inside the test's own temporary directory. The words are moved into the launch, and argv[0]
// is the program itself.
e2e::Outcome run(const fs::path& dir, std::vector<std::string> argv) {
  return e2e::run_program(e2e::Launch(std::move(argv), dir));
}

using alz_test::alz;

// The child processes run in a temporary directory, so a sample has to be named by its path in the
// source tree and not by its bare name.
std::string sample(const std::string& name) { return (kSource / "samples" / name).string(); }

// --- The classic result ------------------------------------------------------------

struct ClassicCase {
  // The stem of a file in samples, such as sphere. It also goes into the golden file's name and
  // the test's name, so it may hold only letters, digits and underscores.
  std::string depth;
  bool pattern;
  // The period in pixels: the word after --period for alz, and the last but one argument of alzura
  // and of the model.
  int rep;
  // 0 or 1. alz has no such number: 1 becomes --cross-eyed and 0 adds no word.
  int caso;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClassicCase. Without it, a failing case would be shown as raw bytes.
void PrintTo(const ClassicCase& c, std::ostream* os) {
  *os << (c.pattern ? "pattern run, " : "random dots, ") << c.depth << ", REPETICION " << c.rep << ", CASO " << c.caso;
}

// Holds no state: it only ties the parameter type to the suite. The plain TEST(Classic, ...) cases
// below do not clash with it, since the parameterised suite is registered under the name
// EverySample/Classic.
class Classic : public ::testing::TestWithParam<ClassicCase> {};

// Makes one stereogram three times, with alz, with alzura and with the Python model, each into its
// own file in one directory, and compares the files as bytes. The golden file comes in as a fourth
// witness where there is one. At the end alz runs once more to write a PNG, whose indices and
// colours are compared with those of the PCX.
TEST_P(Classic, SameBytesAsAlzuraTheGoldenFileAndTheModel) {
  const auto& c = GetParam();
  TempDir dir;
  std::vector<std::string> classic{kAlzura};
  // The output name must stay the fourth word: made[3] is overwritten further down to turn the
  // same run into one that writes a PNG. Words added later go at the end for that reason.
  std::vector<std::string> made{"make", sample(c.depth + ".pcx"), "-o", "alz.pcx", "--period", std::to_string(c.rep),
                                "--depth", "15", "-q", "--method", "classic"};
  std::vector<std::string> model{kPython, (kSource / "tools" / "reference_stereogram.py").string()};
  // alzura and the model take the pattern as an optional first argument, so it has to be pushed
  // before the depth map and the numbers. For alz it is an option, and its place does not matter.
  if (c.pattern) {
    classic.push_back(sample("pattern.pcx"));
    model.push_back(sample("pattern.pcx"));
    made.insert(made.end(), {"--pattern", sample("pattern.pcx")});
  }
  if (c.caso == 1) made.push_back("--cross-eyed");
  // The two programs share one order of arguments: depth map, output, period, case. Only the
  // output name differs, and the address of the list tells which one is being filled.
  for (auto* words : {&classic, &model}) {
    words->insert(words->end(), {sample(c.depth + ".pcx"), words == &classic ? "alzura.pcx" : "model.pcx",
                                 std::to_string(c.rep), std::to_string(c.caso)});
  }
  // A failed run stops the test here, since comparing files that were not written would say
  // nothing about the pictures.
  const auto by_alz = alz(dir.path(), made);
  ASSERT_EQ(by_alz.status, 0) << e2e::describe(by_alz);
  ASSERT_EQ(run(dir.path(), classic).status, 0);
  ASSERT_EQ(run(dir.path(), model).status, 0);
  const auto bytes = read_file(dir.path() / "alz.pcx");
  EXPECT_EQ(bytes, read_file(dir.path() / "alzura.pcx"));
  EXPECT_EQ(bytes, read_file(dir.path() / "model.pcx"));
  // For example, the sphere with a pattern, period 40 and case 1 gives pattern-sphere-40-1.pcx,
  // and the same without a pattern gives sphere-40-1.pcx.
  const fs::path golden = kSource / "tests" / "golden" /
                          ((c.pattern ? "pattern-" : "") + c.depth + "-" + std::to_string(c.rep) + "-" +
                           std::to_string(c.caso) + ".pcx");
  // A combination without a golden file is still held by the two comparisons above, with alzura
  // and with the model.
  if (fs::exists(golden)) {
    EXPECT_EQ(bytes, read_file(golden));
  }

  // The PNG holds the same pixels as palette indices, under the PCX's Colormap.
  made[3] = "alz.png";
  ASSERT_EQ(alz(dir.path(), made).status, 0);
  auto png = image::read_colour(read_file(dir.path() / "alz.png"));
  ASSERT_TRUE(png.ok()) << png.error().reason;
  // The name before :: is looked up only among namespaces and types, so alz::read_indexed means
  // the namespace even though a plain alz(...) in this file calls the function that runs the
  // program.
  auto pcx = alz::read_indexed(bytes);
  ASSERT_TRUE(pcx.ok());
  EXPECT_EQ(png->indices, pcx.value().indices);
  EXPECT_EQ(png->colours, pcx.value().colours);
}

// A pattern picture alzura reads at any size: its lines on the rows of its screen
// from line Ymin, each from column 0 up to the picture's width, the rest colour 0.
// The classic run takes the pattern as alzura does.
struct PatternSize {
  std::uint32_t width, height;
  // The first screen line of the picture. It changes only the header of the file, not its pixels.
  int ymin;
};

// Encodes a 16-colour picture of the given size as PCX, then moves it down the screen by rewriting
// Ymin and Ymax in the finished header. The pixel data stays as encoded, since the height, Ymax -
// Ymin + 1, does not change.
std::vector<std::uint8_t> pattern_file(const PatternSize& size) {
  make_core::IndexedPicture p;
  p.width = size.width;
  p.height = size.height;
  // Sixteen distinct colours that stay within a byte: the last one, i = 15, is 30, 205, 225.
  for (unsigned i = 0; i < 16; ++i) {
    p.colours.push_back({static_cast<std::uint8_t>(255 - 15 * i), static_cast<std::uint8_t>(40 + 11 * i),
                         static_cast<std::uint8_t>(i * i)});
  }
  p.indices.resize(std::size_t{size.width} * size.height);
  for (std::uint32_t y = 0; y < size.height; ++y) {
    for (std::uint32_t x = 0; x < size.width; ++x) {
      // Gives indices 1 to 15 and never 0, so a pixel of the pattern cannot be mistaken for the
      // colour 0 that fills the rest of the screen. At x = 2, y = 1 the sum is 14 + 3 + 3 = 20,
      // and 20 % 15 + 1 gives 6.
      p.indices[std::size_t{y} * size.width + x] = static_cast<std::uint16_t>((x * 7 + y * 3 + (x ^ y)) % 15 + 1);
    }
  }
  // encode_pcx returns a variant. If it holds something other than the bytes, std::get throws and
  // the test fails here instead of going on with an empty file.
  auto file = std::get<std::vector<std::uint8_t>>(make_core::encode_pcx(p));
  const auto ymax = static_cast<std::uint16_t>(size.ymin + static_cast<int>(size.height) - 1);
  // PCX keeps 16-bit fields low byte first, with Ymin at offset 6 and Ymax at offset 10. For Ymax
  // 499, which is 0x01F3, the bytes are 0xF3 and 0x01.
  file[6] = static_cast<std::uint8_t>(size.ymin & 0xFF);
  file[7] = static_cast<std::uint8_t>(size.ymin >> 8);
  file[10] = static_cast<std::uint8_t>(ymax & 0xFF);
  file[11] = static_cast<std::uint8_t>(ymax >> 8);
  return file;
}

// Gives each of the nine pattern sizes to alzura and to alz with the same sphere, and expects
// equal files. The sizes go below and above 640 columns, start at lines other than 0, and include
// widths of 13 and 64, narrower than the period 100, where columns beyond the picture come into
// the result.
TEST(Classic, APatternOfAnySizeAlzuraReadsGivesAlzurasBytes) {
  const std::vector<PatternSize> sizes = {
      {640, 480, 0}, {320, 400, 0}, {800, 600, 0}, {100, 351, 0}, {640, 480, 20},
      {640, 400, 100}, {13, 500, 0}, {1000, 351, 0}, {64, 1000, 0},
  };
  for (const auto& size : sizes) {
    // Two pairs rather than all four combinations: the short period goes with case 0 and the long
    // one with case 1, which makes 18 comparisons.
    for (const auto& [rep, caso] : {std::pair{40, 0}, std::pair{100, 1}}) {
      const std::string name = std::to_string(size.width) + " x " + std::to_string(size.height) + " from line " +
                               std::to_string(size.ymin) + ", REPETICION " + std::to_string(rep) + ", CASO " +
                               std::to_string(caso);
      // A new directory for each pair, so that an output left by an earlier round cannot be
      // compared by mistake.
      TempDir dir;
      write_file(dir.path() / "pattern.pcx", pattern_file(size));
      const auto classic = run(dir.path(), {kAlzura, "pattern.pcx", sample("sphere.pcx"), "alzura.pcx",
                                            std::to_string(rep), std::to_string(caso)});
      ASSERT_EQ(classic.status, 0) << name << ": " << e2e::describe(classic);
      std::vector<std::string> made{"make", sample("sphere.pcx"), "-o", "alz.pcx", "--period", std::to_string(rep),
                                    "--depth", "15", "--pattern", "pattern.pcx", "-q", "--method", "classic"};
      if (caso == 1) made.push_back("--cross-eyed");
      const auto by_alz = alz(dir.path(), made);
      ASSERT_EQ(by_alz.status, 0) << name << ": " << e2e::describe(by_alz);
      EXPECT_EQ(read_file(dir.path() / "alz.pcx"), read_file(dir.path() / "alzura.pcx")) << name;
    }
  }
}

// The counterpart of the test above: the same 13-column pattern that works there at depth 15 is
// refused as soon as the run is not alzura's, either because the depth differs or because the
// pattern is a PNG. Both refusals have status 1, not 2, since the words of the command line are
// valid and it is the picture that does not fit.
TEST(Classic, APatternNarrowerThanThePeriodServesTheClassicRunOnly) {
  TempDir dir;
  write_file(dir.path() / "narrow.pcx", pattern_file({13, 500, 0}));
  // Levels 0 to 10 are no classic run: the pattern's own 13 columns are too few.
  const auto other = alz(dir.path(), {"make", sample("sphere.pcx"), "-o", "out.pcx", "--period", "40", "--depth",
                                      "10", "--pattern", "narrow.pcx", "-q", "--method", "classic"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find(": the pattern is 13 pixels wide, narrower than the period 40"), std::string::npos)
      << other.err;
  // A refusal must come before the output is created, or an unusable file would be left behind.
  EXPECT_FALSE(fs::exists(dir.path() / "out.pcx"));
  // A PNG pattern is checked before any picture is made.
  ASSERT_EQ(alz(dir.path(), {"convert", "narrow.pcx", "narrow.png"}).status, 0);
  // Depth 15 is back, so only the kind of pattern file differs from the runs that succeed with 13
  // columns. The message has to name the pattern file, not the depth map.
  const auto png = alz(dir.path(), {"make", sample("sphere.pcx"), "-o", "out.pcx", "--period", "40", "--depth", "15",
                                    "--pattern", "narrow.png", "-q", "--method", "classic"});
  EXPECT_EQ(png.status, 1);
  EXPECT_NE(png.err.find("alz: narrow.png: the pattern is 13 pixels wide"), std::string::npos) << png.err;
}

// Two depth maps, with and without a pattern, at two periods and in both cases: 2 x 2 x 2 x 2 = 16
// tests.
std::vector<ClassicCase> classic_cases() {
  std::vector<ClassicCase> cases;
  for (const char* depth : {"sphere", "pyramid"}) {
    for (const bool pattern : {false, true}) {
      for (const int rep : {40, 100}) {
        for (const int caso : {0, 1}) cases.push_back({depth, pattern, rep, caso});
      }
    }
  }
  return cases;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so the parts are joined with underscores, as in Pattern_sphere_40_1, unlike the golden
// files with their hyphens.
std::string classic_name(const ::testing::TestParamInfo<ClassicCase>& info) {
  const auto& c = info.param;
  return (c.pattern ? "Pattern_" : "Random_") + c.depth + "_" + std::to_string(c.rep) + "_" + std::to_string(c.caso);
}

// The generator runs when the tests are registered, before any of them starts, so it must not
// depend on anything that a test sets up.
INSTANTIATE_TEST_SUITE_P(EverySample, Classic, ::testing::ValuesIn(classic_cases()), classic_name);

// --- Batches -----------------------------------------------------------------------

void write_depth_maps(const TempDir& dir, int count) {
  // Each map is 10 pixels wider than the one before, from 200 for d0.png to 230 for d3.png, so
  // that results swapped within a batch would show. The command line tests rely on d0.png being
  // exactly 200 pixels wide.
  for (int i = 0; i < count; ++i) {
    write_file(dir.path() / ("d" + std::to_string(i) + ".png"),
               alz_test::depth_file(alz_test::Kind::grey16, 200 + 10 * static_cast<std::uint32_t>(i), 40,
                                    alz_test::steps));
  }
}

// One unreadable input must cost only its own picture: the run still makes the other four, reports
// the failure by file name and by count, and ends with status 1.
TEST(Batch, ABrokenFileInTheMiddleFailsAloneAndTheRunSaysSo) {
  TempDir dir;
  write_depth_maps(dir, 4);
  // A whole PNG signature followed by three bytes, too few even for the length of the first chunk.
  // The file is thus recognised as a PNG and fails while being read.
  write_file(dir.path() / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
  // The broken file stands third of five, so there are good pictures both before and after it that
  // must be made.
  const auto out = alz(dir.path(), {"make", "d0.png", "d1.png", "broken.png", "d2.png", "d3.png", "-o", "out"});
  EXPECT_EQ(out.status, 1) << e2e::describe(out);
  EXPECT_NE(out.err.find("alz: broken.png: "), std::string::npos) << out.err;
  EXPECT_NE(out.err.find("alz: 1 of 5 pictures failed\n"), std::string::npos) << out.err;
  // The whole listing is compared, so a partial or temporary file left for broken.png would fail
  // the test as well as a missing picture.
  EXPECT_EQ(testing_support::files_in(dir.path() / "out"),
            (std::vector<std::string>{"d0-stereo.png", "d1-stereo.png", "d2-stereo.png", "d3-stereo.png"}));
  EXPECT_EQ(out.out, "");
  // One input into an existing directory is named as in a batch.
  ASSERT_EQ(alz(dir.path(), {"make", "d1.png", "-o", "out", "--format", "pcx"}).status, 0);
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "d1-stereo.pcx"));
}

// Makes six pictures on one thread and on eight, then one of them alone, and compares the bytes. A
// picture may depend on its input and settings, but not on the thread that made it, the order of
// the work or its place in the batch.
TEST(Batch, SameBytesFromTwoRunsAndAnyNumberOfJobs) {
  TempDir dir;
  write_depth_maps(dir, 6);
  std::vector<std::string> words{"make"};
  for (int i = 0; i < 6; ++i) words.push_back("d" + std::to_string(i) + ".png");
  for (const char* jobs : {"1", "8"}) {
    auto w = words;
    // The results go to the directories j1 and j8. Eight jobs for six pictures also covers having
    // more threads than work.
    w.insert(w.end(), {"-o", std::string("j") + jobs, "-j", jobs, "--format", "pcx"});
    ASSERT_EQ(alz(dir.path(), w).status, 0);
  }
  // d3 is the fourth picture of the batch but the first here, so a seed taken from the position in
  // the batch would change its bytes.
  ASSERT_EQ(alz(dir.path(), {"make", "d3.png", "-o", "again.pcx"}).status, 0);
  for (int i = 0; i < 6; ++i) {
    const std::string name = "d" + std::to_string(i) + "-stereo.pcx";
    EXPECT_EQ(read_file(dir.path() / "j1" / name), read_file(dir.path() / "j8" / name)) << name;
  }
  EXPECT_EQ(read_file(dir.path() / "again.pcx"), read_file(dir.path() / "j8" / "d3-stereo.pcx"));
  // Shows that the seed does reach the picture. If it were ignored, the equalities above would
  // prove little.
  ASSERT_EQ(alz(dir.path(), {"make", "d3.png", "-o", "seed7.pcx", "--seed", "7"}).status, 0);
  EXPECT_NE(read_file(dir.path() / "seed7.pcx"), read_file(dir.path() / "again.pcx"));
}

// Here the threads have a single picture to work on, unlike the batch above. The same picture is
// made with -j 1 and -j 8 under four groups of settings, and the two files must match.
TEST(Batch, OneLargePictureHasTheSameBytesOnOneThreadAndOnEight) {
  TempDir dir;
  // Lines of different depth mixes, so that each line's random state matters.
  write_file(dir.path() / "big.png",
             alz_test::depth_file(alz_test::Kind::grey16, 1920, 1080, [](std::uint32_t x, std::uint32_t y) {
               // The product x * y makes neighbouring lines differ even where both quotients are
               // equal. The sum stays far below the 32-bit limit, and the modulo brings it into 16
               // bits: x = 80, y = 3 gives 1954 + 331 + 240 = 2525.
               return static_cast<std::uint16_t>(((x / 40) * 977u + (y / 3) * 331u + x * y) % 65536u);
             }));
  std::vector<std::uint8_t> pattern;
  {
    // A pattern of 200 by 7 pixels, much lower than the 1080 lines of the picture, so its lines
    // have to be used again and again. Pixel 10 gets (50 + 3) % 16 = 5.
    alz::IndexedPicture p;
    p.width = 200;
    p.height = 7;
    for (unsigned i = 0; i < 16; ++i) p.colours.push_back({static_cast<std::uint8_t>(16 * i), 0, 255});
    for (std::uint32_t i = 0; i < p.width * p.height; ++i) p.indices.push_back(static_cast<std::uint16_t>((i * 5 + i / 3) % 16));
    pattern = alz::encode(p, alz::Format::png, {}).value();
  }
  write_file(dir.path() / "pattern.png", pattern);
  // Together these cover random dots and a pattern, both ways of viewing, the guides and three
  // output formats.
  const std::vector<std::vector<std::string>> settings{
      {"--format", "png"},
      {"--cross-eyed", "--format", "png"},
      {"--pattern", "pattern.png", "--format", "pgm"},
      {"--pattern", "pattern.png", "--cross-eyed", "--guides", "--format", "pcx"},
  };
  for (const auto& extra : settings) {
    std::string name;
    for (const auto& word : extra) name += word + " ";
    std::vector<std::vector<std::uint8_t>> made;
    for (const char* jobs : {"1", "8"}) {
      // The names big-1 and big-8 have no extension to tell the format, which is why each group of
      // settings gives --format.
      std::vector<std::string> words{"make", "big.png", "-o", std::string("big-") + jobs, "-j", jobs};
      words.insert(words.end(), extra.begin(), extra.end());
      const auto out = alz(dir.path(), words);
      ASSERT_EQ(out.status, 0) << name << e2e::describe(out);
      made.push_back(read_file(dir.path() / (std::string("big-") + jobs)));
    }
    // Two empty files would be equal too, so the comparison counts only once there are bytes.
    EXPECT_FALSE(made[0].empty()) << name;
    EXPECT_TRUE(made[0] == made[1]) << name;
  }
}

// Runs the same batch with standard error as a terminal, as a terminal with -q, and as a pipe.
// Only the first may show the progress line and the closing summary.
TEST(Batch, ProgressLineOnATerminalOnly) {
  TempDir dir;
  write_depth_maps(dir, 3);
  // Under a pseudo-terminal (script gives the program one), standard error shows it.
  const std::string command = kAlz + " make d0.png d1.png d2.png -o pty";
  // script runs the command under a pseudo-terminal: -q drops its own messages, -e passes on the
  // command's exit status, -c gives the command, and the typescript goes to /dev/null. Standard
  // error of alz ends up on that terminal too, so its text is looked for in the output of script.
  const auto on_terminal = run(dir.path(), {kScript, "-qec", command, "/dev/null"});
  ASSERT_EQ(on_terminal.status, 0) << e2e::describe(on_terminal);
  EXPECT_NE(on_terminal.out.find("3/3 pictures"), std::string::npos) << on_terminal.out;
  // The run ends with what its settings give, the count of distinct depths among it.
  EXPECT_NE(on_terminal.out.find("alz: linked method, far separation 125 pixels, 26 distinct depths"),
            std::string::npos)
      << on_terminal.out;
  // Depth 30 in the classic method means the levels 0 to 30, hence 31 distinct depths. A single
  // input also checks the singular word in the progress line.
  const auto classic = run(dir.path(), {kScript, "-qec", kAlz + " make d0.png -o one.png --method classic --depth 30",
                                        "/dev/null"});
  EXPECT_NE(classic.out.find("1/1 picture,"), std::string::npos) << classic.out;
  EXPECT_NE(classic.out.find("alz: classic method, period 125 pixels, 31 distinct depths"), std::string::npos)
      << classic.out;
  // -q must silence both the progress line and the summary even on a terminal, so a word from each
  // is looked for.
  const auto quiet = run(dir.path(), {kScript, "-qec", command + " -q", "/dev/null"});
  EXPECT_EQ(quiet.out.find("pictures"), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.out.find("distinct"), std::string::npos) << quiet.out;
  // Standard error a pipe: nothing.
  const auto piped = alz(dir.path(), {"make", "d0.png", "d1.png", "d2.png", "-o", "pipe"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
}

// --- Outputs ---------------------------------------------------------------------

TEST(Output, PngCarriesSoftwareParametersAndDensity) {
  TempDir dir;
  write_depth_maps(dir, 1);
  // 254 dots per inch is a convenient number: divided by 0.0254 metres per inch it gives exactly
  // 10000 pixels per metre, the density expected below.
  const auto made = alz(dir.path(), {"make", "d0.png", "-o", "s.png", "--dpi", "254", "--period", "90",
                                     "--depth", "20", "--cross-eyed", "--seed", "12", "--method", "classic"});
  ASSERT_EQ(made.status, 0) << e2e::describe(made);
  // pngcheck reads the file independently of this project's own decoder. Its status vouches for
  // the structure of the PNG, and -t prints the text chunks that are searched next.
  const auto check = run(dir.path(), {kPngcheck, "-t", "s.png"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("alz 0.3.0"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("method=classic period=90 depth=20 cross-eyed=1 seed=12"), std::string::npos)
      << check.out;
  auto png = image::read_colour(read_file(dir.path() / "s.png"));
  ASSERT_TRUE(png.ok());
  ASSERT_TRUE(png->metadata.density.has_value());
  EXPECT_EQ(png->metadata.density->x_per_metre, 10000u);
  // The default method's chunk: the eyes from the dpi, and the cross-eyed mark.
  ASSERT_EQ(alz(dir.path(), {"make", "d0.png", "-o", "l.png", "--dpi", "254", "--eye-sep", "0.5", "--cross-eyed",
                             "--seed", "12"})
                .status,
            0);
  // An eye separation of 0.5 inch at 254 dpi makes 127 pixels, the eye-px in the chunk. No depth
  // option was given, so mu shows the value that the run falls back to.
  const auto linked = run(dir.path(), {kPngcheck, "-t", "l.png"});
  EXPECT_NE(linked.out.find("method=linked eye-px=127 mu=0.3333333333333333 oversample=1 seed=12 cross-eyed=1"),
            std::string::npos)
      << linked.out;
}

// The picture that goes through pipes must equal the one that goes through files. Then each of the
// other three formats is written and read back by convert.
TEST(Output, StandardInputAndOutputAndEveryFormat) {
  TempDir dir;
  write_depth_maps(dir, 1);
  // With - as the output there is no extension to take the format from, so --format is needed
  // here; without it the command line is refused, as a case further down shows.
  e2e::Launch launch({kAlz, "make", "-", "-o", "-", "--format", "ppm"}, dir.path());
  launch.input = testing_support::read_text(dir.path() / "d0.png");
  const auto piped = e2e::run_program(launch);
  ASSERT_EQ(piped.status, 0) << e2e::describe(piped);
  ASSERT_EQ(alz(dir.path(), {"make", "d0.png", "-o", "s.ppm"}).status, 0);
  EXPECT_EQ(piped.out, testing_support::read_text(dir.path() / "s.ppm"));
  for (const char* name : {"s.png", "s.pgm", "s.pcx"}) {
    EXPECT_EQ(alz(dir.path(), {"make", "d0.png", "-o", name}).status, 0) << name;
    // Only the reading is tested, by status. The name back-s.pcx.png keeps the source format
    // visible, while its last extension selects PNG.
    EXPECT_EQ(run(dir.path(), {kAlz, "convert", name, std::string("back-") + name + ".png"}).status, 0) << name;
  }
}

TEST(Output, AnInputIsNeverReplacedWhateverItsName) {
  TempDir dir;
  write_depth_maps(dir, 1);
  // A hard link gives one file two unrelated names. Comparing paths cannot find this out; the
  // program has to recognise the file itself.
  ASSERT_EQ(::link((dir.path() / "d0.png").c_str(), (dir.path() / "other.png").c_str()), 0);
  // Taken before either run, because a status of 1 alone would not show that the input's bytes
  // survived.
  const auto before = read_file(dir.path() / "d0.png");
  const auto out = alz(dir.path(), {"make", "d0.png", "-o", "other.png"});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("is one of the inputs"), std::string::npos) << out.err;
  EXPECT_EQ(read_file(dir.path() / "d0.png"), before);
  // convert has to keep the same rule, here with the other name spelt as a relative path.
  const auto converted = alz(dir.path(), {"convert", "d0.png", "./other.png"});
  EXPECT_EQ(converted.status, 1);
  EXPECT_EQ(read_file(dir.path() / "d0.png"), before);
}

TEST(Output, ForAlzuraPictureIsAcceptedByAlzura) {
  TempDir dir;
  // The source is an 8-bit grey PNG, 1280 by 300, so the conversion has to change more than the
  // name of the file.
  write_file(dir.path() / "wide.png", alz_test::depth_file(alz_test::Kind::grey8, 1280, 300, alz_test::steps));
  ASSERT_EQ(alz(dir.path(), {"convert", "--for-alzura", "wide.png", "depth.pcx"}).status, 0);
  // alzura itself is the judge here: its status and its output file tell whether the converted map
  // is one that it takes.
  const auto classic = run(dir.path(), {kAlzura, "depth.pcx", "out.pcx", "60", "0"});
  EXPECT_EQ(classic.status, 0) << e2e::describe(classic);
  EXPECT_TRUE(fs::exists(dir.path() / "out.pcx"));
}

// --- Inputs that must not stop or hang a run ----------------------------------------

TEST(Input, ANamedPipeWithoutWriterFailsAtOnce) {
  TempDir dir;
  write_depth_maps(dir, 1);
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // so here. A program that opened it in the plain way would hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  const auto out = alz(dir.path(), {"make", "fifo", "d0.png", "-o", "out"});
  EXPECT_EQ(out.status, 1) << e2e::describe(out);
  EXPECT_NE(out.err.find("alz: fifo: "), std::string::npos) << out.err;
  // The pipe comes first in the batch, so this also shows that the picture after it was still
  // made.
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "d0-stereo.png"));
}

// --- The command line ---------------------------------------------------------------

struct LineCase {
  std::vector<std::string> words;
  // 0 when the work is done, 1 when a file or picture fails, 2 when the command line itself is
  // refused.
  int status;
  std::string out;  // a part of standard output
  std::string err;  // a part of standard error
};

// Goes through a table of command lines in one directory and checks the status and a part of each
// stream. Several cases write the same x.png, so the files themselves are not checked here, only
// what the program says.
TEST(CommandLine, StatusesAndTexts) {
  TempDir dir;
  write_depth_maps(dir, 1);
  // The limits are tried from both sides. With period 50 the classic depth ends at 24 and the
  // linked one at 49, so 25 and 50 are refused. The map is 200 pixels wide, so in the classic
  // method period 200 works and period 201 fails, with status 1, because that limit comes from the
  // picture and not from the words.
  const LineCase cases[] = {
      {{"--version"}, 0, "alz 0.3.0\n", ""},
      {{"--help"}, 0, "make", ""},
      {{"make", "--help"}, 0, "--period", ""},
      {{"convert", "--help"}, 0, "--for-alzura", ""},
      {{}, 2, "", "alz: no command given (the commands are make, "},
      {{"paint"}, 2, "", "alz: 'paint' is not a command (the commands are make, "},
      {{"make", "d0.png"}, 2, "", "alz: make: the option --output is missing\nalz: see 'alz make --help'\n"},
      {{"make", "d0.png", "-o", "x.png", "--bogus"}, 2, "", "alz: make: there is no option --bogus\n"},
      {{"make", "d0.png", "-o", "x.png", "--period", "50", "--depth", "25", "--method", "classic"}, 2, "",
       "alz: --depth 25: the period is 50 pixels, so the depth must be from 0 to 24 (below half the period)\n"},
      {{"make", "d0.png", "-o", "x.png", "--period", "50", "--depth", "50"}, 2, "",
       "alz: --depth 50: the period is 50 pixels, so the depth must be from 1 to 49 (below the period)\n"},
      {{"make", "d0.png", "-o", "x.png", "--depth", "999"}, 2, "",
       "alz: --depth 999: the period is 125 pixels, so the depth must be from 1 to 124"},
      {{"make", "d0.png", "-o", "x.png", "--period", "abc"}, 2, "", "alz: make: --period: abc is not a whole number\n"},
      {{"make", "d0.png", "-o", "x.png", "--depth", "-3"}, 2, "", "alz: --depth -3: the period is 125 pixels"},
      {{"make", "d0.png", "-o", "x.png", "--period", "0"}, 2, "", "alz: --period 0 is out of range 1 to 50000"},
      {{"make", "d0.png", "-o", "x.png", "--format", "gif"}, 2, "", ""},
      {{"make", "d0.png", "-o", "x.tiff"}, 2, "", "--format"},
      {{"make", "d0.png", "-o", "-"}, 2, "", "--format"},
      {{"make", "d0.png", "d0.png", "-o", "-"}, 2, "", "directory"},
      {{"make", "d0.png", "-o", "x.png", "-j", "0"}, 2, "", ""},
      {{"make", "missing.png", "-o", "x.png"}, 1, "", "alz: missing.png: No such file or directory\n"},
      {{"make", "d0.png", "-o", "x.png", "--pattern", "d0.png", "--period", "300", "--method", "classic"}, 1, "",
       "narrower than the period 300"},
      {{"make", "d0.png", "-o", "x.png", "--pattern", "d0.png", "--period", "300"}, 1, "",
       "narrower than the far separation 300"},
      {{"make", "d0.png", "-o", "x.png", "--period", "1"}, 0, "", ""},
      {{"make", "d0.png", "-o", "x.png", "--period", "1", "--method", "classic"}, 0, "", ""},
      // The map is 200 pixels wide: no room for a wider period.
      {{"make", "d0.png", "-o", "x.png", "--period", "5000"}, 1, "",
       "alz: d0.png: the depth map is 200 pixels wide, narrower than the far separation 5000: it holds no "
       "stereogram\nalz: 1 of 1 picture failed\n"},
      {{"make", "d0.png", "-o", "x.png", "--period", "201", "--method", "classic"}, 1, "",
       "narrower than the period 201: it holds no stereogram"},
      {{"make", "d0.png", "-o", "x.png", "--period", "200", "--method", "classic"}, 0, "", ""},
      {{"make", "d0.png", "-o", "wide.pcx", "--period", "60", "--pattern", "d0.png"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    const auto out = alz(dir.path(), c.words);
    std::string words;
    for (const auto& w : c.words) words += w + " ";
    EXPECT_EQ(out.status, c.status) << words << e2e::describe(out);
    // An empty part is found in any text, so a case that leaves it empty checks only its other
    // columns.
    EXPECT_NE(out.out.find(c.out), std::string::npos) << words << out.out;
    EXPECT_NE(out.err.find(c.err), std::string::npos) << words << out.err;
    // A command line refused is told by alz, every line of it.
    if (c.status == 2) {
      // rfind with position 0 looks only at the very start of a line, so the prefix appearing
      // later in a line does not count.
      std::istringstream lines(out.err);
      std::string line;
      while (std::getline(lines, line)) EXPECT_EQ(line.rfind("alz: ", 0), 0u) << words << out.err;
    }
  }
}

// Every command's help says what it takes and ends with examples; make's says which
// way the depth runs and its real limits, not a bare range.
TEST(CommandLine, HelpEndsWithExamplesAndWrongValuesAreStatusTwo) {
  // The empty entry stands for the program's own help, asked for with --help alone.
  const std::vector<std::vector<std::string>> commands = {{}, {"make"}, {"anim"}, {"convert"}, {"text"}, {"mesh"}};
  for (const auto& command : commands) {
    std::vector<std::string> words = command;
    words.push_back("--help");
    SCOPED_TRACE(alz_test::joined(words));
    // Help writes no files, so the shared temporary directory will do as the working directory.
    const auto help = alz(fs::temp_directory_path(), words);
    EXPECT_EQ(help.status, 0) << e2e::describe(help);
    const auto examples = help.out.find("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos) << help.out;
    // The search starts at the Examples heading, so a usage line higher up cannot pass for an
    // example. For make the text is "  alz make ", and for the program itself "  alz ".
    const std::string example = "  alz " + (command.empty() ? std::string() : command[0] + " ");
    EXPECT_NE(help.out.find(example, examples), std::string::npos) << help.out;
  }
  const auto make = alz(fs::temp_directory_path(), {"make", "--help"});
  for (const char* part : {"white is nearest", "below half the period", "below the period", "=linked",
                           "distinct depths", "pink"}) {
    EXPECT_NE(make.out.find(part), std::string::npos) << part << "\n" << make.out;
  }
  EXPECT_EQ(make.out.find("32767"), std::string::npos) << make.out;

  TempDir dir;
  write_depth_maps(dir, 1);
  // Each line has one fault, in a value, an unknown option or a pair of options. No m.obj is
  // written in this directory, yet the mesh lines must end with status 2, that of a refused
  // command line.
  const std::vector<std::vector<std::string>> wrong = {
      {"--bogus"},
      {"make", "d0.png", "-o", "x.png", "--seed", "abc"},
      {"make", "d0.png", "-o", "x.png", "--method", "fast"},
      {"anim", "d0.png", "-o", "x.gif", "--fps", "0"},
      {"anim", "d0.png", "-o", "x.gif", "--depth", "200"},
      {"anim", "d0.png", "-o", "x.gif", "--period", "70", "--dpi", "80"},
      {"anim", "d0.png", "-o", "x.gif", "-j", "0"},
      {"convert", "d0.png", "x.png", "--format", "gif"},
      {"text", "Hi", "-o", "x.png", "--width", "abc"},
      {"text", "Hi", "-o", "x.png", "--profile", "wavy"},
      {"mesh", "m.obj", "-o", "x.png", "--width", "0"},
      {"mesh", "m.obj", "-o", "x.png", "--view", "inside"},
  };
  for (const auto& words : wrong) {
    SCOPED_TRACE(alz_test::joined(words));
    const auto out = alz(dir.path(), words);
    EXPECT_EQ(out.status, 2) << e2e::describe(out);
    // No case here may create x.png or x.gif, so a file left by one of them would also fail those
    // that follow.
    EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "x.gif"));
  }
}

// Every refused command line, in every command, is one line that starts with the
// program's name and the command and says what is wrong, then where to look; nothing
// goes to standard output and nothing is written.
TEST(CommandLine, RefusalsStartWithTheProgramAndNameTheProblem) {
  TempDir dir;
  write_depth_maps(dir, 1);
  // The reveal and view cases name s.png as their input, so it is made first and only their
  // options are at fault.
  ASSERT_EQ(alz(dir.path(), {"make", "d0.png", "-o", "s.png", "-q"}).status, 0);
  const struct {
    std::vector<std::string> words;
    std::string line;  // the first line of standard error, whole
  } cases[] = {
      {{"frob"}, "alz: 'frob' is not a command (the commands are make, convert, anim, reveal, view, text, mesh)"},
      {{}, "alz: no command given (the commands are make, convert, anim, reveal, view, text, mesh)"},
      {{"make", "d0.png", "-o", "x.png", "--seed", "-1"}, "alz: make: --seed: '-1' is not a whole number, 0 or more"},
      {{"make", "d0.png", "-o", "x.png", "--period", "abc"}, "alz: make: --period: abc is not a whole number"},
      {{"make", "d0.png", "-o", "x.png", "--method", "fast"}, "alz: make: --method: 'fast' is not one of classic, linked"},
      {{"make", "d0.png", "-o", "x.png", "--frob"}, "alz: make: there is no option --frob"},
      {{"make", "d0.png"}, "alz: make: the option --output is missing"},
      {{"anim", "d0.png", "-o", "x.gif", "--period", "abc"}, "alz: anim: --period: abc is not a whole number"},
      {{"anim", "d0.png", "-o", "x.gif", "--frob"}, "alz: anim: there is no option --frob"},
      {{"reveal", "s.png", "-o", "x.png", "--period", "abc"}, "alz: reveal: --period: abc is not a whole number"},
      {{"reveal", "s.png", "-o", "x.png", "-j", "0"}, "alz: reveal: --jobs: 0 is not between 1 and 4096"},
      {{"view", "s.png", "-o", "x.png", "--gap", "abc"}, "alz: view: --gap: abc is not a whole number"},
      {{"view", "s.png", "-o", "x.png", "--relief", "--wiggle"}, "alz: view: --wiggle cannot be given with --relief"},
      {{"convert", "d0.png", "x.png", "--format", "gif"}, "alz: convert: --format: 'gif' is not one of png, pcx, pgm, ppm"},
      {{"text", "Hi", "-o", "x.png", "--width", "abc"}, "alz: text: --width: abc is not a whole number"},
      {{"mesh", "m.obj", "-o", "x.png", "--frob"}, "alz: mesh: there is no option --frob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(alz_test::joined(c.words));
    const auto out = alz(dir.path(), c.words);
    EXPECT_EQ(out.status, 2) << e2e::describe(out);
    EXPECT_EQ(out.out, "");
    // The hint names the command only if there is a valid one. For no words, or for a first word
    // such as frob that is not a command, it is 'alz --help'; for make with a bad option it is
    // 'alz make --help'.
    const std::string command = c.words.empty() || c.line.starts_with("alz: '") ? "" : " " + c.words.front();
    // All of standard error is compared, so one extra line, such as a usage text, fails the case.
    EXPECT_EQ(out.err, c.line + "\nalz: see 'alz" + command + " --help'\n");
    EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "x.gif"));
  }
}

// A picture of a format that is not read is refused by every command that reads
// pictures, naming it, the formats that are read and how to convert it (status 1).
TEST(CommandLine, APictureOfAnotherFormatIsNamedWithAWayToConvertIt) {
  TempDir dir;
  // Little more than a signature and a size, with no image inside: the refusal has to come from
  // recognising the format, not from trying to decode it.
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, ';'};
  write_file(dir.path() / "map.gif", gif);
  const std::string reason =
      "alz: map.gif: a GIF picture, not read here (PNG, JPEG, WebP, TIFF, PNM and PCX are): convert it to PNG first, "
      "e.g. with ImageMagick's convert or netpbm's giftopnm\n";
  const std::vector<std::vector<std::string>> commands = {
      {"make", "map.gif", "-o", "x.png"},   {"anim", "map.gif", "-o", "x.gif"}, {"reveal", "map.gif", "-o", "x.png"},
      {"view", "map.gif", "-o", "x.png"},   {"convert", "map.gif", "x.png"},
  };
  for (const auto& words : commands) {
    SCOPED_TRACE(alz_test::joined(words));
    const auto out = alz(dir.path(), words);
    EXPECT_EQ(out.status, 1) << e2e::describe(out);
    // Only the start is compared, because a command may add lines of its own after the reason, as
    // make does with its count of failed pictures.
    EXPECT_EQ(out.err.substr(0, reason.size()), reason);
    EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "x.gif"));
  }
}

// The commands that make stereograms take the same options for the method and its
// settings, the seed, the threads and quiet runs; anim's pictures then are make's.
TEST(CommandLine, MakeAndAnimTakeTheSameCommonOptions) {
  const auto make = alz(fs::temp_directory_path(), {"make", "--help"});
  const auto anim = alz(fs::temp_directory_path(), {"anim", "--help"});
  // The newline and two spaces tie each option to the start of its own help entry, so a mention in
  // running text does not count. The space at the end keeps --depth from being satisfied by
  // --depth-of-field.
  for (const char* option : {"\n  --method ", "\n  --period ", "\n  --depth ", "\n  --dpi ", "\n  --eye-sep ",
                             "\n  --depth-of-field ", "\n  --oversample ", "\n  --cross-eyed ", "\n  --pattern ",
                             "\n  --seed ", "\n  --grey ", "\n  -j,--jobs ", "\n  -q,--quiet "}) {
    EXPECT_NE(make.out.find(option), std::string::npos) << option;
    EXPECT_NE(anim.out.find(option), std::string::npos) << option;
  }
  TempDir dir;
  write_depth_maps(dir, 1);
  const std::vector<std::string> common = {"-q", "-j", "2", "--seed", "7", "--grey", "--cross-eyed"};
  // The first group sets the classic method by period and depth, the second the default method by
  // its own settings, so that both ways of describing the geometry pass through both commands.
  for (const std::vector<std::string>& method :
       {std::vector<std::string>{"--method", "classic", "--period", "50", "--depth", "10"},
        std::vector<std::string>{"--dpi", "80", "--depth-of-field", "0.25", "--oversample", "2"}}) {
    SCOPED_TRACE(alz_test::joined(method));
    // The slash at the end of frames/ asks anim for a directory of numbered pictures instead of
    // one animation, which gives a first frame to compare with make's picture.
    std::vector<std::string> made = {"make", "d0.png", "-o", "made.png"}, framed = {"anim", "d0.png", "-o", "frames/"};
    for (auto* words : {&made, &framed}) {
      words->insert(words->end(), common.begin(), common.end());
      words->insert(words->end(), method.begin(), method.end());
      const auto out = alz(dir.path(), *words);
      EXPECT_EQ(out.status, 0) << e2e::describe(out);
      // -q is among the common options, so a successful run must leave both streams empty.
      EXPECT_EQ(out.err, "");
      EXPECT_EQ(out.out, "");
    }
    auto one = alz::read_indexed(read_file(dir.path() / "made.png"));
    auto frame = alz::read_indexed(read_file(dir.path() / "frames" / "frame0001.png"));
    ASSERT_TRUE(one.ok() && frame.ok());
    // Equal indices mean the same dots at the same places: the seed, the method and the viewing
    // direction had the same effect in both commands. The colour tables are not compared.
    EXPECT_EQ(one.value().indices, frame.value().indices);
  }
}

}  // namespace
