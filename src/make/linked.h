// One stereogram by the linked method: the settings checked once for every front
// end, and the make loop over a depth input (link each line, colour it from its own
// random stream or a pattern, reduce it to pixels, then the guide band), its lines
// spread over threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "linked/settings.h"
#include "make/outcome.h"
#include "make/picture.h"
#include "make/settings.h"

namespace make_core {

struct LinkedSettings {
  linked::Settings geometry;  // eye separation in pixels, depth of field, oversampling
  std::uint32_t seed = 1;     // the random source's start state
  bool grey = false;          // random dots in 16 greys instead of the VGA colours
  bool guides = false;        // a band above the picture with two dots far_separation() apart
  bool cross_eyed = false;    // for crossed eyes: every depth v linked as linked::cross_eyed_depth(v)
};

/// What a front end asks for: the eyes' separation from a resolution and a distance,
/// the depth of field and the oversampling given or left to their defaults.
struct LinkedChoice {
  double dpi = kDefaultDpi;
  double eye_separation = kDefaultEyeSeparation;  // inches
  std::optional<double> depth_of_field;
  std::optional<int> oversample;
  std::uint32_t seed = 1;
  bool grey = false;
  bool guides = false;
  bool cross_eyed = false;
};

/// Why a choice or settings are refused: the setting's problem and its sentence
/// ("the depth of field must be strictly between 0 and 1", "the oversampling is not
/// a whole number from 1 to 8", "the eye separation is not a number of pixels from 1
/// to 100000").
struct LinkedError {
  linked::Problem problem = linked::Problem::None;
  std::string describe() const;
};

/// The first setting of the geometry out of its range, checked in the order depth of
/// field, eye separation, oversampling.
std::optional<LinkedError> check(const LinkedSettings& settings);

/// The settings of a choice (eye_px = dpi x eye separation), or the first that fails.
/// The dpi and the eye separation themselves are the classic method's ranges, which
/// the front end checks first.
std::variant<LinkedSettings, LinkedError> settle(const LinkedChoice& choice);

/// The distance in whole pixels between the two pixels that show the far plane:
/// round(eye_px / 2), the separation of depth 0 without oversampling. The guides
/// stand this far apart and a pattern must be at least this wide.
unsigned far_separation(const linked::Settings& geometry);

/// The reason a pattern is refused for the linked method: "the pattern is 30 pixels
/// wide, narrower than the far separation 125".
std::string narrow_linked_pattern(std::uint32_t width, unsigned separation);

/// The value of the parameters text chunk: "method=linked eye-px=250
/// mu=0.3333333333333333 oversample=1 seed=1", and " cross-eyed=1" after it for a
/// cross-eyed picture.
std::string parameters_text(const LinkedSettings& settings);

/// Makes the stereogram of a depth input whose levels are depth values 0 (far) to
/// linked::kNearest (near). The free pixels of line y take draws of 16, left to
/// right, from line_stream(seed, y) (make/line_stream.h), or, with `pattern`, entry
/// (x + pattern_shift(seed, y, width)) mod width of its row y mod height (a pattern at
/// least far_separation() wide; make/pattern.h says why lines are shifted). The colours are the
/// pattern's, else a PCX depth picture's own palette unless grey, else
/// random_colours(grey); the result keeps the header of the PCX file they come from.
/// A cross-eyed picture is the plain picture of the depth turned front to back
/// (linked::cross_eyed_depth). The lines are made on up to `threads` threads; the picture is the same for every
/// count.
Outcome<IndexedPicture> make_linked_stereogram(DepthInput&& input, const IndexedPicture* pattern,
                                               const LinkedSettings& settings, unsigned threads = 1);

}  // namespace make_core
