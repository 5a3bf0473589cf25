// libwebp decodes the whole picture at once into memory of ours (RGB, or RGBA when
// the file has alpha), which then goes to the sink row by row.
#include "image/webp_reader.h"

#include <webp/decode.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "image/raster.h"

namespace image {

namespace {

// Decodes a still WebP picture in memory into whichever sink the two public functions pass in.
// decode() takes the size and alpha flag from the headers and checks them, has libwebp fill one
// buffer of 8-bit pixels, then sends it on through begin(), a put() for each row from the top, and
// finish(). status_error() words the failures of both the header and the pixel step, and a status
// without a case of its own counts as corrupt data.
Error status_error(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: return Error{Problem::truncated, "truncated WebP data"};
    case VP8_STATUS_OUT_OF_MEMORY: return error_of(Problem::out_of_memory);
    case VP8_STATUS_UNSUPPORTED_FEATURE: return Error{Problem::unsupported, "unsupported kind of WebP picture"};
    default: return Error{Problem::corrupt, "corrupt WebP data"};
  }
}

std::optional<Error> decode(std::span<const std::uint8_t> bytes, const ReadLimits& limits, detail::RowSink& sink) {
  WebPDecoderConfig config;
  // Fills config with defaults, so it must precede any other use of it; 0 means the library and
  // the header disagree on the interface version.
  if (WebPInitDecoderConfig(&config) == 0) return Error{Problem::unsupported, "libwebp of another version"};
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) return status_error(status);
  if (config.input.has_animation != 0)
    return Error{Problem::unsupported, "an animated WebP picture (only still ones are read)"};
  if (config.input.width <= 0 || config.input.height <= 0) return Error{Problem::empty, "empty picture"};
  const auto width = static_cast<std::uint32_t>(config.input.width);
  const auto height = static_cast<std::uint32_t>(config.input.height);
  if (auto e = detail::check_size(width, height, limits)) return e;

  const bool alpha = config.input.has_alpha != 0;
  const unsigned channels = alpha ? 4 : 3;
  const std::size_t stride = std::size_t{width} * channels;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint16_t> samples;
  try {
    pixels.resize(stride * height);
    samples.resize(stride);
  } catch (const std::bad_alloc&) {
    return error_of(Problem::out_of_memory);
  }
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  // libwebp writes straight into pixels, within the stride and size given below, and
  // WebPFreeDecBuffer() leaves that memory to the vector.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode decoded = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return status_error(decoded);

  detail::SampleFormat format;
  format.channels = channels;
  format.maxval = 255;
  if (auto e = sink.begin(width, height, format, false)) return e;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + stride * y;
    // put() takes 16-bit samples, so each byte is widened with its value unchanged.
    std::copy(row, row + stride, samples.begin());
    if (auto e = sink.put(samples, y, 0, 1)) return e;
  }
  return sink.finish();
}

}  // namespace

Result<DepthMap> read_webp_depth(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  DepthMap map;
  detail::DepthSink sink(map);
  // After an error the map may be partly filled, so only the error is returned.
  if (auto e = decode(bytes, limits, sink)) return *std::move(e);
  return map;
}

Result<ColourPicture> read_webp_colour(std::span<const std::uint8_t> bytes, const ReadLimits& limits) {
  ColourPicture picture;
  detail::ColourSink sink(picture);
  if (auto e = decode(bytes, limits, sink)) return *std::move(e);
  return picture;
}

}  // namespace image
