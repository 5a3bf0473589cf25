// The page's text depth maps and viewing aids.
#include "web/aids.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "reveal/centred.h"
#include "reveal/reveal.h"
#include "text/text_depth.h"
#include "view/views.h"

namespace web {

namespace {

// The page reveals on its one thread: the reveal then starts none.
constexpr int kRevealThreads = 1;

// Widens each pixel from three channels to four bytes, so pixel i starts at byte 4 * i. Both
// painters write every byte of the resized buffer, so a Shown kept from an earlier call keeps
// nothing of its old picture.
void paint_rgb(const view::RgbPicture& picture, Shown& shown) {
  shown.width = static_cast<std::uint32_t>(picture.width);
  shown.height = static_cast<std::uint32_t>(picture.height);
  shown.rgba.resize(picture.pixels.size() * 4);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    shown.rgba[4 * i] = picture.pixels[i].r;
    shown.rgba[4 * i + 1] = picture.pixels[i].g;
    shown.rgba[4 * i + 2] = picture.pixels[i].b;
    shown.rgba[4 * i + 3] = 255;
  }
}

// Looks each index up in the palette only here, so the views can stay pictures of indices until
// they are shown.
void paint_indexed(const view::IndexedView& picture, const std::vector<Rgb>& colours, Shown& shown) {
  shown.width = static_cast<std::uint32_t>(picture.width);
  shown.height = static_cast<std::uint32_t>(picture.height);
  shown.rgba.resize(picture.indices.size() * 4);
  for (std::size_t i = 0; i < picture.indices.size(); ++i) {
    // An index past the end of the palette takes a default Rgb instead of reading beyond the
    // vector.
    const Rgb c = picture.indices[i] < colours.size() ? colours[picture.indices[i]] : Rgb{};
    shown.rgba[4 * i] = c.r;
    shown.rgba[4 * i + 1] = c.g;
    shown.rgba[4 * i + 2] = c.b;
    shown.rgba[4 * i + 3] = 255;
  }
}

}  // namespace

// Runs every check before it touches `out`, so a call that returns false leaves the caller's
// earlier depth map as it was.
bool text_depth(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, TextProfile profile,
                std::optional<double> radius, std::vector<std::uint8_t>& out, std::string& error) {
  if (width == 0 || height == 0) {
    error = "The text's picture has no pixels.";
    return false;
  }
  // The product is taken in 64 bits because 32 would wrap: 65536 x 65536 would come out as 0 and
  // pass the limit.
  if (width > kMaxSide || height > kMaxSide || std::uint64_t{width} * height > kMaxPixels) {
    error = "The text's picture is too large for the page (at most " + std::to_string(kMaxSide) +
            " pixels a side and " + std::to_string(kMaxPixels) + " pixels in all).";
    return false;
  }
  const std::size_t pixels = std::size_t{width} * height;
  // A longer buffer is accepted and its tail ignored. A null mask from alz_text_depth arrives as
  // an empty span and ends here.
  if (rgba.size() < pixels * 4) {
    error = "The text's picture is incomplete.";
    return false;
  }
  // Written as a negated comparison so that NaN is refused too; `*radius <= 0` would let it
  // through. An unset radius skips the check.
  if (radius && !(*radius > 0)) {
    error = "The text's profile radius must be above 0.";
    return false;
  }
  text_depth::GlyphBitmap mask;
  mask.width = width;
  mask.height = height;
  mask.coverage.resize(pixels);
  bool ink = false;
  for (std::size_t i = 0; i < pixels; ++i) {
    mask.coverage[i] = rgba[4 * i];
    // Only coverage of at least half counts as ink: a mask whose strongest pixel is 127 is
    // reported as empty.
    ink = ink || mask.coverage[i] >= 128;
  }
  if (!ink) {
    error = "The text has nothing to draw: type some letters.";
    return false;
  }
  // Any value other than round and chamfer falls to flat.
  const auto kind = profile == TextProfile::round     ? text_depth::Profile::round
                    : profile == TextProfile::chamfer ? text_depth::Profile::chamfer
                                                      : text_depth::Profile::flat;
  const std::vector<std::uint16_t> depth = text_depth::shape(mask, kind, radius);
  out.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Scales 16 bits to 8 with rounding, as 65535 = 255 x 257: 65535 gives 255, 32768 gives 128,
    // 129 gives 1 and 128 gives 0.
    const auto grey = static_cast<std::uint8_t>((depth[i] + 128u) / 257u);
    out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = grey;
    out[4 * i + 3] = 255;
  }
  return true;
}

// Works on a local Revealed and hands it over only at the end, so a failed reveal leaves the
// caller's untouched.
bool reveal_result(const Result& result, Revealed& revealed, std::string& error) {
  const auto& p = result.picture;
  // Also guards the unsigned subtraction below: a band higher than the picture would wrap to a
  // huge height.
  if (p.width == 0 || p.height <= result.band) {
    error = "There is no stereogram to show yet.";
    return false;
  }
  Revealed r;
  r.width = static_cast<int>(p.width);
  r.height = static_cast<int>(p.height - result.band);
  // Rows lie one after another, so the band is the first band x width indices: 20 rows of 640
  // pixels skip 12800.
  r.indices.assign(p.indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{result.band} * p.width),
                   p.indices.end());
  r.colours = p.colours;
  r.cross_eyed = result.settings.cross_eyed;
  r.centred = result.method == make_core::Method::linked;
  try {
    const reveal::Picture picture{r.indices, r.width, r.height};
    reveal::Result found;
    // A linked result is read with the geometry it was made with, a classic one with its period
    // and depth settings.
    if (r.centred) {
      const auto& g = result.linked.geometry;
      found = reveal::reveal_centred(picture, reveal::Geometry{g.eye_px, g.mu, g.oversample}, kRevealThreads);
    } else {
      reveal::Options options;
      options.period = static_cast<int>(result.settings.period);
      options.depth = static_cast<int>(result.settings.depth);
      // The classic reveal is told of the eyes here, so its levels need no turning afterwards; the
      // centred call takes no such option, hence the step after it.
      options.inverted = r.cross_eyed;
      found = reveal::reveal(picture, options, kRevealThreads);
    }
    if (!found.summary.stereogram) {
      error = "The stereogram's depth could not be read back from it.";
      return false;
    }
    r.period = found.summary.period;
    r.depth = found.summary.depth;
    r.levels = std::move(found.levels);
    if (r.centred && r.cross_eyed) {
      // The pairs show the scene turned front to back: the scene's levels are the
      // pairs' turned back.
      r.pair_levels = r.levels;
      // Only `levels` is turned; `pair_levels` must be copied before this loop, or both would hold
      // the turned scene.
      for (auto& l : r.levels) {
        // With a depth of 20, level 5 becomes 15 and 20 becomes 0. The cap keeps a level of 23 at
        // 0, where -3 would wrap to 65533 in 16 bits. Unknown points keep their marker, since
        // turning it would make it look like a real level.
        if (l != reveal::kUnknown) l = static_cast<std::uint16_t>(r.depth - std::min<int>(l, r.depth));
      }
    }
  } catch (const std::invalid_argument& e) {
    error = std::string("The stereogram could not be read back: ") + e.what() + ".";
    return false;
  } catch (const std::bad_alloc&) {
    error = "The page ran out of memory reading the stereogram back.";
    return false;
  }
  revealed = std::move(r);
  return true;
}

bool aid(const Revealed& revealed, Aid kind, Shown& shown, std::string& error) {
  // Empty levels mean that no reveal has filled this struct yet.
  if (revealed.levels.empty()) {
    error = "There is no stereogram to show yet.";
    return false;
  }
  try {
    // The relief needs only the levels, so it returns before the two eyes' views are built.
    if (kind == Aid::relief) {
      view::ReliefOptions options;
      options.height = std::max(revealed.width, revealed.height) / 10.0;
      paint_rgb(view::relief(revealed.levels, revealed.width, revealed.height, revealed.depth, options), shown);
      return true;
    }
    const reveal::Picture picture{revealed.indices, revealed.width, revealed.height};
    // The place must match the way the method pairs its points, or colours would be fetched from
    // the wrong columns. Without pair levels one level map serves for both colour and shift. With
    // them, the texture is built from the pair levels, their unknown points filled first, and then
    // rendered with the scene's levels.
    const auto place = revealed.centred ? reveal::PairPlace::centred : reveal::PairPlace::right_end;
    // The colour of a point is where its pair lies; the views shift it by the scene's
    // level.
    const view::Views views =
        revealed.pair_levels.empty()
            ? view::stereogram_views(picture, revealed.levels, place, revealed.period)
            : view::render_views(view::texture_of(picture,
                                                  view::fill_unknown(revealed.pair_levels, revealed.width,
                                                                     revealed.height),
                                                  place, revealed.period),
                                 revealed.levels, revealed.width, revealed.height);
    // The anaglyph comes back in RGB, while the other views are still indices and need the
    // stereogram's palette. Relief has already returned above; its case only completes the list of
    // enumerators.
    switch (kind) {
      case Aid::anaglyph: paint_rgb(view::anaglyph(views, revealed.colours, true), shown); break;
      case Aid::side_by_side:
        paint_indexed(view::side_by_side(views, revealed.cross_eyed), revealed.colours, shown);
        break;
      case Aid::left_eye: paint_indexed(views.left, revealed.colours, shown); break;
      case Aid::right_eye: paint_indexed(views.right, revealed.colours, shown); break;
      case Aid::relief: break;
    }
  } catch (const std::invalid_argument& e) {
    error = std::string("The view could not be made: ") + e.what() + ".";
    return false;
  } catch (const std::bad_alloc&) {
    error = "The page ran out of memory making the view.";
    return false;
  }
  return true;
}

}  // namespace web
