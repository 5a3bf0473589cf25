// The WebP reader: lossless files exact in both views, with and without alpha,
// lossy ones close, and damaged or cut files refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/encoders.h"
#include "image/format.h"
#include "image/webp_reader.h"

namespace {

using image::Problem;
using image::Rgb;
using image_test::Bytes;

// Seven by five pixels of colours that differ in every channel and repeat nowhere.
std::vector<std::uint8_t> varied(unsigned channels) {
  std::vector<std::uint8_t> out;
  for (unsigned i = 0; i < 35; ++i) {
    // The first channel tops out at 34 x 7 = 238 and the second bottoms out at 255 - 170 = 85, so
    // neither wraps; the third wraps on purpose, pixel 7 giving 259 % 256 = 3.
    out.insert(out.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i * 5),
                           static_cast<std::uint8_t>((i * 37) % 256)});
    // Pixel 0 is fully transparent and pixel 1 fully opaque; the rest run from 14 to 238. Pixel 0
    // keeps a green of 255 under its zero alpha, so a reader that ignored alpha could not pass it
    // off as black.
    if (channels == 4) out.push_back(static_cast<std::uint8_t>(i == 0 ? 0 : i == 1 ? 255 : i * 7));
  }
  return out;
}

// What the readers promise for a pixel over black: value x alpha / 255, rounded.
std::uint8_t over_black(unsigned v, unsigned alpha) { return static_cast<std::uint8_t>((v * alpha + 127) / 255); }

TEST(WebpRead, LosslessIsExact) {
  for (const unsigned channels : {3u, 4u}) {
    const auto samples = varied(channels);
    const Bytes webp = image_test::encode_webp(7, 5, samples, channels == 4, true);
    ASSERT_EQ(image::detect_format(webp), image::Format::webp);
    const auto picture = image::read_colour(webp);
    // An ASSERT, because the lines below dereference the result and a failed read has no picture
    // to look into.
    ASSERT_TRUE(picture.ok()) << picture.error().reason;
    ASSERT_EQ(picture->width, 7u);
    ASSERT_EQ(picture->height, 5u);
    const auto depth = image::read_depth(webp);
    ASSERT_TRUE(depth.ok()) << depth.error().reason;
    EXPECT_EQ(depth->input_maxval, 255u);
    for (unsigned p = 0; p < 35; ++p) {
      const std::uint8_t* s = samples.data() + p * channels;
      const unsigned alpha = channels == 4 ? s[3] : 255;
      // With alpha 255 the rounding gives back the sample itself, so the three-channel round
      // demands exact equality. With four channels pixel 10 is (70, 205, 114) at alpha 70, which
      // becomes (19, 56, 31).
      const Rgb want{over_black(s[0], alpha), over_black(s[1], alpha), over_black(s[2], alpha)};
      EXPECT_EQ(picture->colours[picture->indices[p]], want) << "pixel " << p << " of " << channels << " channels";
    }
    if (channels == 4) {
      EXPECT_EQ(depth->values[0], 0) << "a transparent pixel is farthest";
      EXPECT_EQ(picture->colours[picture->indices[0]], (Rgb{0, 0, 0}));
    }
    // The depth view is the luma of the same colours.
    const Rgb c = picture->colours[picture->indices[10]];
    // Luma is taken after the blend over black: pixel 10 gives 154 without alpha, but 42 from its
    // blended colour (19, 56, 31).
    const unsigned luma8 = (299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000;
    // Depth values are 16-bit and 65535 / 255 = 257, so the division brings them back to the 8-bit
    // scale. The tolerance of 1 leaves room for rounding at either width.
    EXPECT_NEAR(depth->values[10] / 257.0, luma8, 1.0);
  }
}

TEST(WebpRead, LossyIsClose) {
  // Both halves carry the same colour and differ in alpha alone, so a dark right half can come
  // from nowhere but the alpha channel.
  std::vector<std::uint8_t> rgba;
  for (unsigned y = 0; y < 16; ++y)
    for (unsigned x = 0; x < 32; ++x)
      rgba.insert(rgba.end(), {200, 60, 20, static_cast<std::uint8_t>(x < 16 ? 255 : 0)});
  const Bytes webp = image_test::encode_webp(32, 16, rgba, true, false, 95);
  const auto picture = image::read_colour(webp);
  ASSERT_TRUE(picture.ok()) << picture.error().reason;
  EXPECT_EQ(picture->width, 32u);
  EXPECT_EQ(picture->height, 16u);
  // Row 8, column 4 lies well away from the alpha edge at column 16, so what is measured is the
  // loss on a flat colour and not smearing at a border.
  const Rgb opaque = picture->colours[picture->indices[8 * 32 + 4]];
  EXPECT_NEAR(opaque.r, 200, 6);
  EXPECT_NEAR(opaque.g, 60, 6);
  EXPECT_NEAR(opaque.b, 20, 6);
  // Alpha is kept losslessly even in a lossy file: the right half is black.
  EXPECT_EQ(picture->colours[picture->indices[8 * 32 + 28]], (Rgb{0, 0, 0}));
}

TEST(WebpRead, DamagedAndCutFilesAreErrors) {
  for (const bool lossless : {true, false}) {
    const Bytes webp = image_test::encode_webp(7, 5, varied(3), false, lossless);
    // The RIFF header with its WEBP tag fills the first 12 bytes. Starting there keeps the data
    // recognisable as WebP, and each later cut, up to one missing byte, must still be refused.
    for (std::size_t length = 12; length < webp.size(); ++length) {
      const Bytes part(webp.begin(), webp.begin() + static_cast<std::ptrdiff_t>(length));
      const auto depth = image::read_depth(part);
      ASSERT_FALSE(depth.ok()) << "cut at " << length << (lossless ? " lossless" : " lossy");
      EXPECT_FALSE(depth.error().reason.empty());
      EXPECT_FALSE(image::read_colour(part).ok());
    }
    // The loop accepts any stated reason; here the WebP reader is called directly and has to tell
    // a cut file from a corrupt one.
    const auto half = image::read_webp_depth(Bytes(webp.begin(), webp.begin() + static_cast<std::ptrdiff_t>(webp.size() / 2)));
    ASSERT_FALSE(half.ok());
    EXPECT_EQ(half.error().problem, Problem::truncated);
    EXPECT_EQ(half.error().reason, "truncated WebP data");
  }
  // A chunk that names no known bitstream.
  Bytes odd = image_test::encode_webp(7, 5, varied(3), false, true);
  // Byte 12 is the first letter of the first chunk's four-character name, right after the RIFF
  // header. No bytes are missing, so the answer has to be corrupt and not truncated.
  odd[12] = 'X';
  const auto bad = image::read_depth(odd);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().problem, Problem::corrupt);
  EXPECT_EQ(bad.error().reason, "corrupt WebP data");
}

TEST(WebpRead, SizeIsCheckedAsForPng) {
  const Bytes webp = image_test::encode_webp(7, 5, varied(3), false, true);
  // Each limit is tried one below the picture while the other is left roomy: width 6 against 7
  // here, then 34 pixels against 7 x 5 = 35. The message therefore shows which limit was hit.
  const auto wide = image::read_depth(webp, {.max_pixels = 1000, .max_width = 6});
  ASSERT_FALSE(wide.ok());
  EXPECT_EQ(wide.error().problem, Problem::too_large);
  EXPECT_EQ(wide.error().reason, "picture too large (7 x 5): wider than the 6 pixels a line may be");
  const auto many = image::read_colour(webp, {.max_pixels = 34, .max_width = 100});
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.error().reason, "picture too large (7 x 5): more than the 34 pixels a picture may have");
}

}  // namespace
