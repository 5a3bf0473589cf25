// A program built against the installed library: it makes one stereogram through the
// make core's C++ interface and through the C API, checks that the two agree, and
// writes the depth map (PGM) and the picture (PPM) for a comparison with alz make.
#include <alzura.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/stereo/random.h"
#include "make/make.h"
#include "make/settings.h"

namespace {

constexpr std::uint32_t kWidth = 210, kHeight = 90;

bool write_file(const char* path, const std::string& header, const std::vector<unsigned char>& body) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  // The && skips the body once the header has failed, and a short write of either counts as
  // failure.
  const bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                  std::fwrite(body.data(), 1, body.size(), f) == body.size();
  // fclose stands first so that the file is closed even after a failed write. Its own result
  // matters too, since buffered bytes may fail to reach the disk until then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer DEPTH.pgm OUT.ppm\n");
    return 2;
  }
  // A depth map of bumps whose heights come from the engine's random source.
  engine::stereo::RandomSource random(11);
  std::vector<std::uint16_t> values(std::size_t{kWidth} * kHeight);
  std::uint16_t bump[7];
  // Sixteen evenly spaced levels cover the full 16-bit range, as 15 x 4369 = 65535.
  for (auto& b : bump) b = static_cast<std::uint16_t>(random.below(16) * 4369);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    // Seven bands of 30 columns fill the 210, so x / 30 ends at 209 / 30 = 6, the last bump. Rows
    // 21 to 69 carry them and the rest stay at 0.
    for (std::uint32_t x = 0; x < kWidth; ++x) values[y * kWidth + x] = (y > 20 && y < 70) ? bump[x / 30] : 0;
  }

  make_core::Choice choice;
  // These three values must equal the ones given to the C API below, or the two pictures cannot be
  // expected to match.
  choice.period = 80;
  choice.depth = 16;
  choice.seed = 3;
  const auto settled = make_core::settle(choice);
  // std::get throws if settle returned its other alternative. The reference points into settled,
  // which has to outlive it.
  const auto& settings = std::get<make_core::Settings>(settled);
  // The depth map gets a copy of values, because the C API and the PGM file still need the
  // original.
  auto made = make_core::make_stereogram(make_core::depth_from_values(kWidth, kHeight, std::vector(values), settings.depth, true),
                                         nullptr, settings);
  if (!made.ok()) {
    std::fprintf(stderr, "consumer: %s\n", made.reason().c_str());
    return 1;
  }
  const auto& picture = made.value();
  std::vector<unsigned char> rgb;
  for (const std::uint16_t index : picture.indices) {
    const auto c = picture.colours[index];
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }

  alzura_settings c_settings;
  // Initialise first, then override: the fields not named here keep what the library put in them.
  alzura_settings_init(&c_settings);
  c_settings.period = 80;
  c_settings.depth = 16;
  c_settings.seed = 3;
  // The struct points at the vector's storage, so values must stay alive and unresized until
  // alzura_make returns.
  const alzura_depth depth{values.data(), kWidth, kHeight, 0, 16};
  alzura_picture c_picture{};
  c_picture.layout = ALZURA_RGB;
  if (const alzura_status status = alzura_make(&depth, &c_settings, &c_picture); status != ALZURA_OK) {
    std::fprintf(stderr, "consumer: %s\n", alzura_error_text(status));
    return 1;
  }
  // The sizes are compared first, so memcmp reads 210 x 90 x 3 = 56700 bytes from a picture known
  // to have those dimensions.
  const bool same = c_picture.width == kWidth && c_picture.height == kHeight &&
                    std::memcmp(c_picture.pixels, rgb.data(), rgb.size()) == 0;
  // Freed before the verdict is acted on, so both ways out release it; the comparison is already
  // done and pixels is not touched again.
  alzura_picture_free(&c_picture);
  if (!same) {
    std::fprintf(stderr, "consumer: the C API's picture differs from the make core's\n");
    return 1;
  }

  std::vector<unsigned char> grey;
  // A PGM with a maximum above 255 stores two bytes a sample, the high one first.
  for (const std::uint16_t v : values) grey.insert(grey.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
  const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
  if (!write_file(argv[1], "P5\n" + size + "65535\n", grey) || !write_file(argv[2], "P6\n" + size + "255\n", rgb)) {
    std::fprintf(stderr, "consumer: cannot write the pictures\n");
    return 1;
  }
  std::printf("alzura %s\n", alzura_version());
  return 0;
}
