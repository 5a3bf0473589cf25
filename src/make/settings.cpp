// The settings' defaults and ranges.
#include "make/settings.h"

#include <cmath>

namespace make_core {

// Turns a front end's choice into settings, or checks settings already filled in, against the same
// limits. Both paths test the period before the depth, because the largest depth is worked out
// from the period, and both stop at the first failure.
long default_period(double dpi, double eye_separation) { return std::lround(dpi * eye_separation / 2.0); }

unsigned default_depth(unsigned period) { return static_cast<unsigned>(std::lround(period / 5.0)); }

unsigned largest_depth(unsigned period) {
  // Period 0 is kept apart because unsigned 0 - 1 would wrap to a huge value. Period 125 gives 62;
  // periods 1 and 2 allow only depth 0.
  const unsigned below_half = period == 0 ? 0 : (period - 1) / 2;
  return below_half < kMaxDepth ? below_half : kMaxDepth;
}

std::string SettingError::describe() const {
  if (setting == Setting::period) {
    return "the period " + std::to_string(value) + " is out of range " + std::to_string(kMinPeriod) + " to " +
           std::to_string(kMaxPeriod);
  }
  // A depth of 70 at period 125 passes this test and is reported against half the period instead.
  if (value < 0 || value > static_cast<long>(kMaxDepth)) {
    return "the depth " + std::to_string(value) + " is out of range 0 to " + std::to_string(kMaxDepth);
  }
  return "the depth " + std::to_string(value) + " is not below half the period " + std::to_string(period);
}

std::variant<Settings, SettingError> settle(const Choice& choice) {
  const long period = choice.period ? *choice.period : default_period(choice.dpi, choice.eye_separation);
  if (period < static_cast<long>(kMinPeriod) || period > static_cast<long>(kMaxPeriod)) {
    return SettingError{Setting::period, period, choice.period.has_value(), 0};
  }
  // Lossless only because the range check has already refused negative and oversized periods.
  const auto p = static_cast<unsigned>(period);
  const long depth = choice.depth ? *choice.depth : static_cast<long>(default_depth(p));
  if (depth < 0 || depth > static_cast<long>(largest_depth(p))) {
    return SettingError{Setting::depth, depth, choice.depth.has_value(), p};
  }
  return Settings{p, static_cast<unsigned>(depth), choice.cross_eyed, choice.seed, choice.grey, choice.guides};
}

std::optional<SettingError> check(const Settings& s) {
  if (s.period < kMinPeriod || s.period > kMaxPeriod) {
    // Settings do not record whether a value was a default, so it is reported as given.
    return SettingError{Setting::period, static_cast<long>(s.period), true, 0};
  }
  if (s.depth > largest_depth(s.period)) return SettingError{Setting::depth, static_cast<long>(s.depth), true, s.period};
  return std::nullopt;
}

}  // namespace make_core
