// The stereogram of one depth map's bytes.
#include "alz/make.h"

namespace alz {

Outcome<IndexedPicture> make_stereogram(std::span<const std::uint8_t> depth_bytes, const make_core::Pattern* pattern,
                                        const MakeSettings& settings, unsigned threads) {
  // Checked before any decoding: by the rule in the message, a depth of 50 with a period of 100 is
  // refused without the depth map being read.
  if (make_core::check(settings)) return std::string("the depth must be below half the period");
  auto read = read_depth(depth_bytes, settings.depth, !settings.guides);
  if (!read.ok()) return read.reason();
  return make_core::make_stereogram(std::move(read.value()), pattern, settings, threads);
}

}  // namespace alz
