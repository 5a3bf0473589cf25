// Every file the writer produces reads back through the reader to the same screen
// picture; a few exact bytes and a file from the independent encoder make sure the
// round trip cannot pass with both sides wrong in the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "alzura/pcx/file_state.h"
#include "alzura/pcx/reader.h"
#include "alzura/pcx/writer.h"
#include "alzura/screen/display.h"
#include "pcx_helpers.h"
#include "support/fixtures.h"
#include "support/pcx_reference.h"
#include "support/pictures.h"

namespace {

using pcx_testing::Bytes;
using testing_support::header_bytes;
using testing_support::HeaderFields;
using testing_support::paint;
using Colour = std::function<int(int x, int y)>;

/// Overwrites the screen picture so that a load that leaves pixels alone shows.
void scribble(screen::State& display) {
  paint(display.memory, [](int x, int y) { return (x * 3 + y) % 16 ^ 9; });
}

const std::vector<int>& random_colours() {
  static const std::vector<int> colours = [] {
    std::mt19937 rng(31337);
    std::vector<int> c(screen::kWidth * screen::kHeight);
    for (int& v : c) v = static_cast<int>(rng() >> 28);
    return c;
  }();
  return colours;
}

int single_pixels(int x, int y) {
  if (x == 0 && y == 0) return 15;
  if (x == 639 && y == 0) return 1;
  if (x == 0 && y == 479) return 8;
  if (x == 639 && y == 479) return 6;
  if (x == 317 && y == 200) return 12;
  if (x == 80 && y == 81) return 2;
  return 0;
}

struct Picture {
  const char* name;
  Colour colour;
};
void PrintTo(const Picture& p, std::ostream* os) { *os << p.name; }

class RoundTripTest : public pcx_testing::PcxTest, public testing::WithParamInterface<Picture> {};

TEST_P(RoundTripTest, WrittenStreamReadsBackToTheSamePicture) {
  set_current_header(header_bytes({.version = 5}));
  paint(display.memory, GetParam().colour);
  const Bytes file = write_to_memory();
  scribble(display);
  load_from_memory(file);
  EXPECT_EQ(first_difference(GetParam().colour), "");
  EXPECT_EQ(pcx_state.rle.carried, 0) << "a run crossed the last scanline's end";
}

TEST_P(RoundTripTest, SavedFileLoadsBackToTheSamePicture) {
  testing_support::TempDir dir;
  set_current_header(header_bytes({.version = 3}));
  paint(display.memory, GetParam().colour);
  ASSERT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir.file("picture.pcx").c_str()));
  scribble(display);
  pcx::cargapcx(pcx_state, display, dir.file("picture.pcx").c_str());
  EXPECT_EQ(first_difference(GetParam().colour), "");
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RoundTripTest,
    testing::Values(
        Picture{"RandomColours", [](int x, int y) { return random_colours()[static_cast<std::size_t>(y * 640 + x)]; }},
        Picture{"VerticalStripes", [](int x, int) { return (x / 3) % 16; }},
        Picture{"HorizontalStripes", [](int, int y) { return y % 16; }},
        Picture{"SinglePixels", single_pixels},
        Picture{"AllColour15", [](int, int) { return 15; }},
        Picture{"Checkerboard", [](int x, int y) { return (x + y) % 2 == 0 ? 15 : 0; }},
        Picture{"ColourPerByte", [](int x, int y) { return (x / 8 + y / 8) % 16; }},
        Picture{"Diagonal", [](int x, int y) { return x == y || x == 639 - y ? 12 : 3; }}),
    [](const auto& info) { return std::string(info.param.name); });

// Only pixel (0, 0) is set, to colour 15: row 0 is byte 80 then 79 zero bytes in each
// plane, every other row the all-zero scanline.
TEST_F(RoundTripTest, SinglePixelFileHasKnownBytes) {
  set_current_header(header_bytes({}));
  display.memory.put(0, 0, 15);
  const Bytes file = write_to_memory();
  ASSERT_EQ(file.size(), 128u + 20 + 479 * 12);
  const Bytes row0 = {0x80, 0xFF, 0x00, 0xD0, 0x00, 0x80, 0xFF, 0x00, 0xD0, 0x00,
                      0x80, 0xFF, 0x00, 0xD0, 0x00, 0x80, 0xFF, 0x00, 0xD0, 0x00};
  EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 148), row0);
  const Bytes zero_line = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xC5, 0x00};
  EXPECT_EQ(Bytes(file.begin() + 148, file.begin() + 160), zero_line);
  EXPECT_EQ(Bytes(file.end() - 12, file.end()), zero_line);

  scribble(display);
  load_from_memory(file);
  EXPECT_EQ(first_difference([](int x, int y) { return x == 0 && y == 0 ? 15 : 0; }), "");
}

// The header written carries the geometry of the data, so a save made with the
// header of a smaller or shifted picture still reads back whole.
TEST_F(RoundTripTest, SaveWithAnotherPicturesHeaderReadsBackWhole) {
  const HeaderFields headers[] = {
      {.ymax = 399}, {.xmin = 100, .xmax = 739}, {.xmax = 319, .bytes_per_line = 40},
      {.ymin = -100, .ymax = 300}, {.ymin = 20, .ymax = 499}};
  const auto colour = pcx_testing::pattern;
  for (const auto& fields : headers) {
    SCOPED_TRACE("Xmin " + std::to_string(fields.xmin) + " Ymin " + std::to_string(fields.ymin) + " Xmax " +
                 std::to_string(fields.xmax) + " Ymax " + std::to_string(fields.ymax));
    reset_all();
    set_current_header(header_bytes(fields));
    paint(display.memory, colour);
    const Bytes file = write_to_memory();
    scribble(display);
    load_from_memory(file);
    EXPECT_EQ(first_difference(colour), "");
  }
}

// A file made by the test's own encoder loads and saves back to the same bytes.
TEST_F(RoundTripTest, IndependentlyEncodedFileSavesBackByteForByte) {
  testing_support::TempDir dir;
  Bytes colormap(48);
  for (std::size_t i = 0; i < colormap.size(); ++i) colormap[i] = static_cast<std::uint8_t>(255 - 5 * i);
  const Bytes input = testing_support::pcx_file({.version = 5, .colormap = colormap}, [](int x, int y) {
    return random_colours()[static_cast<std::size_t>(y * 640 + x)];
  });
  testing_support::write_file(dir.file("in.pcx"), input);
  pcx::cargapcx(pcx_state, display, dir.file("in.pcx").c_str());
  ASSERT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir.file("out.pcx").c_str()));
  EXPECT_EQ(testing_support::read_file(dir.file("out.pcx")), input);
}

}  // namespace
