// How alz reads a stereogram back (alz reveal, alz view): the parameters the picture
// carries, and the method and geometry it is revealed with, taken from the command
// line first, then from those parameters, and what neither gives estimated (classic)
// or the defaults of alz make (linked).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "image/picture.h"
#include "make/outcome.h"
#include "make/parameters.h"
#include "reveal/centred.h"
#include "reveal/reveal.h"

namespace CLI {
class App;
}

namespace alz {

using make_core::Outcome;

/// The shortest period reveal looks for: a picture of period 1 repeats nothing.
constexpr int kRevealMinPeriod = 2;

/// The value of the first "alz:parameters" entry of `text`, if any.
std::optional<std::string> parameters_entry(std::span<const image::TextEntry> text);

/// The parameters a picture `width` x `height` carries in `text`: none when it
/// carries none, or when they do not read or ask for more than the picture can hold
/// (reveal::beyond_picture, or a guide band as high as the picture); then `ignored`
/// holds the line that says so.
struct PictureParameters {
  std::optional<make_core::Parameters> parameters;
  std::optional<std::string> ignored;  // "the picture's parameters "..." are ignored: why"
};
PictureParameters picture_parameters(std::span<const image::TextEntry> text, int width, int height);

/// Where a value that reveals a picture came from.
enum class Origin { given, parameters, estimated, fallback };

/// How a report names where a setting came from ("given", "estimated" ...).
const char* origin_words(Origin origin);

/// How the command line asks for a picture to be read; unset: from the picture.
struct ReadingRequest {
  std::optional<make_core::Method> method;
  // Both methods: the classic units (the linked method takes them as alz make does,
  // make_core::settle).
  std::optional<int> period;
  std::optional<int> depth;
  bool cross_eyed = false;  // the picture was made for crossed eyes
  // linked
  std::optional<double> dpi;
  std::optional<double> eye_sep;  // inches
  std::optional<double> depth_of_field;
  std::optional<int> oversample;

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
/// with where it came from, and the lines of a guide band to leave out.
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
  // A cross-eyed linked picture is the plain picture of its depth turned front to
  // back (linked::cross_eyed_depth): its levels are those of the turned depth.
  bool linked_cross_eyed = false;
  Origin linked_eyes_origin = Origin::fallback;
  // The guide band above the picture (the parameters' guides): not a part of the
  // stereogram, left out of what is revealed.
  int guides = 0;
};

/// The plan from the command line and the picture's parameters (when they read).
/// The parameters count only for the method they were written for, but for the
/// guide band, which is the picture's whatever the method. Refused, as a wrong
/// command line: the linked options with the classic method ("--dpi, --eye-sep,
/// --depth-of-field and --oversample do not apply to the classic method (given)"), a
/// given depth not below the period ("the period is 125 pixels (read from the
/// picture's parameters), so --depth must be below 125"), and for the linked method
/// the classic units out of range or contradicting the geometry given with them
/// ("--period and --dpi both set the eyes' separation").
Outcome<ReadingPlan> plan_reading(const ReadingRequest& request,
                                  const std::optional<make_core::Parameters>& parameters);

/// The lines of `picture` below its guide band: the stereogram itself.
reveal::Picture below_guides(const reveal::Picture& picture, int guides);

/// Why the output `word` names cannot be written, checked before any work: an empty
/// name (a wrong command line, `usage`), a directory, or a directory that does not
/// exist. Nothing for standard output and for a file that can be made.
struct OutputRefusal {
  bool usage = false;
  std::string reason;  // "the output name is empty", "cannot write d/: Is a directory"
};
std::optional<OutputRefusal> refuse_output(const std::string& word);

}  // namespace alz
