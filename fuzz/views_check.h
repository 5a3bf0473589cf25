// What must hold for any input the image readers accept, checked by the
// harnesses: both views agree on success and size, every index is inside the
// table, and each view survives a write and a read unchanged. A broken invariant
// aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/picture.h"
#include "image/png_reader.h"
#include "image/png_writer.h"
#include "image/pnm_reader.h"
#include "image/pnm_writer.h"
#include "image/result.h"

namespace fuzz_support {

inline void require(bool condition) {
  if (!condition) std::abort();
}

// Small enough that the fuzzer spends its time on decoding, not on allocating.
constexpr image::ReadLimits kLimits{.max_pixels = std::uint64_t{1} << 18, .max_width = 1u << 12};
// Pictures up to this size are also written back and read again.
constexpr std::size_t kRoundTripPixels = 1u << 14;

template <typename ReadDepth, typename ReadColour>
void check_views(const image::Result<image::DepthMap>& depth, const image::Result<image::ColourPicture>& colour,
                 ReadDepth read_depth_again, ReadColour read_colour_again, bool as_png) {
  require(depth.ok() == colour.ok());
  if (!depth.ok()) {
    require(!depth.error().reason.empty());
    require(!colour.error().reason.empty());
    return;
  }
  const std::size_t pixels = std::size_t{depth->width} * depth->height;
  require(pixels > 0 && pixels <= kLimits.max_pixels);
  require(depth->values.size() == pixels);
  require(colour->width == depth->width && colour->height == depth->height);
  require(colour->indices.size() == pixels);
  require(!colour->colours.empty() && colour->colours.size() <= image::kMaxColours);
  for (const std::uint16_t i : colour->indices) require(i < colour->colours.size());
  require(depth->levels >= 1 && depth->levels <= pixels);
  require(depth->input_bits >= 1 && depth->input_bits <= 16);
  if (pixels > kRoundTripPixels) return;

  const auto grey = as_png ? image::write_png_grey(depth->width, depth->height, depth->values, image::GreyDepth::bits16)
                           : image::write_pgm(depth->width, depth->height, depth->values, image::GreyDepth::bits16);
  require(grey.ok());
  const auto depth_back = read_depth_again(grey.value());
  require(depth_back.ok() && depth_back->values == depth->values);

  const auto written = as_png ? image::write_png_colour(colour->width, colour->height, colour->indices, colour->colours)
                              : image::write_ppm(colour->width, colour->height, colour->indices, colour->colours);
  require(written.ok());
  const auto colour_back = read_colour_again(written.value());
  require(colour_back.ok());
  for (std::size_t p = 0; p < pixels; ++p)
    require(colour_back->colours[colour_back->indices[p]] == colour->colours[colour->indices[p]]);
}

}  // namespace fuzz_support
