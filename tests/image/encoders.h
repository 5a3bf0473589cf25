// Small JPEG, WebP and TIFF files made in memory by the libraries' own encoders
// (libjpeg-turbo, libwebp, libtiff), for the readers' tests and the command's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace image_test {

using Bytes = std::vector<std::uint8_t>;

struct JpegRecipe {
  std::uint32_t width = 0, height = 0;
  int components = 3;             // 1 grey, 3 RGB, 4 CMYK (stored as given, with libjpeg's Adobe segment)
  std::vector<std::uint8_t> samples{};  // row-major, `components` a pixel
  int quality = 100;
  bool progressive = false;
  std::optional<Bytes> app1{};    // the content of one APP1 segment (an Exif block)
};
Bytes encode_jpeg(const JpegRecipe& recipe);

/// The content of an APP1 segment holding only an Exif orientation: "Exif\0\0", a
/// TIFF header in the given byte order and an IFD0 with the one tag.
Bytes exif_orientation_block(unsigned orientation, bool little_endian = false);

/// RGB or RGBA (4 a pixel) samples; lossless or lossy at the given quality.
Bytes encode_webp(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& samples, bool alpha,
                  bool lossless, float quality = 90);

struct TiffRecipe {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 8;
  std::uint16_t samples_per_pixel = 1;
  std::uint16_t photometric = 1;         // PHOTOMETRIC_MINISBLACK
  std::vector<std::uint16_t> extra{};    // EXTRASAMPLE_* of the samples beyond the colour ones
  bool separate = false;                 // PLANARCONFIG_SEPARATE
  std::uint32_t tile = 0;                // tiles of tile x tile, else strips
  std::uint32_t rows_per_strip = 2;
  std::uint16_t compression = 1;         // COMPRESSION_NONE
  bool big_endian = false;
  std::vector<std::uint16_t> colour_map{};  // palette: 3 x 2^bits entries, red then green then blue
  std::vector<std::uint32_t> values{};   // row-major, samples_per_pixel a pixel, each below 2^bits
};
Bytes encode_tiff(const TiffRecipe& recipe);

}  // namespace image_test
