// The linked method over a depth map's bytes: read at full precision, made by the
// make core.
#include "alz/linked_make.h"

#include "linked/settings.h"

namespace alz {

unsigned far_separation(const LinkedMakeSettings& settings) { return make_core::far_separation(settings.geometry); }

std::string linked_parameters_text(const LinkedMakeSettings& settings) { return make_core::parameters_text(settings); }

Outcome<IndexedPicture> make_linked_stereogram(std::span<const std::uint8_t> depth_bytes,
                                               const IndexedPicture* pattern, const LinkedMakeSettings& settings,
                                               unsigned threads) {
  auto read = read_depth(depth_bytes, linked::kNearest);
  if (!read.ok()) return read.reason();
  return make_core::make_linked_stereogram(std::move(read.value()), pattern, settings, threads);
}

}  // namespace alz
