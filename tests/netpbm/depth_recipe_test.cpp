// The README's netpbm recipe that turns a grey PNG picture of any size into a depth
// picture: the built program accepts what it makes, and every pixel's colour index
// is the nearest of the 16 levels to the grey it came from (white = 15), on a black
// (level 0) border where the scaled picture does not reach. The levels are those of
// the palette given to ppmtopcx, whichever levels the picture uses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "netpbm/netpbm_tools.h"
#include "support/fixtures.h"

namespace {

using netpbm::Rgb8;

// The recipe as the README gives it, run in the directory that holds picture.png.
constexpr const char* kRecipe =
    "pgmramp -lr 16 1 > greys.pgm\n"
    "pngtopnm picture.png | ppmtopgm | pamscale -xyfit 640 480 | pnmpad -black -width=640 -height=480 "
    "| pamdepth 15 | ppmtopcx -palette=greys.pgm > depth.pcx\n";

struct RecipeCase {
  const char* name;
  int width, height;  // of the PNG picture
  int num, den;       // the scale that fits it into 640x480: num / den
  int left, top;      // where the scaled picture lands inside the black border
  int darkest;        // the picture's greys run from this one to 255
};

void PrintTo(const RecipeCase& c, std::ostream* os) { *os << c.name; }

/// Grey of the scaled picture at (x, y) of its own area: every value from the
/// darkest to 255 along a steep diagonal ramp.
int scaled_grey(const RecipeCase& c, int x, int y) { return c.darkest + (x + 7 * y) % (256 - c.darkest); }

/// Grey of the PNG picture at (x, y). Each pixel of it holds the grey of the scaled
/// pixel that it becomes or falls into, and a downscaled picture is made of equal
/// blocks, so that scaling gives back scaled_grey exactly.
int source_grey(const RecipeCase& c, int x, int y) { return scaled_grey(c, x * c.num / c.den, y * c.num / c.den); }

/// The level that the recipe should give the depth picture's pixel (x, y).
int expected_level(const RecipeCase& c, int x, int y) {
  const int u = x - c.left;
  const int v = y - c.top;
  const int scaled_width = c.width * c.num / c.den;
  const int scaled_height = c.height * c.num / c.den;
  if (u < 0 || v < 0 || u >= scaled_width || v >= scaled_height) return 0;
  const int grey = source_grey(c, u * c.den / c.num, v * c.den / c.num);
  return (2 * grey + 17) / 34;  // the nearest of the levels 17 x i
}

void write_pgm(const std::filesystem::path& path, const RecipeCase& c) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << c.width << " " << c.height << "\n255\n";
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) out.put(static_cast<char>(source_grey(c, x, y)));
}

/// Runs `script` with bash in `dir`, a failing stage of a pipeline failing it all.
testing::AssertionResult run_script(const std::filesystem::path& dir, const std::string& script) {
  const std::filesystem::path errors = dir / "script.stderr";
  const std::string command = "cd " + netpbm::shell_quote(dir.string()) + " && /bin/bash -e -o pipefail -c " +
                              netpbm::shell_quote(script) + " 2> " + netpbm::shell_quote(errors.string());
  const int status = std::system(command.c_str());
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
  std::ifstream err(errors);
  const std::string text{std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>()};
  return testing::AssertionFailure() << "`" << script << "` ended with status " << status << ":\n" << text;
}

class DepthRecipeTest : public netpbm::ConverterTest<RecipeCase> {};

TEST_P(DepthRecipeTest, GivesTheNearestLevelOfEveryGrey) {
  const RecipeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      netpbm::require_programs({"pnmtopng", "pngtopnm", "ppmtopgm", "pamscale", "pnmpad", "pamdepth", "pgmramp"}));
  testing_support::TempDir dir;
  write_pgm(dir.file("picture.pgm"), c);
  ASSERT_TRUE(netpbm::convert("pnmtopng", "", dir.file("picture.pgm"), dir.file("picture.png")));
  const std::vector<std::uint8_t> png = testing_support::read_file(dir.file("picture.png"));
  ASSERT_GE(png.size(), 26u);
  ASSERT_EQ(png[25], 0) << "the PNG picture is not a grey one (colour type " << int{png[25]} << ")";

  ASSERT_TRUE(run_script(dir.path(), kRecipe));

  // The header of a picture the program reads: 640x480, 4 planes of 1 bit, 80 bytes
  // a plane, the 16 greys in level order.
  const std::vector<std::uint8_t> file = testing_support::read_file(dir.file("depth.pcx"));
  ASSERT_GE(file.size(), 128u);
  EXPECT_EQ(file[3], 1) << "BitsPerPixel";
  EXPECT_EQ(file[65], 4) << "NPlanes";
  EXPECT_EQ(netpbm::header_field(file, 66), 80) << "BytesPerLine";
  EXPECT_EQ(netpbm::header_field(file, 8) - netpbm::header_field(file, 4), 639) << "Xmax - Xmin";
  EXPECT_EQ(netpbm::header_field(file, 10) - netpbm::header_field(file, 6), 479) << "Ymax - Ymin";
  const std::array<Rgb8, 16> colormap = netpbm::colormap_of(file);
  std::map<Rgb8, int> index_of;
  for (int i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(17 * i);
    EXPECT_EQ(colormap[static_cast<std::size_t>(i)], (Rgb8{grey, grey, grey})) << "colour " << i;
    index_of.emplace(colormap[static_cast<std::size_t>(i)], i);
  }

  // The colour index of every pixel, through the colours that pcxtoppm decodes.
  ASSERT_TRUE(netpbm::convert("pcxtoppm", "", dir.file("depth.pcx"), dir.file("depth.ppm")));
  netpbm::Picture decoded;
  std::string why;
  ASSERT_TRUE(netpbm::read_ppm(dir.file("depth.ppm"), decoded, why)) << why;
  ASSERT_EQ(decoded.width, 640);
  ASSERT_EQ(decoded.height, 480);
  int mismatches = 0;
  std::ostringstream first;
  std::vector<bool> level_seen(16, false);
  std::vector<bool> level_expected(16, false);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto found = index_of.find(decoded.at(x, y));
      const int index = found == index_of.end() ? -1 : found->second;
      const int expected = expected_level(c, x, y);
      if (index >= 0) level_seen[static_cast<std::size_t>(index)] = true;
      level_expected[static_cast<std::size_t>(expected)] = true;
      if (index != expected && mismatches++ == 0) {
        first << "pixel (" << x << ", " << y << ") has colour index " << index << ", the nearest level is "
              << expected;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first difference: " << first.str();
  EXPECT_EQ(level_seen, level_expected) << "the levels that the depth picture holds";

  // The built program makes a stereogram of it.
  ASSERT_TRUE(run_script(dir.path(), netpbm::shell_quote(ALZURA_BINARY) + " depth.pcx out.pcx 40 0 > alzura.out"));
  ASSERT_TRUE(netpbm::convert("pcxtoppm", "", dir.file("out.pcx"), dir.file("out.ppm")));
  netpbm::Picture stereogram;
  ASSERT_TRUE(netpbm::read_ppm(dir.file("out.ppm"), stereogram, why)) << why;
  EXPECT_EQ(stereogram.width, 640);
  EXPECT_EQ(stereogram.height, 480);
}

INSTANTIATE_TEST_SUITE_P(
    PngSizes, DepthRecipeTest,
    testing::Values(RecipeCase{"SmallWideDoubled", 320, 200, 2, 1, 0, 40, 0},
                    RecipeCase{"TallKeptAsIs", 300, 480, 1, 1, 170, 0, 0},
                    RecipeCase{"LargeSquareHalved", 960, 960, 1, 2, 80, 0, 0},
                    // Levels 0 and 8 to 15 only: without the palette, ppmtopcx would
                    // number the 9 colours 0 to 8.
                    RecipeCase{"BrightOnBlack", 640, 240, 1, 1, 0, 120, 128}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
