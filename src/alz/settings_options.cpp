// The options of the commands that make pictures, and their settling.
#include "alz/settings_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>
#include <thread>
#include <variant>

#include "alz/cli.h"
#include "make/noise.h"

namespace alz {

namespace {

// A stream's default precision of six significant digits drops needless zeros: 125.0 gives "125"
// and 62.5 gives "62.5".
std::string number_text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

/// The classic method's settings, or the reason in the options' words.
std::optional<make_core::Settings> settle_classic(const PictureArguments& a, bool guides, std::ostream& err) {
  make_core::Choice choice;
  // Period and depth are passed on even when unset, so that settle can derive them; the resolution
  // and eye separation get their defaults here. By the options' help, 100 dpi x 2.5 inches / 2
  // gives a period of 125, and a fifth of it a depth of 25.
  choice.period = a.period;
  choice.depth = a.depth;
  choice.dpi = a.dpi.value_or(make_core::kDefaultDpi);
  choice.eye_separation = a.eye_sep.value_or(make_core::kDefaultEyeSeparation);
  choice.cross_eyed = a.cross_eyed;
  choice.seed = a.seed;
  choice.grey = a.grey;
  choice.guides = guides;
  auto settled = make_core::settle(choice);
  if (const auto* error = std::get_if<make_core::SettingError>(&settled)) {
    // `given` tells a period that was typed from one worked out of --dpi and --eye-sep, so that
    // the message names options the user can change.
    if (error->setting == make_core::Setting::period && error->given) {
      err << kProgram << ": --period " << error->value << " is out of range " << make_core::kMinPeriod << " to "
          << make_core::kMaxPeriod << '\n';
    } else if (error->setting == make_core::Setting::period) {
      err << kProgram << ": the period from --dpi and --eye-sep is " << error->value << " pixels; it must be from "
          << make_core::kMinPeriod << " to " << make_core::kMaxPeriod << '\n';
    } else {
      // What is left is the depth, whose limit moves with the period: for a period of 125, below
      // half means at most 62.
      err << kProgram << ": --depth " << error->value << ": the period is " << error->period
          << " pixels, so the depth must be from 0 to " << make_core::largest_depth(error->period)
          << " (below half the period)\n";
    }
    return std::nullopt;
  }
  return std::get<make_core::Settings>(settled);
}

/// The linked method's settings, or the reason in the options' words.
std::optional<make_core::LinkedSettings> settle_linked(const PictureArguments& a, bool guides, std::ostream& err) {
  make_core::LinkedChoice choice;
  choice.dpi = a.dpi.value_or(make_core::kDefaultDpi);
  choice.eye_separation = a.eye_sep.value_or(make_core::kDefaultEyeSeparation);
  // The lines above have already replaced missing values by defaults, so settle could not tell a
  // typed resolution from the default one. It needs to know, because --period conflicts only with
  // values that were given.
  choice.eyes_given = a.dpi.has_value() || a.eye_sep.has_value();
  choice.depth_of_field = a.depth_of_field;
  choice.oversample = a.oversample;
  choice.period = a.period;
  choice.depth = a.depth;
  choice.seed = a.seed;
  choice.grey = a.grey;
  choice.guides = guides;
  choice.cross_eyed = a.cross_eyed;
  auto settled = make_core::settle(choice);
  const auto* error = std::get_if<make_core::LinkedError>(&settled);
  // get_if gives a null pointer when the variant holds settings, so this is the way out on
  // success; everything below words an error.
  if (error == nullptr) return std::get<make_core::LinkedSettings>(settled);
  using Units = make_core::LinkedError::Units;
  err << kProgram << ": ";
  switch (error->units) {
    case Units::period_and_eyes:
      // One name is enough to show the conflict: when both --dpi and --eye-sep were given, --dpi
      // is named.
      err << "--period and " << (a.dpi ? "--dpi" : "--eye-sep") << " both set the eyes' separation: give one\n";
      break;
    case Units::depth_and_field:
      err << "--depth and --depth-of-field both set the depth: give one\n";
      break;
    case Units::period:
      err << "--period " << error->value << " is out of range 1 to " << make_core::kMaxLinkedPeriod
          << " for --method linked\n";
      break;
    case Units::depth: {
      // A depth d is taken when 2 d is below the eyes' separation, twice the limit.
      const auto largest = static_cast<long>(std::ceil(error->limit)) - 1;
      err << "--depth " << error->value << ": the period is " << number_text(error->limit)
          << " pixels, so the depth must be from 1 to " << largest << " (below the period)\n";
      break;
    }
    // Errors that are not about --period or --depth. The options are named where the problem
    // belongs to one; otherwise the error's own description is printed.
    case Units::none:
      if (error->problem == linked::Problem::EyeSeparation) {
        err << error->describe() << " (--dpi x --eye-sep)\n";
      } else if (error->problem == linked::Problem::DepthOfField) {
        err << "--depth-of-field must be strictly between 0 and 1\n";
      } else {
        err << error->describe() << '\n';
      }
      break;
  }
  return std::nullopt;
}

}  // namespace

const char* method_name(make_core::Method method) {
  return method == make_core::Method::linked ? "linked" : "classic";
}

// Both forms are passed in, so irregular plurals work; every count but 1, 0 included, takes the
// plural.
std::string count_of(std::size_t count, const std::string& singular, const std::string& plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// The options keep references to the fields of `a`, so it must outlive the parsing. Limits that
// are the same for both methods are checked here; those that depend on the method or the period
// are left to settle_pictures.
void add_picture_options(CLI::App& command, PictureArguments& a, const std::string& jobs_help) {
  // The 1 covers a system where the number of cores is not known and 0 comes back. Set first, it
  // holds unless -j is given.
  a.jobs = std::max(1u, std::thread::hardware_concurrency());
  // The default shown in the help is the value a.method has at this moment, so a change of default
  // belongs in the field and not here.
  command.add_option("--method", a.method,
                     "linked (the default): pixel pairs from the viewing geometry, each centred on its point, "
                     "hidden surfaces removed; classic: a pattern repeated along each line, its period shrinking "
                     "with depth (the relief stands half a period to one side, with ghost repeats)")
      ->capture_default_str()
      ->check(CLI::IsMember({"classic", "linked"}));
  // No range is checked here, because the limits differ: kMinPeriod to kMaxPeriod for classic, 1
  // to kMaxLinkedPeriod for linked.
  command.add_option("--period", a.period,
                     "Pixels between the two pixels that show the far plane (black) (default: dpi x eye-sep / 2 = "
                     "125); linked: puts the eyes 2 x period pixels apart, so not with --dpi or --eye-sep");
  command.add_option("--depth", a.depth,
                     "Pixels the period shrinks by at the nearest depth (white); classic: 0 to below half the "
                     "period (default period / 5 = 25), giving depth + 1 distinct depths; linked: 1 to below the "
                     "period (default: a depth of field of 1/3, the same 25), not with --depth-of-field");
  command.add_option("--dpi", a.dpi,
                     "Resolution of the output, dots per inch (default 100); with --eye-sep sets the period")
      ->check(CLI::Range(make_core::kMinDpi, make_core::kMaxDpi));
  command.add_option("--eye-sep", a.eye_sep, "Distance between the eyes, inches (default 2.5)")
      ->check(CLI::Range(make_core::kMinEyeSeparation, make_core::kMaxEyeSeparation));
  // CLI::Range includes both its ends, while 0 and 1 themselves are not allowed here, so the check
  // is left to the settling.
  command.add_option("--depth-of-field", a.depth_of_field,
                     "linked: the near plane's distance in front of the far plane, as a fraction of the eyes' "
                     "distance from the screen, strictly between 0 and 1 (default 1/3)");
  command.add_option("--oversample", a.oversample,
                     "linked: samples a pixel, 1 to 8 (default 1); each pixel shows its middle sample, and the "
                     "picture tells oversample times as many depths apart")
      ->check(CLI::Range(1, linked::kMaxOversample));
  command.add_flag("--cross-eyed", a.cross_eyed, "Relief for crossed eyes instead of parallel eyes");
  command.add_option("--pattern", a.pattern,
                     "Picture whose rows give the pattern, at least period pixels wide (- is standard input); "
                     "pink: 1/f noise made from the seed, in colour or with --grey in greys (a file named pink "
                     "is ./pink)");
  command.add_option("--seed", a.seed, "Start state of the random source")->capture_default_str();
  command.add_flag("--grey", a.grey, "Random dots (or pink noise) in greys instead of colours");
  command.add_option("-j,--jobs", a.jobs, jobs_help)->check(CLI::Range(1u, kMaxJobs));
  command.add_flag("-q,--quiet", a.quiet, "No progress line and no summary on a terminal");
}

// Returns nothing after writing the reason to `err`, so the caller has only to stop. On success
// only the settings of the chosen method are filled in; the other method's keep their initial
// values and must not be read.
std::optional<PictureSettings> settle_pictures(const PictureArguments& a, bool guides, std::ostream& err) {
  PictureSettings s;
  // The option's check admits two names only, so whatever is not "classic" is linked. This comes
  // first because is_linked(), asked below, depends on the method.
  s.method = a.method == "classic" ? make_core::Method::classic : make_core::Method::linked;
  s.dpi = a.dpi.value_or(make_core::kDefaultDpi);
  // The whole text is compared, so "./pink" is still read as a file.
  s.pink = a.pattern == kPinkPattern;
  if (s.is_linked()) {
    auto linked = settle_linked(a, guides, err);
    if (!linked) return std::nullopt;
    s.linked = *linked;
    return s;
  }
  // Options that classic has no use for are refused rather than silently dropped. The loop stops
  // at the first, so with both given only --depth-of-field is named.
  for (const auto& [given, name] : {std::pair{a.depth_of_field.has_value(), "--depth-of-field"},
                                    std::pair{a.oversample.has_value(), "--oversample"}}) {
    if (given) {
      err << kProgram << ": " << name << " applies to --method linked only\n";
      return std::nullopt;
    }
  }
  auto classic = settle_classic(a, guides, err);
  if (!classic) return std::nullopt;
  s.classic = *classic;
  return s;
}

// The pixels between the two pixels that show the farthest depth, whichever method is used; the
// summary and the width of the pink pattern are both built on it.
unsigned PictureSettings::separation() const {
  return is_linked() ? make_core::far_separation(linked.geometry) : classic.period;
}

std::size_t PictureSettings::distinct_depths() const {
  // The levels run from 0 to depth, so a classic depth of 25 gives 26. The depth is widened before
  // 1 is added, so the sum cannot wrap in a narrower type.
  return is_linked() ? make_core::distinct_depths(linked.geometry) : std::size_t{classic.depth} + 1;
}

std::string PictureSettings::parameters_text() const {
  return is_linked() ? make_core::parameters_text(linked) : make_core::parameters_text(classic);
}

// For a classic period of 125 and a depth of 25 this gives "classic method, period 125 pixels, 26
// distinct depths".
std::string PictureSettings::summary() const {
  return std::string(method_name(method)) + " method, " + (is_linked() ? "far separation " : "period ") +
         count_of(separation(), "pixel", "pixels") + ", " +
         count_of(distinct_depths(), "distinct depth", "distinct depths");
}

make_core::Outcome<make_core::Pattern> pink_pattern(const PictureSettings& s) {
  const unsigned separation = s.separation();
  // Checked before the rounding up below, which also keeps std::bit_ceil within the values it can
  // represent.
  if (separation > make_core::kMaxNoiseSide) {
    return "the pink pattern is at most " + std::to_string(make_core::kMaxNoiseSide) +
           " pixels wide, narrower than the period " + std::to_string(separation);
  }
  make_core::PinkNoise noise;
  // The next power of two that is not below the separation, and at least 128: 125 gives 128, 128
  // stays, 200 gives 256. The pattern must never be narrower than the period.
  noise.width = std::max(128u, std::bit_ceil(separation));
  noise.height = 256;
  // The noise takes the seed and the grey setting of the method in use, so the same settings ask
  // for the same pattern each time.
  noise.seed = s.is_linked() ? s.linked.seed : s.classic.seed;
  noise.grey = s.is_linked() ? s.linked.grey : s.classic.grey;
  return make_core::pink_noise_pattern(noise);
}

}  // namespace alz
