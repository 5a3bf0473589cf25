// Text laid out, drawn, measured by its distance transform and shaped.
#include "text/text_depth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "text/distance.h"
#include "text/error.h"
#include "text/utf8.h"

namespace text_depth {

namespace {

// Pads to at least four hex digits, so a code of 7 reads U+0007. Eight digits, the most a 32-bit
// value needs, still fit the buffer.
std::string code_name(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

/// The glyphs of one line, each with the pen's advance before it (kerning included).
struct LineGlyph {
  std::uint32_t glyph;
  std::int64_t x;
};

// Walks the line with a pen in 1/64 pixels and returns the glyphs from x = 0; width receives the
// pen's final position, trailing spaces included. lay_out does the centring.
std::vector<LineGlyph> line_glyphs(const Font& font, std::u32string_view line, std::int64_t& width) {
  std::vector<LineGlyph> out;
  std::int64_t pen = 0;
  std::uint32_t previous = 0;
  // Kerning moves the pen before the glyph is recorded and the advance moves it afterwards.
  // previous starts at 0, for which kerning returns 0.
  const auto place = [&](std::uint32_t glyph) {
    pen += font.kerning(previous, glyph);
    out.push_back({glyph, pen});
    pen += font.advance(glyph);
    previous = glyph;
  };
  for (char32_t code : line) {
    // Carriage returns are dropped wherever they stand, not just before a line break, and do not
    // interrupt kerning.
    if (code == U'\r') continue;
    if (code == U'\t') {
      const std::uint32_t space = font.glyph_index(U' ');
      if (space == 0) throw Error("the font has no space for a tab");
      // A tab is four spaces from the current pen position; there are no tab stops.
      for (int i = 0; i < 4; ++i) place(space);
      continue;
    }
    if (is_control(code)) throw Error("the text holds the control character " + code_name(code));
    const std::uint32_t glyph = font.glyph_index(code);
    if (glyph == 0) throw Error("the font has no glyph for " + code_name(code));
    place(glyph);
  }
  width = pen;
  return out;
}

}  // namespace

// Distances of 0 or less give 0 for every profile, before r is used. At d = 2 and r = 4, round
// gives sqrt(1 - 0.25), about 0.866, and chamfer gives 0.5.
double profile_height(Profile profile, double d, double r) {
  if (d <= 0) return 0;
  switch (profile) {
    case Profile::flat: return 1;
    case Profile::round: {
      if (d >= r) return 1;
      const double t = 1 - d / r;
      return std::sqrt(1 - t * t);
    }
    case Profile::chamfer: return std::min(1.0, d / r);
  }
  return 0;
}

std::vector<Placed> lay_out(const Font& font, std::u32string_view text) {
  std::vector<Placed> out;
  // Rounded once to 1/64 pixel, so that baselines lie at exact multiples of the same step.
  const auto line_height = static_cast<std::int64_t>(std::llround(font.metrics().line_height * 64));
  std::size_t start = 0;
  for (std::int64_t index = 0;; ++index) {
    // Without a further line break find returns npos, which min turns into the end of the text. A
    // text ending in a break gets one last empty line, which adds no glyphs.
    const std::size_t end = std::min(text.find(U'\n', start), text.size());
    std::int64_t width = 0;
    const auto glyphs = line_glyphs(font, text.substr(start, end - start), width);
    // Centred on x = 0, to whole 1/64 pixels.
    const std::int64_t left = -width / 2;
    for (const auto& g : glyphs) out.push_back({g.glyph, left + g.x, index * line_height});
    if (end >= text.size()) break;
    start = end + 1;
  }
  return out;
}

// Works in two passes: the first renders the glyphs and finds the common ink box, the second
// merges them into one bitmap of that size. Holding the rendered glyphs in between avoids drawing
// them twice.
GlyphBitmap draw(const Font& font, const std::vector<Placed>& placed) {
  std::vector<GlyphBitmap> drawn;
  // The box starts inverted, so the first glyph with ink sets all four sides; x1 and y1 are
  // exclusive.
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
  for (const auto& p : placed) {
    GlyphBitmap g = font.render(p.glyph, p.x, p.y);
    // The glyph's own ink box: the rows and columns with any coverage.
    std::int64_t gx0 = g.width, gy0 = g.height, gx1 = -1, gy1 = -1;
    for (std::uint32_t r = 0; r < g.height; ++r) {
      for (std::uint32_t c = 0; c < g.width; ++c) {
        if (g.coverage[r * g.width + c] == 0) continue;
        gx0 = std::min<std::int64_t>(gx0, c), gx1 = std::max<std::int64_t>(gx1, c);
        gy0 = std::min<std::int64_t>(gy0, r), gy1 = std::max<std::int64_t>(gy1, r);
      }
    }
    // gx1 is still -1 when no pixel had coverage, as for a space; such a glyph must not widen the
    // box.
    if (gx1 < 0) continue;
    x0 = std::min(x0, g.left + gx0), x1 = std::max(x1, g.left + gx1 + 1);
    y0 = std::min(y0, g.top + gy0), y1 = std::max(y1, g.top + gy1 + 1);
    drawn.push_back(std::move(g));
  }
  GlyphBitmap out;
  if (drawn.empty()) return out;
  // Checked before the allocation below, so that an oversized text fails with a clear reason
  // rather than a huge buffer.
  if (x1 - x0 > kMaxSide || y1 - y0 > kMaxSide) {
    throw Error("the text's ink is " + std::to_string(x1 - x0) + " x " + std::to_string(y1 - y0) +
                " pixels, more than " + std::to_string(kMaxSide) + " on a side");
  }
  out.left = x0, out.top = y0;
  out.width = static_cast<std::uint32_t>(x1 - x0), out.height = static_cast<std::uint32_t>(y1 - y0);
  out.coverage.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  for (const auto& g : drawn) {
    for (std::uint32_t r = 0; r < g.height; ++r) {
      const std::int64_t y = g.top + r - y0;
      // A glyph's bitmap may have blank edges outside the ink box. What is skipped here and in the
      // column test has zero coverage, because the box encloses all ink.
      if (y < 0 || y >= out.height) continue;
      for (std::uint32_t c = 0; c < g.width; ++c) {
        const std::int64_t x = g.left + c - x0;
        if (x < 0 || x >= out.width) continue;
        auto& cell = out.coverage[static_cast<std::size_t>(y) * out.width + static_cast<std::size_t>(x)];
        // The maximum, not the sum, keeps overlapping glyphs within 255.
        cell = std::max(cell, g.coverage[r * g.width + c]);
      }
    }
  }
  return out;
}

std::vector<std::uint16_t> shape(const GlyphBitmap& mask, Profile profile, std::optional<double> radius) {
  const std::size_t w = mask.width, h = mask.height;
  std::vector<std::uint16_t> out(w * h, 0);
  if (profile == Profile::flat) {
    // 257 maps the 8-bit range exactly onto 16 bits: 255 x 257 = 65535.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint16_t>(mask.coverage[i] * 257u);
    return out;
  }
  // The background, framed by one more pixel of it: the distance of every pixel
  // inside to the nearest pixel outside.
  const std::size_t pw = w + 2, ph = h + 2;
  // The frame stays 1, so there is a background pixel even when the mask is fully covered, and no
  // distance comes out as kFar.
  std::vector<std::uint8_t> background(pw * ph, 1);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) background[(y + 1) * pw + x + 1] = mask.coverage[y * w + x] < 128 ? 1 : 0;
  }
  const auto squared = squared_distances(background, static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph));
  // The distance to the outline: a pixel next to the background has its coverage
  // (0.5 to 1) less one half, one further in a whole pixel more, and so on; the
  // coverage places the outline within the pixel.
  std::vector<double> depth(w * h, 0.0);
  double deepest = 0;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const double c = mask.coverage[y * w + x] / 255.0;
      if (c < 0.5) continue;
      // A fully covered pixel beside the background gets 1 - 1.5 + 1 = 0.5, the next one in 1.5.
      // The test c < 0.5 picks the same pixels as the < 128 test above, since 127 / 255 is below
      // one half and 128 / 255 above it.
      const double d = std::sqrt(squared[(y + 1) * pw + x + 1]) - 1.5 + c;
      depth[y * w + x] = d;
      deepest = std::max(deepest, d);
    }
  }
  double r = radius ? *radius : (profile == Profile::round ? deepest : deepest / 2);
  // With no pixel of coverage 128 or more, deepest is 0; 1 then satisfies profile_height's need
  // for a radius above 0.
  if (!(r > 0)) r = 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint16_t>(std::lround(65535.0 * profile_height(profile, depth[i], r)));
  }
  return out;
}

// Decodes and checks the input, draws the ink at a given or searched size, centres it in the frame
// and shapes the whole frame. The font is left at the last size set.
Depth render_text(Font& font, std::string_view text, const TextOptions& options) {
  const std::u32string codes = decode_utf8(text);
  if (codes.empty()) throw Error("the text is empty");
  for (const auto& side : {options.width, options.height}) {
    if (side && (*side < 1 || *side > kMaxSide)) {
      throw Error("a frame side must be 1 to " + std::to_string(kMaxSide) + " pixels");
    }
  }
  // Written as a negation so that NaN is refused too; the size test below does the same.
  if (options.radius && !(*options.radius > 0)) throw Error("the radius must be above 0");
  // Signed 64-bit, so that doubling a large margin cannot wrap and the room left over can go
  // negative and be caught.
  const std::int64_t margin = options.margin;
  GlyphBitmap ink;
  std::int64_t width = 0, height = 0;
  if (options.pixel_size) {
    if (!(*options.pixel_size >= 1 && *options.pixel_size <= 100000)) {
      throw Error("the size must be 1 to 100000 pixels");
    }
    font.set_size(*options.pixel_size);
    ink = draw(font, lay_out(font, codes));
    if (ink.width == 0) throw Error("the text has no visible glyphs");
    width = options.width ? *options.width : ink.width + 2 * margin;
    height = options.height ? *options.height : ink.height + 2 * margin;
    // The side limit is tested again because a frame derived from the ink has not been checked:
    // ink of 16384 with margins of 32 would need 16448.
    if (width > kMaxSide || height > kMaxSide || ink.width + 2 * margin > width || ink.height + 2 * margin > height) {
      throw Error("the text at " + std::to_string(std::lround(*options.pixel_size)) + " pixels is " +
                  std::to_string(ink.width) + " x " + std::to_string(ink.height) + ", too large for a " +
                  std::to_string(width) + " x " + std::to_string(height) + " frame with margins of " +
                  std::to_string(margin));
    }
  } else {
    width = options.width.value_or(1280);
    height = options.height.value_or(720);
    const std::int64_t room_x = width - 2 * margin, room_y = height - 2 * margin;
    if (room_x < 1 || room_y < 1) throw Error("the margins leave no room in the frame");
    // Measured at one size, scaled, and measured again until the ink fits: the ink
    // grows almost in proportion to the size.
    double size = 100;
    bool fits = false;
    for (int attempt = 0; attempt < 24 && !fits; ++attempt) {
      font.set_size(size);
      ink = draw(font, lay_out(font, codes));
      if (ink.width == 0) throw Error("the text has no visible glyphs");
      // The tighter side decides. In the default frame the room is 1216 x 656; ink of 400 x 100
      // gives min(3.04, 6.56) = 3.04, so size 100 becomes 304.
      const double scale = std::min(static_cast<double>(room_x) / ink.width, static_cast<double>(room_y) / ink.height);
      // Within 2 % of the room, or fitting at all after a few steps.
      fits = scale >= 1 && (scale < 1.02 || attempt >= 3);
      // Shrinking takes an extra 0.5 % off, as ink is measured in whole pixels and could otherwise
      // stay just too large. The size is left alone once the ink fits, so it remains the one the
      // ink was drawn at.
      if (!fits) size = std::clamp(size * (scale >= 1 ? scale : scale * 0.995), 0.05, 100000.0);
    }
    if (!fits) throw Error("the text cannot be fitted into the frame");
  }
  // The ink centred in the frame.
  const std::int64_t ox = (width - ink.width) / 2, oy = (height - ink.height) / 2;
  GlyphBitmap frame;
  frame.width = static_cast<std::uint32_t>(width);
  frame.height = static_cast<std::uint32_t>(height);
  frame.coverage.assign(static_cast<std::size_t>(width) * height, 0);
  // Both branches have ensured that the ink fits the frame, so ox and oy are not negative and each
  // copied row stays within its frame row. An odd spare pixel falls on the right or at the bottom.
  for (std::uint32_t r = 0; r < ink.height; ++r) {
    std::copy_n(ink.coverage.begin() + static_cast<std::ptrdiff_t>(r) * ink.width, ink.width,
                frame.coverage.begin() + (oy + r) * width + ox);
  }
  Depth out;
  out.width = frame.width;
  out.height = frame.height;
  out.values = shape(frame, options.profile, options.radius);
  return out;
}

}  // namespace text_depth
