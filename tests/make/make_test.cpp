// The make core's stereogram: which rows of a pattern the store takes (its own rows
// cyclically, or in a classic run the picture the classic program reads), which
// colours and header the result keeps, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "make/make.h"
#include "make/pcx.h"

namespace {

using make_core::IndexedPicture;

// The salt moves both the reds and the indices, so pictures built with salts 0, 1 and 2 differ in
// palette and in pixels, and a result shows which one it came from.
IndexedPicture picture_of(std::uint32_t width, std::uint32_t height, unsigned salt) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  for (unsigned i = 0; i < 16; ++i) p.colours.push_back({static_cast<std::uint8_t>(i * 16 + salt), 3, 5});
  p.indices.resize(std::size_t{width} * height);
  // The i / width term moves each row on by one more level. At width 640 a row adds 640 * 7 =
  // 4480, a multiple of 16, so without the term all rows would be equal and a wrong row would go
  // unnoticed.
  for (std::size_t i = 0; i < p.indices.size(); ++i) p.indices[i] = static_cast<std::uint16_t>((i * 7 + salt + i / width) % 16);
  return p;
}

// A flat depth input: every level 0, so that each line is its store row repeated.
make_core::DepthInput flat(std::uint32_t width, std::uint32_t height, bool pcx_of_classic_size) {
  make_core::DepthInput input{make_core::Levels(width, height, 15), std::nullopt, {}};
  if (pcx_of_classic_size) {
    // std::get throws if the encoder or decoder returns its other alternative, so a failure here
    // ends the test. Salt 0 keeps this palette apart from those of both pattern pictures.
    const auto file = std::get<std::vector<std::uint8_t>>(make_core::encode_pcx(picture_of(width, height, 0)));
    auto decoded = make_core::decode_pcx(file);
    input.pcx_header = std::get<make_core::PcxPicture>(decoded).header;
    input.pcx_palette = std::get<make_core::PcxPicture>(decoded).palette;
  }
  return input;
}

TEST(MakeStereogram, ThePatternRowsTheStoreTakes) {
  const IndexedPicture own = picture_of(50, 7, 1);
  const IndexedPicture screen = picture_of(640, 480, 2);
  struct Case {
    const char* name;
    bool classic_depth;
    unsigned depth;
    bool with_screen;
    const IndexedPicture* rows;  // the picture whose rows the store takes
  };
  const std::vector<Case> cases = {
      {"no classic run: the pattern's own rows", false, 15, true, &own},
      {"a classic run without the classic picture", true, 15, false, &own},
      {"a classic run: the classic picture", true, 15, true, &screen},
      {"levels 0 to 10 are no classic run", true, 10, true, &own},
  };
  for (const auto& c : cases) {
    // The classic picture is also supplied in cases that must ignore it.
    make_core::Pattern pattern{own, c.with_screen ? std::optional(screen) : std::nullopt};
    make_core::Settings settings;
    settings.period = 40;
    settings.depth = c.depth;
    auto made = make_core::make_stereogram(flat(640, 480, c.classic_depth), &pattern, settings);
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.reason();
    const IndexedPicture& out = made.value();
    EXPECT_EQ(out.colours, c.rows->colours) << c.name;
    std::string wrong;
    for (std::uint32_t y = 0; y < 480 && wrong.empty(); ++y) {
      for (std::uint32_t x = 0; x < 640 && wrong.empty(); ++x) {
        // Rows wrap at the picture's height and columns at the period. With the 50 x 7 picture,
        // pixel (45, 9) expects row 2, column 5, which is index 105; columns 40 to 49 are never
        // expected.
        const auto want = c.rows->indices[std::size_t{y % c.rows->height} * c.rows->width + x % 40];
        // The first mismatch ends both loops, so a case reports one position.
        if (out.indices[std::size_t{y} * 640 + x] != want) wrong = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, "") << c.name;
  }
}

TEST(MakeStereogram, Refusals) {
  make_core::Settings settings;
  settings.period = 40;
  settings.depth = 10;
  const make_core::Pattern narrow{picture_of(39, 4, 0), std::nullopt};
  auto made = make_core::make_stereogram(flat(100, 10, false), &narrow, settings);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.reason(), "the pattern is 39 pixels wide, narrower than the period 40");
  // 20 is exactly half of 40, the smallest refused depth. The null pattern leaves no width to
  // refuse.
  settings.depth = 20;
  made = make_core::make_stereogram(flat(100, 10, false), nullptr, settings);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.reason(), "the depth must be below half the period");
}

}  // namespace
