// The parameters a stereogram carries and the plan it is revealed by.
#include "alz/reading.h"

#include <CLI/CLI.hpp>

#include "linked/settings.h"
#include "make/settings.h"
#include "reveal/bounds.h"

namespace alz {

namespace {

/// Sets `into` from `given` when it is set, else from `read` when the parameters
/// apply and hold it, and notes where the value came from.
template <class T, class Into>
void take(const std::optional<T>& given, const std::optional<T>& read, bool applies, Into& into, Origin& origin) {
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
  if (p.method == make_core::Method::classic) return reveal::beyond_picture(reveal::Options{p.period, p.depth}, width);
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

PictureParameters picture_parameters(std::span<const image::TextEntry> text, int width) {
  PictureParameters found;
  const auto entry = parameters_entry(text);
  if (!entry) return found;
  auto parsed = make_core::parse_parameters(*entry);
  std::optional<std::string> why;
  if (!parsed.ok()) {
    why = parsed.reason();
  } else {
    why = beyond(parsed.value(), width);
  }
  if (why) {
    found.ignored = "the picture's parameters \"" + *entry + "\" are ignored: " + *why;
  } else {
    found.parameters = parsed.value();
  }
  return found;
}

ReadingPlan plan_reading(const ReadingRequest& a, const std::optional<make_core::Parameters>& parameters) {
  ReadingPlan plan;
  const std::optional<make_core::Method> read_method = parameters ? std::optional(parameters->method) : std::nullopt;
  take(a.method, read_method, true, plan.method, plan.method_origin);

  const bool linked = parameters && parameters->method == make_core::Method::linked;
  const bool classic = parameters && parameters->method == make_core::Method::classic;
  const make_core::Parameters none;
  const make_core::Parameters& read = parameters ? *parameters : none;
  const std::optional<double> given_eye =
      a.dpi || a.eye_sep ? std::optional(linked::eye_pixels(a.dpi.value_or(make_core::kDefaultDpi),
                                                            a.eye_sep.value_or(make_core::kDefaultEyeSeparation)))
                         : std::nullopt;
  take(given_eye, read.eye_px, linked, plan.linked.eye_px, plan.eye_origin);
  take(a.depth_of_field, read.mu, linked, plan.linked.mu, plan.mu_origin);
  take(a.oversample, read.oversample, linked, plan.linked.oversample, plan.oversample_origin);

  take(a.period, read.period, classic, plan.classic.period, plan.period_origin);
  take(a.depth, read.depth, classic, plan.classic.depth, plan.depth_origin);
  take(a.cross_eyed ? std::optional(true) : std::nullopt, read.cross_eyed, classic, plan.classic.inverted,
       plan.eyes_origin);
  return plan;
}

ReadingRequest ReadingOptions::request() const {
  ReadingRequest r;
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
  if (depth_of_field && !(*depth_of_field > 0.0 && *depth_of_field < 1.0)) {
    return "--depth-of-field must be strictly between 0 and 1";
  }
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
  command.add_option("--depth-of-field", o.depth_of_field,
                     "linked: the near plane's distance in front of the far plane, as a fraction of the eyes' "
                     "distance from the screen, strictly between 0 and 1 (default 1/3)");
  command.add_option("--oversample", o.oversample, "linked: samples a pixel the picture was made with, 1 to 8")
      ->check(CLI::Range(1, linked::kMaxOversample));
}

}  // namespace alz
