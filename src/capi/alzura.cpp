// The C API over the shared maker and the reveal library: C structures in, checked,
// turned into the library's values, and the results copied into the caller's (or
// newly allocated) buffers.
#include "capi/alzura.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "capi/maker.h"
#include "make/pixels.h"
#include "reveal/reveal.h"

#ifndef ALZURA_LIB_VERSION
#error "ALZURA_LIB_VERSION must name the project's version"
#endif

namespace {

using make_core::kMaxPixels;
// These are separate bits of alzura_picture.owned, so pixels and palette can each belong to the
// library or to the caller independently.
constexpr unsigned kOwnPixels = 1, kOwnPalette = 2;

// The mark alzura_pink_noise() gives: its address is what the library compares.
const alzura_pattern kPinkNoise{};

// Fault::picture is reported as ALZURA_E_SIZE, the status check_rows also gives for bad
// dimensions. The return after the switch is reached only by a value that none of the cases names.
alzura_status status_of(alzura_lib::Fault fault) {
  using alzura_lib::Fault;
  switch (fault) {
    case Fault::period: return ALZURA_E_PERIOD;
    case Fault::depth: return ALZURA_E_DEPTH;
    case Fault::dpi: return ALZURA_E_DPI;
    case Fault::eye_separation: return ALZURA_E_EYE_SEPARATION;
    case Fault::depth_of_field: return ALZURA_E_DEPTH_OF_FIELD;
    case Fault::oversample: return ALZURA_E_OVERSAMPLE;
    case Fault::wrong_method: return ALZURA_E_WRONG_METHOD;
    case Fault::conflict: return ALZURA_E_CONFLICT;
    case Fault::pattern: return ALZURA_E_PATTERN;
    case Fault::picture: return ALZURA_E_SIZE;
    case Fault::out_of_memory: return ALZURA_E_MEMORY;
  }
  return ALZURA_E_INTERNAL;
}

/// Checks a row-major buffer's geometry; sets `stride` to the rows' distance.
alzura_status check_rows(const void* data, std::uint32_t width, std::uint32_t height, std::size_t& stride,
                         std::size_t bytes_per_pixel) {
  if (data == nullptr) return ALZURA_E_NULL;
  // The product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and pass the
  // limit.
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxPixels) return ALZURA_E_SIZE;
  const std::size_t row = std::size_t{width} * bytes_per_pixel;
  // A stride of 0 is replaced by the packed row length, so callers can use the value as it comes
  // back: 300 pixels of 2 bytes give 600. The caller passes a local copy, and its own structure
  // keeps the 0.
  if (stride == 0) stride = row;
  if (stride < row) return ALZURA_E_SIZE;
  return ALZURA_OK;
}

std::uint16_t sample(const unsigned char* row, std::uint32_t x, int bits) {
  if (bits == 8) return row[x];
  std::uint16_t v;
  // A caller's stride may be odd, which puts 16-bit samples at unaligned addresses; memcpy reads
  // them without needing alignment.
  std::memcpy(&v, row + std::size_t{x} * 2, 2);
  return v;
}

/// The depth values 0..65535 of a depth buffer: an 8-bit value v is v x 257.
alzura_status depth_values(const alzura_depth& depth, alzura_lib::DepthValues& out) {
  // The bits are checked first because bits / 8 is the pixel size handed to check_rows, and only 8
  // and 16 give a size that the loops below can read.
  if (depth.bits != 8 && depth.bits != 16) return ALZURA_E_SAMPLE_BITS;
  std::size_t stride = depth.stride;
  if (const auto status = check_rows(depth.data, depth.width, depth.height, stride, depth.bits / 8);
      status != ALZURA_OK) {
    return status;
  }
  out.width = depth.width;
  out.height = depth.height;
  out.values.resize(std::size_t{depth.width} * depth.height);
  const auto* base = static_cast<const unsigned char*>(depth.data);
  std::uint16_t* to = out.values.data();
  for (std::uint32_t y = 0; y < depth.height; ++y) {
    const unsigned char* row = base + y * stride;
    if (depth.bits == 8) {
      // Multiplying by 257 spreads the 8-bit range over the full 16 bits with both ends exact: 0
      // stays 0, 128 becomes 32896 and 255 becomes 65535.
      for (std::uint32_t x = 0; x < depth.width; ++x) *to++ = static_cast<std::uint16_t>(row[x] * 257u);
    } else {
      std::memcpy(to, row, std::size_t{depth.width} * 2);
      to += depth.width;
    }
  }
  return ALZURA_OK;
}

// The caller's pattern is copied in full, so the result does not depend on its buffers. On a
// failure out may be partly filled, and alzura_make then drops it.
alzura_status pattern_of(const alzura_pattern& p, make_core::Pattern& out) {
  if (p.bits != 8 && p.bits != 16) return ALZURA_E_SAMPLE_BITS;
  if (p.palette == nullptr) return ALZURA_E_NULL;
  // 65536 is the most colours a 16-bit index can reach.
  if (p.colours == 0 || p.colours > 65536) return ALZURA_E_PATTERN;
  std::size_t stride = p.stride;
  if (const auto status = check_rows(p.indices, p.width, p.height, stride, p.bits / 8); status != ALZURA_OK) {
    // Bad geometry here belongs to the pattern and not to the depth picture, so the size status is
    // changed to tell the two apart; a NULL index buffer stays ALZURA_E_NULL.
    return status == ALZURA_E_SIZE ? ALZURA_E_PATTERN : status;
  }
  auto& picture = out.picture;
  picture.width = p.width;
  picture.height = p.height;
  picture.colours.resize(p.colours);
  for (std::uint32_t i = 0; i < p.colours; ++i) {
    picture.colours[i] = {p.palette[3 * i], p.palette[3 * i + 1], p.palette[3 * i + 2]};
  }
  picture.indices.resize(std::size_t{p.width} * p.height);
  const auto* base = static_cast<const unsigned char*>(p.indices);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::uint16_t index = sample(base + y * stride, x, p.bits);
      // Each index is checked against the palette while it is copied, so a picture returned with
      // ALZURA_OK holds no index past its colours.
      if (index >= p.colours) return ALZURA_E_PATTERN;
      picture.indices[std::size_t{y} * p.width + x] = index;
    }
  }
  return ALZURA_OK;
}

// Only the method is checked here. The other values are passed on for alzura_lib::settle to accept
// or refuse, and a setting left at its default mark leaves the request's field untouched, which
// keeps "not given" distinct from a value.
alzura_status request_of(const alzura_settings& s, alzura_lib::Request& r) {
  if (s.method != ALZURA_CLASSIC && s.method != ALZURA_LINKED) return ALZURA_E_METHOD;
  r.method = s.method == ALZURA_LINKED ? alzura_lib::Method::linked : alzura_lib::Method::classic;
  if (s.period != ALZURA_DEFAULT) r.period = s.period;
  if (s.depth != ALZURA_DEFAULT) r.depth = s.depth;
  r.dpi = s.dpi;
  r.eye_separation = s.eye_sep;
  // The comparison with the defaults is exact, and either value differing is enough. A caller that
  // writes the default numbers out explicitly cannot be told from one that left them alone.
  r.eyes_given = s.dpi != make_core::kDefaultDpi || s.eye_sep != make_core::kDefaultEyeSeparation;
  r.cross_eyed = s.cross_eyed != 0;
  r.grey = s.grey != 0;
  r.guides = s.guides != 0;
  r.seed = s.seed;
  if (s.depth_of_field != 0) r.depth_of_field = s.depth_of_field;
  if (s.oversample != 0) r.oversample = s.oversample;
  r.threads = s.threads;
  return ALZURA_OK;
}

/// Runs `body`, turning exceptions into statuses.
template <class Body>
alzura_status guarded(Body&& body) {
  // No exception may cross into a C caller, so the bodies of the larger calls run in here.
  // bad_alloc is caught first to keep its own status; whatever else is thrown becomes
  // ALZURA_E_INTERNAL.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ALZURA_E_MEMORY;
  } catch (...) {
    return ALZURA_E_INTERNAL;
  }
}

// The plan is assigned only when both the conversion and the library's settling succeed; a refusal
// is turned into its status and the plan stays as it was.
alzura_status settle(const alzura_settings* settings, alzura_lib::Plan& plan) {
  alzura_lib::Request request;
  if (const auto status = request_of(*settings, request); status != ALZURA_OK) return status;
  auto settled = alzura_lib::settle(request);
  if (const auto* refusal = std::get_if<alzura_lib::Refusal>(&settled)) return status_of(refusal->fault);
  plan = std::get<alzura_lib::Plan>(settled);
  return ALZURA_OK;
}

// Every value other than ALZURA_RGB counts as two-byte indices, so the callers check the layout
// before they come here.
std::size_t pixel_bytes(int layout) { return layout == ALZURA_RGB ? 3 : 2; }

}  // namespace

extern "C" {

// The parameter is an int, so a number outside the enumeration can be passed and reaches the
// default case.
const char* alzura_error_text(int status) {
  switch (status) {
    case ALZURA_OK: return "success";
    case ALZURA_E_NULL: return "a pointer the call needs is NULL";
    case ALZURA_E_SIZE: return "a picture of no pixels, of more than 2^28 pixels, or with a stride shorter than a row";
    case ALZURA_E_SAMPLE_BITS: return "the bits of a sample must be 8 or 16";
    case ALZURA_E_METHOD: return "the method must be ALZURA_CLASSIC or ALZURA_LINKED";
    case ALZURA_E_PERIOD: return "the period is out of range 1 to 65535";
    case ALZURA_E_DEPTH: return "the depth is negative or not below half the period";
    case ALZURA_E_DPI: return "the dpi is out of range 1 to 100000";
    case ALZURA_E_EYE_SEPARATION: return "the eye separation is out of range";
    case ALZURA_E_DEPTH_OF_FIELD: return "the depth of field must be strictly between 0 and 1";
    case ALZURA_E_OVERSAMPLE: return "the oversampling must be from 1 to 8";
    case ALZURA_E_WRONG_METHOD: return "a setting of the other method is given";
    case ALZURA_E_PATTERN:
      return "the pattern is narrower than the period, has no pixels, or has an index past its palette (pink "
             "noise: the period is past 4096)";
    case ALZURA_E_LAYOUT: return "the layout must be ALZURA_INDICES or ALZURA_RGB";
    case ALZURA_E_BUFFER: return "the caller's buffer is too small for the result";
    case ALZURA_E_REVEAL: return "the reveal period is below 2 or the depth is not below it";
    case ALZURA_E_MEMORY: return "out of memory";
    case ALZURA_E_INTERNAL: return "a failure inside the library";
    case ALZURA_E_CONFLICT:
      return "two settings set one thing: the period and the dpi or eye separation, or the depth and the depth of "
             "field";
    default: return "unknown status";
  }
}

const char* alzura_version(void) { return ALZURA_LIB_VERSION; }

// The value-initialisation clears whatever is not set below: no pattern, the switches off, and
// depth_of_field and oversample at 0, which request_of reads as not given. dpi and eye_sep must
// come from the same constants that request_of compares with.
void alzura_settings_init(alzura_settings* s) {
  if (s == nullptr) return;
  *s = alzura_settings{};
  s->method = ALZURA_CLASSIC;
  s->period = ALZURA_DEFAULT;
  s->depth = ALZURA_DEFAULT;
  s->dpi = make_core::kDefaultDpi;
  s->eye_sep = make_core::kDefaultEyeSeparation;
  s->seed = 1;
  s->threads = 1;
}

int alzura_default_method(void) {
  return make_core::kDefaultMethod == make_core::Method::linked ? ALZURA_LINKED : ALZURA_CLASSIC;
}

const alzura_pattern* alzura_pink_noise(void) { return &kPinkNoise; }

// Settings are judged before the depth picture, so when both are bad the settings' status is
// returned. The depth samples are not read, but data must still be non-NULL because check_rows
// tests it. Only colours may be NULL.
alzura_status alzura_picture_size(const alzura_depth* depth, const alzura_settings* settings, uint32_t* width,
                                  uint32_t* height, uint32_t* colours) {
  if (depth == nullptr || settings == nullptr || width == nullptr || height == nullptr) return ALZURA_E_NULL;
  return guarded([&] {
    alzura_lib::Plan plan;
    if (const auto status = settle(settings, plan); status != ALZURA_OK) return status;
    std::size_t stride = depth->stride;
    if (depth->bits != 8 && depth->bits != 16) return ALZURA_E_SAMPLE_BITS;
    if (const auto status = check_rows(depth->data, depth->width, depth->height, stride, depth->bits / 8);
        status != ALZURA_OK) {
      return status;
    }
    unsigned band = 0;
    // The guides switch is read from plan.classic for both methods; only the distance that sets
    // the band's height differs, the far separation for linked and the period for classic.
    if (plan.classic.guides) {
      band = make_core::guide_band_height(plan.method == alzura_lib::Method::linked
                                              ? alzura_lib::far_separation(plan.geometry)
                                              : plan.classic.period);
    }
    *width = depth->width;
    *height = depth->height + band;
    // For pink noise the pattern is actually built in order to count its colours, so a period too
    // wide for it is refused here as well. A caller's pattern gives its declared count unchecked,
    // and random dots give 16.
    if (colours != nullptr) {
      if (settings->pattern == &kPinkNoise) {
        auto pink = alzura_lib::pink_pattern(plan);
        if (const auto* refusal = std::get_if<alzura_lib::Refusal>(&pink)) return status_of(refusal->fault);
        *colours = static_cast<std::uint32_t>(std::get<make_core::Pattern>(pink).picture.colours.size());
      } else {
        *colours = settings->pattern != nullptr ? settings->pattern->colours : 16;
      }
    }
    return ALZURA_OK;
  });
}

// The work falls into three stages: make the picture in the library's own memory, check or
// allocate the buffers, then copy. Every failing return comes before the first write to out or to
// the caller's buffers, so a failed call leaves both as they were.
alzura_status alzura_make(const alzura_depth* depth, const alzura_settings* settings, alzura_picture* out) {
  if (depth == nullptr || settings == nullptr || out == nullptr) return ALZURA_E_NULL;
  if (out->layout != ALZURA_INDICES && out->layout != ALZURA_RGB) return ALZURA_E_LAYOUT;
  return guarded([&] {
    alzura_lib::Plan plan;
    if (const auto status = settle(settings, plan); status != ALZURA_OK) return status;
    alzura_lib::DepthValues values;
    if (const auto status = depth_values(*depth, values); status != ALZURA_OK) return status;
    std::optional<make_core::Pattern> pattern;
    // The mark is recognised by address, so a copy of the structure would be treated as an
    // ordinary pattern. This test has to come before pattern_of, which would reject the mark's
    // empty fields.
    if (settings->pattern == &kPinkNoise) {
      auto pink = alzura_lib::pink_pattern(plan);
      if (const auto* refusal = std::get_if<alzura_lib::Refusal>(&pink)) return status_of(refusal->fault);
      pattern = std::move(std::get<make_core::Pattern>(pink));
    } else if (settings->pattern != nullptr) {
      pattern.emplace();
      if (const auto status = pattern_of(*settings->pattern, *pattern); status != ALZURA_OK) return status;
    }
    // The depth values are moved in and must not be used afterwards. The pattern is lent by
    // pointer, with null standing for random dots.
    auto made = alzura_lib::make(std::move(values), pattern ? &*pattern : nullptr, plan);
    if (const auto* refusal = std::get_if<alzura_lib::Refusal>(&made)) return status_of(refusal->fault);
    const auto& picture = std::get<make_core::IndexedPicture>(made);

    const std::size_t row = std::size_t{picture.width} * pixel_bytes(out->layout);
    // The caller's stride counts only together with the caller's pixels; a buffer allocated here
    // is always packed.
    const std::size_t stride = out->pixels != nullptr && out->stride != 0 ? out->stride : row;
    if (stride < row) return ALZURA_E_SIZE;
    // The last row needs no padding after it: 100 indices a row, 3 rows and a stride of 256 need 2
    // x 256 + 200 = 712 bytes, not 768.
    const std::size_t bytes = stride * (picture.height - 1) + row;
    const bool palette_wanted = out->layout == ALZURA_INDICES;
    if (out->pixels != nullptr && out->capacity < bytes) return ALZURA_E_BUFFER;
    // palette_capacity counts colours and not bytes, so it is compared with the number of colours
    // directly.
    if (palette_wanted && out->palette != nullptr && out->palette_capacity < picture.colours.size()) {
      return ALZURA_E_BUFFER;
    }
    unsigned owned = 0;
    auto* pixels = static_cast<unsigned char*>(out->pixels);
    if (pixels == nullptr) {
      // malloc matches the free in alzura_picture_free. It also reports failure by NULL, and
      // nothing from here to the end throws, so the raw pointers need no guard.
      pixels = static_cast<unsigned char*>(std::malloc(bytes));
      if (pixels == nullptr) return ALZURA_E_MEMORY;
      owned |= kOwnPixels;
    }
    // For ALZURA_RGB the local pointer stays null, which skips the palette copy and leaves
    // out->palette untouched.
    std::uint8_t* palette = palette_wanted ? out->palette : nullptr;
    if (palette_wanted && palette == nullptr) {
      palette = static_cast<std::uint8_t*>(std::malloc(picture.colours.size() * 3));
      if (palette == nullptr) {
        // Only a buffer allocated in this call is released; the caller's pixels are not the
        // library's to free.
        if (owned & kOwnPixels) std::free(pixels);
        return ALZURA_E_MEMORY;
      }
      owned |= kOwnPalette;
    }
    for (std::uint32_t y = 0; y < picture.height; ++y) {
      const std::uint16_t* from = picture.indices.data() + std::size_t{y} * picture.width;
      unsigned char* to = pixels + y * stride;
      if (out->layout == ALZURA_INDICES) {
        std::memcpy(to, from, row);
      } else {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
          // The RGB layout has no palette, so each index is resolved to its colour here.
          const make_core::Rgb c = picture.colours[from[x]];
          to[3 * x] = c.r;
          to[3 * x + 1] = c.g;
          to[3 * x + 2] = c.b;
        }
      }
    }
    if (palette != nullptr) {
      for (std::size_t i = 0; i < picture.colours.size(); ++i) {
        palette[3 * i] = picture.colours[i].r;
        palette[3 * i + 1] = picture.colours[i].g;
        palette[3 * i + 2] = picture.colours[i].b;
      }
      out->palette = palette;
      if (owned & kOwnPalette) out->palette_capacity = static_cast<std::uint32_t>(picture.colours.size());
    }
    out->pixels = pixels;
    if (owned & kOwnPixels) out->capacity = bytes;
    // The bits are added, not assigned. A second make into buffers that an earlier call allocated
    // finds non-NULL pointers and sets no new bit, and the old bits must survive for
    // alzura_picture_free to release them.
    out->owned |= owned;
    out->width = picture.width;
    out->height = picture.height;
    out->stride = stride;
    out->colours = static_cast<std::uint32_t>(picture.colours.size());
    return ALZURA_OK;
  });
}

// Each buffer is released by its own bit, so a picture may mix library and caller memory. Clearing
// the pointers and the record makes a second call do nothing.
void alzura_picture_free(alzura_picture* picture) {
  if (picture == nullptr) return;
  if (picture->owned & kOwnPixels) {
    std::free(picture->pixels);
    picture->pixels = nullptr;
    picture->capacity = 0;
  }
  if (picture->owned & kOwnPalette) {
    std::free(picture->palette);
    picture->palette = nullptr;
    picture->palette_capacity = 0;
  }
  picture->owned = 0;
}

// The two marks for "estimate it" differ because 0 is a valid depth but not a valid period.
void alzura_reveal_options_init(alzura_reveal_options* options) {
  if (options == nullptr) return;
  options->period = 0;
  options->depth = ALZURA_DEFAULT;
  options->inverted = 0;
}

// The stereogram is reduced to one number per pixel, searched by reveal::reveal, and its levels
// copied out. As in alzura_make, out and summary are written only after the last failing return.
alzura_status alzura_reveal(const alzura_picture* stereogram, const alzura_reveal_options* options,
                            alzura_levels* out, alzura_reveal_summary* summary) {
  if (stereogram == nullptr || options == nullptr || out == nullptr) return ALZURA_E_NULL;
  if (stereogram->layout != ALZURA_INDICES && stereogram->layout != ALZURA_RGB) return ALZURA_E_LAYOUT;
  return guarded([&] {
    std::size_t in_stride = stereogram->stride;
    if (const auto status = check_rows(stereogram->pixels, stereogram->width, stereogram->height, in_stride,
                                       pixel_bytes(stereogram->layout));
        status != ALZURA_OK) {
      return status;
    }
    if (options->period != 0 && options->period < 2) return ALZURA_E_REVEAL;
    // The depth can be compared with the period only when the caller gave one. With an estimated
    // period, a refusal comes from the reveal itself, as the exception caught below.
    if (options->depth != ALZURA_DEFAULT && (options->depth < 0 || (options->period != 0 && options->depth >= options->period))) {
      return ALZURA_E_REVEAL;
    }
    const std::uint32_t width = stereogram->width, height = stereogram->height;
    std::vector<std::uint16_t> indices(std::size_t{width} * height);
    const auto* base = static_cast<const unsigned char*>(stereogram->pixels);
    // A new colour gets the map's size before its insertion as its number, so colours count up
    // from 0 in the order they first appear.
    std::unordered_map<std::uint32_t, std::uint16_t> numbers;  // an RGB picture's colours, numbered
    for (std::uint32_t y = 0; y < height; ++y) {
      const unsigned char* row = base + y * in_stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint16_t index;
        if (stereogram->layout == ALZURA_INDICES) {
          std::memcpy(&index, row + 2 * std::size_t{x}, 2);
        } else {
          // The three bytes are packed into one integer as the map's key: red 255, green 128 and
          // blue 0 give 0xFF8000, so different colours have different keys.
          const std::uint32_t key = (std::uint32_t{row[3 * x]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
          // Only equality matters: colours past 65535 share numbers, which makes some
          // pixels look alike that are not; pictures of so many colours are no stereograms.
          index = numbers.try_emplace(key, static_cast<std::uint16_t>(numbers.size() & 0xFFFF)).first->second;
        }
        indices[std::size_t{y} * width + x] = index;
      }
    }
    reveal::Options reveal_options;
    // A field is set only when the caller gave a value; otherwise it keeps the library's own
    // default, which asks for an estimate.
    if (options->period != 0) reveal_options.period = options->period;
    if (options->depth != ALZURA_DEFAULT) reveal_options.depth = options->depth;
    reveal_options.inverted = options->inverted != 0;
    reveal::Result result;
    // This exception is caught here because guarded would turn it into ALZURA_E_INTERNAL, although
    // it reports unusable options.
    try {
      // The casts to int lose nothing: check_rows has limited the pixel count to 2^28, so neither
      // side can exceed that.
      result = reveal::reveal(reveal::Picture{indices, static_cast<int>(width), static_cast<int>(height)},
                              reveal_options);
    } catch (const std::invalid_argument&) {
      return ALZURA_E_REVEAL;
    }
    const std::size_t row = std::size_t{width} * 2;
    const std::size_t stride = out->levels != nullptr && out->stride != 0 ? out->stride : row;
    if (stride < row) return ALZURA_E_SIZE;
    const std::size_t bytes = stride * (height - 1) + row;
    if (out->levels != nullptr && out->capacity < bytes) return ALZURA_E_BUFFER;
    // Rows are addressed through a byte pointer because the stride is in bytes and need not be a
    // multiple of two.
    auto* to = reinterpret_cast<unsigned char*>(out->levels);
    bool own = false;
    if (to == nullptr) {
      to = static_cast<unsigned char*>(std::malloc(bytes));
      if (to == nullptr) return ALZURA_E_MEMORY;
      own = true;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
      std::memcpy(to + y * stride, result.levels.data() + std::size_t{y} * width, row);
    }
    out->levels = reinterpret_cast<std::uint16_t*>(to);
    // When the caller's pointer was used, owned keeps its earlier value, so a buffer allocated by
    // a previous reveal and used again is still freed by alzura_levels_free.
    if (own) {
      out->capacity = bytes;
      out->owned = 1;
    }
    out->width = width;
    out->height = height;
    out->stride = stride;
    if (summary != nullptr) {
      const auto& s = result.summary;
      *summary = alzura_reveal_summary{s.period, s.period_estimated, s.depth, s.depth_estimated, s.levels_found,
                                       s.decided_share, s.stereogram};
    }
    return ALZURA_OK;
  });
}

// There is one buffer only, so owned is a plain flag here. It is cleared with the pointer, and a
// repeated call frees nothing.
void alzura_levels_free(alzura_levels* levels) {
  if (levels == nullptr) return;
  if (levels->owned != 0) {
    std::free(levels->levels);
    levels->levels = nullptr;
    levels->capacity = 0;
  }
  levels->owned = 0;
}

}  // extern "C"
