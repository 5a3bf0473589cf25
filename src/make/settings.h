// The settings of one stereogram by the classic method, their defaults and their
// ranges, checked in one place for every front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "linked/settings.h"
#include "make/outcome.h"

namespace make_core {

// The period: the pattern width in pixels at the farthest depth.
constexpr unsigned kMinPeriod = 1;
constexpr unsigned kMaxPeriod = 65535;
// The depth: how many pixels the period shrinks by at the nearest depth; below half
// the period, and never more than this.
constexpr unsigned kMaxDepth = 32767;
// The viewing geometry the default period comes from: the linked method's, so that
// both methods start from the same eyes.
constexpr double kDefaultDpi = linked::kDefaultDpi;
constexpr double kMinDpi = 1, kMaxDpi = 100000;
constexpr double kDefaultEyeSeparation = linked::kDefaultEyeInches;  // inches
constexpr double kMinEyeSeparation = 0.01, kMaxEyeSeparation = 100;

struct Settings {
  unsigned period = 125;   // the pattern width at the farthest depth
  unsigned depth = 25;     // how far the period shrinks at the nearest depth; below period / 2
  bool cross_eyed = false; // level D - v instead of v
  std::uint32_t seed = 1;  // the random source's start state
  bool grey = false;       // random dots in 16 greys instead of the VGA colours
  bool guides = false;     // a band above the picture with two dots one period apart
};

/// The period of a viewing geometry: round(dpi x eye separation / 2), the eyes'
/// separation halved in pixels. Not checked against the range.
long default_period(double dpi, double eye_separation);
/// The depth of a period: round(period / 5).
unsigned default_depth(unsigned period);
/// The largest depth a period takes: below half of it.
unsigned largest_depth(unsigned period);

/// What a front end asks for: each of period and depth given, or taken from the
/// defaults.
struct Choice {
  std::optional<long> period;
  std::optional<long> depth;
  double dpi = kDefaultDpi;
  double eye_separation = kDefaultEyeSeparation;
  bool cross_eyed = false;
  std::uint32_t seed = 1;
  bool grey = false;
  bool guides = false;
};

/// The setting a choice fails on.
enum class Setting { period, depth };

/// Why a choice is refused: the setting, the value it came to (given or from the
/// defaults), and whether it was given or came from the defaults. For the depth,
/// `period` is the period it was checked against.
struct SettingError {
  Setting setting = Setting::period;
  long value = 0;
  bool given = false;
  unsigned period = 0;
  /// "the period 0 is out of range 1 to 65535", "the depth 70 is not below half the
  /// period 125".
  std::string describe() const;
};

/// The settings of a choice, or the first setting that fails.
std::variant<Settings, SettingError> settle(const Choice& choice);

/// The first setting of `settings` that is out of its range, if any.
std::optional<SettingError> check(const Settings& settings);

}  // namespace make_core
