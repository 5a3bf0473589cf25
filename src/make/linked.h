// One stereogram by the linked method: the settings checked once for every front
// end, and the make loop over a depth input (link each line, colour it from its own
// random stream or a pattern, reduce it to pixels, then the guide band), its lines
// spread over threads.
#pragma once

#include <cstddef>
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
  // The classic method's units, in place of the geometry: `period`, the far
  // separation in pixels, puts the eyes 2 x period pixels apart (instead of dpi x
  // eye separation); `depth`, how many pixels the separation shrinks by at the
  // nearest depth, sets the depth of field to 4 depth / (eyes + 2 depth), so that the
  // near separation is the far one less `depth`. With the default eyes, period 125
  // and depth 25 are the default geometry.
  std::optional<long> period{};
  std::optional<long> depth{};
  // The dpi or the eye separation was given: a period with them is refused, as a
  // depth with a depth of field is.
  bool eyes_given = false;
};

/// The largest period the linked method takes: half the largest eye separation.
constexpr long kMaxLinkedPeriod = static_cast<long>(linked::kMaxEyePixels / 2);

/// Why a choice or settings are refused: the setting's problem and its sentence
/// ("the depth of field must be strictly between 0 and 1", "the oversampling is not
/// a whole number from 1 to 8", "the eye separation is not a number of pixels from 1
/// to 100000").
struct LinkedError {
  linked::Problem problem = linked::Problem::None;
  // A choice in the classic units that is out of range or contradicts the geometry
  // given with it; `problem` is None then.
  enum class Units { none, period, depth, period_and_eyes, depth_and_field };
  Units units = Units::none;
  long value = 0;     // the period or depth given
  double limit = 0;   // for the depth: half the eye separation, which it must stay below
  /// "the period 0 is out of range 1 to 50000", "the depth 70 is not below the far
  /// separation 62.5", "the period and the dpi or eye separation both set the eyes'
  /// separation", "the depth and the depth of field both set the depth".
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

/// How many pixels the separation shrinks by from the far plane to the near plane,
/// without oversampling: the depth in the classic units.
unsigned depth_pixels(const linked::Settings& geometry);

/// The number of distinct depths a picture of this geometry can show: one for each
/// separation in samples from the far plane's to the near plane's.
std::size_t distinct_depths(const linked::Settings& geometry);

/// The reason a pattern is refused for the linked method: "the pattern is 30 pixels
/// wide, narrower than the far separation 125".
std::string narrow_linked_pattern(std::uint32_t width, unsigned separation);

/// The value of the parameters text chunk: "method=linked eye-px=250
/// mu=0.3333333333333333 oversample=1 seed=1", and " cross-eyed=1" after it for a
/// cross-eyed picture, then " guides=N" for a picture with the guide band (N its
/// height, guide_band_height(far_separation())).
std::string parameters_text(const LinkedSettings& settings);

/// Makes the stereogram of a depth input whose levels are depth values 0 (far) to
/// linked::kNearest (near). The free pixels of line y take draws of 16, left to
/// right, from line_stream(seed, y) (make/line_stream.h), or, with `pattern`, entry
/// (x + pattern_shifts(seed, height, width)[y]) mod width of its row y mod height (a
/// pattern at least far_separation() wide; make/pattern.h says why lines are shifted). The colours are the
/// pattern's, else a PCX depth picture's own palette unless grey, else
/// random_colours(grey); the result keeps the header of the PCX file they come from.
/// A cross-eyed picture is the plain picture of the depth turned front to back
/// (linked::cross_eyed_depth). The lines are made on up to `threads` threads; the picture is the same for every
/// count.
Outcome<IndexedPicture> make_linked_stereogram(DepthInput&& input, const IndexedPicture* pattern,
                                               const LinkedSettings& settings, unsigned threads = 1);

}  // namespace make_core
