// The functions the page calls: plain C over buffers the page allocates with
// malloc. One result is kept between calls, for the page to read and to save.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "make/linked.h"
#include "make/parameters.h"
#include "make/settings.h"
#include "web/aids.h"
#include "web/maker.h"

namespace {

web::Result last;
std::string message;
std::vector<std::uint8_t> rgba;
std::vector<std::uint8_t> before_rgba;
std::vector<std::uint8_t> pcx_file;
std::vector<std::int32_t> order;
std::string parameters;
std::vector<std::uint8_t> text_rgba;
// The reveal of the last result, made when an aid is first asked for.
web::Revealed revealed;
bool revealed_current = false;
web::Shown shown;

void paint(const std::vector<std::uint16_t>& indices, const std::vector<web::Rgb>& colours,
           std::vector<std::uint8_t>& out) {
  out.resize(indices.size() * 4);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const web::Rgb c = indices[i] < colours.size() ? colours[indices[i]] : web::Rgb{};
    out[4 * i] = c.r;
    out[4 * i + 1] = c.g;
    out[4 * i + 2] = c.b;
    out[4 * i + 3] = 255;
  }
}

web::Input input(int kind, const std::uint8_t* bytes, std::uint32_t size, std::uint32_t width,
                 std::uint32_t height) {
  web::Input in;
  in.pcx = kind == 1;
  in.bytes = std::span<const std::uint8_t>(bytes, bytes == nullptr ? 0 : size);
  in.width = width;
  in.height = height;
  return in;
}

}  // namespace

extern "C" {

/// kind: 1 a PCX file, 0 RGBA pixels of width x height; a pattern of kind -1 is
/// absent, of kind 2 pink noise from the seed. method: 0 classic, 1 linked (see
/// alz_setting 5). Returns 1 when the stereogram was made, 0 with a message
/// otherwise; a failed call keeps the previous result.
int alz_make(int depth_kind, const std::uint8_t* depth, std::uint32_t depth_size, std::uint32_t depth_width,
             std::uint32_t depth_height, int pattern_kind, const std::uint8_t* pattern, std::uint32_t pattern_size,
             std::uint32_t pattern_width, std::uint32_t pattern_height, int period, int depth_levels,
             int cross_eyed, std::uint32_t seed, int grey, int guides, int method) {
  web::Request q;
  q.method = method == 1 ? make_core::Method::linked : make_core::Method::classic;
  q.depth = input(depth_kind, depth, depth_size, depth_width, depth_height);
  q.pink = pattern_kind == 2;
  if (pattern_kind == 0 || pattern_kind == 1) {
    q.pattern = input(pattern_kind, pattern, pattern_size, pattern_width, pattern_height);
  }
  q.period = period;
  q.depth_levels = depth_levels;
  q.cross_eyed = cross_eyed != 0;
  q.seed = seed;
  q.grey = grey != 0;
  q.guides = guides != 0;
  web::Result made;
  std::string error;
  if (!web::make(q, made, error)) {
    message = error;
    return 0;
  }
  last = std::move(made);
  paint(last.picture.indices, last.picture.colours, rgba);
  paint(last.before, last.before_colours, before_rgba);
  pcx_file.clear();
  revealed = web::Revealed{};
  revealed_current = false;
  parameters = std::string(make_core::kParametersKey) + '\0' + web::parameters_text(last);
  message.clear();
  return 1;
}

const char* alz_message() { return message.c_str(); }
std::uint32_t alz_width() { return last.picture.width; }
std::uint32_t alz_height() { return last.picture.height; }
std::uint32_t alz_band() { return last.band; }
std::uint32_t alz_colours() { return static_cast<std::uint32_t>(last.picture.colours.size()); }
/// The last result's parameters text chunk: its key, a zero byte, its value.
const char* alz_parameters() { return parameters.c_str(); }
const std::uint8_t* alz_rgba() { return rgba.data(); }
/// The depth picture as shown before the pass: band rows excluded.
const std::uint8_t* alz_before_rgba() { return before_rgba.data(); }

/// Encodes the last result as PCX; its size, or 0 with a message.
std::uint32_t alz_encode_pcx() {
  std::string error;
  if (!web::encode_pcx(last, pcx_file, error)) {
    message = error;
    pcx_file.clear();
    return 0;
  }
  return static_cast<std::uint32_t>(pcx_file.size());
}
const std::uint8_t* alz_pcx() { return pcx_file.data(); }

/// The pass order of `height` rows; a pointer to them.
const std::int32_t* alz_line_order(int height) {
  order = web::line_order(height);
  return order.data();
}

/// The settings' rules for the page's fields, by `method` (0 classic, 1 linked): 0
/// the default period, 1 the default depth of `period`, 2 the least period, 3 the
/// page's greatest period, 4 the least depth, 5 the default method (0 or 1).
int alz_setting(int which, int period, int method) {
  const bool linked = method == 1;
  switch (which) {
    case 0: return static_cast<int>(make_core::Settings{}.period);
    case 1: {
      if (period <= 0) return 0;
      if (!linked) return static_cast<int>(make_core::default_depth(static_cast<unsigned>(period)));
      make_core::LinkedChoice choice;
      choice.period = period;
      const auto settled = make_core::settle(choice);
      if (const auto* s = std::get_if<make_core::LinkedSettings>(&settled)) {
        return static_cast<int>(make_core::depth_pixels(s->geometry));
      }
      return 0;
    }
    case 2: return static_cast<int>(make_core::kMinPeriod);
    case 3: return static_cast<int>(web::kMaxPeriod);
    case 4: return linked ? 1 : 0;
    case 5: return make_core::kDefaultMethod == make_core::Method::linked ? 1 : 0;
    default: return 0;
  }
}

/// The depth map of a text mask the page drew (width x height RGBA, red the
/// coverage) with profile 0 flat, 1 round, 2 chamfer and `radius` pixels (0 or less:
/// the shaping's own), as RGBA greys at alz_text_rgba(). 1 when made, 0 with a
/// message.
int alz_text_depth(const std::uint8_t* mask, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                   int profile, double radius) {
  std::string error;
  const auto kind = profile == 1 ? web::TextProfile::round : profile == 2 ? web::TextProfile::chamfer
                                                                          : web::TextProfile::flat;
  const std::span<const std::uint8_t> bytes(mask, mask == nullptr ? 0 : size);
  if (!web::text_depth(bytes, width, height, kind, radius > 0 ? std::optional<double>(radius) : std::nullopt,
                       text_rgba, error)) {
    message = error;
    return 0;
  }
  message.clear();
  return 1;
}
const std::uint8_t* alz_text_rgba() { return text_rgba.data(); }

/// An aid for the last result's stereogram: 0 the anaglyph, 1 the shaded relief, 2
/// the two views side by side, 3 the left eye's view, 4 the right eye's. 1 when made
/// (alz_view_width, alz_view_height, alz_view_rgba), 0 with a message.
int alz_view(int kind) {
  std::string error;
  if (!revealed_current) {
    if (!web::reveal_result(last, revealed, error)) {
      message = error;
      return 0;
    }
    revealed_current = true;
  }
  if (kind < 0 || kind > 4) kind = 0;
  if (!web::aid(revealed, static_cast<web::Aid>(kind), shown, error)) {
    message = error;
    return 0;
  }
  message.clear();
  return 1;
}
std::uint32_t alz_view_width() { return shown.width; }
std::uint32_t alz_view_height() { return shown.height; }
const std::uint8_t* alz_view_rgba() { return shown.rgba.data(); }

}  // extern "C"
