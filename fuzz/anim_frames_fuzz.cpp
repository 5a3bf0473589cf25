// Fuzzes the frame path of `alz anim` in the process: depth frames of any kind made
// into stereograms by one FrameMaker (steady dots, a pattern or random dots) and
// written as an animated GIF of changed rectangles, as the command writes it.
// Every frame is the size of the first (or refused with a reason), its indices lie
// in the maker's table, a depth frame given twice gives the same stereogram twice,
// and the GIF is whole.
//
// The input: byte 0 the period, byte 1 the flags (1 crossed eyes, 2 grey, 4 guides,
// 8 the first piece is the pattern), then pieces split at "--frame--", each a
// picture file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "alz/anim.h"
#include "alz/pictures.h"
#include "image/decode.h"
#include "image/format.h"
#include "image/gif_writer.h"
#include "make/pcx.h"
#include "require.h"

namespace {

constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 16;
constexpr std::string_view kSeparator = "--frame--";
constexpr std::size_t kMostFrames = 6;

using Bytes = std::vector<std::uint8_t>;

bool small_enough(std::span<const std::uint8_t> bytes) {
  if (image::detect_format(bytes) == image::Format::pcx) {
    const auto g = make_core::pcx_geometry(bytes);
    const auto* ok = std::get_if<make_core::PcxGeometry>(&g);
    return ok == nullptr || std::uint64_t{ok->width} * ok->height <= kFuzzPixels;
  }
  const auto map = image::read_depth(bytes, {.max_pixels = kFuzzPixels, .max_width = 1u << 12});
  return map.ok() || map.error().problem != image::Problem::too_large;
}

std::vector<Bytes> pieces_of(std::span<const std::uint8_t> rest) {
  std::vector<Bytes> pieces;
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  std::size_t from = 0;
  while (pieces.size() < kMostFrames + 1) {
    const std::size_t at = text.find(kSeparator, from);
    const std::size_t end = at == std::string_view::npos ? text.size() : at;
    pieces.emplace_back(rest.begin() + static_cast<std::ptrdiff_t>(from), rest.begin() + static_cast<std::ptrdiff_t>(end));
    if (at == std::string_view::npos) break;
    from = at + kSeparator.size();
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  alz::MakeSettings settings;
  settings.period = 8 + data[0] % 100;
  settings.depth = std::min(make_core::default_depth(settings.period), make_core::largest_depth(settings.period));
  settings.cross_eyed = (data[1] & 1) != 0;
  settings.grey = (data[1] & 2) != 0;
  settings.guides = (data[1] & 4) != 0;
  settings.seed = data[1] >> 4;
  std::vector<Bytes> pieces = pieces_of(std::span(data, size).subspan(2));
  for (const Bytes& piece : pieces) {
    if (!small_enough(piece)) return 0;
  }

  std::optional<alz::IndexedPicture> pattern;
  if ((data[1] & 8) != 0 && pieces.size() > 1) {
    auto read = alz::read_indexed(pieces.front());
    pieces.erase(pieces.begin());
    if (!read.ok() || read.value().width < settings.period || read.value().colours.size() > image::kGifMaxColours) {
      return 0;
    }
    pattern = std::move(read.value());
  }

  alz::FrameMaker maker(pattern ? &*pattern : nullptr, settings);
  pattern.reset();
  require(!maker.colours().empty() && maker.colours().size() <= image::kGifMaxColours);
  Bytes gif_bytes;
  image::GifAnimation gif([&](std::span<const std::uint8_t> bytes) {
    gif_bytes.insert(gif_bytes.end(), bytes.begin(), bytes.end());
    return true;
  });
  gif.set_changed_rectangles(true);
  std::map<Bytes, std::vector<std::uint16_t>> made_from;
  std::uint32_t width = 0, height = 0;
  for (const Bytes& piece : pieces) {
    auto made = maker.make(piece);
    if (!made.ok()) {
      require(!made.reason().empty());
      continue;
    }
    const alz::IndexedPicture& frame = made.value();
    if (width == 0) {
      width = frame.width;
      height = frame.height;
      require(gif.start(width, height, maker.colours(), 10).ok());
    }
    require(frame.width == width && frame.height == height);
    require(frame.indices.size() == std::size_t{width} * height);
    require(std::ranges::all_of(frame.indices, [&](std::uint16_t i) { return i < maker.colours().size(); }));
    // Steady dots: the same depth, the same dots.
    const auto [known, fresh] = made_from.try_emplace(piece, frame.indices);
    require(fresh || known->second == frame.indices);
    require(gif.add_frame(frame.indices).ok());
  }
  if (width == 0) return 0;
  const auto finished = gif.finish();
  require(finished.ok());
  require(gif_bytes.size() > 13 && std::memcmp(gif_bytes.data(), "GIF89a", 6) == 0 && gif_bytes.back() == 0x3B);
  return 0;
}
