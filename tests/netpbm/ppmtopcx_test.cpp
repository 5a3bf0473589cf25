// Pictures written by netpbm's ppmtopcx load onto the screen picture with the colour
// indices that netpbm's pcxtoppm decodes from the same file, shown in the file's
// colours. For 16 colours ppmtopcx writes 4 planes of 1 bit with the palette in the
// header, the kind of file the program reads.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "alzura/pcx/reader.h"
#include "alzura/screen/display.h"
#include "netpbm/netpbm_tools.h"
#include "support/fixtures.h"

namespace {

using netpbm::Rgb8;

struct ConversionCase {
  const char* name;
  bool given_palette;  // -palette with the 16 colours in reverse order: index i is colour 15 - i
  int xpos;            // -xpos and -ypos: the header's Xmin and Ymin
  int ypos;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class CargapcxTest : public netpbm::ConverterTest<ConversionCase> {};

TEST_P(CargapcxTest, LoadsTheIndicesPcxtoppmDecodes) {
  const ConversionCase& c = GetParam();
  testing_support::TempDir dir;
  const std::vector<Rgb8> colours = netpbm::scattered_colours();
  const netpbm::Picture source = netpbm::paint(640, 480, colours, netpbm::scattered_index);
  netpbm::write_ppm(dir.file("source.ppm"), source);

  std::string options = "-planes=4";
  if (c.given_palette) {
    const netpbm::Picture palette = netpbm::paint(16, 1, colours, [](int x, int) { return 15 - x; });
    netpbm::write_ppm(dir.file("palette.ppm"), palette);
    options += " -palette=" + netpbm::shell_quote(dir.file("palette.ppm"));
  }
  if (c.xpos != 0 || c.ypos != 0) {
    options += " -xpos=" + std::to_string(c.xpos) + " -ypos=" + std::to_string(c.ypos);
  }
  const std::string pcx_path = dir.file("picture.pcx");
  ASSERT_TRUE(netpbm::convert("ppmtopcx", options, dir.file("source.ppm"), pcx_path));
  ASSERT_TRUE(netpbm::convert("pcxtoppm", "", pcx_path, dir.file("decoded.ppm")));

  // The file is of the kind the program reads: 4 planes of 1 bit, 80 bytes a plane,
  // RLE, palette in the header.
  const std::vector<std::uint8_t> file = testing_support::read_file(pcx_path);
  ASSERT_GE(file.size(), 128u);
  ASSERT_EQ(file[0], 10) << "Manufacturer";
  ASSERT_EQ(file[1], 5) << "Version";
  ASSERT_EQ(file[2], 1) << "Encoding";
  ASSERT_EQ(file[3], 1) << "BitsPerPixel";
  ASSERT_EQ(file[65], 4) << "NPlanes";
  ASSERT_EQ(netpbm::header_field(file, 66), 80) << "BytesPerLine";
  ASSERT_EQ(netpbm::header_field(file, 4), c.xpos) << "Xmin";
  ASSERT_EQ(netpbm::header_field(file, 6), c.ypos) << "Ymin";
  ASSERT_EQ(netpbm::header_field(file, 8), c.xpos + 639) << "Xmax";
  ASSERT_EQ(netpbm::header_field(file, 10), c.ypos + 479) << "Ymax";

  const std::array<Rgb8, 16> colormap = netpbm::colormap_of(file);
  std::map<Rgb8, int> index_of;
  for (int i = 0; i < 16; ++i) index_of.emplace(colormap[static_cast<std::size_t>(i)], i);
  ASSERT_EQ(index_of.size(), 16u) << "the Colormap names each of the 16 colours once";

  netpbm::Picture decoded;
  std::string why;
  ASSERT_TRUE(netpbm::read_ppm(dir.file("decoded.ppm"), decoded, why)) << why;
  ASSERT_EQ(decoded.width, 640);
  ASSERT_EQ(decoded.height, 480);
  ASSERT_TRUE(decoded.pixels == source.pixels) << "pcxtoppm does not give back the picture ppmtopcx got";

  pcx::State files;
  screen::State display;
  pcx::cargapcx(files, display, pcx_path.c_str());

  // File line y lands on screen row Ymin + y, drawn from column 0; rows above Ymin
  // keep the 0 of the mode set, lines below row 479 are not shown.
  int mismatches = 0;
  std::ostringstream first;
  for (int row = 0; row < 480; ++row) {
    for (int x = 0; x < 640; ++x) {
      const int line = row - c.ypos;
      const int expected = line < 0 ? 0 : index_of.at(decoded.at(x, line));
      const int shown = display.memory.get(x, row);
      const int known = line < 0 ? 0 : c.given_palette ? 15 - netpbm::scattered_index(x, line) : shown;
      if ((shown != expected || shown != known) && mismatches++ == 0) {
        first << "pixel (" << x << ", " << row << ") holds " << shown << ", pcxtoppm decodes index " << expected;
        if (c.given_palette) first << ", the palette given puts it at " << known;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first difference: " << first.str();

  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("colour " + std::to_string(i));
    const Rgb8 entry = colormap[static_cast<std::size_t>(i)];
    const screen::Rgb expected{static_cast<std::uint8_t>(entry.r >> 2), static_cast<std::uint8_t>(entry.g >> 2),
                               static_cast<std::uint8_t>(entry.b >> 2)};
    EXPECT_EQ(screen::shown_colour(display, static_cast<std::uint8_t>(i)), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Ppmtopcx, CargapcxTest,
                         testing::Values(ConversionCase{"ComputedPalette", false, 0, 0},
                                         ConversionCase{"GivenPalette", true, 0, 0},
                                         ConversionCase{"PlacedPicture", true, 100, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
