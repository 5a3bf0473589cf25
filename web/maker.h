// The page's side of a make: the inputs as the page has them (PCX file bytes, or
// RGBA pixels the browser decoded), the page's size limits and its messages, over
// the make core. The stereogram itself, its settings' rules, its colours and its PCX
// file are the core's, so that the page gives `alz make`'s picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "make/linked.h"
#include "make/parameters.h"
#include "make/picture.h"
#include "make/settings.h"

namespace web {

// Pictures past these are refused before anything is allocated, so that a huge
// file cannot exhaust the page's memory.
constexpr std::uint32_t kMaxSide = 8192;
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 24;
constexpr std::uint32_t kMaxColours = 65536;
// The page's widest period: a pattern store of kMaxSide lines stays within its memory.
constexpr unsigned kMaxPeriod = 4096;

using Rgb = make_core::Rgb;

/// A picture as the page gives it: PCX file bytes, or width x height RGBA pixels.
struct Input {
  bool pcx = false;
  std::span<const std::uint8_t> bytes;   // the file (pcx) or 4 bytes a pixel
  std::uint32_t width = 0;               // RGBA only
  std::uint32_t height = 0;
};

struct Request {
  make_core::Method method = make_core::kDefaultMethod;
  Input depth;
  std::optional<Input> pattern;
  bool pink = false;      // a pink noise pattern from the seed, in place of `pattern`
  // The classic units of both methods. Classic: the pattern width at the farthest
  // level, and D, the pixels the period shrinks by, levels 0..D. Linked: the far
  // separation (the eyes twice as far apart) and the pixels the separation shrinks
  // by at the nearest depth.
  int period = 125;
  int depth_levels = 25;
  bool cross_eyed = false;
  std::uint32_t seed = 1;
  bool grey = false;      // 16 greys instead of the 16 standard VGA colours
  bool guides = false;    // a band with two convergence dots above the picture
};

struct Result {
  make_core::IndexedPicture picture;     // band included
  std::uint32_t band = 0;                // rows of the guides band at the top
  make_core::Method method = make_core::kDefaultMethod;
  make_core::Settings settings;          // classic: what it was made with; linked: its seed, grey, guides, cross_eyed
  make_core::LinkedSettings linked;      // linked: what it was made with
  std::vector<std::uint16_t> before;     // the depth picture's indices into `before_colours`
  std::vector<Rgb> before_colours;
};

/// Makes the stereogram; on failure returns false with a message for the page.
bool make(const Request& request, Result& result, std::string& error);

/// The "alz:parameters" text of a result.
std::string parameters_text(const Result& result);

/// The width of the pink noise tile of a separation (the period or the far
/// separation): the smallest power of two at least the separation, and at least 128,
/// as alz make takes it.
std::uint32_t pink_width(unsigned separation);

/// The result as a PCX file (16 colours or fewer in use, at most 7872 pixels wide).
bool encode_pcx(const Result& result, std::vector<std::uint8_t>& file, std::string& error);

/// The rows of a picture `height` rows high in the order the pass makes them.
std::vector<std::int32_t> line_order(int height);

}  // namespace web
