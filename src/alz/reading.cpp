// The parameters a stereogram carries and the plan it is revealed by.
#include "alz/reading.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <variant>

#include "alz/io.h"
#include "linked/settings.h"
#include "make/linked.h"
#include "make/settings.h"
#include "reveal/bounds.h"

namespace alz {

const char* origin_words(Origin origin) {
  switch (origin) {
    case Origin::given: return "given";
    case Origin::parameters: return "read from the picture's parameters";
    case Origin::estimated: return "estimated";
    case Origin::fallback: return "by default";
  }
  return "";
}

namespace {

/// Sets `into` from `given` when it is set, else from `read` when the parameters
/// apply and hold it, and notes where the value came from.
template <class T, class Into>
void take(const std::optional<T>& given, const std::optional<T>& read, bool applies, Into& into, Origin& origin) {
  // The command line wins even when the parameters hold a value. When neither supplies one, into
  // and origin are left untouched, so the defaults set in ReadingPlan stand.
  if (given) {
    into = *given;
    origin = Origin::given;
  } else if (applies && read) {
    into = *read;
    origin = Origin::parameters;
  }
}

/// Why parameters that read are more than a picture `width` pixels wide can hold.
std::optional<std::string> beyond(const make_core::Parameters& p, int width) {
  // A stereogram of period 1 repeats nothing that could be revealed.
  if (p.period && *p.period < kRevealMinPeriod) return "a bad period '" + std::to_string(*p.period) + "'";
  // A classic picture is checked by its period and depth, and any other by its geometry below.
  if (p.method == make_core::Method::classic) return reveal::beyond_picture(reveal::Options{p.period, p.depth}, width);
  // Values the parameters leave out keep the defaults of Geometry, so the check sees a complete
  // geometry.
  reveal::Geometry geometry;
  if (p.eye_px) geometry.eye_px = *p.eye_px;
  if (p.mu) geometry.mu = *p.mu;
  if (p.oversample) geometry.oversample = *p.oversample;
  return reveal::beyond_picture(geometry, width);
}

}  // namespace

std::optional<std::string> parameters_entry(std::span<const image::TextEntry> text) {
  for (const auto& entry : text) {
    if (entry.key == make_core::kParametersKey) return entry.value;
  }
  return std::nullopt;
}

// Ends in one of three states: both fields empty when there is no entry, only parameters set when
// they are usable, or only ignored set when they are not. A bad entry is therefore no failure, and
// the picture can still be read without it.
PictureParameters picture_parameters(std::span<const image::TextEntry> text, int width, int height) {
  PictureParameters found;
  const auto entry = parameters_entry(text);
  if (!entry) return found;
  auto parsed = make_core::parse_parameters(*entry);
  std::optional<std::string> why;
  if (!parsed.ok()) {
    why = parsed.reason();
  } else {
    why = beyond(parsed.value(), width);
    const int guides = parsed.value().guides.value_or(0);
    // A band equal to the height is refused too, since no line would remain: 100 lines of a
    // picture 100 high fail, while 99 leave one. An earlier reason is kept, not replaced.
    if (!why && guides >= height) {
      why = "a guide band of " + std::to_string(guides) + " lines leaves nothing of a picture " +
            std::to_string(height) + " high";
    }
  }
  if (why) {
    found.ignored = "the picture's parameters \"" + *entry + "\" are ignored: " + *why;
  } else {
    found.parameters = parsed.value();
  }
  return found;
}

namespace {

/// The options among --dpi and --eye-sep that are given, as a command line names them.
std::string eye_options(const ReadingRequest& a) {
  // Expects at least one of the two to be set; with neither it would name --eye-sep.
  if (a.dpi && a.eye_sep) return "--dpi and --eye-sep";
  return a.dpi ? "--dpi" : "--eye-sep";
}

/// The linked geometry from the classic units and the geometry given, else read, as
/// make_core::settle takes them; the reason a command line gives none.
Outcome<ReadingPlan> plan_linked(const ReadingRequest& a, const make_core::Parameters& read, bool applies,
                                 ReadingPlan plan) {
  // First gathers the choice, letting given values displace read ones, then has settle turn it
  // into a geometry, and last notes the origins. The conditions for the origins repeat those used
  // to fill the choice, so the two must be changed together.
  make_core::LinkedChoice choice;
  choice.period = a.period;
  choice.depth = a.depth;
  choice.eyes_given = a.dpi || a.eye_sep;
  // Giving one of the pair replaces the picture's eyes entirely: the other comes from the default,
  // not from the parameters.
  if (choice.eyes_given) {
    choice.dpi = a.dpi.value_or(make_core::kDefaultDpi);
    choice.eye_separation = a.eye_sep.value_or(make_core::kDefaultEyeSeparation);
  } else if (!a.period && applies && read.eye_px) {
    // The picture's eyes in pixels, as a resolution of them to the inch.
    choice.dpi = *read.eye_px;
    // At one inch the resolution equals the separation in pixels: eyes 250 pixels apart become 250
    // dots per inch times 1.0.
    choice.eye_separation = 1.0;
  }
  choice.depth_of_field = a.depth_of_field;
  // The read value is used only when neither depth option is given. Passed along with a given
  // --depth, it would count as a second setting of the depth and bring up an option the user never
  // typed.
  if (!a.depth && !a.depth_of_field && applies && read.mu) choice.depth_of_field = read.mu;
  choice.oversample = a.oversample;
  if (!a.oversample && applies && read.oversample) choice.oversample = read.oversample;

  const auto settled = make_core::settle(choice);
  // settle knows nothing of option names, so its errors are reworded here in terms of what was
  // typed. Units::none leaves the switch and uses the error's own description.
  if (const auto* error = std::get_if<make_core::LinkedError>(&settled)) {
    using Units = make_core::LinkedError::Units;
    switch (error->units) {
      case Units::period_and_eyes:
        return "--period and " + eye_options(a) + " both set the eyes' separation";
      case Units::depth_and_field:
        return std::string("--depth and --depth-of-field both set the depth");
      case Units::period:
        return "--period " + std::to_string(error->value) + " is out of range 1 to " +
               std::to_string(make_core::kMaxLinkedPeriod) + " for the linked method";
      case Units::depth: {
        // Depths from 1 up to below half the eyes' separation, the far separation.
        const long most = static_cast<long>(std::ceil(error->limit)) - 1;
        const Origin eyes = a.period || choice.eyes_given ? Origin::given
                            : applies && read.eye_px     ? Origin::parameters
                                                         : Origin::fallback;
        // to_string writes six decimals, so the trailing zeros go first and then a bare point:
        // "62.500000" becomes "62.5" and "125.000000" becomes "125". This also lets the test for
        // the singular "1" match.
        std::string far = std::to_string(error->limit);
        far.erase(far.find_last_not_of('0') + 1);
        if (far.back() == '.') far.pop_back();
        return "the far separation is " + far + (far == "1" ? " pixel (" : " pixels (") + origin_words(eyes) +
               "), so --depth must be from 1 to " + std::to_string(most);
      }
      case Units::none:
        break;
    }
    return error->describe();
  }
  const auto& geometry = std::get<make_core::LinkedSettings>(settled).geometry;
  // Taken from the settled result and not from the choice, so values that settle filled in are
  // included.
  plan.linked = reveal::Geometry{geometry.eye_px, geometry.mu, geometry.oversample};
  if (a.period || choice.eyes_given) {
    plan.eye_origin = Origin::given;
  } else if (applies && read.eye_px) {
    plan.eye_origin = Origin::parameters;
  }
  if (a.depth || a.depth_of_field) {
    plan.mu_origin = Origin::given;
  } else if (applies && read.mu) {
    plan.mu_origin = Origin::parameters;
  }
  if (a.oversample) {
    plan.oversample_origin = Origin::given;
  } else if (applies && read.oversample) {
    plan.oversample_origin = Origin::parameters;
  }
  // A flag that is off counts as not given, so the parameters may still decide. The command line
  // can thus turn crossed eyes on but cannot turn them off for a picture that records them.
  take(a.cross_eyed ? std::optional(true) : std::nullopt, read.cross_eyed, applies, plan.linked_cross_eyed,
       plan.linked_eyes_origin);
  return plan;
}

}  // namespace

// Settles the method first, because it decides which parameters apply and which options are
// allowed. The linked method is then left to plan_linked, and the rest handles the classic one.
Outcome<ReadingPlan> plan_reading(const ReadingRequest& a, const std::optional<make_core::Parameters>& parameters) {
  ReadingPlan plan;
  const std::optional<make_core::Method> read_method = parameters ? std::optional(parameters->method) : std::nullopt;
  take(a.method, read_method, true, plan.method, plan.method_origin);

  // At most one of these two is true. They record the method the parameters were written for,
  // which may differ from the plan's: a linked picture read with --method classic contributes no
  // period or depth.
  const bool linked = parameters && parameters->method == make_core::Method::linked;
  const bool classic = parameters && parameters->method == make_core::Method::classic;
  // An empty set for read to refer to when the picture has no parameters, so the code below needs
  // no null tests.
  const make_core::Parameters none;
  const make_core::Parameters& read = parameters ? *parameters : none;
  plan.guides = read.guides.value_or(0);

  if (plan.method == make_core::Method::linked) return plan_linked(a, read, linked, plan);

  // Tested only once the method is known, since the same options are valid when the picture's
  // parameters select the linked method.
  if (a.linked_options()) {
    return std::string("--dpi, --eye-sep, --depth-of-field and --oversample do not apply to the classic method (") +
           origin_words(plan.method_origin) + ")";
  }
  take(a.period, read.period, classic, plan.classic.period, plan.period_origin);
  take(a.depth, read.depth, classic, plan.classic.depth, plan.depth_origin);
  take(a.cross_eyed ? std::optional(true) : std::nullopt, read.cross_eyed, classic, plan.classic.inverted,
       plan.eyes_origin);
  // Compared only when both are known; a value still to be estimated is unset and passes. Equal
  // values are refused as well.
  if (plan.classic.period && plan.classic.depth && *plan.classic.depth >= *plan.classic.period) {
    // Both given is ReadingOptions::problem()'s; one of them given is wrong here.
    if (plan.depth_origin == Origin::given) {
      return "the period is " + std::to_string(*plan.classic.period) + " pixels (" + origin_words(plan.period_origin) +
             "), so --depth must be below " + std::to_string(*plan.classic.period);
    }
    return "the depth is " + std::to_string(*plan.classic.depth) + " pixels (" + origin_words(plan.depth_origin) +
           "), so --period must be above " + std::to_string(*plan.classic.depth);
  }
  return plan;
}

// Returns a view into the same pixels without copying, so the original pixels must outlive the
// result. The clamp keeps the remaining height from going negative.
reveal::Picture below_guides(const reveal::Picture& picture, int guides) {
  const int band = std::clamp(guides, 0, picture.height);
  // Both factors are widened before multiplying, so the product is not limited to the range of
  // int. Ten lines of a picture 640 wide skip 6400 pixels.
  const std::size_t skipped = static_cast<std::size_t>(band) * static_cast<std::size_t>(picture.width);
  // subspan needs an offset within the span, hence the min: a pixel buffer shorter than the band
  // gives an empty span.
  return {picture.pixels.subspan(std::min(skipped, picture.pixels.size())), picture.width, picture.height - band};
}

std::optional<OutputRefusal> refuse_output(const std::string& word) {
  // Stands in for the check of every command's outputs before they work.
  if (word.empty()) return OutputRefusal{true, "the output name is empty: give a file name, or - for standard output"};
  const Endpoint output = Endpoint::of(word);
  if (output.standard()) return std::nullopt;
  namespace fs = std::filesystem;
  // Passing an error code makes the file system tests return false on failure instead of throwing.
  std::error_code ignored;
  // A trailing slash names a directory even if none exists there, so it is refused with the same
  // message.
  if (fs::is_directory(output.path(), ignored) || output.path().back() == '/') {
    return OutputRefusal{false, "cannot write " + output.path() + ": " + std::make_error_code(std::errc::is_a_directory).message()};
  }
  const fs::path parent = fs::path(output.path()).parent_path();
  // A bare file name has an empty parent, meaning the current directory, and needs no test.
  if (!parent.empty() && !fs::is_directory(parent, ignored)) {
    return OutputRefusal{false, "cannot write " + output.path() + ": " +
                                    std::make_error_code(std::errc::no_such_file_or_directory).message()};
  }
  return std::nullopt;
}

ReadingRequest ReadingOptions::request() const {
  ReadingRequest r;
  // The option accepts just "classic" and "linked", so whatever is not "linked" is classic. An
  // unset method stays unset, which lets the picture decide.
  if (method) r.method = *method == "linked" ? make_core::Method::linked : make_core::Method::classic;
  r.period = period;
  r.depth = depth;
  r.cross_eyed = cross_eyed;
  r.dpi = dpi;
  r.eye_sep = eye_sep;
  r.depth_of_field = depth_of_field;
  r.oversample = oversample;
  return r;
}

std::optional<std::string> ReadingOptions::problem() const {
  // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
  if (depth_of_field && !(*depth_of_field > 0.0 && *depth_of_field < 1.0)) {
    return "--depth-of-field must be strictly between 0 and 1";
  }
  // Covers the case where both are typed; plan_reading compares one typed value with one read from
  // the picture.
  if (period && depth && *depth >= *period) {
    return "--depth " + std::to_string(*depth) + " must be below the period (" + std::to_string(*period) +
           " pixels)";
  }
  return std::nullopt;
}

void add_reading_options(CLI::App& command, ReadingOptions& o, const ReadingHelp& help) {
  command.add_option("--period", o.period, help.period)
      ->check(CLI::Range(kRevealMinPeriod, static_cast<int>(make_core::kMaxPeriod)));
  command.add_option("--depth", o.depth, help.depth)->check(CLI::Range(0, 65534));
  command.add_flag(help.cross_eyed_flag, o.cross_eyed, help.cross_eyed);
  command.add_option("--method", o.method, help.method)->check(CLI::IsMember({"classic", "linked"}));
  command.add_option("--dpi", o.dpi, "linked: resolution of the picture, dots per inch (default 100)")
      ->check(CLI::Range(make_core::kMinDpi, make_core::kMaxDpi));
  command.add_option("--eye-sep", o.eye_sep, "linked: distance between the eyes, inches (default 2.5)")
      ->check(CLI::Range(make_core::kMinEyeSeparation, make_core::kMaxEyeSeparation));
  // Has no range check here because CLI::Range accepts its end points, while 0 and 1 are both
  // excluded; problem() makes that test after parsing.
  command.add_option("--depth-of-field", o.depth_of_field,
                     "linked: the near plane's distance in front of the far plane, as a fraction of the eyes' "
                     "distance from the screen, strictly between 0 and 1 (default 1/3)");
  command.add_option("--oversample", o.oversample, "linked: samples a pixel the picture was made with, 1 to 8")
      ->check(CLI::Range(1, linked::kMaxOversample));
}

}  // namespace alz
