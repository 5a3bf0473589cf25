// Running netpbm's converters from tests, and the PPM pictures passed to and from
// them. Every path handed to a command is a path under a test's own TempDir.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace netpbm {

/// An 8-bit red, green, blue colour as PPM files and PCX colormaps hold it.
struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
  friend auto operator<=>(const Rgb8&, const Rgb8&) = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb8& c);

/// A picture of RGB pixels, row-major, row 0 at the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb8> pixels;
  const Rgb8& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

/// A picture of `width` x `height` whose pixel (x, y) is palette[index_at(x, y)].
Picture paint(int width, int height, const std::vector<Rgb8>& palette,
              const std::function<int(int x, int y)>& index_at);

/// Writes `picture` as a binary PPM (P6, maxval 255).
void write_ppm(const std::filesystem::path& path, const Picture& picture);

/// Reads a binary PPM with maxval 255. False, with `why` filled in, when the file is
/// not one.
bool read_ppm(const std::filesystem::path& path, Picture& picture, std::string& why);

/// The full path of `program` found on PATH, or empty when it is not there.
std::string find_on_path(const std::string& program);

/// Fails the current test (fatally, when used with ASSERT_NO_FATAL_FAILURE) for each
/// program of `programs` that is not on PATH. The tests need netpbm installed.
void require_programs(std::initializer_list<const char*> programs);

/// A clean state for each case, and a fatal failure before it when netpbm's
/// ppmtopcx or pcxtoppm is missing.
template <typename Param>
class ConverterTest : public testing::Test, public testing::WithParamInterface<Param> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(require_programs({"ppmtopcx", "pcxtoppm"}));
  }
};

/// `text` as one word for /bin/sh, in single quotes.
std::string shell_quote(const std::string& text);

/// Runs `program arguments < input > output` through the shell; `arguments` are
/// passed as they are and must be quoted by the caller where needed. Succeeds when
/// the command exits with status 0; otherwise the result carries its standard error.
testing::AssertionResult convert(const std::string& program, const std::string& arguments,
                                 const std::filesystem::path& input, const std::filesystem::path& output);

/// The 16 colormap entries of a PCX file's header (bytes 16 to 63).
std::array<Rgb8, 16> colormap_of(const std::vector<std::uint8_t>& pcx_file);

/// Each 16-bit little-endian header field at `offset` of a PCX file.
int header_field(const std::vector<std::uint8_t>& pcx_file, std::size_t offset);

/// 16 distinct colours with no order to them: neither grey nor sorted by any
/// component, so that a tool that reorders a palette shows it.
std::vector<Rgb8> scattered_colours();

/// The 16 greys of a depth picture, level i at index i, darkest first.
std::vector<Rgb8> depth_greys();

/// An asymmetric 640x480 layout of all 16 indices: diagonal stripes of uneven widths
/// under a block "F" whose strokes are not multiples of 8 pixels wide.
int scattered_index(int x, int y);

/// A 640x480 depth layout: a sphere off the centre (levels rising to 15 at its top),
/// a stepped ramp on the left and single-pixel dots, so that the level changes by
/// every amount from 1 to 15 somewhere.
int depth_level(int x, int y);

}  // namespace netpbm
