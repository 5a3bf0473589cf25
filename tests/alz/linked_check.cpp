/*
 * Checks a finished stereogram by linking each depth line afresh and following the links from each
 * pixel's shown sample to a root. Pixels that reach the same root must hold the same palette index
 * as the first of them on that line. Mismatched sizes and settings the linker refuses are reported
 * as text before any pixel is compared.
 */
#include "alz/linked_check.h"

#include <map>

#include "linked/colours.h"
#include "linked/links.h"

namespace alz_test {

std::string broken_link(const alz::IndexedPicture& out, std::uint32_t band, std::span<const std::uint16_t> depth,
                        std::uint32_t width, const linked::Settings& settings) {
  if (out.width != width || depth.size() % width != 0) return "the picture is not as wide as the depth";
  const std::size_t height = depth.size() / width;
  if (out.height != band + height) return "the picture does not have the depth's lines and the band";
  linked::Linker linker(settings, width);
  if (linker.problem() != linked::Problem::None) return std::string(linked::describe(linker.problem()));
  const auto n = static_cast<std::size_t>(settings.oversample);
  for (std::size_t y = 0; y < height; ++y) {
    linker.link(depth.subspan(y * width, width));
    const auto same = linker.same();
    // Roots are sample numbers within one line, so the groups of one line mean nothing on the next
    // and the map starts empty.
    std::map<std::uint32_t, std::size_t> first_pixel_of_group;
    for (std::size_t x = 0; x < width; ++x) {
      // With n samples a pixel, pixel 10 at n = 3 starts at sample 30. A root is a sample that is
      // its own parent.
      std::uint32_t root = static_cast<std::uint32_t>(x * n + linked::shown_sample(settings.oversample));
      while (same[root] != root) root = same[root];
      const auto [it, fresh] = first_pixel_of_group.emplace(root, x);
      const std::size_t row = (band + y) * width;
      if (!fresh && out.indices[row + x] != out.indices[row + it->second]) {
        return "line " + std::to_string(y) + ": pixels " + std::to_string(it->second) + " and " +
               std::to_string(x) + " are linked but differ";
      }
    }
  }
  return {};
}

}  // namespace alz_test
