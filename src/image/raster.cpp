// Sample rows to depth values and colour indices.
//
// Every conversion is exact integer arithmetic: a sample v of scale maxval becomes
// round(v x 65535 / maxval) or round(v x 255 / maxval), luma uses the weights
// 299, 587 and 114 (which add up to 1000, so grey stays grey), and alpha scales the
// result by a / maxval with rounding.
#include "image/raster.h"

#include "make/limits.h"
#include "make/pixels.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace image::detail {

namespace {

constexpr unsigned kFirstSlotBits = 10;  // 1,024 slots to start with; 2^17 hold 65,536 colours half full
constexpr std::uint32_t kHashMultiplier = 0x9E3779B1u;

using make_core::luma;
using make_core::scaled;
using make_core::times_alpha;

std::uint32_t packed(Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; }

std::string dimensions(std::uint64_t width, std::uint64_t height) {
  // Appended piece by piece: GCC 12's -Wrestrict misreads "(" + std::string at -O3.
  std::string text = "(";
  text += std::to_string(width);
  text += " x ";
  text += std::to_string(height);
  text += ")";
  return text;
}

// The pixel count a row of `samples` holds, or an error when the columns it lands
// on would leave the picture.
std::optional<Error> check_columns(std::size_t count, std::uint32_t x0, std::uint32_t dx, std::uint32_t width) {
  if (count == 0) return std::nullopt;
  if (std::uint64_t{x0} + std::uint64_t{dx} * (count - 1) >= width)
    return Error{Problem::corrupt, "row longer than the picture"};
  return std::nullopt;
}

template <typename Vector>
std::optional<Error> allocate(Vector& v, std::size_t count, bool fill) {
  try {
    // A picture arriving in raster order only reserves its memory and fills it row
    // by row, so a file that claims a large size and then stops costs no more than
    // what it held.
    if (fill) v.assign(count, 0);
    else v.reserve(count);
  } catch (const std::bad_alloc&) {
    return error_of(Problem::out_of_memory);
  } catch (const std::length_error&) {
    return error_of(Problem::out_of_memory);
  }
  return std::nullopt;
}

// Makes room for row y of a picture filled in raster order; memory was reserved.
template <typename Vector>
typename Vector::value_type* row_start(Vector& v, std::uint32_t y, std::uint32_t width, bool scattered) {
  const std::size_t end = (std::size_t{y} + 1) * width;
  if (!scattered && v.size() < end) v.resize(end);
  return v.data() + std::size_t{y} * width;
}

std::uint8_t requantised(std::uint8_t c, std::uint32_t bits) {
  const std::uint32_t top = (1u << bits) - 1;
  return static_cast<std::uint8_t>(scaled(c >> (8 - bits), top, 255));
}

}  // namespace

std::optional<Error> check_size(std::uint64_t width, std::uint64_t height, const ReadLimits& limits) {
  if (width == 0 || height == 0) return Error{Problem::empty, "empty picture " + dimensions(width, height)};
  if (width > limits.max_width || height > limits.max_pixels / width)
    return Error{Problem::too_large, make_core::too_large_reason(width, height, limits.max_width, limits.max_pixels)};
  return std::nullopt;
}

std::uint32_t bits_for(std::uint32_t maxval) {
  std::uint32_t bits = 1;
  while (bits < 32 && (maxval >> bits) != 0) ++bits;
  return bits;
}

// ---- depth view -------------------------------------------------------------

std::optional<Error> DepthSink::begin(std::uint32_t width, std::uint32_t height, const SampleFormat& format,
                                      bool scattered) {
  format_ = format;
  scattered_ = scattered;
  out_.width = width;
  out_.height = height;
  out_.input_maxval = format.indexed ? 255 : format.maxval;
  out_.input_bits = bits_for(out_.input_maxval);
  const std::uint32_t lut_max = format.indexed ? 255 : format.maxval;
  to16_.resize(std::size_t{lut_max} + 1);
  for (std::uint32_t v = 0; v <= lut_max; ++v) to16_[v] = static_cast<std::uint16_t>(scaled(v, lut_max, 65535));
  if (format.indexed) {
    palette_depth_.clear();
    for (std::size_t i = 0; i < format.palette.size(); ++i) {
      const Rgb c = format.palette[i];
      const std::uint32_t alpha = i < format.palette_alpha.size() ? format.palette_alpha[i] : 255;
      palette_depth_.push_back(
          static_cast<std::uint16_t>(times_alpha(luma(to16_[c.r], to16_[c.g], to16_[c.b]), alpha, 255)));
    }
  }
  return allocate(out_.values, std::size_t{width} * height, scattered);
}

std::optional<Error> DepthSink::put(std::span<const std::uint16_t> samples, std::uint32_t y, std::uint32_t x0,
                                    std::uint32_t dx) {
  const unsigned channels = format_.channels;
  const std::size_t count = samples.size() / channels;
  if (auto e = check_columns(count, x0, dx, out_.width)) return e;
  std::uint16_t* row = row_start(out_.values, y, out_.width, scattered_);
  const std::uint16_t* s = samples.data();
  const std::uint32_t maxval = format_.maxval;
  const auto& key = format_.transparent;
  if (!format_.indexed && channels == 1 && !key) {
    // Plain grey, the common depth map: one table look-up a pixel, none for 16 bits.
    if (maxval == 65535 && dx == 1) {
      std::copy_n(s, count, row + x0);
    } else {
      for (std::size_t i = 0; i < count; ++i) row[x0 + i * dx] = to16_[s[i]];
    }
    return std::nullopt;
  }
  for (std::size_t i = 0; i < count; ++i, s += channels) {
    std::uint32_t depth = 0;
    if (format_.indexed) {
      if (s[0] >= palette_depth_.size())
        return Error{Problem::corrupt, "palette index " + std::to_string(s[0]) + " beyond the " +
                                           std::to_string(palette_depth_.size()) + " colours of the palette"};
      depth = palette_depth_[s[0]];
    } else {
      switch (channels) {
        case 1:
          depth = key && s[0] == (*key)[0] ? 0 : to16_[s[0]];
          break;
        case 2:
          depth = times_alpha(to16_[s[0]], s[1], maxval);
          break;
        case 3:
          depth = key && s[0] == (*key)[0] && s[1] == (*key)[1] && s[2] == (*key)[2]
                      ? 0
                      : luma(to16_[s[0]], to16_[s[1]], to16_[s[2]]);
          break;
        default:
          depth = times_alpha(luma(to16_[s[0]], to16_[s[1]], to16_[s[2]]), s[3], maxval);
          break;
      }
    }
    row[x0 + i * dx] = static_cast<std::uint16_t>(depth);
  }
  return std::nullopt;
}

std::optional<Error> DepthSink::finish() {
  const std::size_t total = std::size_t{out_.width} * out_.height;
  if (out_.values.size() != total) return error_of(Problem::truncated);
  // A byte a value: a plain store a pixel, no read of the word around a bit.
  std::vector<std::uint8_t> seen(65536, 0);
  for (const std::uint16_t v : out_.values) seen[v] = 1;
  out_.levels = static_cast<std::uint32_t>(std::count(seen.begin(), seen.end(), std::uint8_t{1}));
  return std::nullopt;
}

// ---- colour view ------------------------------------------------------------

std::optional<Error> ColourSink::begin(std::uint32_t width, std::uint32_t height, const SampleFormat& format,
                                       bool scattered) {
  format_ = format;
  scattered_ = scattered;
  out_.width = width;
  out_.height = height;
  out_.channel_bits = 8;
  out_.colours.clear();
  have_last_ = false;
  if (format.indexed) {
    for (std::size_t i = 0; i < format.palette.size(); ++i) {
      const Rgb c = format.palette[i];
      const std::uint32_t a = i < format.palette_alpha.size() ? format.palette_alpha[i] : 255;
      out_.colours.push_back(Rgb{static_cast<std::uint8_t>(times_alpha(c.r, a, 255)),
                                 static_cast<std::uint8_t>(times_alpha(c.g, a, 255)),
                                 static_cast<std::uint8_t>(times_alpha(c.b, a, 255))});
    }
  } else {
    to8_.resize(std::size_t{format.maxval} + 1);
    for (std::uint32_t v = 0; v <= format.maxval; ++v)
      to8_[v] = static_cast<std::uint8_t>(scaled(v, format.maxval, 255));
    slot_bits_ = kFirstSlotBits;
    slots_.assign(std::size_t{1} << slot_bits_, 0);
  }
  return allocate(out_.indices, std::size_t{width} * height, scattered);
}

// The slot holding `key`, or the empty slot where it would go.
std::uint64_t* ColourSink::find_slot(std::uint32_t key) {
  const std::uint32_t mask = (1u << slot_bits_) - 1;
  std::uint32_t slot = (key * kHashMultiplier) >> (32 - slot_bits_);
  while (slots_[slot] != 0 && (slots_[slot] >> 32) != key) slot = (slot + 1) & mask;
  return &slots_[slot];
}

void ColourSink::insert(std::uint32_t key, std::uint16_t index) {
  if (2 * (std::size_t{index} + 1) > slots_.size()) {
    // Half full: double the slots and place every colour again.
    ++slot_bits_;
    slots_.assign(std::size_t{1} << slot_bits_, 0);
    for (std::size_t i = 0; i < index; ++i) {
      const std::uint32_t k = packed(out_.colours[i]);
      *find_slot(k) = (std::uint64_t{k} << 32) | (i + 1);
    }
  }
  *find_slot(key) = (std::uint64_t{key} << 32) | (std::uint64_t{index} + 1);
}

std::uint16_t ColourSink::index_of(Rgb colour) {
  for (;;) {
    if (out_.channel_bits < 8) {
      colour = Rgb{requantised(colour.r, out_.channel_bits), requantised(colour.g, out_.channel_bits),
                   requantised(colour.b, out_.channel_bits)};
    }
    if (have_last_ && colour == last_colour_) return last_index_;
    const std::uint32_t key = packed(colour);
    const std::uint64_t* slot = find_slot(key);
    if (*slot != 0) {
      last_index_ = static_cast<std::uint16_t>((*slot & 0xFFFFFFFFu) - 1);
    } else if (out_.colours.size() < kMaxColours) {
      last_index_ = static_cast<std::uint16_t>(out_.colours.size());
      out_.colours.push_back(colour);
      insert(key, last_index_);
    } else {
      reduce();
      continue;
    }
    have_last_ = true;
    last_colour_ = colour;
    return last_index_;
  }
}

// One bit less per channel: colours that now coincide merge, the table keeps the
// order of first appearance, and the indices already written follow.
void ColourSink::reduce() {
  out_.channel_bits -= 1;
  const std::uint32_t bits = out_.channel_bits;
  std::vector<Rgb> old = std::move(out_.colours);
  out_.colours.clear();
  std::fill(slots_.begin(), slots_.end(), 0);
  std::vector<std::uint16_t> remap(old.size());
  for (std::size_t i = 0; i < old.size(); ++i) {
    const Rgb c{requantised(old[i].r, bits), requantised(old[i].g, bits), requantised(old[i].b, bits)};
    const std::uint32_t key = packed(c);
    std::uint64_t* slot = find_slot(key);
    if (*slot == 0) {
      *slot = (std::uint64_t{key} << 32) | (out_.colours.size() + 1);
      out_.colours.push_back(c);
    }
    remap[i] = static_cast<std::uint16_t>((*slot & 0xFFFFFFFFu) - 1);
  }
  for (std::uint16_t& index : out_.indices) index = remap[index];
  have_last_ = false;
}

std::optional<Error> ColourSink::put(std::span<const std::uint16_t> samples, std::uint32_t y, std::uint32_t x0,
                                     std::uint32_t dx) {
  const unsigned channels = format_.channels;
  const std::size_t count = samples.size() / channels;
  if (auto e = check_columns(count, x0, dx, out_.width)) return e;
  std::uint16_t* row = row_start(out_.indices, y, out_.width, scattered_);
  const std::uint16_t* s = samples.data();
  const std::uint32_t maxval = format_.maxval;
  const std::uint64_t square = std::uint64_t{maxval} * maxval;
  const auto& key = format_.transparent;
  const auto composited = [&](std::uint32_t c, std::uint32_t a) {
    return static_cast<std::uint8_t>((std::uint64_t{c} * a * 255 + square / 2) / square);
  };
  for (std::size_t i = 0; i < count; ++i, s += channels) {
    std::uint16_t index = 0;
    if (format_.indexed) {
      if (s[0] >= out_.colours.size())
        return Error{Problem::corrupt, "palette index " + std::to_string(s[0]) + " beyond the " +
                                           std::to_string(out_.colours.size()) + " colours of the palette"};
      index = s[0];
    } else {
      Rgb c;
      switch (channels) {
        case 1:
          if (!(key && s[0] == (*key)[0])) c = Rgb{to8_[s[0]], to8_[s[0]], to8_[s[0]]};
          break;
        case 2: {
          const std::uint8_t g = composited(s[0], s[1]);
          c = Rgb{g, g, g};
          break;
        }
        case 3:
          if (!(key && s[0] == (*key)[0] && s[1] == (*key)[1] && s[2] == (*key)[2]))
            c = Rgb{to8_[s[0]], to8_[s[1]], to8_[s[2]]};
          break;
        default:
          c = Rgb{composited(s[0], s[3]), composited(s[1], s[3]), composited(s[2], s[3])};
          break;
      }
      // A reduction inside renumbers the indices already written, this row's too,
      // in place.
      index = index_of(c);
    }
    row[x0 + i * dx] = index;
  }
  return std::nullopt;
}

// Interlaced pictures meet their colours pass by pass; the table is renumbered so
// that the order is the raster order's, as for any other picture.
void ColourSink::renumber_in_raster_order() {
  constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> remap(out_.colours.size(), kUnseen);
  std::vector<Rgb> renumbered;
  renumbered.reserve(out_.colours.size());
  for (std::uint16_t& index : out_.indices) {
    if (remap[index] == kUnseen) {
      remap[index] = static_cast<std::uint32_t>(renumbered.size());
      renumbered.push_back(out_.colours[index]);
    }
    index = static_cast<std::uint16_t>(remap[index]);
  }
  out_.colours = std::move(renumbered);
}

std::optional<Error> ColourSink::finish() {
  const std::size_t total = std::size_t{out_.width} * out_.height;
  if (out_.indices.size() != total) return error_of(Problem::truncated);
  if (scattered_ && !format_.indexed) renumber_in_raster_order();
  return std::nullopt;
}

}  // namespace image::detail
