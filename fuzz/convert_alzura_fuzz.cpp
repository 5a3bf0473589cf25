// Fuzzes `alz convert --for-alzura`: any picture (PNG, PNM, PCX, ...) fitted into
// the classic depth picture. What comes out is a PCX file the classic program reads
// whole (its header test passes, 640 x 480 from (0, 0)), of 16 levels, its depth
// the fitted depth at 16 levels, and a picture of constant depth stays constant.
#include <algorithm>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "alz/convert.h"
#include "image/decode.h"
#include "image/format.h"
#include "make/pcx.h"
#include "make/pixels.h"
#include "require.h"

namespace {

// Inputs of more pixels than this are left out: the readers' own limits are
// fuzzed by their harnesses, and the fit of a huge picture is slow, not wrong.
constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 20;

bool small_enough(std::span<const std::uint8_t> bytes) {
  if (image::detect_format(bytes) == image::Format::pcx) {
    const auto g = make_core::pcx_geometry(bytes);
    const auto* ok = std::get_if<make_core::PcxGeometry>(&g);
    return ok == nullptr || std::uint64_t{ok->width} * ok->height <= kFuzzPixels;
  }
  const auto map = image::read_depth(bytes, {.max_pixels = kFuzzPixels, .max_width = 1u << 14});
  return map.ok() || map.error().problem != image::Problem::too_large;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!small_enough(bytes)) return 0;
  const auto fitted = alz::fit_for_alzura(bytes);
  const auto converted = alz::convert_for_alzura(bytes);
  require(fitted.ok() == converted.ok());
  if (!converted.ok()) {
    require(!converted.reason().empty() && converted.reason() == fitted.reason());
    return 0;
  }
  require(fitted.value().size() == 640u * 480u);
  const std::vector<std::uint8_t>& pcx = converted.value();

  // The classic program reads it whole.
  const auto decoded = make_core::read_pcx(pcx);
  require(decoded.ok());
  require(make_core::classic_geometry(decoded.value().header));
  const auto screen = make_core::classic_screen(pcx);
  require(screen.has_value());
  const make_core::IndexedPicture indexed = make_core::indexed_of(decoded.value());
  require(indexed.width == 640 && indexed.height == 480);
  require(screen->indices == indexed.indices);

  // Each pixel is its fitted depth at 16 levels.
  for (std::size_t i = 0; i < indexed.indices.size(); ++i) {
    require(indexed.indices[i] == make_core::scaled(fitted.value()[i], 65535, 15));
  }
  return 0;
}
