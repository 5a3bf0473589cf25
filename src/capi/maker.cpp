// Settling a request, reading a depth map and making its stereogram by either
// method, in the steps and with the words of alz make.
#include "capi/maker.h"

#include <algorithm>
#include <new>

#include "make/linked.h"
#include "make/make.h"
#include "make/noise.h"
#include "make/pixels.h"

namespace alzura_lib {

namespace {

Refusal refuse(Fault fault, std::string reason) { return Refusal{fault, std::move(reason)}; }

// std::to_string writes six decimals, so trailing zeros go first and then a point left bare: 96
// becomes "96.000000", "96." and at last "96", while 0.5 stays "0.5". The zeros of 100 survive
// because the stripping stops at the point.
std::string number(double v) {
  std::string text = std::to_string(v);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

using make_core::kMaxPixels;

}  // namespace

unsigned far_separation(const linked::Settings& geometry) { return make_core::far_separation(geometry); }

// The dpi and eye separation are checked for both methods before either branch, and the first
// fault found is the only one reported.
Result<Plan> settle(const Request& r) {
  // Written as a negated range so that NaN is refused too: it fails both comparisons, where
  // testing for "below or above" would let it through.
  if (!(r.dpi >= make_core::kMinDpi && r.dpi <= make_core::kMaxDpi)) {
    return refuse(Fault::dpi, "the dpi " + number(r.dpi) + " is out of range " + number(make_core::kMinDpi) + " to " +
                                  number(make_core::kMaxDpi));
  }
  if (!(r.eye_separation >= make_core::kMinEyeSeparation && r.eye_separation <= make_core::kMaxEyeSeparation)) {
    return refuse(Fault::eye_separation, "the eye separation " + number(r.eye_separation) + " is out of range " +
                                             number(make_core::kMinEyeSeparation) + " to " +
                                             number(make_core::kMaxEyeSeparation));
  }
  Plan plan;
  plan.method = r.method;
  plan.dpi = r.dpi;
  // A request for 0 threads counts as 1.
  plan.threads = std::max(1u, r.threads);
  if (r.method == Method::linked) {
    make_core::LinkedChoice choice;
    choice.dpi = r.dpi;
    choice.eye_separation = r.eye_separation;
    choice.depth_of_field = r.depth_of_field;
    choice.oversample = r.oversample;
    choice.period = r.period;
    choice.depth = r.depth;
    choice.eyes_given = r.eyes_given;
    auto settled = make_core::settle(choice);
    // get_if gives null when the settings were accepted, so the block runs on a refusal only.
    if (const auto* error = std::get_if<make_core::LinkedError>(&settled)) {
      using Units = make_core::LinkedError::Units;
      // The order matters: units that name a period, a depth or a conflict decide the fault, and
      // the problem is looked at only when units is none. Any problem not listed ends as an eye
      // separation fault.
      const Fault fault = error->units == Units::period                                   ? Fault::period
                          : error->units == Units::depth                                  ? Fault::depth
                          : error->units != Units::none                                   ? Fault::conflict
                          : error->problem == linked::Problem::DepthOfField               ? Fault::depth_of_field
                          : error->problem == linked::Problem::Oversample                 ? Fault::oversample
                                                                                          : Fault::eye_separation;
      return refuse(fault, error->describe());
    }
    // A linked plan is split in two: the geometry goes here, and the four settings below go into
    // plan.classic, whose period and depth keep their defaults and mean nothing for this method.
    // linked_settings puts the parts together again.
    plan.geometry = std::get<make_core::LinkedSettings>(settled).geometry;
    plan.classic.seed = r.seed;
    plan.classic.grey = r.grey;
    plan.classic.guides = r.guides;
    plan.classic.cross_eyed = r.cross_eyed;
    return plan;
  }
  // Both tests ask whether the optional is set, not what it holds, so even an oversample of 1 is
  // refused for the classic method.
  if (r.depth_of_field) return refuse(Fault::wrong_method, "the depth of field applies to the linked method only");
  if (r.oversample) return refuse(Fault::wrong_method, "oversampling applies to the linked method only");
  make_core::Choice choice;
  choice.period = r.period;
  choice.depth = r.depth;
  choice.dpi = r.dpi;
  choice.eye_separation = r.eye_separation;
  choice.cross_eyed = r.cross_eyed;
  choice.seed = r.seed;
  choice.grey = r.grey;
  choice.guides = r.guides;
  auto settled = make_core::settle(choice);
  if (const auto* error = std::get_if<make_core::SettingError>(&settled)) {
    // Any setting other than the period is reported as a depth fault.
    return refuse(error->setting == make_core::Setting::period ? Fault::period : Fault::depth, error->describe());
  }
  plan.classic = std::get<make_core::Settings>(settled);
  return plan;
}

namespace {

// Undoes the split made by settle. A linked setting added there must be copied here as well, or
// both the stereogram and its parameters text would miss it.
make_core::LinkedSettings linked_settings(const Plan& plan) {
  make_core::LinkedSettings settings;
  settings.geometry = plan.geometry;
  settings.seed = plan.classic.seed;
  settings.grey = plan.classic.grey;
  settings.guides = plan.classic.guides;
  settings.cross_eyed = plan.classic.cross_eyed;
  return settings;
}

}  // namespace

std::string parameters_text(const Plan& plan) {
  if (plan.method == Method::linked) return make_core::parameters_text(linked_settings(plan));
  return make_core::parameters_text(plan.classic);
}

Result<make_core::Pattern> pink_pattern(const Plan& plan) {
  const unsigned needed = plan.method == Method::linked ? far_separation(plan.geometry) : plan.classic.period;
  // Doubling in 64 bits cannot wrap to 0 and loop for ever, whatever the needed width. A need of
  // 256 keeps 256; a need of 300 gives 512.
  std::uint64_t width = 256;
  while (width < needed) width *= 2;
  // Must come before the width is narrowed to 32 bits below.
  if (width > make_core::kMaxNoiseSide) {
    return refuse(Fault::pattern, "a pink noise pattern is at most " + std::to_string(make_core::kMaxNoiseSide) +
                                      " pixels wide, narrower than the " +
                                      (plan.method == Method::linked ? "far separation " : "period ") +
                                      std::to_string(needed));
  }
  make_core::PinkNoise noise;
  noise.width = static_cast<std::uint32_t>(width);
  noise.height = 256;
  noise.seed = plan.classic.seed;
  noise.grey = plan.classic.grey;
  try {
    auto made = make_core::pink_noise_pattern(noise);
    if (!made.ok()) return refuse(Fault::pattern, made.reason());
    return std::move(made.value());
  } catch (const std::bad_alloc&) {
    return refuse(Fault::out_of_memory, make_core::kNotEnoughMemory);
  }
}

// Checks the depth map, then the pattern, then runs the method. Depth values are moved out of the
// source once their checks pass, so a later refusal has already used them up.
Result<make_core::IndexedPicture> make(DepthSource&& source, const make_core::Pattern* pattern, const Plan& plan) {
  const bool linked_method = plan.method == Method::linked;
  // The linked method takes a fixed top level, since settle leaves plan.classic.depth unset for
  // it.
  const unsigned top = linked_method ? linked::kNearest : plan.classic.depth;
  // Classic runs without guides keep the levels in two bytes, the values' own memory.
  const bool wide = !linked_method && !plan.classic.guides;
  try {
    make_core::DepthInput input;
    if (auto* values = std::get_if<DepthValues>(&source)) {
      // Without this test a map of 0 x 0 with no values would pass both size checks below.
      if (values->width == 0 || values->height == 0) return refuse(Fault::picture, "a depth map of no pixels");
      // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass as small.
      if (std::uint64_t{values->width} * values->height > kMaxPixels) {
        return refuse(Fault::picture, "a depth map of more than " + std::to_string(kMaxPixels) + " pixels");
      }
      if (values->values.size() != std::size_t{values->width} * values->height) {
        return refuse(Fault::picture, "a depth map whose values do not fill its size");
      }
      input = make_core::depth_from_values(values->width, values->height, std::move(values->values), top, wide);
    } else {
      input = make_core::depth_of(std::get<make_core::PcxPicture>(source), top, wide);
    }
    if (pattern != nullptr) {
      const auto& picture = pattern->picture;
      if (picture.width == 0 || picture.height == 0) return refuse(Fault::pattern, "a pattern of no pixels");
      if (picture.indices.size() != std::size_t{picture.width} * picture.height) {
        return refuse(Fault::pattern, "a pattern whose indices do not fill its size");
      }
      // Indices count from 0, so a pattern of 3 colours may use 0 to 2, and one with no colours is
      // refused at its first pixel.
      if (std::any_of(picture.indices.begin(), picture.indices.end(),
                      [&](std::uint16_t i) { return i >= picture.colours.size(); })) {
        return refuse(Fault::pattern, "a pattern index past the pattern's colours");
      }
      if (linked_method && picture.width < far_separation(plan.geometry)) {
        return refuse(Fault::pattern, make_core::narrow_linked_pattern(picture.width, far_separation(plan.geometry)));
      }
      // A pattern with screen set is exempt from the period's width; for the linked method screen
      // makes no difference.
      if (!linked_method && !pattern->screen && picture.width < plan.classic.period) {
        return refuse(Fault::pattern, make_core::narrow_pattern(picture.width, plan.classic.period));
      }
    }
    auto made = linked_method ? make_core::make_linked_stereogram(std::move(input),
                                                                  pattern != nullptr ? &pattern->picture : nullptr,
                                                                  linked_settings(plan), plan.threads)
                              : make_core::make_stereogram(std::move(input), pattern, plan.classic, plan.threads);
    if (!made.ok()) {
      // The failure arrives as text only, so the fault is read from its words: the exact memory
      // message first, then any mention of "pattern", then a default for each method. Rewording
      // those messages can change the fault callers see.
      const Fault fault = made.reason() == make_core::kNotEnoughMemory                        ? Fault::out_of_memory
                          : made.reason().find("pattern") != std::string::npos ? Fault::pattern
                          : linked_method                                       ? Fault::picture
                                                                                : Fault::period;
      return refuse(fault, made.reason());
    }
    return std::move(made.value());
  } catch (const std::bad_alloc&) {
    // Covers reading the depth map and checking the pattern as well as the pass, with the same
    // fault and words as a memory failure the pass reports itself.
    return refuse(Fault::out_of_memory, make_core::kNotEnoughMemory);
  }
}

}  // namespace alzura_lib
