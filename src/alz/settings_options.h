// The options every command that makes pictures takes (make and anim): the method
// and its settings in one set of units (--period, --depth, --dpi, --eye-sep,
// --depth-of-field, --oversample), the eyes, the pattern, the seed, the greys, the
// threads and quiet; settled by the make core's rules into the settings of either
// method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "make/linked.h"
#include "make/outcome.h"
#include "make/parameters.h"
#include "make/pattern.h"
#include "make/settings.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace alz {

/// The method's name on the command line: "classic" or "linked".
const char* method_name(make_core::Method method);

/// The pattern word that asks for pink noise instead of a picture (a file of that
/// name is reached as ./pink).
inline const std::string kPinkPattern = "pink";

/// The words of the common options, as parsed.
struct PictureArguments {
  std::string method = method_name(make_core::kDefaultMethod);
  std::optional<long> period, depth;
  std::optional<double> dpi, eye_sep;
  std::optional<double> depth_of_field;
  std::optional<int> oversample;
  bool cross_eyed = false;
  std::uint32_t seed = 1;
  bool grey = false;
  std::string pattern;  // a picture's name, kPinkPattern, or empty for random dots
  unsigned jobs = 1;    // set to the number of cores when the options are added
  bool quiet = false;
};

/// Adds the common options to `command`; `jobs_help` says what the threads do.
void add_picture_options(CLI::App& command, PictureArguments& arguments, const std::string& jobs_help);

/// The settled settings of either method.
struct PictureSettings {
  make_core::Method method = make_core::kDefaultMethod;
  make_core::Settings classic;        // the classic method's (period, depth, flags)
  make_core::LinkedSettings linked;   // the linked method's
  double dpi = make_core::kDefaultDpi;  // the resolution written into a PNG
  bool pink = false;                  // the pattern is pink noise from the seed

  bool is_linked() const { return method == make_core::Method::linked; }
  /// The narrowest pattern and depth map: the period, or the linked far separation.
  unsigned separation() const;
  /// How many depths a picture of these settings can tell apart: depth + 1 for the
  /// classic method, one for each separation in samples for the linked method.
  std::size_t distinct_depths() const;
  /// The value of the parameters text chunk.
  std::string parameters_text() const;
  /// "linked method, far separation 125 pixels, 26 distinct depths".
  std::string summary() const;
};

/// The settings of the parsed options (with guides for make), or none after the
/// reason, naming the options, is printed on `err`: the caller's status is then 2.
std::optional<PictureSettings> settle_pictures(const PictureArguments& arguments, bool guides, std::ostream& err);

/// The pink noise pattern of the settings: a tile a power of two wide, at least the
/// separation, and 256 rows, which repeats without a seam; greys with --grey.
make_core::Outcome<make_core::Pattern> pink_pattern(const PictureSettings& settings);

/// "1 picture", "2 pictures".
std::string count_of(std::size_t count, const std::string& singular, const std::string& plural);

}  // namespace alz
