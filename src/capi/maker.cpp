// Settling a request, reading a depth map and making its stereogram by either
// method, in the steps and with the words of alz make.
#include "capi/maker.h"

#include <algorithm>
#include <new>

#include "engine/stereo/random.h"
#include "linked/colours.h"
#include "linked/links.h"
#include "make/make.h"

namespace alzura_lib {

namespace {

Refusal refuse(Fault fault, std::string reason) { return Refusal{fault, std::move(reason)}; }

std::string number(double v) {
  std::string text = std::to_string(v);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

/// Pictures of more pixels than this are refused, as alz's readers refuse them.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

}  // namespace

unsigned far_separation(const linked::Settings& geometry) {
  linked::Settings whole = geometry;
  whole.oversample = 1;
  return static_cast<unsigned>(linked::separation(whole, 0));
}

Result<Plan> settle(const Request& r) {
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
  plan.threads = std::max(1u, r.threads);
  if (r.method == Method::linked) {
    if (r.period) return refuse(Fault::wrong_method, "the period does not apply to the linked method");
    if (r.depth) return refuse(Fault::wrong_method, "the depth does not apply to the linked method");
    if (r.cross_eyed) return refuse(Fault::wrong_method, "cross-eyed does not apply to the linked method");
    plan.geometry.eye_px = linked::eye_pixels(r.dpi, r.eye_separation);
    if (r.depth_of_field) plan.geometry.mu = *r.depth_of_field;
    if (r.oversample) plan.geometry.oversample = *r.oversample;
    if (!(plan.geometry.mu > 0.0 && plan.geometry.mu < 1.0)) {
      return refuse(Fault::depth_of_field, "the depth of field must be strictly between 0 and 1");
    }
    switch (linked::check(plan.geometry)) {
      case linked::Problem::None: break;
      case linked::Problem::Oversample:
        return refuse(Fault::oversample, std::string(linked::describe(linked::Problem::Oversample)));
      case linked::Problem::DepthOfField:
        return refuse(Fault::depth_of_field, std::string(linked::describe(linked::Problem::DepthOfField)));
      default: return refuse(Fault::eye_separation, std::string(linked::describe(linked::check(plan.geometry))));
    }
    plan.classic.seed = r.seed;
    plan.classic.grey = r.grey;
    plan.classic.guides = r.guides;
    return plan;
  }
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
    return refuse(error->setting == make_core::Setting::period ? Fault::period : Fault::depth, error->describe());
  }
  plan.classic = std::get<make_core::Settings>(settled);
  return plan;
}

std::string parameters_text(const Plan& plan) {
  if (plan.method == Method::linked) {
    return make_core::parameters_text(make_core::LinkedParameters{plan.geometry.eye_px, plan.geometry.mu,
                                                                  plan.geometry.oversample, plan.classic.seed});
  }
  return make_core::parameters_text(plan.classic);
}

namespace {

Result<make_core::IndexedPicture> make_linked(make_core::DepthInput& input, const make_core::IndexedPicture* pattern,
                                              const Plan& plan) {
  const std::uint32_t width = input.levels.width();
  const std::uint32_t height = input.levels.height();
  make_core::IndexedPicture out;
  if (pattern != nullptr) {
    out.colours = pattern->colours;
    out.pcx_header = pattern->pcx_header;
  } else if (input.pcx_header && !plan.classic.grey) {
    out.colours = input.pcx_palette;
    out.pcx_header = input.pcx_header;
  } else {
    out.colours = make_core::random_colours(plan.classic.grey);
  }
  const unsigned separation = far_separation(plan.geometry);
  const unsigned band = plan.classic.guides ? make_core::guide_band_height(separation) : 0;
  out.width = width;
  out.height = height + band;
  linked::Linker linker(plan.geometry, width);
  if (linker.problem() != linked::Problem::None) {
    return refuse(Fault::picture, std::string(linked::describe(linker.problem())));
  }
  std::vector<std::uint16_t> depth(width);
  std::vector<std::uint16_t> samples;
  out.indices.assign(std::size_t{width} * out.height, 0);
  samples.resize(linker.samples());

  engine::stereo::RandomSource random(plan.classic.seed);
  auto draw = [&random](std::uint16_t n) { return random.below(n); };
  linked::RandomColours<decltype(draw)> random_colour(draw, 16);
  std::optional<linked::Pattern> pattern_colour;
  if (pattern != nullptr) pattern_colour.emplace(pattern->indices, pattern->width, pattern->height);
  const int n = plan.geometry.oversample;
  for (std::uint32_t y = 0; y < height; ++y) {
    input.levels.row(y, depth);
    linker.link(depth);
    const std::span<std::uint16_t> row(out.indices.data() + std::size_t{width} * (band + y), width);
    if (pattern_colour) {
      linked::colour_samples(linker.same(), n, [&](std::size_t x) { return (*pattern_colour)(y, x); }, samples);
    } else {
      linked::colour_samples(linker.same(), n, random_colour, samples);
    }
    linked::reduce(samples, n, row);
  }
  input.levels.release();
  if (band != 0) make_core::draw_guides(out, separation, band);
  return out;
}

}  // namespace

Result<make_core::IndexedPicture> make(DepthSource&& source, const make_core::Pattern* pattern, const Plan& plan) {
  const bool linked_method = plan.method == Method::linked;
  const unsigned top = linked_method ? linked::kNearest : plan.classic.depth;
  // Classic runs without guides keep the levels in two bytes, the values' own memory.
  const bool wide = !linked_method && !plan.classic.guides;
  try {
    make_core::DepthInput input;
    if (auto* values = std::get_if<DepthValues>(&source)) {
      if (values->width == 0 || values->height == 0) return refuse(Fault::picture, "a depth map of no pixels");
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
      if (std::any_of(picture.indices.begin(), picture.indices.end(),
                      [&](std::uint16_t i) { return i >= picture.colours.size(); })) {
        return refuse(Fault::pattern, "a pattern index past the pattern's colours");
      }
      if (linked_method && picture.width < far_separation(plan.geometry)) {
        return refuse(Fault::pattern, "the pattern is " + std::to_string(picture.width) +
                                          " pixels wide, narrower than the far separation " +
                                          std::to_string(far_separation(plan.geometry)));
      }
      if (!linked_method && !pattern->screen && picture.width < plan.classic.period) {
        return refuse(Fault::pattern, make_core::narrow_pattern(picture.width, plan.classic.period));
      }
    }
    if (linked_method) return make_linked(input, pattern != nullptr ? &pattern->picture : nullptr, plan);
    auto made = make_core::make_stereogram(std::move(input), pattern, plan.classic, plan.threads);
    if (!made.ok()) {
      const Fault fault = made.reason() == "out of memory"                        ? Fault::out_of_memory
                          : made.reason().find("pattern") != std::string::npos ? Fault::pattern
                                                                                : Fault::period;
      return refuse(fault, made.reason());
    }
    return std::move(made.value());
  } catch (const std::bad_alloc&) {
    return refuse(Fault::out_of_memory, "out of memory");
  }
}

}  // namespace alzura_lib
