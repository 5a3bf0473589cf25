// The PNG writer when zlib has no memory for its compressor: the error says so,
// instead of blaming the picture. This test program stands in for zlib's
// deflateInit2_ (the executable's definition comes before the shared library's),
// so it is a program of its own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "image/png_writer.h"

extern "C" int deflateInit2_(z_streamp, int, int, int, int, int, const char*, int) { return Z_MEM_ERROR; }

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

}  // namespace
