/*
 * Names the first range the settings break, trying eye separation, then depth of field, then
 * oversampling, and gives each problem its words.
 */
#include "linked/settings.h"

namespace linked {

std::string_view describe(Problem problem) {
  switch (problem) {
    case Problem::None: return "no problem";
    case Problem::EyeSeparation: return "the eye separation is not a number of pixels from 1 to 100000";
    case Problem::DepthOfField: return "the depth of field is not strictly between 0 and 1";
    case Problem::Oversample: return "the oversampling is not a whole number from 1 to 8";
    case Problem::LineSize: return "a buffer does not have the length of the picture or the line";
    case Problem::BadLinks: return "a link points right of its own sample";
  }
  // Reached only by a value outside the enumerators; with no default in the switch, a compiler can
  // warn when a new problem has no case.
  return "unknown problem";
}

Problem check(const Settings& settings) {
  // Written so that a NaN fails every range.
  if (!(settings.eye_px >= kMinEyePixels && settings.eye_px <= kMaxEyePixels)) return Problem::EyeSeparation;
  if (!(settings.mu > 0.0 && settings.mu < 1.0)) return Problem::DepthOfField;
  if (settings.oversample < 1 || settings.oversample > kMaxOversample) return Problem::Oversample;
  return Problem::None;
}

}  // namespace linked
