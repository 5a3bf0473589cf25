// The page's inputs to the make core and its messages back.
#include "web/maker.h"

#include <bit>
#include <vector>
#include <variant>

#include "engine/stereo/line.h"
#include "make/make.h"
#include "make/noise.h"
#include "make/pcx.h"

namespace web {

namespace {

std::string the(const char* what) { return std::string("The ") + what; }

// A PCX file at its own size, within the page's limits. Empty on failure, with a
// message.
std::optional<make_core::PcxPicture> read_pcx(const Input& input, const char* what, std::string& error) {
  using make_core::PcxReadProblem;
  // The header is judged first, so that a wrong kind or an oversized picture is refused before
  // decode_pcx unpacks any pixels.
  const auto geometry = make_core::pcx_geometry(input.bytes);
  if (const auto* problem = std::get_if<PcxReadProblem>(&geometry)) {
    switch (*problem) {
      case PcxReadProblem::short_header: error = the(what) + " is shorter than a PCX header."; break;
      case PcxReadProblem::not_rle: error = the(what) + " is not a PCX file."; break;
      case PcxReadProblem::not_16_colours:
        error = the(what) + " is a PCX file of a kind that cannot be used: it must hold 16 colours in 4 planes of 1 bit.";
        break;
      case PcxReadProblem::no_pixels:
      case PcxReadProblem::short_lines: error = the(what) + " is a PCX file whose size or lines cannot be used."; break;
    }
    return std::nullopt;
  }
  const auto& g = std::get<make_core::PcxGeometry>(geometry);
  // Widened to 64 bits before multiplying: a 32-bit product could wrap and slip under the limit.
  if (std::uint64_t{g.width} * g.height > kMaxPixels) {
    error = the(what) + " is too large for the page (" + std::to_string(g.width) + " x " + std::to_string(g.height) + ").";
    return std::nullopt;
  }
  // std::get throws if decode_pcx gives back a problem in place of a picture, so this line relies
  // on the geometry check above having turned such files away.
  return std::get<make_core::PcxPicture>(make_core::decode_pcx(input.bytes));
}

// The checks run in this order for a reason: the size limits come before the byte count, so the
// count is compared only for dimensions already known to be in range. Bytes beyond the last pixel
// are accepted and ignored.
bool check_rgba(const Input& input, const char* what, std::string& error) {
  if (input.width == 0 || input.height == 0) {
    error = the(what) + " has no pixels.";
    return false;
  }
  // Both limits are inclusive: 8192 x 2048 is exactly 2^24 pixels and passes, 8192 x 2049 does
  // not.
  if (input.width > kMaxSide || input.height > kMaxSide || std::uint64_t{input.width} * input.height > kMaxPixels) {
    error = the(what) + " is too large for the page (at most " + std::to_string(kMaxSide) + " pixels a side and " +
            std::to_string(kMaxPixels) + " pixels in all).";
    return false;
  }
  if (input.bytes.size() < std::uint64_t{input.width} * input.height * 4) {
    error = the(what) + " is incomplete.";
    return false;
  }
  return true;
}

std::string narrower(std::uint32_t width, unsigned period) {
  return "The pattern picture (" + std::to_string(width) + " pixels wide) is narrower than the period (" +
         std::to_string(period) + " pixels).";
}

// The part of an RGBA pattern a store of `lines` rows takes, `period` pixels of its
// first rows, as an indexed picture numbered in order of first use.
bool rgba_pattern(const Input& p, unsigned period, std::uint32_t lines, make_core::IndexedPicture& out,
                  std::string& error) {
  out.width = period;
  // Rows below the store's last line are not read, so their colours don't count towards the 65536
  // either.
  out.height = std::min(p.height, lines);
  out.indices.resize(std::size_t{out.width} * out.height);
  // Colours by an open-addressed table of (colour + 1) << 16 | index, at most half full.
  std::vector<std::uint64_t> slots(std::size_t{2} * kMaxColours);
  // The mask stands in for a modulo, which works only while the slot count is a power of two: 2 x
  // 65536 = 131072, mask 0x1FFFF. Another kMaxColours must keep that.
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // The stride is the picture's own width, not the period: the pixels right of the period are
    // stepped over.
    const std::uint8_t* row = p.bytes.data() + std::size_t{y} * p.width * 4;
    for (std::uint32_t x = 0; x < period; ++x) {
      const Rgb c = make_core::rgba_colour(row + 4 * x);
      // The added 1 keeps black apart from an empty slot: black has key 1, white 0x1000000, and no
      // colour has key 0.
      const std::uint64_t key = ((std::uint64_t{c.r} << 16) | (std::uint64_t{c.g} << 8) | c.b) + 1;
      // The key is at most 2^24, so the 64-bit product cannot overflow. A colliding colour moves
      // on to the next slot, wrapping at the end; the search stops because at least half the slots
      // are empty.
      std::size_t at = (key * 0x9E3779B1u >> 8) & mask;
      while (slots[at] != 0 && slots[at] >> 16 != key) at = (at + 1) & mask;
      if (slots[at] == 0) {
        // Tested before the insertion, so the highest index given out is 65535, which still fits
        // the slot's low 16 bits. Exactly 65536 colours pass; the next new one fails.
        if (out.colours.size() >= kMaxColours) {
          error = "The pattern has more than 65536 colours.";
          return false;
        }
        // For example, pure red as the third new colour has key 0xFF0001 and index 2, stored as
        // 0xFF00010002. The size is read before push_back, so it is the new colour's own index.
        slots[at] = key << 16 | out.colours.size();
        out.colours.push_back(c);
      }
      out.indices[std::size_t{y} * period + x] = static_cast<std::uint16_t>(slots[at] & 0xFFFF);
    }
  }
  return true;
}

// What a request settles into: the method's settings, the pattern width it needs
// and the top depth level of its input.
struct Plan {
  make_core::Method method = make_core::kDefaultMethod;
  // Filled for both methods: a linked plan carries its seed, grey, guides and cross_eyed here too,
  // which the pink noise and the result read.
  make_core::Settings classic;
  make_core::LinkedSettings linked;
  unsigned separation = 0;  // the period, or the far separation
  unsigned top = 0;         // the nearest level of the depth input
};

// Works in the order depth, pattern, stereogram, and writes parts of `result` on the way. A
// failure can leave it half filled, which make() clears.
bool make_picture(const Request& q, const Plan& plan, Result& result, std::string& error) {
  const bool linked = plan.method == make_core::Method::linked;
  const auto& settings = plan.classic;
  // The depth input, and the picture shown before the pass.
  make_core::DepthInput input;
  if (q.depth.pcx) {
    auto pcx = read_pcx(q.depth, "depth picture", error);
    if (!pcx) return false;
    const make_core::IndexedPicture shown = make_core::indexed_of(*pcx);
    result.before = shown.indices;
    result.before_colours = shown.colours;
    input = make_core::depth_of(*pcx, plan.top);
  } else {
    if (!check_rgba(q.depth, "depth picture", error)) return false;
    auto values = make_core::rgba_depth_values(q.depth.bytes, q.depth.width, q.depth.height);
    result.before.resize(values.size());
    // Must come before `values` is moved away below. The high byte picks the grey: 0x80FF is shown
    // as grey 128.
    for (std::size_t i = 0; i < values.size(); ++i) result.before[i] = static_cast<std::uint16_t>(values[i] >> 8);
    result.before_colours.resize(256);
    for (unsigned i = 0; i < 256; ++i) {
      const auto g = static_cast<std::uint8_t>(i);
      result.before_colours[i] = {g, g, g};
    }
    // Classic: two-byte levels in the values' own memory, which the picture then
    // takes over.
    input = make_core::depth_from_values(q.depth.width, q.depth.height, std::move(values), plan.top, !linked);
  }
  const std::uint32_t width = input.levels.width();
  // A depth picture exactly one separation wide is accepted.
  if (plan.separation > width) {
    error = "The period (" + std::to_string(plan.separation) + " pixels) is wider than the depth picture (" +
            std::to_string(width) + " pixels).";
    return false;
  }

  // Left empty when the request has neither pink noise nor a pattern picture; the core then gets a
  // null pointer.
  std::optional<make_core::Pattern> pattern;
  // Pink noise wins over a pattern picture given in the same request. It needs no width check, as
  // pink_width is never below the separation.
  if (q.pink) {
    make_core::PinkNoise noise;
    noise.width = pink_width(plan.separation);
    noise.height = 256;
    noise.seed = settings.seed;
    noise.grey = settings.grey;
    auto pink = make_core::pink_noise_pattern(noise);
    if (!pink.ok()) {
      error = "The pink noise could not be made: " + pink.reason() + ".";
      return false;
    }
    pattern = std::move(pink.value());
  } else if (q.pattern && q.pattern->pcx) {
    auto pcx = read_pcx(*q.pattern, "pattern picture", error);
    if (!pcx) return false;
    pattern = make_core::Pattern{make_core::indexed_of(*pcx), make_core::classic_screen(q.pattern->bytes)};
    // The width is checked on the rows chosen here: the screen form only when the file has one,
    // the method is classic and classic_run accepts the input; otherwise the picture itself.
    const auto& rows = pattern->screen && !linked && make_core::classic_run(input, settings) ? *pattern->screen
                                                                                              : pattern->picture;
    if (rows.width < plan.separation) {
      error = narrower(rows.width, plan.separation);
      return false;
    }
  } else if (q.pattern) {
    if (!check_rgba(*q.pattern, "pattern picture", error)) return false;
    // rgba_pattern reads a whole period from each row, so a narrower picture would have it run on
    // into the next row.
    if (q.pattern->width < plan.separation) {
      error = narrower(q.pattern->width, plan.separation);
      return false;
    }
    pattern.emplace();
    // The classic store takes a period of each row; the linked method repeats the
    // pattern at its own width.
    if (!rgba_pattern(*q.pattern, linked ? q.pattern->width : plan.separation, input.levels.height(),
                      pattern->picture, error)) {
      return false;
    }
  }

  auto made = linked ? make_core::make_linked_stereogram(std::move(input), pattern ? &pattern->picture : nullptr,
                                                         plan.linked)
                     : make_core::make_stereogram(std::move(input), pattern ? &*pattern : nullptr, settings);
  if (!made.ok()) {
    // Matched by the core's exact words: if they change there, the raw reason reaches the page
    // instead.
    error = made.reason() == "out of memory" ? "There is not enough memory for the pattern." : made.reason();
    return false;
  }
  result.picture = std::move(made.value());
  // `input` has been moved from, so the depth's height is recovered from `before`, one index a
  // pixel. A 320 x 200 depth gives 64000 / 320 = 200 rows; a picture of 216 rows then has a band
  // of 16.
  result.band = result.picture.height - static_cast<std::uint32_t>(result.before.size() / width);
  result.method = plan.method;
  result.settings = settings;
  result.linked = plan.linked;
  return true;
}

// The linked method's settings in the classic units, or the page's message.
bool settle_linked(const Request& q, Plan& plan, std::string& error) {
  make_core::LinkedChoice choice;
  choice.period = q.period;
  choice.depth = q.depth_levels;
  choice.seed = q.seed;
  choice.grey = q.grey;
  choice.guides = q.guides;
  choice.cross_eyed = q.cross_eyed;
  const auto settled = make_core::settle(choice);
  if (const auto* e = std::get_if<make_core::LinkedError>(&settled)) {
    if (e->units == make_core::LinkedError::Units::depth) {
      error = "The depth must be at least 1 and below the period (below " + std::to_string(q.period) +
              " for a period of " + std::to_string(q.period) + ").";
    } else {
      std::string reason = e->describe();
      // Holds only for a reason that begins with a lower-case ASCII letter: 'p' becomes 'P'.
      if (!reason.empty()) reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
      error = reason + ".";
    }
    return false;
  }
  plan.linked = std::get<make_core::LinkedSettings>(settled);
  plan.classic.seed = q.seed;
  plan.classic.grey = q.grey;
  plan.classic.guides = q.guides;
  plan.classic.cross_eyed = q.cross_eyed;
  // Taken back from the settled geometry, not from the request, so the width checks in
  // make_picture use the separation the linked settings really have.
  plan.classic.period = make_core::far_separation(plan.linked.geometry);
  plan.classic.depth = make_core::depth_pixels(plan.linked.geometry);
  plan.separation = plan.classic.period;
  // The linked method's levels run up to its own nearest value, not to the depth in pixels as the
  // classic ones do.
  plan.top = linked::kNearest;
  return true;
}

}  // namespace

bool make(const Request& q, Result& result, std::string& error) {
  // Cleared before the request is used, so the request's byte spans must not point into the old
  // result.
  result = Result{};
  if (q.period < static_cast<int>(make_core::kMinPeriod) || q.period > static_cast<int>(kMaxPeriod)) {
    error = "The period must be a whole number of pixels from " + std::to_string(make_core::kMinPeriod) + " to " +
            std::to_string(kMaxPeriod) + ".";
    return false;
  }
  Plan plan;
  plan.method = q.method;
  if (q.method == make_core::Method::linked) {
    if (!settle_linked(q, plan, error)) return false;
  } else {
    make_core::Choice choice;
    choice.period = q.period;
    choice.depth = q.depth_levels;
    choice.cross_eyed = q.cross_eyed;
    choice.seed = q.seed;
    choice.grey = q.grey;
    choice.guides = q.guides;
    const auto settled = make_core::settle(choice);
    if (std::holds_alternative<make_core::SettingError>(settled)) {
      // Rounded up so that "below" is right for odd periods: 125 gives 63, allowing 62, and 124
      // gives 62, allowing 61.
      error = "The depth must be at least 0 and below half the period (below " + std::to_string((q.period + 1) / 2) +
              " for a period of " + std::to_string(q.period) + ").";
      return false;
    }
    plan.classic = std::get<make_core::Settings>(settled);
    plan.separation = plan.classic.period;
    plan.top = plan.classic.depth;
  }
  if (!make_picture(q, plan, result, error)) {
    result = Result{};
    return false;
  }
  return true;
}

std::string parameters_text(const Result& result) {
  // Chosen by method because a linked result fills both members, and its `settings` holds only the
  // classic equivalents.
  return result.method == make_core::Method::linked ? make_core::parameters_text(result.linked)
                                                    : make_core::parameters_text(result.settings);
}

// For example, 100 and 125 give 128, 129 gives 256 and 4096 stays 4096.
std::uint32_t pink_width(unsigned separation) { return std::max(128u, std::bit_ceil(separation)); }

bool encode_pcx(const Result& result, std::vector<std::uint8_t>& file, std::string& error) {
  using Problem = make_core::PcxWriteError::Problem;
  // `file` is assigned only on success; a refused picture leaves the caller's bytes as they were.
  auto bytes = make_core::encode_pcx(result.picture);
  if (const auto* e = std::get_if<make_core::PcxWriteError>(&bytes)) {
    if (e->problem == Problem::too_many_colours) {
      error = "A PCX file holds 16 colours at most; this picture has " + std::to_string(e->colours) + ". Save it as PNG.";
    } else {
      error = "A PCX file holds pictures up to " + std::to_string(make_core::kPcxMaxWidth) +
              " pixels wide; save this one as PNG.";
    }
    return false;
  }
  file = std::move(std::get<std::vector<std::uint8_t>>(bytes));
  return true;
}

std::vector<std::int32_t> line_order(int height) {
  std::vector<std::int32_t> order;
  // A negative height cast to size_t would ask for an enormous reserve and throw, hence the test.
  order.reserve(height > 0 ? static_cast<std::size_t>(height) : 0u);
  // The order comes from the engine's own line loop, so it isn't written down a second time here.
  engine::stereo::for_each_line(height, [&](int y) { order.push_back(y); });
  return order;
}

}  // namespace web
