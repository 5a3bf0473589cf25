// The page's depth maps of text and its viewing aids, over the project's text
// shaping and view libraries: the browser draws the text, the shaping gives it its
// profile; the aids reveal the page's stereogram as `alz view` reveals a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "web/maker.h"

namespace web {

enum class TextProfile { flat = 0, round = 1, chamfer = 2 };

/// The depth of a coverage mask the browser drew (width x height RGBA pixels, the
/// red channel the coverage, 255 inside), given `profile`, as RGBA greys for the
/// maker: 255 nearest, 0 the background. `radius` unset: the shaping's own. False
/// with a message when the mask is empty, of no pixels or too large.
bool text_depth(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, TextProfile profile,
                std::optional<double> radius, std::vector<std::uint8_t>& out, std::string& error);

enum class Aid { anaglyph = 0, relief = 1, side_by_side = 2, left_eye = 3, right_eye = 4 };

/// A picture to show: width x height RGBA pixels.
struct Shown {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

/// What the reveal found in a result's stereogram (the rows below its guides band),
/// read with the method, geometry and eyes it was made with, on one thread.
struct Revealed {
  std::vector<std::uint16_t> indices;  // the stereogram's rows without the band
  std::vector<Rgb> colours;
  int width = 0;
  int height = 0;
  int period = 0;          // classic: the period; linked: the far plane's shift
  int depth = 0;           // the nearest level
  bool cross_eyed = false;
  bool centred = false;    // linked: pairs centred on their point
  std::vector<std::uint16_t> levels;  // the scene's levels, near high, for the eyes it was made for
  // Linked and cross-eyed: the levels of the picture's own pairs (the scene turned
  // front to back), which say where each point's colour lies; else empty.
  std::vector<std::uint16_t> pair_levels;
};

/// Reveals `result`'s stereogram; false with a message when it cannot be read.
bool reveal_result(const Result& result, Revealed& revealed, std::string& error);

/// An aid of a revealed stereogram, as `alz view` makes it: the anaglyph in greys,
/// the relief `max(width, height) / 10` pixels high, the pair beside each other for
/// the eyes the stereogram was made for, or one eye's view (a wiggle's frames).
bool aid(const Revealed& revealed, Aid kind, Shown& shown, std::string& error);

}  // namespace web
