// Format conversion and the fit into the classic depth picture.
#include "alz/convert.h"

#include <algorithm>
#include <cmath>

#include "alz/make.h"
#include "image/decode.h"
#include "image/format.h"

namespace alz {

namespace {

constexpr std::uint32_t kClassicWidth = 640;
constexpr std::uint32_t kClassicHeight = 480;

struct Tap {
  std::uint32_t index;
  double weight;
};

/// For each of `to` output positions, the source positions of a `from`-long axis
/// and their weights: the average over the covered area when the axis shrinks,
/// linear interpolation between the two nearest centres when it grows.
std::vector<std::vector<Tap>> axis_taps(std::uint32_t from, std::uint32_t to) {
  std::vector<std::vector<Tap>> taps(to);
  const double ratio = static_cast<double>(from) / to;
  for (std::uint32_t i = 0; i < to; ++i) {
    if (to <= from) {
      const double start = i * ratio, end = (i + 1) * ratio;
      for (auto s = static_cast<std::uint32_t>(start); s < from && s < end; ++s) {
        const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
        if (covered > 0) taps[i].push_back({s, covered / ratio});
      }
    } else {
      const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(from - 1));
      const auto low = static_cast<std::uint32_t>(centre);
      const double t = centre - low;
      taps[i].push_back({low, 1.0 - t});
      if (t > 0 && low + 1 < from) taps[i].push_back({low + 1, t});
    }
  }
  return taps;
}

}  // namespace

Outcome<std::vector<std::uint8_t>> convert_picture(std::span<const std::uint8_t> bytes, Format format) {
  auto picture = read_indexed(bytes);
  if (!picture.ok()) return picture.reason();
  return encode(picture.value(), format, {});
}

Outcome<std::vector<std::uint16_t>> fit_for_alzura(std::span<const std::uint8_t> bytes) {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint16_t> values;
  if (image::detect_format(bytes) == image::Format::pcx) {
    auto picture = read_indexed(bytes);
    if (!picture.ok()) return picture.reason();
    width = picture.value().width;
    height = picture.value().height;
    values = std::move(picture.value().indices);
    for (auto& v : values) v = pcx_index_depth(v);
  } else {
    auto map = image::read_depth(bytes);
    if (!map.ok()) {
      if (map.error().problem == image::Problem::unknown_format) return std::string("not a PNG, PNM or PCX picture");
      return map.error().reason;
    }
    width = map->width;
    height = map->height;
    values = std::move(map->values);
  }
  const double scale = std::min(static_cast<double>(kClassicWidth) / width, static_cast<double>(kClassicHeight) / height);
  const auto fitted_width = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(width * scale)), 1, kClassicWidth);
  const auto fitted_height =
      std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(height * scale)), 1, kClassicHeight);
  const auto across = axis_taps(width, fitted_width);
  const auto down = axis_taps(height, fitted_height);

  // Across each source row first, then down the columns.
  std::vector<float> rows(std::size_t{fitted_width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint16_t* in = values.data() + std::size_t{y} * width;
    float* out = rows.data() + std::size_t{y} * fitted_width;
    for (std::uint32_t x = 0; x < fitted_width; ++x) {
      double sum = 0;
      for (const Tap& tap : across[x]) sum += tap.weight * in[tap.index];
      out[x] = static_cast<float>(sum);
    }
  }
  values = {};
  std::vector<std::uint16_t> fitted(std::size_t{kClassicWidth} * kClassicHeight, 0);
  const std::uint32_t left = (kClassicWidth - fitted_width) / 2;
  const std::uint32_t top = (kClassicHeight - fitted_height) / 2;
  for (std::uint32_t y = 0; y < fitted_height; ++y) {
    for (std::uint32_t x = 0; x < fitted_width; ++x) {
      double sum = 0;
      for (const Tap& tap : down[y]) sum += tap.weight * rows[std::size_t{tap.index} * fitted_width + x];
      fitted[std::size_t{top + y} * kClassicWidth + left + x] =
          static_cast<std::uint16_t>(std::clamp(std::lround(sum), 0L, 65535L));
    }
  }
  return fitted;
}

Outcome<std::vector<std::uint8_t>> convert_for_alzura(std::span<const std::uint8_t> bytes) {
  auto fitted = fit_for_alzura(bytes);
  if (!fitted.ok()) return fitted.reason();
  IndexedPicture picture;
  picture.width = kClassicWidth;
  picture.height = kClassicHeight;
  picture.colours = make_core::random_colours(true);
  picture.indices = std::move(fitted.value());
  for (auto& v : picture.indices) v = static_cast<std::uint16_t>((std::uint32_t{v} * 15 + 32767) / 65535);
  return encode(picture, Format::pcx, {});
}

}  // namespace alz
