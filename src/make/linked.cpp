// The linked method's settings and its make loop.
#include "make/linked.h"

#include <algorithm>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/stereo/random.h"
#include "linked/colours.h"
#include "linked/links.h"
#include "make/line_stream.h"
#include "make/make.h"
#include "make/parameters.h"
#include "make/pass.h"
#include "make/pattern.h"

namespace make_core {

namespace {

// Lines a worker takes at a time: a linked line of a wide picture is tens of
// microseconds of work, far more than taking the block.
constexpr std::size_t kLinesPerBlock = 4;

}  // namespace

// The units are looked at first; the linked problem gives the words only when they are none.
std::string LinkedError::describe() const {
  switch (units) {
    case Units::period:
      return "the period " + std::to_string(value) + " is out of range 1 to " + std::to_string(kMaxLinkedPeriod);
    case Units::depth: {
      if (value < 1) return "the depth " + std::to_string(value) + " is not at least 1";
      // A stream drops trailing zeros, so a limit of 62.5 reads "62.5", where std::to_string would
      // give "62.500000".
      std::ostringstream half;
      half << limit;
      return "the depth " + std::to_string(value) + " is not below the far separation " + half.str();
    }
    case Units::period_and_eyes:
      return "the period and the dpi or eye separation both set the eyes' separation";
    case Units::depth_and_field:
      return "the depth and the depth of field both set the depth";
    case Units::none:
      break;
  }
  if (problem == linked::Problem::DepthOfField) return "the depth of field must be strictly between 0 and 1";
  return std::string(linked::describe(problem));
}

std::optional<LinkedError> check(const LinkedSettings& settings) {
  const double mu = settings.geometry.mu;
  if (!(mu > 0.0 && mu < 1.0)) return LinkedError{linked::Problem::DepthOfField};
  if (const auto problem = linked::check(settings.geometry); problem != linked::Problem::None) {
    return LinkedError{problem};
  }
  return std::nullopt;
}

// Conflicting choices are refused before anything is worked out. The eye separation must be
// settled before the depth, which is turned into a depth of field relative to it; ranges not
// tested on the way are left to check() at the end.
std::variant<LinkedSettings, LinkedError> settle(const LinkedChoice& choice) {
  using Units = LinkedError::Units;
  if (choice.period && choice.eyes_given) return LinkedError{.units = Units::period_and_eyes};
  if (choice.depth && choice.depth_of_field) return LinkedError{.units = Units::depth_and_field};
  LinkedSettings settings;
  if (choice.period) {
    if (*choice.period < 1 || *choice.period > kMaxLinkedPeriod) {
      return LinkedError{.units = Units::period, .value = *choice.period};
    }
    // At depth 0 the separation is half the eye separation, so a period of 100 needs eyes 200
    // pixels apart.
    settings.geometry.eye_px = 2.0 * static_cast<double>(*choice.period);
  } else {
    settings.geometry.eye_px = linked::eye_pixels(choice.dpi, choice.eye_separation);
  }
  if (choice.depth) {
    const double eyes = settings.geometry.eye_px;
    const auto depth = static_cast<double>(*choice.depth);
    // Only a finite, positive eye separation gives a range; the geometry check
    // below reports any other.
    if (eyes > 0 && eyes <= linked::kMaxEyePixels && !(depth >= 1 && 2 * depth < eyes)) {
      return LinkedError{.units = Units::depth, .value = *choice.depth, .limit = eyes / 2};
    }
    // Solves E/2 - (1 - mu) E / (2 - mu) = depth for mu, so that far and near separations differ
    // by the depth asked for. With E = 250 and depth 25, mu = 100 / 300 = 1/3: the separations are
    // 125 and 100. The bound 2 x depth < E is what keeps mu below 1.
    settings.geometry.mu = 4 * depth / (eyes + 2 * depth);
  } else if (choice.depth_of_field) {
    settings.geometry.mu = *choice.depth_of_field;
  }
  if (choice.oversample) settings.geometry.oversample = *choice.oversample;
  settings.seed = choice.seed;
  settings.grey = choice.grey;
  settings.guides = choice.guides;
  settings.cross_eyed = choice.cross_eyed;
  if (const auto error = check(settings)) return *error;
  return settings;
}

// Measured in output pixels whatever the oversampling, hence the copy with oversample 1: an eye
// separation of 250 gives 125.
unsigned far_separation(const linked::Settings& geometry) {
  linked::Settings whole = geometry;
  whole.oversample = 1;
  return static_cast<unsigned>(linked::separation(whole, 0));
}

// The difference of two separations already rounded to whole pixels, so it can differ slightly
// from the depth settle() was given.
unsigned depth_pixels(const linked::Settings& geometry) {
  linked::Settings whole = geometry;
  whole.oversample = 1;
  return far_separation(geometry) - static_cast<unsigned>(linked::separation(whole, linked::kNearest));
}

// Keeps the oversampling, unlike the two functions above, because finer samples give more steps:
// 250 pixels with mu 1/3 give 125 - 100 + 1 = 26 separations, and at oversample 4 they give 500 -
// 400 + 1 = 101.
std::size_t distinct_depths(const linked::Settings& geometry) {
  return linked::separation(geometry, 0) - linked::separation(geometry, linked::kNearest) + 1;
}

std::string narrow_linked_pattern(std::uint32_t width, unsigned separation) {
  return "the pattern is " + std::to_string(width) + (width == 1 ? " pixel" : " pixels") +
         " wide, narrower than the far separation " +
         std::to_string(separation);
}

std::string parameters_text(const LinkedSettings& s) {
  const std::string text =
      parameters_text(LinkedParameters{s.geometry.eye_px, s.geometry.mu, s.geometry.oversample, s.seed});
  const std::string guides = guides_text(s.guides ? guide_band_height(far_separation(s.geometry)) : 0);
  return (s.cross_eyed ? text + " cross-eyed=1" : text) + guides;
}

// Everything that can be refused is refused before the lines are shared out; after that each
// worker writes only the rows of its own blocks, so the result does not depend on the number of
// threads.
Outcome<IndexedPicture> make_linked_stereogram(DepthInput&& input, const IndexedPicture* pattern,
                                               const LinkedSettings& settings, unsigned threads) {
  if (const auto error = check(settings)) return error->describe();
  const unsigned separation = far_separation(settings.geometry);
  // On a line shorter than the far separation no far point could have both ends of its pair.
  if (input.levels.width() < separation) return narrow_depth_map(input.levels.width(), separation, true);
  if (pattern != nullptr) {
    if (pattern->width == 0 || pattern->height == 0) return std::string("a pattern of no pixels");
    if (pattern->width < separation) return narrow_linked_pattern(pattern->width, separation);
  }
  const std::uint32_t width = input.levels.width();
  const std::uint32_t height = input.levels.height();

  IndexedPicture out;
  if (pattern != nullptr) {
    out.colours = pattern->colours;
    out.pcx_header = pattern->pcx_header;
  } else if (input.pcx_header && !settings.grey) {
    // The input's own palette is kept only with its header and when grey was not asked for;
    // otherwise the colours are drawn afresh.
    out.colours = input.pcx_palette;
    out.pcx_header = input.pcx_header;
  } else {
    out.colours = random_colours(settings.grey);
  }

  const int n = settings.geometry.oversample;
  const unsigned band = settings.guides ? guide_band_height(separation) : 0;
  out.width = width;
  out.height = height + band;
  // Rounded up, so 10 lines make 3 blocks, the last of 2 lines.
  const std::size_t blocks = (std::size_t{height} + kLinesPerBlock - 1) / kLinesPerBlock;
  const unsigned workers = workers_for(blocks, threads);
  // Each worker links and colours its lines in buffers of its own.
  struct Worker {
    linked::Linker linker;
    std::vector<std::uint16_t> depth, samples;
  };
  std::vector<Worker> crew;
  try {
    // The depths become the picture in their own memory: line y is read before it is
    // written, by the worker that makes it, and the guide band goes above.
    const std::size_t area = std::size_t{width} * height;
    if (input.levels.wide().size() == area) {
      out.indices = input.levels.take_wide();
      if (band != 0) {
        out.indices.resize(std::size_t{width} * out.height);
        // The rows move down within one buffer, so they are copied from the end: with 50 rows and
        // a band of 10, a forward copy would overwrite row 10 before it was read.
        std::copy_backward(out.indices.begin(), out.indices.begin() + static_cast<std::ptrdiff_t>(area),
                           out.indices.end());
        // The band's rows still hold old depths here, which are not colour indices.
        std::fill_n(out.indices.begin(), std::size_t{width} * band, std::uint16_t{0});
      }
    } else {
      out.indices.assign(std::size_t{width} * out.height, 0);
      for (std::uint32_t y = 0; y < height; ++y) {
        input.levels.row(y, std::span<std::uint16_t>(out.indices.data() + std::size_t{width} * (band + y), width));
      }
    }
    input.levels.release();
    // Buffers are sized here, on the calling thread, so that running out of memory becomes a
    // message and the workers need not grow them.
    crew.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
      crew.push_back(Worker{linked::Linker(settings.geometry, width), {}, {}});
      // The settings have passed check() already, so what can still fail is a line too long for
      // the linker's sample indices.
      if (crew.back().linker.problem() != linked::Problem::None) {
        return std::string(linked::describe(crew.back().linker.problem()));
      }
      crew.back().depth.resize(width);
      if (n != 1) crew.back().samples.resize(crew.back().linker.samples());
    }
  } catch (const std::bad_alloc&) {
    return std::string(kNotEnoughMemory);
  }

  std::optional<linked::Pattern> pattern_colour;
  std::vector<std::uint32_t> shifts;
  if (pattern != nullptr) {
    // Holds a view of the caller's entries, not a copy; the workers share it and only read it.
    pattern_colour.emplace(pattern->indices, pattern->width, pattern->height);
    try {
      shifts = pattern_shifts(settings.seed, height, pattern->width);
    } catch (const std::bad_alloc&) {
      return std::string("out of memory");
    }
  }
  run_blocks(blocks, workers, [&](std::size_t block, unsigned w) {
    Worker& worker = crew[w];
    const auto first = static_cast<std::uint32_t>(block * kLinesPerBlock);
    const std::uint32_t end = std::min<std::uint32_t>(height, first + kLinesPerBlock);
    for (std::uint32_t y = first; y < end; ++y) {
      const std::span<std::uint16_t> row(out.indices.data() + std::size_t{width} * (band + y), width);
      // The row holds the depths now and the colours later, so the depths are set aside first;
      // turning them for crossed eyes then changes the copy alone.
      std::copy(row.begin(), row.end(), worker.depth.begin());
      if (settings.cross_eyed) {
        for (auto& v : worker.depth) v = linked::cross_eyed_depth(v);
      }
      // The result needs no look: the linker's problem was tested above and the copy has exactly
      // the linker's width.
      worker.linker.link(worker.depth);
      // Without oversampling the samples are the pixels: coloured in the row itself.
      const std::span<std::uint16_t> coloured = n == 1 ? row : std::span<std::uint16_t>(worker.samples);
      if (pattern_colour) {
        const std::size_t shift = shifts[y];
        // The pattern wraps the shifted column itself: x = 90 with shift 50 in a pattern 128 wide
        // takes entry 12.
        linked::colour_samples(
            worker.linker.same(), n, [&](std::size_t x) { return (*pattern_colour)(y, x + shift); }, coloured);
      } else {
        // Made anew from the seed and the line number, so a line's dots do not depend on which
        // worker makes it or when.
        engine::stereo::RandomSource random = line_stream(settings.seed, y);
        linked::colour_samples(
            worker.linker.same(), n, [&random](std::size_t) { return random.below(16); }, coloured);
      }
      // Until this step an oversampled row still holds its depths; now one sample per pixel
      // replaces them.
      if (n != 1) linked::reduce(worker.samples, n, row);
    }
  });
  if (band != 0) draw_guides(out, separation, band);
  return out;
}

}  // namespace make_core
