// Fuzzes the reveal of both methods on small pictures: the classic reveal with its
// period and depth given, one of them or neither, and the centred (linked) reveal
// with any geometry. The input's first bytes choose the method, the size and the
// settings; the rest are the pixels' colour indices, a line of them repeated with
// the chosen period where the input asks, so that stereograms are common. What must
// hold: the reveal refuses only what its contract names, with a reason; otherwise
// every level is kUnknown or within the depth the summary gives, the summary's
// figures agree with the levels, and the same input gives the same result again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "reveal/bounds.h"
#include "reveal/centred.h"
#include "reveal/reveal.h"
#include "require.h"


namespace {


class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(std::min(at_, bytes_.size())); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void check(const reveal::Result& result, const reveal::Picture& picture) {
  const reveal::Summary& s = result.summary;
  require(result.levels.size() == picture.pixels.size());
  require(s.depth >= 0 && s.period >= 0);
  std::size_t decided = 0;
  std::vector<bool> seen(static_cast<std::size_t>(s.depth) + 1);
  for (const std::uint16_t l : result.levels) {
    if (l == reveal::kUnknown) continue;
    require(l <= s.depth);
    seen[l] = true;
    ++decided;
  }
  int found = 0;
  for (const bool b : seen) found += b ? 1 : 0;
  require(found == s.levels_found);
  require(s.decided_share >= 0.0 && s.decided_share <= 1.0);
  if (!picture.pixels.empty()) {
    const double share = static_cast<double>(decided) / static_cast<double>(picture.pixels.size());
    require(share - s.decided_share < 1e-9 && s.decided_share - share < 1e-9);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(std::span(data, size));
  const std::uint8_t mode = in.byte();
  const int width = 1 + in.byte() % 72;
  const int height = 1 + in.byte() % 8;
  const int colours = 1 + in.byte() % 16;
  const int repeat = in.byte() % 64;  // 0: the pixels as they come
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  {
    const std::span<const std::uint8_t> rest = in.rest();
    std::size_t next = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        if (repeat > 1 && x >= repeat) {
          pixels[i] = pixels[i - static_cast<std::size_t>(repeat)];
        } else {
          pixels[i] = static_cast<std::uint16_t>(next < rest.size() ? rest[next++] % colours : 0);
        }
      }
    }
  }
  const reveal::Picture picture{pixels, width, height};

  if ((mode & 1) == 0) {
    reveal::Options options;
    const int period = in.byte() % 100;  // below 2 is refused
    const int depth = in.byte() % 100 - 2;
    if (mode & 2) options.period = period;
    if (mode & 4) options.depth = depth;
    options.inverted = (mode & 8) != 0;
    const bool refusable = (options.period && *options.period < 2) || (options.depth && *options.depth < 0) ||
                           (options.period && options.depth && *options.depth >= *options.period);
    try {
      const reveal::Result result = reveal::reveal(picture, options);
      require(!refusable);
      check(result, picture);
      if (options.period) require(result.summary.period == *options.period);
      require(result.summary.depth < std::max(result.summary.period, 1) || result.summary.period == 0);
      const reveal::Result again = reveal::reveal(picture, options);
      require(again.levels == result.levels);
    } catch (const std::invalid_argument&) {
      require(refusable);
    }
    // Settings the reveal takes are never more than the picture can hold when the
    // bounds pass them; nothing the bounds refuse is taken for possible.
    const auto reason = reveal::beyond_picture(options, width);
    if (reason) require(!reason->empty());
    if (refusable) require(reason.has_value());
  } else {
    reveal::Geometry geometry;
    geometry.eye_px = 1.0 + in.word() % 400;
    geometry.mu = (in.byte() % 256) / 255.0;  // 0 and 1 are out of range
    geometry.oversample = in.byte() % 10;      // 0 and past 8 are out of range
    bool in_range = true;
    try {
      (void)reveal::level_range(geometry);
    } catch (const std::invalid_argument&) {
      in_range = false;
    }
    require(in_range == !(geometry.mu <= 0.0 || geometry.mu >= 1.0 || geometry.oversample < 1 ||
                          geometry.oversample > 8));
    try {
      const reveal::Result result = reveal::reveal_centred(picture, geometry);
      require(in_range);
      check(result, picture);
      const reveal::LevelRange range = reveal::level_range(geometry);
      require(result.summary.period == range.far_shift && result.summary.depth == range.depth);
      const auto truth = reveal::true_levels(std::span(pixels).first(std::min<std::size_t>(pixels.size(), 8)), geometry);
      for (const std::uint16_t l : truth) require(l <= range.depth);
    } catch (const std::invalid_argument&) {
      require(!in_range);
    }
    const auto reason = reveal::beyond_picture(geometry, width);
    if (!in_range) require(reason.has_value());
  }
  return 0;
}
