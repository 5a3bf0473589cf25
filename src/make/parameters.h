// The parameters a stereogram carries in its text chunk "alz:parameters":
// space-separated key=value words, such as
// "method=classic period=125 depth=25 cross-eyed=0 seed=1" or
// "method=linked eye-px=250 mu=0.3333333333333333 oversample=1 seed=1", and
// " guides=15" after them for a picture with a guide band 15 lines high above it.
// The same code writes and reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "make/settings.h"

namespace make_core {

/// The key of the text chunk.
inline constexpr std::string_view kParametersKey = "alz:parameters";

enum class Method { classic, linked };

/// The method every front end makes pictures by when none is asked for: the linked
/// one, whose relief stands where the depth map puts it, with no ghost repeats.
inline constexpr Method kDefaultMethod = Method::linked;

/// The settings of a stereogram by the linked method, as its text gives them.
struct LinkedParameters {
  double eye_px = 0;       // the eyes' separation in pixels
  double mu = 0;           // the depth of field
  int oversample = 1;
  std::uint32_t seed = 1;
};

/// The text of a classic stereogram, " guides=N" at its end when the settings draw
/// the guide band (N its height, guide_band_height(period)).
std::string parameters_text(const Settings& settings);

/// " guides=N" for a guide band of `band` lines above the picture, or nothing for none.
std::string guides_text(unsigned band);
/// The text of a linked stereogram, each number written so that reading it back
/// gives the same double.
std::string parameters_text(const LinkedParameters& parameters);

/// What a text holds: every key it gives.
struct Parameters {
  Method method = Method::classic;
  // method=classic
  std::optional<int> period;        // kMinPeriod to kMaxPeriod
  std::optional<int> depth;         // 0 to kMaxDepth, below half the period
  std::optional<bool> cross_eyed;
  // method=linked
  std::optional<double> eye_px;     // positive
  std::optional<double> mu;         // strictly between 0 and 1
  std::optional<int> oversample;    // 1 to 64
  // both
  std::optional<std::uint32_t> seed;
  std::optional<int> guides;        // the guide band's height in lines above the picture, 0 to 65535
};

/// Reads a text. Words are taken in any order and unknown keys are passed over; a
/// word without "=", a key given twice, a number that does not read whole or lies out
/// of its range, a depth not below half the period, a missing or unknown method give
/// the reason the text is refused.
Outcome<Parameters> parse_parameters(std::string_view text);

}  // namespace make_core
