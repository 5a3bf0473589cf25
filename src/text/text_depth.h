// Depth maps of text: the text laid out in a font (lines, kerning), drawn as an
// anti-aliased coverage mask, and each stroke given a height from its distance to
// the outline. Everything here works on values: the font's bytes come from the
// caller, nothing is read or printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/font.h"

namespace text_depth {

/// A 16-bit depth raster: 65535 nearest, 0 the background.
struct Depth {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint16_t> values;  // width x height, rows top to bottom
};

/// How a stroke rises from its outline.
enum class Profile {
  flat,     // every letter at the one height (the coverage at the edge)
  round,    // a dome: sqrt(1 - (1 - d/r)^2) at distance d inside, level past r
  chamfer,  // a bevel: d/r, level past r
};

/// The height 0..1 of a profile at distance `d` inside the outline, for the radius
/// `r` (> 0).
double profile_height(Profile profile, double d, double r);

struct TextOptions {
  Profile profile = Profile::flat;
  /// The em size in pixels. Unset: the largest that fits the text into the frame.
  std::optional<double> pixel_size;
  /// The frame. Unset: 1280 x 720 without a pixel size, else the text's ink plus
  /// the margins.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  /// Pixels left free on every side of the ink.
  std::uint32_t margin = 32;
  /// The profile's radius in pixels. Unset: the deepest distance inside any stroke
  /// for round (every stroke a whole dome), half that for chamfer.
  std::optional<double> radius;
};

/// The largest frame side that a depth map may have.
inline constexpr std::uint32_t kMaxSide = 16384;

/// The text's glyphs laid out at the font's current size: lines split at '\n'
/// ("\r\n" too), each centred on x = 0, the first baseline at y = 0 (all in 1/64
/// pixels), kerned. Throws Error for a code point the font has no glyph for, or a
/// control character other than a line break or a tab (four spaces).
struct Placed {
  std::uint32_t glyph = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
};
std::vector<Placed> lay_out(const Font& font, std::u32string_view text);

/// The coverage of laid-out text, cut to its ink: left/top are the ink box's
/// position in the layout frame. Empty (0 x 0) for text without ink.
GlyphBitmap draw(const Font& font, const std::vector<Placed>& placed);

/// The depth map of UTF-8 `text` in `font`. Throws Error for bad UTF-8, text
/// without ink, glyphs the font lacks, or text that cannot fit the frame.
Depth render_text(Font& font, std::string_view text, const TextOptions& options);

/// The depth of a coverage mask (255 inside) by a profile: pixels of coverage
/// below one half are background, the others get the profile of their distance to
/// the nearest background pixel (outside the mask counts as background).
std::vector<std::uint16_t> shape(const GlyphBitmap& mask, Profile profile, std::optional<double> radius);

}  // namespace text_depth
