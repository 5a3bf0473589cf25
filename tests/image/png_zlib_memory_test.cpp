// The PNG writer and reader when zlib has no memory for its compressor or its
// decompressor: the error says so, instead of blaming the picture or the file. This
// test program stands in for zlib's deflateInit2_ and inflateInit2_ (the
// executable's definitions come before the shared library's), so it is a program of
// its own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "image/png_reader.h"
#include "image/png_writer.h"
#include "image/png_builder.h"

extern "C" int deflateInit2_(z_streamp, int, int, int, int, int, const char*, int) { return Z_MEM_ERROR; }
extern "C" int inflateInit2_(z_streamp, int, const char*, int) { return Z_MEM_ERROR; }
extern "C" int inflateInit_(z_streamp, const char*, int) { return Z_MEM_ERROR; }

namespace {

TEST(PngWriterMemory, ACompressorWithoutMemoryIsOutOfMemory) {
  const std::vector<std::uint16_t> values(16 * 8, 1234);
  const std::vector<std::uint16_t> indices(16 * 8, 1);
  const std::vector<image::Rgb> colours = {{0, 0, 0}, {255, 255, 255}};
  const auto grey = image::write_png_grey(16, 8, values, image::GreyDepth::bits16);
  const auto indexed = image::write_png_colour(16, 8, indices, colours);
  for (const auto* result : {&grey, &indexed}) {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().problem, image::Problem::out_of_memory);
    EXPECT_EQ(result->error().reason, "not enough memory for the picture");
  }
}

TEST(PngReaderMemory, ADecompressorWithoutMemoryIsOutOfMemory) {
  image_test::PngLayout layout;
  layout.width = 16;
  layout.height = 8;
  layout.samples.assign(16 * 8, 200);
  const auto png = image_test::build_png(layout);
  const auto depth = image::read_png_depth(png);
  const auto colour = image::read_png_colour(png);
  ASSERT_FALSE(depth.ok());
  ASSERT_FALSE(colour.ok());
  EXPECT_EQ(depth.error().problem, image::Problem::out_of_memory);
  EXPECT_EQ(depth.error().reason, "not enough memory for the picture");
  EXPECT_EQ(colour.error().reason, "not enough memory for the picture");
}

}  // namespace
