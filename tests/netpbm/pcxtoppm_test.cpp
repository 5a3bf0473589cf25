// The stereogram files of whole runs decode with netpbm's pcxtoppm to the picture
// left on the screen: every pixel in the colour that the written header's Colormap
// gives its index. The input pictures are made with netpbm's ppmtopcx.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alzura/app/platform.h"
#include "alzura/app/run.h"
#include "netpbm/netpbm_tools.h"
#include "support/fixtures.h"
#include "support/working_dir.h"

namespace {

using netpbm::Rgb8;

// One run of the program. The fields repeticion and caso are text because they go into the
// argument list unchanged; pattern_position is read only when pattern is set.
struct RunCase {
  const char* name;
  bool pattern;         // a pattern run; otherwise a random-dot run
  const char* repeticion;
  const char* caso;
  int pattern_position; // -xpos and -ypos of the pattern picture
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Each callback does nothing or returns a constant, so the run gets no console effects and no real
// input through it.
app::Platform silent_platform() {
  return app::Platform{app::Console{[](unsigned) {}, [] {}, [](unsigned) {}, [] {}}, [] { return 0; },
                       [](std::size_t) { return true; }};
}

class GrabapcxTest : public netpbm::ConverterTest<RunCase> {};

TEST_P(GrabapcxTest, WrittenFileDecodesToTheScreenPicture) {
  const RunCase& c = GetParam();
  testing_support::TempDir dir;

  // Depth picture: the 16 greys in level order, so that index i is level i.
  netpbm::write_ppm(dir.file("depth.ppm"), netpbm::paint(640, 480, netpbm::depth_greys(), netpbm::depth_level));
  // Pixel x of this 16x1 picture is grey x, and -palette takes the colormap in that order. Without
  // it the order of the indices would be left to ppmtopcx.
  netpbm::write_ppm(dir.file("greys.ppm"), netpbm::paint(16, 1, netpbm::depth_greys(), [](int x, int) { return x; }));
  ASSERT_TRUE(netpbm::convert("ppmtopcx", "-planes=4 -palette=" + netpbm::shell_quote(dir.file("greys.ppm")),
                              dir.file("depth.ppm"), dir.file("depth.pcx")));
  // The file names are relative, so the run below has to take place inside the test's directory.
  std::vector<std::string> args = {"alzura", "depth.pcx", "out.pcx", c.repeticion, c.caso};
  if (c.pattern) {
    netpbm::write_ppm(dir.file("pattern.ppm"),
                      netpbm::paint(640, 480, netpbm::scattered_colours(), netpbm::scattered_index));
    const std::string position = std::to_string(c.pattern_position);
    ASSERT_TRUE(netpbm::convert("ppmtopcx", "-planes=4 -xpos=" + position + " -ypos=" + position,
                                dir.file("pattern.ppm"), dir.file("pattern.pcx")));
    // The pattern goes before the depth picture, right after the program name: alzura pattern.pcx
    // depth.pcx out.pcx 73 0.
    args.insert(args.begin() + 1, "pattern.pcx");
  }

  // Declared outside the block because its screen memory is the reference for the decoded picture
  // after the run.
  app::Program program;
  {
    const testing_support::WorkingDirectory in_dir(dir.path());
    std::ostringstream out;
    ASSERT_EQ(app::run(args, out, silent_platform(), program), 0) << out.str();
  }

  const std::vector<std::uint8_t> written = testing_support::read_file(dir.file("out.pcx"));
  // Fatal, since the checks below index into the header without testing the size.
  ASSERT_GE(written.size(), 128u);
  EXPECT_EQ(written[1], 5) << "Version";
  EXPECT_EQ(written[65], 4) << "NPlanes";
  // A pattern run must carry over the pattern's colours, a random-dot run the depth picture's.
  const std::vector<std::uint8_t> source = testing_support::read_file(dir.file(c.pattern ? "pattern.pcx" : "depth.pcx"));
  const std::array<Rgb8, 16> colormap = netpbm::colormap_of(written);
  EXPECT_TRUE(colormap == netpbm::colormap_of(source))
      << "the Colormap written is not that of " << (c.pattern ? "the pattern" : "the depth") << " picture";

  ASSERT_TRUE(netpbm::convert("pcxtoppm", "", dir.file("out.pcx"), dir.file("out.ppm")));
  netpbm::Picture decoded;
  std::string why;
  ASSERT_TRUE(netpbm::read_ppm(dir.file("out.ppm"), decoded, why)) << why;
  // Both sizes must hold before the loop, because Picture::at does no range check.
  ASSERT_EQ(decoded.width, 640);
  ASSERT_EQ(decoded.height, 480);

  int mismatches = 0;
  std::ostringstream first;
  std::set<Rgb8> colours_seen;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int index = program.screen.memory.get(x, y);
      const Rgb8 expected = colormap[static_cast<std::size_t>(index)];
      colours_seen.insert(decoded.at(x, y));
      // The counter is reached only for a differing pixel, so it counts every mismatch while only
      // the first one is described.
      if (decoded.at(x, y) != expected && mismatches++ == 0) {
        first << "pixel (" << x << ", " << y << "): screen index " << index << " is " << expected
              << " in the Colormap, pcxtoppm decodes " << decoded.at(x, y);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first difference: " << first.str();
  // A screen of one flat colour would decode without a mismatch too; this bound keeps such a run
  // from passing.
  EXPECT_GE(colours_seen.size(), 12u) << "the stereogram should use most of the 16 colours";
}

// The names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, GrabapcxTest,
    testing::Values(RunCase{"RandomDotNearest", false, "40", "0", 0},
                    RunCase{"RandomDotWidestAway", false, "100", "1", 0},
                    RunCase{"PatternRun", true, "73", "0", 0},
                    RunCase{"PlacedPatternAway", true, "100", "1", 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
