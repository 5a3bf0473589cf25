// alz given JPEG, WebP and TIFF files: a stereogram made from a JPEG depth map
// (turned upright by its Exif orientation), pictures converted to PNG with their
// colours, and a damaged file refused with its reason and no output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "alz/run_alz.h"
#include "image/decode.h"
#include "image/encoders.h"
#include "support/fixtures.h"

namespace {

using image_test::Bytes;
using testing_support::TempDir;

// A depth map of 48 x 32: a raised square in the middle of a far background.
image_test::JpegRecipe depth_jpeg() {
  image_test::JpegRecipe recipe{.width = 48, .height = 32, .components = 1};
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 48; ++x) recipe.samples.push_back(x >= 16 && x < 32 && y >= 8 && y < 24 ? 200 : 20);
  return recipe;
}

// Eight by four pixels of distinct colours.
std::vector<std::uint32_t> colour_samples() {
  std::vector<std::uint32_t> out;
  for (std::uint32_t p = 0; p < 32; ++p) out.insert(out.end(), {p * 8, 255 - p * 7, (p * 53) % 256});
  return out;
}

TEST(FormatsCli, MakesAStereogramFromAJpeg) {
  TempDir dir;
  for (const unsigned orientation : {1u, 6u}) {
    image_test::JpegRecipe recipe = depth_jpeg();
    if (orientation != 1) recipe.app1 = image_test::exif_orientation_block(orientation);
    testing_support::write_file(dir.path() / "x.jpg", image_test::encode_jpeg(recipe));
    // A period of 16 fits both the 48-pixel and the 32-pixel width.
    const auto run = alz_test::alz(dir.path(), {"make", "x.jpg", "-o", "out.png", "--period", "16"});
    ASSERT_TRUE(run.exited && run.status == 0) << e2e::describe(run);
    const auto made = image::read_colour(testing_support::read_file(dir.path() / "out.png"));
    ASSERT_TRUE(made.ok()) << made.error().reason;
    // Upright, a depth map of orientation 6 is 32 wide and 48 high.
    EXPECT_EQ(made->width, orientation == 6 ? 32u : 48u);
    EXPECT_EQ(made->height, orientation == 6 ? 48u : 32u);
  }
}

TEST(FormatsCli, ConvertsTiffAndWebpWithTheirColours) {
  TempDir dir;
  const std::vector<std::uint32_t> samples = colour_samples();
  image_test::TiffRecipe tiff{.width = 8, .height = 4, .bits = 8, .samples_per_pixel = 3, .photometric = 2,
                            .compression = 5, .values = samples};  // RGB, LZW
  testing_support::write_file(dir.path() / "x.tif", image_test::encode_tiff(tiff));
  const std::vector<std::uint8_t> rgb(samples.begin(), samples.end());
  testing_support::write_file(dir.path() / "x.webp", image_test::encode_webp(8, 4, rgb, false, true));
  for (const std::string input : {"x.tif", "x.webp"}) {
    std::filesystem::remove(dir.path() / "out.png");
    const auto run = alz_test::alz(dir.path(), {"convert", input, "out.png"});
    ASSERT_TRUE(run.exited && run.status == 0) << input << ": " << e2e::describe(run);
    const auto converted = image::read_colour(testing_support::read_file(dir.path() / "out.png"));
    ASSERT_TRUE(converted.ok()) << converted.error().reason;
    ASSERT_EQ(converted->width, 8u);
    ASSERT_EQ(converted->height, 4u);
    for (std::size_t p = 0; p < 32; ++p) {
      const image::Rgb want{rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]};
      ASSERT_EQ(converted->colours[converted->indices[p]], want) << input << " pixel " << p;
    }
  }
}

TEST(FormatsCli, RefusesACutJpegWithoutOutput) {
  TempDir dir;
  Bytes jpeg = image_test::encode_jpeg(depth_jpeg());
  jpeg.resize(jpeg.size() / 2);
  testing_support::write_file(dir.path() / "cut.jpg", jpeg);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"make", "cut.jpg", "-o", "out.png"},
                                                std::vector<std::string>{"convert", "cut.jpg", "out.png"}}) {
    const auto run = alz_test::alz(dir.path(), words);
    EXPECT_TRUE(run.exited && run.status == 1) << alz_test::joined(words) << e2e::describe(run);
    // make adds its count of failed pictures on a line of its own.
    EXPECT_EQ(run.err.rfind("alz: cut.jpg: truncated JPEG data\n", 0), 0u) << alz_test::joined(words) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png")) << alz_test::joined(words);
  }
}

}  // namespace
