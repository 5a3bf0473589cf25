/*
 * Tests the way from a font file to a depth picture against known proportions of the default font.
 * The layout test sets a size itself and calls lay_out and draw, while the rendering tests hand
 * text and options to render_text. ink_box measures where the pixels above 0 lie, stem_row reduces
 * a big "I" to one row of heights between 0 and 1, and error_of turns a refusal into its message.
 */
#include "text/text_depth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "text/error.h"
#include "text/font_lookup.h"
#include "text/utf8.h"

namespace {

using namespace text_depth;

// A file that cannot be opened gives an empty vector, which Font then refuses with an Error.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Font default_font() { return Font(file_bytes(find_font_file(kDefaultFont))); }

/// The box of the pixels above 0: x0, y0, x1, y1 (exclusive); all 0 when none.
struct Box {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int64_t width() const { return x1 - x0; }
  std::int64_t height() const { return y1 - y0; }
};
Box ink_box(const Depth& d) {
  // The box starts inside out, so the first ink pixel sets all four sides; a single pixel at (3,
  // 5) gives 3, 5, 4, 6.
  Box b{d.width, d.height, -1, -1};
  for (std::uint32_t y = 0; y < d.height; ++y) {
    for (std::uint32_t x = 0; x < d.width; ++x) {
      if (d.values[y * d.width + x] == 0) continue;
      b.x0 = std::min<std::int64_t>(b.x0, x), b.x1 = std::max<std::int64_t>(b.x1, x + 1);
      b.y0 = std::min<std::int64_t>(b.y0, y), b.y1 = std::max<std::int64_t>(b.y1, y + 1);
    }
  }
  if (b.x1 < 0) return {};
  return b;
}

// An empty result means that no Error came; a different exception passes through and fails the
// test.
std::string error_of(Font& font, const std::string& text, const TextOptions& options = {}) {
  try {
    render_text(font, text, options);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(FontLookup, FindsTheDefaultFontAndRefusesAnUnknownFamily) {
  const Font font = default_font();
  EXPECT_EQ(font.family(), "DejaVu Sans");
  EXPECT_EQ(font.style(), "Bold");
  EXPECT_THROW(find_font_file("No Such Family Anywhere"), Error);
}

TEST(FontFile, RefusesBytesThatAreNoFont) {
  const std::vector<std::uint8_t> empty, png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
  EXPECT_THROW(Font{empty}, Error);
  EXPECT_THROW(Font{png}, Error);
}

TEST(Layout, GlyphBoxesFollowTheFontsProportions) {
  Font font = default_font();
  font.set_size(200);
  const auto box = [&](const char* text) { return draw(font, lay_out(font, decode_utf8(text))); };
  // DejaVu Sans Bold: capitals 0.729 em tall, "I" a stem of 0.184 em set in its
  // 0.372 em advance; one anti-aliased pixel of slack on each side.
  const GlyphBitmap i = box("I");
  EXPECT_NEAR(i.height, 0.729 * 200, 2.0);
  EXPECT_NEAR(i.width, 0.184 * 200, 2.0);
  // Its top is the cap height above the baseline.
  EXPECT_NEAR(static_cast<double>(-i.top), 0.729 * 200, 1.0);
  // Two lines stack one line height apart, and each is centred.
  const GlyphBitmap two = box("I\nI");
  EXPECT_NEAR(static_cast<double>(two.height), font.metrics().line_height + i.height, 1.5);
  EXPECT_EQ(two.width, i.width);
  const GlyphBitmap wide = box("WWW\nI");
  EXPECT_GT(wide.width, 3 * i.width);
  // Kerning pulls A and V together.
  const auto av = lay_out(font, U"AV");
  ASSERT_EQ(av.size(), 2u);
  const std::uint32_t a = font.glyph_index(U'A'), v = font.glyph_index(U'V');
  // Without kerning in this pair the comparison below would also hold for a layout that ignores
  // kerning, hence the ASSERT.
  ASSERT_LT(font.kerning(a, v), 0);
  EXPECT_EQ(av[1].x - av[0].x, font.advance(a) + font.kerning(a, v));
}

TEST(RenderText, FitsTheFrameWithItsMarginsAndCentresTheInk) {
  Font font = default_font();
  struct Case {
    const char* text;
    std::uint32_t width, height, margin;
  };
  // The last text is "Été" in UTF-8, whose accent rises above a plain capital, fitted with no
  // margin.
  const Case cases[] = {{"HELLO", 1280, 720, 32}, {"Hi\nthere", 400, 400, 10}, {"\xC3\x89t\xC3\xA9", 300, 100, 0}};
  for (const auto& c : cases) {
    TextOptions options;
    options.width = c.width, options.height = c.height, options.margin = c.margin;
    const Depth d = render_text(font, c.text, options);
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    const Box b = ink_box(d);
    EXPECT_GE(b.x0, c.margin) << c.text;
    EXPECT_GE(b.y0, c.margin) << c.text;
    EXPECT_LE(b.x1, c.width - c.margin) << c.text;
    EXPECT_LE(b.y1, c.height - c.margin) << c.text;
    // Within 2 % of the room on the side that limits it.
    const double fill = std::max(static_cast<double>(b.width()) / (c.width - 2 * c.margin),
                                 static_cast<double>(b.height()) / (c.height - 2 * c.margin));
    // For 1280 x 720 with margin 32 the room is 1216 x 656, so the ink must be wider than 1185.6
    // or taller than 639.6 pixels.
    EXPECT_GT(fill, 0.975) << c.text;
    // The gaps on both sides may differ by one pixel, because an odd remainder cannot be split
    // evenly.
    EXPECT_LE(std::abs((b.x0 - c.margin) - (static_cast<std::int64_t>(c.width - c.margin) - b.x1)), 1) << c.text;
    EXPECT_LE(std::abs((b.y0 - c.margin) - (static_cast<std::int64_t>(c.height - c.margin) - b.y1)), 1) << c.text;
  }
}

TEST(RenderText, AGivenSizeFramesTheInkWithTheMargins) {
  Font font = default_font();
  TextOptions options;
  options.pixel_size = 100;
  options.margin = 5;
  const Depth d = render_text(font, "I", options);
  const Box b = ink_box(d);
  EXPECT_EQ(b.x0, 5);
  EXPECT_EQ(b.y0, 5);
  EXPECT_EQ(d.width, b.x1 + 5);
  EXPECT_EQ(d.height, b.y1 + 5);
  EXPECT_NEAR(b.height(), 72.9, 2.0);
}

/// One row across the stem of a large "I" in a profile, and the stem's width.
std::vector<double> stem_row(Profile profile, std::optional<double> radius = {}) {
  Font font = default_font();
  TextOptions options;
  options.pixel_size = 400;
  options.margin = 4;
  options.profile = profile;
  options.radius = radius;
  const Depth d = render_text(font, "I", options);
  std::vector<double> row(d.width);
  // Row height / 2 crosses the stem at mid-height; dividing by 65535 brings the 16-bit values into
  // 0 to 1.
  for (std::uint32_t x = 0; x < d.width; ++x) row[x] = d.values[(d.height / 2) * d.width + x] / 65535.0;
  return row;
}

TEST(Profiles, FlatRoundAndChamferAcrossAStem) {
  const auto flat = stem_row(Profile::flat);
  const auto first = std::find_if(flat.begin(), flat.end(), [](double v) { return v > 0; }) - flat.begin();
  // rend minus the reverse iterator is the index plus one, hence the final - 1.
  const auto last = flat.rend() - std::find_if(flat.rbegin(), flat.rend(), [](double v) { return v > 0; }) - 1;
  // The outline crosses the edge pixels where their coverage says.
  const double left = first + (1 - flat[first]), right = last + flat[last];
  // An edge pixel covered by 0.25 puts the left outline at first + 0.75 or the right one at last +
  // 0.25, so the width is known to parts of a pixel.
  const double stem = right - left;
  ASSERT_NEAR(stem, 0.188 * 400, 2.0);
  for (auto x = first + 1; x < last; ++x) EXPECT_EQ(flat[x], 1.0) << x;

  // round: the dome of the stem's half width, its height at each pixel centre
  // sqrt(1 - (1 - d/r)^2) for the distance d to the nearer side, d found to within
  // half a pixel.
  const auto round = stem_row(Profile::round);
  const double r = stem / 2;
  for (auto x = first + 1; x < last; ++x) {
    const double d = std::min(x + 0.5 - left, right - (x + 0.5));
    // The height grows with the distance, so the values at d - 0.5 and d + 0.5 bracket the
    // expected one. Next to an edge d is 0.5 plus the edge pixel's coverage, so d - 0.5 stays
    // above 0.
    EXPECT_GE(round[x], profile_height(Profile::round, d - 0.5, r) - 1e-3) << x;
    EXPECT_LE(round[x], profile_height(Profile::round, d + 0.5, r) + 1e-3) << x;
  }
  EXPECT_NEAR(*std::max_element(round.begin(), round.end()), 1.0, 1e-9);

  // chamfer of radius 10: a bevel of slope 1/10 up to the level top.
  const auto chamfer = stem_row(Profile::chamfer, 10.0);
  // The last pixel centre used, at first + 9.5, lies less than 10 from the outline, so each step
  // stays on the bevel. Two 16-bit steps allow for rounding.
  for (auto x = first + 2; x < first + 9; ++x) EXPECT_NEAR(chamfer[x + 1] - chamfer[x], 0.1, 2.0 / 65535) << x;
  // From first + 12 on, pixel centres are over 11.5 pixels inside, past the radius of 10; the end
  // of the range mirrors this.
  for (auto x = first + 12; x < last - 11; ++x) EXPECT_EQ(chamfer[x], 1.0) << x;
  EXPECT_EQ(flat[0], 0.0);
  EXPECT_EQ(round[0], 0.0);
  EXPECT_EQ(chamfer[0], 0.0);
}

TEST(Profiles, HeightsAtDistances) {
  EXPECT_EQ(profile_height(Profile::flat, 0.2, 5), 1.0);
  EXPECT_EQ(profile_height(Profile::flat, 0, 5), 0.0);
  // Half way to the radius: 1 - (1 - 2.5 / 5)^2 = 0.75 under the root.
  EXPECT_DOUBLE_EQ(profile_height(Profile::round, 2.5, 5), std::sqrt(0.75));
  EXPECT_EQ(profile_height(Profile::round, 7, 5), 1.0);
  EXPECT_DOUBLE_EQ(profile_height(Profile::chamfer, 2, 5), 0.4);
  EXPECT_EQ(profile_height(Profile::chamfer, 6, 5), 1.0);
}

TEST(RenderText, RefusesWhatCannotBeDrawn) {
  Font font = default_font();
  TextOptions tight;
  // 60 less twice 30 leaves 0 pixels both ways.
  tight.width = 60, tight.height = 60, tight.margin = 30;
  TextOptions too_big;
  too_big.pixel_size = 300, too_big.width = 100;
  struct Case {
    std::string text;
    TextOptions options;
    std::string reason;
  };
  // F4 8F BF BF is valid UTF-8 for the highest code point, so that case gets past decoding and
  // fails for want of a glyph.
  const Case cases[] = {
      {"", {}, "the text is empty"},
      {"  \n ", {}, "the text has no visible glyphs"},
      {"a\xFF", {}, "the text is not valid UTF-8 (at byte 2)"},
      {"a\x01", {}, "the text holds the control character U+0001"},
      {"\xF4\x8F\xBF\xBF", {}, "the font has no glyph for U+10FFFF"},
      {"A", tight, "the margins leave no room in the frame"},
      {"WIDE", too_big, "the text at 300 pixels is"},
  };
  // Comparing only the start lets the last case leave open how its message goes on; an empty
  // result from error_of fails as well.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(font, c.text, c.options).substr(0, c.reason.size()), c.reason) << testing::PrintToString(c.text);
  }
}

}  // namespace
