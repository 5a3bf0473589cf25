// How alz reads a stereogram back (alz reveal, alz view): the parameters the picture
// carries, and the method and geometry it is revealed with, taken from the command
// line first, then from those parameters, and what neither gives estimated (classic)
// or the defaults of alz make (linked).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "image/picture.h"
#include "make/parameters.h"
#include "reveal/centred.h"
#include "reveal/reveal.h"

namespace CLI {
class App;
}

namespace alz {

/// The shortest period reveal looks for: a picture of period 1 repeats nothing.
constexpr int kRevealMinPeriod = 2;

/// The value of the first "alz:parameters" entry of `text`, if any.
std::optional<std::string> parameters_entry(std::span<const image::TextEntry> text);

/// The parameters a picture `width` pixels wide carries in `text`: none when it
/// carries none, or when they do not read or ask for more than the picture can hold
/// (reveal::beyond_picture); then `ignored` holds the line that says so.
struct PictureParameters {
  std::optional<make_core::Parameters> parameters;
  std::optional<std::string> ignored;  // "the picture's parameters "..." are ignored: why"
};
PictureParameters picture_parameters(std::span<const image::TextEntry> text, int width);

/// Where a value that reveals a picture came from.
enum class Origin { given, parameters, estimated, fallback };

/// How the command line asks for a picture to be read; unset: from the picture.
struct ReadingRequest {
  std::optional<make_core::Method> method;
  // classic
  std::optional<int> period;
  std::optional<int> depth;
  bool cross_eyed = false;  // the picture was made for crossed eyes
  // linked
  std::optional<double> dpi;
  std::optional<double> eye_sep;  // inches
  std::optional<double> depth_of_field;
  std::optional<int> oversample;

  bool classic_options() const { return period || depth || cross_eyed; }
  bool linked_options() const { return dpi || eye_sep || depth_of_field || oversample; }
};

/// The command line's options of how a picture is read, as reveal and view take
/// them; unset: from the picture.
struct ReadingOptions {
  std::optional<std::string> method;  // "classic" or "linked"
  std::optional<int> period;
  std::optional<int> depth;
  bool cross_eyed = false;            // the picture was made for crossed eyes
  std::optional<double> dpi;
  std::optional<double> eye_sep;      // inches
  std::optional<double> depth_of_field;
  std::optional<int> oversample;

  ReadingRequest request() const;
  /// The command-line error of values that do not go together, if any:
  /// "--depth-of-field must be strictly between 0 and 1", or "--depth D must be below
  /// the period (P pixels)".
  std::optional<std::string> problem() const;
};

/// The texts of a command's reading options that differ between the commands.
struct ReadingHelp {
  const char* period;
  const char* depth;
  const char* cross_eyed_flag;  // "--cross-eyed", or another name where that one is taken
  const char* cross_eyed;
  const char* method;
};

/// Adds the reading options to `command`, filling `options` when parsed.
void add_reading_options(CLI::App& command, ReadingOptions& options, const ReadingHelp& help);

/// How a picture is to be revealed: its method and that method's geometry, each
/// with where it came from.
struct ReadingPlan {
  make_core::Method method = make_core::Method::classic;
  Origin method_origin = Origin::fallback;
  // The classic method.
  reveal::Options classic;
  Origin period_origin = Origin::estimated;
  Origin depth_origin = Origin::estimated;
  Origin eyes_origin = Origin::fallback;
  // The linked method.
  reveal::Geometry linked;
  Origin eye_origin = Origin::fallback;
  Origin mu_origin = Origin::fallback;
  Origin oversample_origin = Origin::fallback;
};

/// The plan from the command line and the picture's parameters (when they read).
/// The parameters count only for the method they were written for.
ReadingPlan plan_reading(const ReadingRequest& request, const std::optional<make_core::Parameters>& parameters);

}  // namespace alz
