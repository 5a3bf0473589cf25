// The parameters a stereogram made by alz carries in its PNG text chunk
// "alz:parameters": space-separated key=value words, such as
// "method=classic period=125 depth=25 cross-eyed=0 seed=1" or
// "method=linked eye-px=250 mu=0.3333333333333333 oversample=1 seed=1".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "alz/pictures.h"
#include "image/picture.h"

namespace alz {

/// The key of the text chunk.
inline constexpr std::string_view kParametersKey = "alz:parameters";

enum class StereoMethod { classic, linked };

struct StereoParameters {
  StereoMethod method = StereoMethod::classic;
  // method=classic
  std::optional<int> period;        // 2 and up
  std::optional<int> depth;         // 0 and up, below the period
  std::optional<bool> cross_eyed;
  // method=linked
  std::optional<double> eye_px;     // positive
  std::optional<double> mu;         // strictly between 0 and 1
  std::optional<int> oversample;    // 1 and up
  // both
  std::optional<std::uint32_t> seed;
};

/// Reads the value of the chunk. Words are taken in any order and unknown keys are
/// passed over; a word without "=", a key given twice, a number that does not read
/// whole or lies out of its range, a depth not below the period, a missing or unknown
/// method give the reason the text is refused.
Outcome<StereoParameters> parse_parameters(std::string_view text);

/// The value of the first "alz:parameters" entry of `text`, if any.
std::optional<std::string> parameters_entry(std::span<const image::TextEntry> text);

}  // namespace alz
