// The stereogram of one depth map, in process: the rule on pictures of any size and
// kind, the depth mapping, seeds, patterns, guides and the inputs that must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "alz/convert.h"
#include "alz/inputs.h"
#include "alz/linked_make.h"
#include "alz/make.h"
#include "alz/pictures.h"
#include "alz/reveal_command.h"
#include "image/decode.h"
#include "image/png_writer.h"
#include "image/pnm_writer.h"

namespace {

using alz_test::Kind;

// Builds depth maps and other pictures in memory, makes stereograms of them and checks the result
// against the map it came from. A test typically writes a map with pgm16 or depth_file, sets
// period and depth, and makes the picture; read_depth then reads the same bytes again at the same
// depth, and rule_breach compares picture and levels. The two depths have to agree, or the
// comparison has no meaning. Further tests feed inputs that must be refused, and send pictures
// through encoding, fitting and conversion and back. Tests share no state, since each builds its
// own input.
std::vector<std::uint8_t> pgm16(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t> values) {
  return image::write_pgm(width, height, values, image::GreyDepth::bits16).value();
}

// Makes a picture that is expected to succeed. A function that returns a value cannot use ASSERT,
// so a failure is recorded with its reason and an empty picture comes back; callers check sizes
// with ASSERT before they index into it.
alz::IndexedPicture made(const std::vector<std::uint8_t>& bytes, const alz::MakeSettings& settings,
                         const alz::IndexedPicture* pattern = nullptr) {
  // The optional lives until the call below has returned, because make_stereogram gets only a
  // pointer to what it holds. Without a pattern that pointer is null, which asks for random dots.
  const std::optional<make_core::Pattern> rows =
      pattern ? std::optional(make_core::Pattern{*pattern, std::nullopt}) : std::nullopt;
  auto out = alz::make_stereogram(bytes, rows ? &*rows : nullptr, settings);
  EXPECT_TRUE(out.ok()) << out.reason();
  return out.ok() ? std::move(out.value()) : alz::IndexedPicture{};
}

// --- The rule on every size and kind -----------------------------------------------

using RuleCase = std::tuple<std::uint32_t, std::uint32_t, Kind, bool>;
class StereogramRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(StereogramRule, EachPixelRepeatsOnePeriodToItsLeftOnFlatStretches) {
  const auto [width, height, kind, cross_eyed] = GetParam();
  const auto bytes = alz_test::depth_file(kind, width, height, alz_test::steps);
  alz::MakeSettings settings;
  settings.period = 90;
  settings.depth = 30;
  settings.cross_eyed = cross_eyed;
  const auto out = made(bytes, settings);
  ASSERT_EQ(out.width, width);
  ASSERT_EQ(out.height, height);
  // A fatal check, since the lines after it walk the indices by position. The product is taken in
  // size_t so that it cannot wrap at 32 bits.
  ASSERT_EQ(out.indices.size(), std::size_t{width} * height);
  EXPECT_EQ(out.colours.size(), 16u);
  EXPECT_TRUE(std::all_of(out.indices.begin(), out.indices.end(), [](std::uint16_t i) { return i < 16; }));
  // The levels come from a second reading of the same bytes, not from anything the maker returns,
  // so the picture is judged against the map itself.
  auto levels = alz::read_depth(bytes, settings.depth);
  ASSERT_TRUE(levels.ok()) << levels.reason();
  EXPECT_EQ(alz_test::rule_breach(out, levels.value().levels, settings.period, cross_eyed), "");
  // The steps reach all three heights wherever the picture is wide or tall enough.
  if (width > 600) {
    // Both positions lie in the first row, so the index is simply the column. Column 600 exists
    // only in pictures wider than 600, hence the condition above.
    EXPECT_EQ(levels.value().levels.at(300), 10u);  // a third of the depth
    EXPECT_EQ(levels.value().levels.at(600), 30u);
  }
}

// Crosses five sizes with five picture kinds and both ways of viewing, 50 cases in all. A size
// added here adds ten cases.
std::vector<RuleCase> rule_cases() {
  std::vector<RuleCase> cases;
  // The narrowest map a period of 90 takes, and larger ones.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{90, 1}, {97, 3}, {641, 480}, {1920, 1080}, {3000, 17}};
  for (const auto& [w, h] : sizes) {
    for (const Kind kind : {Kind::grey8, Kind::grey16, Kind::palette, Kind::rgb, Kind::alpha}) {
      for (const bool cross : {false, true}) cases.emplace_back(w, h, kind, cross);
    }
  }
  return cases;
}

// GoogleTest wants parameter names that are unique and hold only letters, digits and underscores,
// so size, kind and viewing way all go into the name: a cross-eyed case of 97 by 3 starts with
// 97x3_ and ends with _cross.
std::string rule_case_name(const ::testing::TestParamInfo<RuleCase>& info) {
  const auto& [w, h, kind, cross] = info.param;
  return std::to_string(w) + "x" + std::to_string(h) + "_" + alz_test::kind_name(kind) +
         (cross ? "_cross" : "_parallel");
}

INSTANTIATE_TEST_SUITE_P(SizesAndKinds, StereogramRule, ::testing::ValuesIn(rule_cases()), rule_case_name);

// --- Depth values onto levels --------------------------------------------------------

struct LevelCase {
  // The 16-bit grey as it is written into the file.
  std::uint16_t value;
  // The level that 65535 has to reach.
  unsigned top;
  // The level expected for value, which is value * top / 65535 rounded to the nearest whole
  // number.
  unsigned level;
};

TEST(DepthLevels, ValuesMapOntoZeroToDepthByRounding) {
  // Several cases sit on either side of a rounding edge: 1311 * 25 / 65535 is 0.5001 and gives 1,
  // while 1310 gives 0.4997 and so 0. With a top of 1 the edge lies between 32767 and 32768. 21845
  // is exactly a third of 65535, so it gives 5 of 15.
  const LevelCase cases[] = {
      {0, 25, 0},       {65535, 25, 25}, {32767, 1, 0},   {32768, 1, 1},
      {65535, 1000, 1000}, {1311, 25, 1},  {1310, 25, 0},   {21845, 15, 5},
  };
  for (const auto& c : cases) {
    // One byte a level, or two in the decoded values' own memory: the same levels.
    for (const bool wide : {false, true}) {
      // The tested value stands between 0 and 65535, so the row spans the full range in each case,
      // and pixel 2 can check that white lands on top itself.
      auto read = alz::read_depth(pgm16(3, 1, {0, c.value, 65535}), c.top, wide);
      ASSERT_TRUE(read.ok());
      const alz::Levels& levels = read.value().levels;
      EXPECT_EQ(levels.at(1), c.level) << "value " << c.value << " onto 0.." << c.top << (wide ? ", wide" : "");
      EXPECT_EQ(levels.at(2), c.top);
      // A byte holds levels up to 255. The one-byte store must therefore be empty when two bytes
      // were asked for, and also when top is 256 or more, as in the case of 1000.
      EXPECT_EQ(levels.narrow().empty(), wide || c.top >= 256);
    }
  }
}

TEST(DepthLevels, PcxIndexIsItsFifteenthOfTheDepth) {
  alz::IndexedPicture ramp;
  ramp.width = 16;
  ramp.height = 1;
  ramp.colours = make_core::random_colours(true);
  // Pixel i holds index i, so the position read back below is also the index that was written.
  for (std::uint16_t i = 0; i < 16; ++i) ramp.indices.push_back(i);
  const auto pcx = alz::encode(ramp, alz::Format::pcx, {}).value();
  for (const unsigned top : {15u, 30u, 7u}) {
    auto read = alz::read_depth(pcx, top);
    ASSERT_TRUE(read.ok()) << read.reason();
    for (unsigned i = 0; i < 16; ++i) {
      // This is i * top / 15 rounded to nearest in whole numbers: doubling both sides and adding
      // 15 before dividing by 30 adds the half. Index 8 at depth 7 is 56 / 15 = 3.73, and (112 +
      // 15) / 30 gives 4.
      EXPECT_EQ(read.value().levels.at(i), (i * top * 2 + 15) / 30) << "index " << i << " depth " << top;
    }
    // Reading a PCX map also hands back its header, beside the levels.
    EXPECT_TRUE(read.value().pcx_header.has_value());
  }
}

// --- Seeds, patterns, guides ----------------------------------------------------------

TEST(MakeStereogram, SameInputSameBytesAndAnotherSeedAnotherPicture) {
  const auto bytes = alz_test::depth_file(Kind::grey16, 400, 60, alz_test::steps);
  alz::MakeSettings settings;
  const auto first = made(bytes, settings);
  EXPECT_EQ(made(bytes, settings).indices, first.indices);
  // The first picture used the default seed, so this comparison needs that default to be something
  // other than 2.
  settings.seed = 2;
  EXPECT_NE(made(bytes, settings).indices, first.indices);
}

// A hill over slopes: every line has its own mix of levels, so lines take different
// numbers of draws and a line started from the wrong random state shows.
std::uint16_t hill(std::uint32_t x, std::uint32_t y) {
  // The hill is an ellipse around (960, 540), the middle of the 1920 by 1080 map, reaching 500
  // columns and 300 rows from there. Outside it the value below zero is cut to 0, which leaves
  // only the slopes.
  const double dx = (static_cast<double>(x) - 960.0) / 500.0, dy = (static_cast<double>(y) - 540.0) / 300.0;
  const double top = std::max(0.0, 1.0 - dx * dx - dy * dy);
  // The slopes climb by 7 a column and 3 a row and start again at 997. At the centre 7 * 960 + 3 *
  // 540 = 8340 leaves 364, so the sum is 0.6 + 0.4 * 364 / 997, about 0.746 of white. The sum
  // stays below 1, so the result fits 16 bits.
  return static_cast<std::uint16_t>(std::lround(65535.0 * std::min(1.0, 0.6 * top + 0.4 * ((x * 7 + y * 3) % 997) / 997.0)));
}

// One setup that is made with one thread and then again with several. The name is used only in
// failure messages.
struct ThreadsCase {
  const char* name;
  unsigned period, depth;
  bool cross_eyed, guides, pattern;
};

TEST(MakeStereogram, EveryThreadCountGivesTheOneThreadPicture) {
  const auto bytes = alz_test::depth_file(Kind::grey16, 1920, 1080, hill);
  alz::IndexedPicture pattern;
  pattern.width = 700;
  // Five rows repeat over 1080 lines, so the row a line takes depends on its place in the whole
  // picture. The width of 700 leaves room for the periods of the pattern cases, 125 and 90.
  pattern.height = 5;
  for (unsigned i = 0; i < 256; ++i) pattern.colours.push_back({static_cast<std::uint8_t>(i), 1, 2});
  for (std::uint32_t i = 0; i < pattern.width * pattern.height; ++i) {
    pattern.indices.push_back(static_cast<std::uint16_t>((i * 131 + i / 7) % 256));
  }
  const ThreadsCase cases[] = {
      {"random dots", 125, 25, false, false, false},
      {"random dots, cross-eyed", 125, 25, true, false, false},
      {"pattern", 125, 25, false, false, true},
      {"pattern, cross-eyed, guides", 90, 40, true, true, true},
      // More than 255 levels: two bytes a level, made in place without a band.
      {"wide levels", 700, 300, false, false, false},
      {"wide levels, guides", 700, 300, true, true, false},
  };
  for (const auto& c : cases) {
    alz::MakeSettings settings;
    settings.period = c.period;
    settings.depth = c.depth;
    settings.cross_eyed = c.cross_eyed;
    settings.guides = c.guides;
    const make_core::Pattern rows{pattern, std::nullopt};
    const make_core::Pattern* with = c.pattern ? &rows : nullptr;
    // The picture made on one thread is the reference for the runs below, so it has to succeed
    // before they mean anything.
    auto one = alz::make_stereogram(bytes, with, settings, 1);
    ASSERT_TRUE(one.ok()) << c.name << ": " << one.reason();
    ASSERT_EQ(one.value().height, 1080 + (c.guides ? make_core::guide_band_height(c.period) : 0)) << c.name;
    auto levels = alz::read_depth(bytes, c.depth);
    ASSERT_TRUE(levels.ok());
    // rule_breach sets picture and levels side by side, line for line. A guide band adds lines
    // that have no levels, so only cases without guides are checked against the rule.
    if (!c.guides) {
      EXPECT_EQ(alz_test::rule_breach(one.value(), levels.value().levels, c.period, c.cross_eyed), "") << c.name;
    }
    // 2 and 8 divide the 1080 lines evenly, 13 does not, so uneven shares of the work are tried as
    // well.
    for (const unsigned threads : {2u, 8u, 13u}) {
      auto many = alz::make_stereogram(bytes, with, settings, threads);
      ASSERT_TRUE(many.ok()) << c.name << ": " << many.reason();
      // Comparing inside EXPECT_TRUE keeps the failure message to the case and the thread count,
      // without printing parts of two vectors of over two million entries.
      EXPECT_TRUE(many.value().indices == one.value().indices) << c.name << " on " << threads << " threads";
      EXPECT_EQ(many.value().colours, one.value().colours) << c.name;
    }
  }
}

TEST(MakeStereogram, PatternRowsAreTakenCyclicallyWithTheirColours) {
  alz::IndexedPicture pattern;
  pattern.width = 130;
  pattern.height = 3;
  // The red value wraps at 256, so entries 256 to 299 have the same colours as entries 0 to 43.
  // The table must come back with its repeats in place.
  for (unsigned i = 0; i < 300; ++i) pattern.colours.push_back({static_cast<std::uint8_t>(i), 7, 9});
  for (std::uint32_t i = 0; i < pattern.width * pattern.height; ++i) {
    // 37 and 300 have no common factor, so the first 300 pixels use every entry of the table once.
    pattern.indices.push_back(static_cast<std::uint16_t>((i * 37) % 300));
  }
  alz::MakeSettings settings;
  settings.period = 100;
  settings.depth = 10;
  const auto flat = pgm16(250, 7, std::vector<std::uint16_t>(250 * 7, 0));
  const auto out = made(flat, settings, &pattern);
  EXPECT_EQ(out.colours, pattern.colours);
  for (std::uint32_t y = 0; y < 7; ++y) {
    for (std::uint32_t x = 0; x < 250; ++x) {
      // Level 0 throughout: each line is its pattern row's first 100 entries repeated.
      ASSERT_EQ(out.indices[y * 250 + x], pattern.indices[(y % 3) * 130 + x % 100]) << x << "," << y;
    }
  }
  // Many colours go out as RGB, and come back with the same colours.
  const auto png = alz::encode(out, alz::Format::png, {}).value();
  const auto back = image::read_colour(png).value();
  for (std::size_t i = 0; i < out.indices.size(); ++i) {
    // Compared by colour, since the decoded picture has a table of its own and may number the same
    // colours differently.
    ASSERT_EQ(back.colours[back.indices[i]], out.colours[out.indices[i]]);
  }
}

TEST(MakeStereogram, GuidesAddABandWithTwoDarkDotsOnePeriodApart) {
  alz::MakeSettings settings;
  settings.period = 80;
  settings.depth = 10;
  settings.guides = true;
  const auto flat = pgm16(300, 20, std::vector<std::uint16_t>(300 * 20, 0));
  const auto out = made(flat, settings);
  const unsigned band = make_core::guide_band_height(80);
  ASSERT_EQ(out.height, 20 + band);
  // The row through the middle of the band, where the dots are looked for.
  const unsigned middle = band / 2;
  // White background, black dots at 150 - 40 and 150 + 40.
  EXPECT_EQ(out.indices[0], 15);
  EXPECT_EQ(out.indices[middle * 300 + 110], 0);
  EXPECT_EQ(out.indices[middle * 300 + 190], 0);
  // Halfway between the dots the background must show, so one dark bar across both places would
  // not pass.
  EXPECT_EQ(out.indices[middle * 300 + 150], 15);
  // The stereogram itself sits below, unchanged.
  settings.guides = false;
  // The same map and seed without guides, to be matched with the lines that follow the band; band
  // * 300 skips the band's pixels.
  const auto plain = made(flat, settings);
  EXPECT_TRUE(std::equal(plain.indices.begin(), plain.indices.end(), out.indices.begin() + band * 300));
}

// --- Inputs that fail, and extremes that work ------------------------------------------

std::vector<std::uint8_t> broken_png() {
  auto png = alz_test::depth_file(Kind::grey8, 64, 64, alz_test::steps);
  png[png.size() / 2] ^= 0x5A;  // inside the image data: its checksum no longer holds
  return png;
}

std::vector<std::uint8_t> truncated_png() {
  auto png = alz_test::depth_file(Kind::grey8, 64, 64, alz_test::steps);
  // The cut takes the closing IEND chunk, which is 12 bytes long, and 28 bytes before it.
  png.resize(png.size() - 40);
  return png;
}

std::vector<std::uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// An input and the settings it is made with, where making it must fail. The bytes go to the maker
// as they are, since several of them are no valid picture at all.
struct FailureCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  unsigned period;
  unsigned depth;
};

TEST(MakeStereogram, BadInputsFailWithAReason) {
  const FailureCase cases[] = {
      {"empty", {}, 125, 25},
      {"not a picture", text_bytes("hello, world\n"), 125, 25},
      {"truncated PNG", truncated_png(), 125, 25},
      {"corrupt PNG", broken_png(), 125, 25},
      {"0x0 PGM", text_bytes("P5\n0 0\n255\n"), 125, 25},
      {"PGM short of data", text_bytes("P5\n10 10\n255\nabc"), 125, 25},
      {"PCX header only", std::vector<std::uint8_t>(60, 10), 125, 25},
      {"store past its limit", pgm16(1, 70000, std::vector<std::uint16_t>(70000, 0)), 5000, 100},
      {"depth not below half the period", pgm16(1, 1, {0}), 10, 5},
  };
  for (const auto& c : cases) {
    alz::MakeSettings settings;
    settings.period = c.period;
    settings.depth = c.depth;
    auto out = alz::make_stereogram(c.bytes, nullptr, settings);
    EXPECT_FALSE(out.ok()) << c.name;
    // The reason is read only after a failure. EXPECT rather than ASSERT lets the remaining cases
    // run when one input is accepted.
    if (!out.ok()) {
      EXPECT_FALSE(out.reason().empty()) << c.name;
    }
  }
}

TEST(MakeStereogram, ExtremeSizesAndPeriodsWork) {
  struct Extreme {
    std::uint32_t width, height;
    unsigned period, depth;
  };
  // The limits of the settings: a width equal to the period, a period of 1 with no depth, and
  // depth 2499 in a period of 5000, the greatest that stays below half. A width of 70000 does not
  // fit in 16 bits, so a column kept in too small a type would show.
  const Extreme cases[] = {{1, 1, 1, 0}, {70000, 1, 125, 25}, {70000, 1, 5000, 1000}, {5000, 2, 5000, 2499},
                           {500, 3, 1, 0}};
  for (const auto& c : cases) {
    std::vector<std::uint16_t> values(std::size_t{c.width} * c.height);
    // The steps follow the running index instead of the column, so in a map of several rows the
    // second row goes on where the first one ended.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = alz_test::steps(static_cast<std::uint32_t>(i), 0);
    const auto bytes = pgm16(c.width, c.height, values);
    alz::MakeSettings settings;
    settings.period = c.period;
    settings.depth = c.depth;
    const auto out = made(bytes, settings);
    ASSERT_EQ(out.indices.size(), values.size());
    auto levels = alz::read_depth(bytes, c.depth);
    EXPECT_EQ(alz_test::rule_breach(out, levels.value().levels, c.period, false), "")
        << c.width << "x" << c.height << " period " << c.period;
    // PCX is left out because a width of 70000 is past kPcxMaxWidth.
    for (const auto format : {alz::Format::png, alz::Format::pgm, alz::Format::ppm}) {
      EXPECT_TRUE(alz::encode(out, format, {}).ok());
    }
  }
}

// A map narrower than the period (linked: the far separation) has no room for a
// pair of pixels: both methods refuse it with the same reason, whatever its kind.
TEST(MakeStereogram, MapsNarrowerThanThePeriodAreRefusedByBothMethods) {
  // A map width with matching settings for both methods: eye_px is twice the period, so 250 gives
  // the far separation 125 and both methods have the same limit.
  struct Narrow {
    std::uint32_t width;
    unsigned period;       // classic
    double eye_px;         // linked: far separation eye_px / 2
    bool refused;
    std::string reason;    // of the classic run; the linked one names the far separation
  };
  // 124, 125 and 126 surround the limit: a map exactly as wide as the period is still accepted.
  // The width of 1 also checks the singular "pixel" in the message.
  const Narrow cases[] = {
      {1, 2, 4, true, "the depth map is 1 pixel wide, narrower than the period 2: it holds no stereogram"},
      {3, 125, 250, true, "the depth map is 3 pixels wide, narrower than the period 125: it holds no stereogram"},
      {124, 125, 250, true, "the depth map is 124 pixels wide, narrower than the period 125"},
      {125, 125, 250, false, ""},
      {126, 125, 250, false, ""},
  };
  for (const auto& c : cases) {
    for (const auto kind : {alz_test::Kind::grey8, alz_test::Kind::palette}) {
      SCOPED_TRACE(std::to_string(c.width) + " wide, " + alz_test::kind_name(kind));
      const auto bytes = alz_test::depth_file(kind, c.width, 2, alz_test::steps);
      alz::MakeSettings settings;
      settings.period = c.period;
      // A fifth of the period, 25 for 125 and 0 for 2, stays below half of it, so a refusal can
      // only come from the width.
      settings.depth = c.period / 5;
      const auto classic = alz::make_stereogram(bytes, nullptr, settings);
      alz::LinkedMakeSettings linked;
      linked.geometry.eye_px = c.eye_px;
      const auto by_links = alz::make_linked_stereogram(bytes, nullptr, linked);
      EXPECT_EQ(classic.ok(), !c.refused);
      EXPECT_EQ(by_links.ok(), !c.refused);
      if (!c.refused) continue;
      if (!classic.ok()) {
        // rfind with position 0 tests for a prefix, so the 124 case can give just the beginning of
        // the message.
        EXPECT_EQ(classic.reason().rfind(c.reason, 0), 0u) << classic.reason();
      }
      if (!by_links.ok()) {
        // Only the end of the linked message is looked for, with the separation as a whole number,
        // because c.reason is worded for the classic method.
        EXPECT_NE(by_links.reason().find("narrower than the far separation " + std::to_string(c.period) +
                                         ": it holds no stereogram"),
                  std::string::npos)
            << by_links.reason();
      }
    }
  }
}

// A pattern narrower than the period (linked: the far separation) cannot fill a
// pair: both methods refuse it, naming its width, in the singular for one pixel.
TEST(MakeStereogram, PatternsNarrowerThanThePeriodAreRefusedByBothMethods) {
  const auto bytes = alz_test::depth_file(Kind::grey8, 200, 4, alz_test::steps);
  // 1 tests the singular, 9 is the widest that is refused and 10 the narrowest that is accepted.
  for (const std::uint32_t width : {1u, 9u, 10u}) {
    SCOPED_TRACE(std::to_string(width) + " wide");
    alz::IndexedPicture pattern;
    pattern.width = width;
    pattern.height = 2;
    pattern.colours = {{0, 0, 0}, {255, 255, 255}};
    pattern.indices.assign(static_cast<std::size_t>(width) * 2, 1);
    alz::MakeSettings settings;
    settings.period = 10;
    settings.depth = 2;
    const make_core::Pattern rows{pattern, std::nullopt};
    const auto classic = alz::make_stereogram(bytes, &rows, settings);
    alz::LinkedMakeSettings linked;
    linked.geometry.eye_px = 20;
    const auto by_links = alz::make_linked_stereogram(bytes, &pattern, linked);
    // Both messages below name 10, so this makes sure that an eye_px of 20 really gives the same
    // limit as the period.
    ASSERT_EQ(alz::far_separation(linked), 10u);
    const std::string size = std::to_string(width) + (width == 1 ? " pixel" : " pixels");
    if (width >= 10) {
      EXPECT_TRUE(classic.ok()) << classic.reason();
      EXPECT_TRUE(by_links.ok()) << by_links.reason();
      continue;
    }
    ASSERT_FALSE(classic.ok());
    ASSERT_FALSE(by_links.ok());
    EXPECT_EQ(classic.reason(), "the pattern is " + size + " wide, narrower than the period 10");
    EXPECT_EQ(by_links.reason(), "the pattern is " + size + " wide, narrower than the far separation 10");
  }
}

// Tries PCX at its two limits, width and number of colours. Each time a picture just past the
// limit must be refused, and the same picture brought back to it must survive writing and reading.
TEST(Encode, PcxRefusesManyColoursAndWidthsPastItsLimit) {
  alz::IndexedPicture wide;
  wide.width = alz::kPcxMaxWidth + 1;
  wide.height = 1;
  wide.colours = make_core::random_colours(false);
  wide.indices.assign(wide.width, 3);
  auto refused = alz::encode(wide, alz::Format::pcx, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.reason().find("7872"), std::string::npos) << refused.reason();
  wide.width = alz::kPcxMaxWidth;
  wide.indices.resize(wide.width);
  auto fits = alz::encode(wide, alz::Format::pcx, {});
  ASSERT_TRUE(fits.ok()) << fits.reason();
  auto back = alz::read_indexed(fits.value());
  ASSERT_TRUE(back.ok()) << back.reason();
  // Every pixel holds index 3 and must come back as 3: a small table is written as it stands, not
  // renumbered to the one colour in use.
  EXPECT_EQ(back.value().indices, wide.indices);

  alz::IndexedPicture many;
  many.width = 17;
  many.height = 1;
  for (std::uint16_t i = 0; i < 17; ++i) {
    many.colours.push_back({static_cast<std::uint8_t>(i), 0, 0});
    many.indices.push_back(i);
  }
  EXPECT_FALSE(alz::encode(many, alz::Format::pcx, {}).ok());
  // A large table of which 16 colours are used fits, the colours kept.
  many.indices.back() = 3;
  auto cut = alz::encode(many, alz::Format::pcx, {});
  ASSERT_TRUE(cut.ok()) << cut.reason();
  auto cut_back = alz::read_indexed(cut.value());
  ASSERT_TRUE(cut_back.ok());
  for (std::size_t i = 0; i < many.indices.size(); ++i) {
    // Colours are compared, not indices, because dropping an entry allows the rest to be
    // renumbered.
    EXPECT_EQ(cut_back.value().colours[cut_back.value().indices[i]], many.colours[many.indices[i]]) << i;
  }
}

// --- The classic depth picture ---------------------------------------------------------

TEST(ForAlzura, FitsKeepsAspectCentresAndQuantises) {
  // A white 320 x 120 picture grows to 640 x 240, centred with 120 rows of 0 above.
  const auto white = pgm16(320, 120, std::vector<std::uint16_t>(320 * 120, 65535));
  auto fitted = alz::fit_for_alzura(white);
  ASSERT_TRUE(fitted.ok()) << fitted.reason();
  const auto& v = fitted.value();
  ASSERT_EQ(v.size(), 640u * 480u);
  // A pixel's position is row * 640 + column. The four probes stand on both sides of the picture's
  // edges: rows 119 and 120 at the top, 359 and 360 at the bottom.
  EXPECT_EQ(v[119 * 640 + 320], 0);
  EXPECT_EQ(v[120 * 640 + 0], 65535);
  EXPECT_EQ(v[359 * 640 + 639], 65535);
  EXPECT_EQ(v[360 * 640 + 320], 0);
  // A 1280 x 1280 picture, left half white, shrinks to 480 x 480 by area average:
  // the column across the edge is half grey.
  std::vector<std::uint16_t> halves(1280 * 1280);
  // 641 white columns, one more than half, put the edge inside an output pixel. Output column 240
  // covers source columns 640 to 642.67, of which only 640 is white, so it gets 3/8 of 65535,
  // about 24576. With 640 the edge would fall between two output pixels and no averaging would
  // show.
  for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = (i % 1280) < 641 ? 65535 : 0;
  auto shrunk = alz::fit_for_alzura(pgm16(1280, 1280, halves));
  ASSERT_TRUE(shrunk.ok());
  const auto& s = shrunk.value();
  // The square is 480 wide in a row of 640, so 80 columns stay empty on each side and the picture
  // begins at column 80.
  EXPECT_EQ(s[100 * 640 + 79], 0);  // left margin
  EXPECT_EQ(s[100 * 640 + 80], 65535);
  EXPECT_EQ(s[100 * 640 + 80 + 239], 65535);
  EXPECT_NEAR(s[100 * 640 + 80 + 240], 24576, 1);  // one white column of the 8/3 it covers
  EXPECT_EQ(s[100 * 640 + 80 + 241], 0);

  auto pcx = alz::convert_for_alzura(white);
  ASSERT_TRUE(pcx.ok());
  const auto& bytes = pcx.value();
  EXPECT_EQ(bytes[1], 5);   // Version 5
  EXPECT_EQ(bytes[65], 4);  // 4 planes
  EXPECT_EQ(bytes[2], 1);   // RLE
  // The header's palette starts at byte 16 with three bytes an entry, so this reads the red of
  // entry i. Steps of 17 spread the 16 greys from 0 to 255.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[16 + 3 * i], 17 * i);
  auto back = alz::read_indexed(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().width, 640u);
  EXPECT_EQ(back.value().height, 480u);
  // Row 200 lies within the picture's rows 120 to 359, where white becomes index 15; the first row
  // is margin and stays 0.
  EXPECT_EQ(back.value().indices[200 * 640 + 5], 15);
  EXPECT_EQ(back.value().indices[5], 0);
}

// --- Conversion between formats --------------------------------------------------------

TEST(Convert, EveryFormatKeepsEachPixelsColour) {
  alz::IndexedPicture picture;
  // 37 is no multiple of 8, so a PCX row with one bit per pixel in each plane ends in unused bits,
  // which must not come back as pixels.
  picture.width = 37;
  picture.height = 5;
  picture.colours = make_core::random_colours(false);
  for (std::uint32_t i = 0; i < picture.width * picture.height; ++i) {
    picture.indices.push_back(static_cast<std::uint16_t>((i * 7 + i / 37) % 16));
  }
  // Each conversion starts from this one PNG, so an error in one format cannot carry over into the
  // next.
  const auto png = alz::encode(picture, alz::Format::png, {}).value();
  for (const auto format : {alz::Format::png, alz::Format::pcx, alz::Format::ppm, alz::Format::pgm}) {
    auto converted = alz::convert_picture(png, format);
    ASSERT_TRUE(converted.ok()) << alz::extension_of(format) << ": " << converted.reason();
    auto back = alz::read_indexed(converted.value());
    ASSERT_TRUE(back.ok()) << alz::extension_of(format) << ": " << back.reason();
    ASSERT_EQ(back.value().width, picture.width);
    ASSERT_EQ(back.value().height, picture.height);
    for (std::size_t i = 0; i < picture.indices.size(); ++i) {
      const image::Rgb want = picture.colours[picture.indices[i]];
      const image::Rgb got = back.value().colours[back.value().indices[i]];
      if (format == alz::Format::pgm) {
        // PGM holds greys only, so the colour expected back is the weighted brightness. The
        // weights add up to 1, which leaves a grey as it was.
        const auto luma = static_cast<std::uint8_t>(std::lround(0.299 * want.r + 0.587 * want.g + 0.114 * want.b));
        ASSERT_EQ(got, (image::Rgb{luma, luma, luma})) << "pgm pixel " << i;
      } else {
        ASSERT_EQ(got, want) << alz::extension_of(format) << " pixel " << i;
      }
    }
  }
  // Many colours do not go into a PCX file.
  std::vector<std::uint16_t> ramp(300);
  // The greatest value is 299 * 200 = 59800, which fits 16 bits. Even cut down to 8 bits the ramp
  // has far more than 16 greys, so PCX cannot take it.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint16_t>(i * 200);
  const auto rgb = image::write_png_grey(300, 1, ramp, image::GreyDepth::bits16).value();
  EXPECT_FALSE(alz::convert_picture(rgb, alz::Format::pcx).ok());
  EXPECT_FALSE(alz::convert_picture(std::vector<std::uint8_t>{1, 2, 3}, alz::Format::png).ok());
}

}  // namespace

namespace {

// Where a key occurs twice the first entry wins, and an entry with the right text under another
// key does not count: without the key the result is nullopt.
TEST(RevealParameters, TheEntryIsFoundByItsKey) {
  const std::vector<image::TextEntry> text = {{"Software", "alz"}, {"alz:parameters", "method=classic"},
                                              {"alz:parameters", "second"}};
  EXPECT_EQ(alz::parameters_entry(text), "method=classic");
  EXPECT_EQ(alz::parameters_entry(std::vector<image::TextEntry>{{"Comment", "method=classic"}}), std::nullopt);
}

}  // namespace
