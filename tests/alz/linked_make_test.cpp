// The linked method over a depth map, in process: the library's links hold on
// flats, steps and narrow bars at every oversampling, full-precision depth, each line's
// random stream and the pattern as free colours, guides at the far separation, seeds and the
// settings that must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "alz/anim.h"
#include "alz/linked_check.h"
#include "alz/linked_make.h"
#include "alz/make.h"
#include "alz/pictures.h"
#include "engine/stereo/random.h"
#include "image/pnm_writer.h"
#include "linked/settings.h"
#include "make/line_stream.h"
#include "make/pattern.h"

namespace {

using DepthAt = std::function<std::uint16_t(std::uint32_t x, std::uint32_t y)>;

// Fills the map line by line from a function of x and y. The size is computed as size_t so that
// the product cannot wrap at 32 bits.
std::vector<std::uint16_t> depth_values(std::uint32_t width, std::uint32_t height, const DepthAt& depth) {
  std::vector<std::uint16_t> values(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) values[std::size_t{y} * width + x] = depth(x, y);
  }
  return values;
}

// The height follows from the number of values, so these must make up whole lines. Sixteen-bit
// samples carry each depth without rounding.
std::vector<std::uint8_t> pgm16(std::uint32_t width, const std::vector<std::uint16_t>& values) {
  return image::write_pgm(width, static_cast<std::uint32_t>(values.size() / width), values,
                          image::GreyDepth::bits16)
      .value();
}

// A failure is recorded with its reason and an empty picture is returned, so the test goes on.
// Tests of expected failures call make_linked_stereogram directly instead.
alz::IndexedPicture made(const std::vector<std::uint8_t>& bytes, const alz::LinkedMakeSettings& settings,
                         const alz::IndexedPicture* pattern = nullptr) {
  auto out = alz::make_linked_stereogram(bytes, pattern, settings);
  EXPECT_TRUE(out.ok()) << out.reason();
  return out.ok() ? std::move(out.value()) : alz::IndexedPicture{};
}

// Sets the two numbers the tests vary; mu, the seed and the rest keep their defaults. Eyes 250
// pixels apart give a far separation of 125.
alz::LinkedMakeSettings with(int oversample, double eye_px = 250.0) {
  alz::LinkedMakeSettings settings;
  settings.geometry.oversample = oversample;
  settings.geometry.eye_px = eye_px;
  return settings;
}

/// A pattern picture of `rows` rows, its 16 colours those of the random dots.
alz::IndexedPicture test_pattern(std::uint32_t width, std::uint32_t rows) {
  alz::IndexedPicture pattern;
  pattern.width = width;
  pattern.height = rows;
  pattern.colours = make_core::random_colours(true);
  for (std::uint32_t y = 0; y < rows; ++y) {
    // 7 and 16 have no common factor, so a row runs through all 16 indices before it repeats, and
    // each row starts 3 further on: row 1 begins 3, 10, 1.
    for (std::uint32_t x = 0; x < width; ++x) pattern.indices.push_back(static_cast<std::uint16_t>((7 * x + 3 * y) % 16));
  }
  return pattern;
}

// --- The library's links hold -----------------------------------------------------

struct LinkCase {
  // Appears in the failure messages only.
  const char* name;
  DepthAt depth;
};

std::uint16_t flat_far(std::uint32_t, std::uint32_t) { return 0; }
std::uint16_t step(std::uint32_t x, std::uint32_t) { return x < 300 ? 0 : 65535; }
std::uint16_t step_down(std::uint32_t x, std::uint32_t y) { return x < 250 + 7 * y ? 50000 : 10000; }
// Six pixels, 320 to 325, at the nearest depth in front of the farthest.
std::uint16_t near_bar(std::uint32_t x, std::uint32_t) { return x >= 320 && x < 326 ? 65535 : 0; }
std::uint16_t ramp(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint16_t>((x * 97 + y * 1013) % 65536); }

const LinkCase kLinkCases[] = {
    {"flat_far", flat_far}, {"step_up", step}, {"step_down_sloping", step_down},
    {"narrow_near_bar", near_bar}, {"noise", ramp},
};

TEST(LinkedMake, KeptLinksHoldWithRandomDotsAndPatternsAtEveryOversampling) {
  const std::uint32_t width = 640, height = 6;
  // The pattern is wider than the far separation of 125 and has fewer rows than the map has lines,
  // so its rows must repeat.
  const auto pattern = test_pattern(130, 4);
  for (const auto& c : kLinkCases) {
    const auto values = depth_values(width, height, c.depth);
    const auto bytes = pgm16(width, values);
    for (const int oversample : {1, 2, 3, 8}) {
      for (const bool patterned : {false, true}) {
        const auto settings = with(oversample);
        const auto out = made(bytes, settings, patterned ? &pattern : nullptr);
        EXPECT_EQ(alz_test::broken_link(out, 0, values, width, settings.geometry), "")
            << c.name << ", oversample " << oversample << (patterned ? ", pattern" : ", random dots");
        // Random dots and the test pattern both have 16 colours, so a larger index would point
        // outside the palette.
        EXPECT_TRUE(std::all_of(out.indices.begin(), out.indices.end(), [](std::uint16_t i) { return i < 16; }))
            << c.name;
      }
    }
  }
}

TEST(LinkedMake, ANarrowNearBarLeavesTheFarPlaneItHidesUnlinked) {
  // The bar hides points of the far plane behind it from one eye; their pairs are
  // dropped, so some pixel one far separation right of another differs from it there.
  const std::uint32_t width = 640;
  const auto values = depth_values(width, 1, near_bar);
  const auto out = made(pgm16(width, values), with(1));
  // Half of 250, the separation of the far plane at one sample a pixel.
  const unsigned s = 125;
  std::size_t differing = 0;
  // Each comparison adds 0 or 1. Unlinked pixels can still agree by chance, about one time in 16,
  // so the count may fall short of the number of dropped links.
  for (std::uint32_t x = s; x < width; ++x) differing += out.indices[x] != out.indices[x - s];
  // 6 is the width of the bar in pixels.
  EXPECT_GT(differing, 6u);
}

// --- Flat pictures and full precision ------------------------------------------------

TEST(LinkedMake, OnAFlatPictureEachPixelEqualsThePixelOneSeparationToItsLeft) {
  // Neighbouring depth values whose separations differ: a mapping onto a few levels
  // would give both the same picture.
  linked::Settings geometry;
  std::uint16_t boundary = 0;
  // Looks for the first depth from 30000 up whose separation differs from that of the next value.
  // Stopping before 65535 keeps v + 1 within 16 bits, and a boundary still at 0 means that none
  // was found.
  for (std::uint32_t v = 30000; v < 65535; ++v) {
    if (linked::separation(geometry, static_cast<std::uint16_t>(v)) !=
        linked::separation(geometry, static_cast<std::uint16_t>(v + 1))) {
      boundary = static_cast<std::uint16_t>(v);
      break;
    }
  }
  ASSERT_NE(boundary, 0);
  const std::uint32_t width = 500, height = 3;
  for (const std::uint16_t level : {std::uint16_t{0}, boundary, static_cast<std::uint16_t>(boundary + 1),
                                    std::uint16_t{65535}}) {
    const auto values = depth_values(width, height, [&](std::uint32_t, std::uint32_t) { return level; });
    // At one sample a pixel the separation counts whole pixels, so s below can be used directly as
    // a distance in the row.
    const auto out = made(pgm16(width, values), with(1));
    const std::size_t s = linked::separation(geometry, level);
    ASSERT_EQ(out.indices.size(), std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint16_t* row = out.indices.data() + std::size_t{y} * width;
      // The first s pixels have no partner to their left, so the comparison starts at pixel s.
      for (std::size_t x = s; x < width; ++x) {
        ASSERT_EQ(row[x], row[x - s]) << "depth " << level << ", line " << y << ", pixel " << x;
      }
      // The pixels of the first separation are free and differ somewhere from the
      // next ones, so no shorter repeat hides in them.
      EXPECT_FALSE(std::equal(row + s - 1, row + 2 * s - 1, row + s)) << "depth " << level;
    }
  }
}

TEST(LinkedMake, FreePixelsTakeTheirLinesOwnStreamOrThePatternRows) {
  const std::uint32_t width = 300, height = 5;
  const auto values = depth_values(width, height, flat_far);
  const auto bytes = pgm16(width, values);
  auto settings = with(1);
  settings.seed = 77;
  const auto random_out = made(bytes, settings);
  for (std::uint32_t y = 0; y < height; ++y) {
    // The stream is made anew from the seed and the line number, so a line's dots do not depend on
    // the lines above it.
    engine::stereo::RandomSource random = make_core::line_stream(77, y);
    for (std::uint32_t x = 0; x < 125; ++x) {
      // One number is drawn for each free pixel, from left to right. An extra or a missing draw
      // would shift all the later dots of the line.
      ASSERT_EQ(random_out.indices[std::size_t{y} * width + x], random.below(16)) << "line " << y << ", pixel " << x;
    }
  }
  EXPECT_EQ(random_out.colours, make_core::random_colours(false));
  settings.grey = true;
  EXPECT_EQ(made(bytes, settings).colours, make_core::random_colours(true));

  const auto pattern = test_pattern(131, 3);
  const auto patterned = made(bytes, settings, &pattern);
  EXPECT_EQ(patterned.colours, pattern.colours);
  const auto shifts = make_core::pattern_shifts(77, height, 131);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < 125; ++x) {
      // The line's shift is added before wrapping, so with a shift of 10 pixel 124 takes column
      // 134 % 131 = 3.
      ASSERT_EQ(patterned.indices[std::size_t{y} * width + x],
                pattern.indices[(y % 3) * 131 + (x + shifts[y]) % 131])
          << "line " << y << ", pixel " << x;
    }
  }
}

TEST(LinkedMake, APcxIndexIsDepthIndexTimes65535Over15) {
  const std::uint32_t width = 400, height = 4;
  alz::IndexedPicture depth_picture;
  depth_picture.width = width;
  depth_picture.height = height;
  depth_picture.colours = make_core::random_colours(true);
  std::vector<std::uint16_t> values;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto index = static_cast<std::uint16_t>((x / 25 + y) % 16);
      depth_picture.indices.push_back(index);
      // 65535 / 15 is exactly 4369, so nothing is rounded: index 3 becomes 13107 and index 15
      // becomes 65535.
      values.push_back(static_cast<std::uint16_t>(index * 65535 / 15));
    }
  }
  auto pcx = alz::encode(depth_picture, alz::Format::pcx, {});
  ASSERT_TRUE(pcx.ok()) << pcx.reason();
  const auto settings = with(2);
  const auto from_pcx = made(pcx.value(), settings);
  // The same depths as a PGM must give the same indices, which shows that the PCX indices were
  // turned into exactly these values.
  const auto from_pgm = made(pgm16(width, values), settings);
  EXPECT_EQ(from_pcx.indices, from_pgm.indices);
  EXPECT_EQ(from_pcx.colours, depth_picture.colours);  // the PCX's own palette
  EXPECT_TRUE(from_pcx.pcx_header.has_value());
  EXPECT_EQ(alz_test::broken_link(from_pcx, 0, values, width, settings.geometry), "");
}

// --- Guides -------------------------------------------------------------------------

TEST(LinkedMake, GuideDiscsStandTheFarSeparationApartAboveThePicture) {
  struct GuideCase {
    double eye_px;
    int oversample;
    unsigned apart;
  };
  // The distance is half of eye_px in whole pixels whatever the oversampling, and a half rounds
  // up: 251 gives 125.5 and so 126.
  const GuideCase cases[] = {{250, 1, 125}, {250, 4, 125}, {251, 1, 126}, {251, 3, 126}, {90, 8, 45}};
  const std::uint32_t width = 400, height = 3;
  const auto values = depth_values(width, height, step);
  for (const auto& c : cases) {
    auto settings = with(c.oversample, c.eye_px);
    settings.guides = true;
    ASSERT_EQ(alz::far_separation(settings), c.apart);
    // One sample a pixel makes the library's separation at depth 0 count pixels, so that it can be
    // compared with the guides' distance.
    linked::Settings whole = settings.geometry;
    whole.oversample = 1;
    EXPECT_EQ(linked::separation(whole, 0), c.apart);
    const auto out = made(pgm16(width, values), settings);
    const unsigned band = make_core::guide_band_height(c.apart);
    ASSERT_EQ(out.height, height + band);
    EXPECT_EQ(alz_test::broken_link(out, band, values, width, settings.geometry), "") << c.eye_px;
    // The discs' centres, in half pixels, from the dark pixels on each side of the middle.
    const auto dark = out.indices[(band / 2) * width + width / 2 + c.apart / 2];
    long sum[2] = {0, 0}, count[2] = {0, 0};
    for (std::uint32_t y = 0; y < band; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        if (out.indices[std::size_t{y} * width + x] != dark) continue;
        const int side = x >= width / 2 ? 1 : 0;
        // The centre of pixel x is 2x + 1 half pixels from the left edge. Working in half pixels
        // keeps the sums whole even when an odd distance puts the discs' centres between pixels.
        sum[side] += 2 * static_cast<long>(x) + 1;
        ++count[side];
      }
    }
    ASSERT_GT(count[0], 0);
    // Both discs need the same number of pixels, and at least one, because the difference of the
    // sums is divided by that one count below.
    ASSERT_EQ(count[0], count[1]);
    // For 125 apart in a picture 400 wide, the centres lie at 275 and 525 half pixels. Their
    // difference is 250, twice 125, and their sum is 800, twice the width, which shows that the
    // pair is centred.
    EXPECT_EQ((sum[1] - sum[0]) / count[0], 2 * static_cast<long>(c.apart)) << c.eye_px;
    EXPECT_EQ(sum[0] + sum[1], 2 * count[0] * static_cast<long>(width)) << "centred, " << c.eye_px;
  }
}

// --- Seeds, settings and inputs -------------------------------------------------------

TEST(LinkedMake, TheSeedAloneChoosesTheDots) {
  const auto values = depth_values(300, 4, step_down);
  const auto bytes = pgm16(300, values);
  auto settings = with(3);
  const auto first = made(bytes, settings);
  EXPECT_EQ(made(bytes, settings).indices, first.indices);
  settings.seed = 2;
  // Indices are compared and not colours, since the palette does not depend on the seed.
  EXPECT_NE(made(bytes, settings).indices, first.indices);
}

TEST(LinkedMake, BadSettingsAndInputsFailWithAReason) {
  const auto bytes = pgm16(20, depth_values(20, 2, step));
  struct BadCase {
    double eye_px;
    double mu;
    int oversample;
  };
  // Each case has one value out of range: mu at either end of its open range, oversampling just
  // outside 1 to 8, or eyes half a pixel apart.
  const BadCase cases[] = {{250, 0.0, 1}, {250, 1.0, 1}, {250, 0.5, 0}, {250, 0.5, 9}, {0.5, 0.5, 1}};
  for (const auto& c : cases) {
    alz::LinkedMakeSettings settings;
    settings.geometry.eye_px = c.eye_px;
    settings.geometry.mu = c.mu;
    settings.geometry.oversample = c.oversample;
    const auto out = alz::make_linked_stereogram(bytes, nullptr, settings);
    EXPECT_FALSE(out.ok()) << c.eye_px << " " << c.mu << " " << c.oversample;
  }
  const std::vector<std::uint8_t> junk = {'n', 'o', 't'};
  EXPECT_FALSE(alz::make_linked_stereogram(junk, nullptr, {}).ok());
  alz::IndexedPicture empty_pattern;
  // A pattern of no pixels is an error; it does not count as no pattern, which would mean random
  // dots.
  EXPECT_FALSE(alz::make_linked_stereogram(bytes, &empty_pattern, {}).ok());
}

TEST(LinkedMake, ParametersTextReadsBackToTheSameNumbers) {
  alz::LinkedMakeSettings settings;
  EXPECT_EQ(alz::linked_parameters_text(settings), "method=linked eye-px=250 mu=0.3333333333333333 oversample=1 seed=1");
  // 96 * 2.7 and 0.1 have no exact binary form, so they come back equal only if the text holds
  // enough digits.
  settings.geometry.eye_px = 96 * 2.7;
  settings.geometry.mu = 0.1;
  settings.geometry.oversample = 4;
  // This seed is above 2,147,483,647, so it would come out negative if it were written as a signed
  // 32-bit number.
  settings.seed = 4000000000u;
  const std::string text = alz::linked_parameters_text(settings);
  double eye = 0, mu = 0;
  int oversample = 0;
  unsigned long seed = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "method=linked eye-px=%lf mu=%lf oversample=%d seed=%lu", &eye, &mu,
                        &oversample, &seed),
            4)
      << text;
  // Exact equality is meant here: the chunk is there to make the same picture again, and a nearly
  // equal number could move a separation.
  EXPECT_EQ(eye, settings.geometry.eye_px);
  EXPECT_EQ(mu, settings.geometry.mu);
  EXPECT_EQ(oversample, 4);
  EXPECT_EQ(seed, 4000000000u);
}

}  // namespace

// Until anim takes the make core's line streams, its steady dots must stay the same
// rule as the linked method's.
TEST(LinkedMake, LinesDrawFromTheStreamsOfAnimsSteadyDots) {
  EXPECT_EQ(alz::kLineStride, make_core::kLineStride);
  // The seeds and lines include both small values and ones at the top of the 32-bit range, where
  // two ways of combining them could wrap differently.
  for (std::uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu}) {
    for (std::uint32_t line : {0u, 1u, 479u, 0xFFFFFFFEu}) {
      // The streams are compared as they are returned, before anything is drawn from them.
      EXPECT_EQ(alz::line_stream(seed, line), make_core::line_stream(seed, line)) << seed << ", " << line;
    }
  }
}
