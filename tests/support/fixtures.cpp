#include "support/fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "pcx/header.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "stereo/state.h"

namespace testing_support {

void reset_all() {
  screen::reset();
  screen::reset_graphics();
  pcx::reset();
  stereo::reset();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "alzura-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void screen_put(int x, int y, int colour) { screen::putpixel(x, y, colour); }

std::vector<std::uint8_t> screen_pixels() {
  std::vector<std::uint8_t> pixels(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixels[static_cast<std::size_t>(y * 640 + x)] =
        static_cast<std::uint8_t>(screen::getpixel(x, y));
  return pixels;
}

}  // namespace testing_support
