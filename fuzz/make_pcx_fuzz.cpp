// Fuzzes the make core's PCX reading of any size, as alz reads it, and the classic
// maker over what it reads: the checked reader (the pixel limit, short data
// refused) against the header's geometry and the lenient decoder, the picture
// written back and read again the same, the classic program's screen of the file,
// and the stereogram of its depth.
//
// The input is a PCX file; its byte 4 (part of Xmin, which the maker does not read)
// also gives the period and its byte 12 (the horizontal DPI, not read) the flags.
#include <algorithm>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "make/make.h"
#include "make/pcx.h"
#include "require.h"

namespace {

// Pictures up to this many pixels are decoded here: enough for every shape of line
// and the RLE runs across lines, small enough for many runs a second.
constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const auto geometry = make_core::pcx_geometry(file);
  const auto read = make_core::read_pcx(file, kFuzzPixels);
  const auto* g = std::get_if<make_core::PcxGeometry>(&geometry);
  if (g == nullptr) {
    // A header the geometry refuses is refused by the reader too, in its words (or
    // as too large when the window holds more pixels than the limit).
    require(!read.ok());
    const std::string words = make_core::describe(std::get<make_core::PcxReadProblem>(geometry));
    require(read.reason() == words || read.reason().rfind("picture too large (", 0) == 0);
    return 0;
  }
  require(g->width >= 1 && g->width <= make_core::kPcxMaxWidth && g->height >= 1 && g->height <= 65536);
  const std::uint64_t pixels = std::uint64_t{g->width} * g->height;
  if (pixels > kFuzzPixels) {
    require(!read.ok() && read.reason().rfind("picture too large (", 0) == 0);
    return 0;
  }
  // Within the limit: the reader and the lenient decoder agree on every pixel when
  // the data are whole; when they are not, the reader says where they stop.
  auto decoded = make_core::decode_pcx(file);
  require(std::holds_alternative<make_core::PcxPicture>(decoded));
  const auto& lenient = std::get<make_core::PcxPicture>(decoded);
  require(static_cast<std::uint32_t>(lenient.surface.width()) == g->width);
  require(static_cast<std::uint32_t>(lenient.surface.height()) == g->height);
  if (!read.ok()) {
    require(read.reason().rfind("truncated PCX file: its pixel data stop in line ", 0) == 0);
    return 0;
  }
  const make_core::PcxPicture& picture = read.value();
  require(std::ranges::equal(picture.surface.words(), lenient.surface.words()));

  // Written back and read again: the same indices and colours.
  const make_core::IndexedPicture indexed = make_core::indexed_of(picture);
  require(indexed.indices.size() == pixels);
  if (g->height <= make_core::kPcxMaxHeight) {
    auto encoded = make_core::encode_pcx(indexed);
    require(std::holds_alternative<std::vector<std::uint8_t>>(encoded));
    const auto again = make_core::read_pcx(std::get<std::vector<std::uint8_t>>(encoded), kFuzzPixels);
    require(again.ok());
    const make_core::IndexedPicture back = make_core::indexed_of(again.value());
    require(back.width == indexed.width && back.height == indexed.height);
    require(back.indices == indexed.indices);
    require(back.colours == indexed.colours);
  }

  // The classic program's screen: nothing, or 640 x 480 of indices below 16.
  if (const auto screen = make_core::classic_screen(file)) {
    require(screen->width == 640 && screen->height == 480 && screen->indices.size() == 640u * 480u);
    require(std::ranges::all_of(screen->indices, [](std::uint16_t i) { return i < 16; }));
  }

  // The classic maker over the depth: the picture's size, indices in its table.
  make_core::Settings settings;
  settings.period = 8 + data[4] % 120;
  settings.depth = std::min<unsigned>(15, make_core::largest_depth(settings.period));
  settings.cross_eyed = (data[12] & 1) != 0;
  settings.grey = (data[12] & 2) != 0;
  settings.guides = (data[12] & 4) != 0;
  settings.seed = data[13];
  if (g->width < settings.period) return 0;
  auto made = make_core::make_stereogram(make_core::depth_of(picture, settings.depth), nullptr, settings);
  require(made.ok());
  const make_core::IndexedPicture& stereogram = made.value();
  require(stereogram.width == g->width && stereogram.height >= g->height);
  require(stereogram.indices.size() == std::size_t{stereogram.width} * stereogram.height);
  require(std::ranges::all_of(stereogram.indices,
                              [&](std::uint16_t i) { return i < stereogram.colours.size(); }));
  return 0;
}
