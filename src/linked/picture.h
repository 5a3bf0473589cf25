// Whole lines and whole pictures by the linked method: link, colour, reduce. Rows are
// made independently, top to bottom, and a free-colour source is asked in row-major
// order, so a random source's stream runs on through the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "linked/colours.h"
#include "linked/links.h"
#include "linked/settings.h"

namespace linked {

/// Makes one line: `out` (as long as `depth`) gets the colour of every output pixel,
/// free(x) giving free colours. On a problem `out` is left as it was.
template <class FreeColour>
Problem make_line(std::span<const std::uint16_t> depth, const Settings& settings, FreeColour&& free,
                  std::span<std::uint16_t> out) {
  if (const Problem problem = check(settings); problem != Problem::None) return problem;
  if (out.size() != depth.size()) return Problem::LineSize;
  Linker linker(settings, depth.size());
  if (const Problem problem = linker.link(depth); problem != Problem::None) return problem;
  std::vector<std::uint16_t> samples(linker.samples());
  colour_samples(linker.same(), settings.oversample, free, std::span<std::uint16_t>(samples));
  return reduce(samples, settings.oversample, out);
}

/// Makes a whole stereogram of `height` rows of `width` pixels, row-major in `depth`
/// and `out`; free(y, x) gives free colours. On a problem `out` is left as it was.
template <class FreeColour>
Problem make_picture(std::span<const std::uint16_t> depth, std::size_t width, std::size_t height,
                     const Settings& settings, FreeColour&& free, std::span<std::uint16_t> out) {
  if (const Problem problem = check(settings); problem != Problem::None) return problem;
  if (height != 0 && width > std::numeric_limits<std::size_t>::max() / height) return Problem::LineSize;
  if (depth.size() != width * height || out.size() != depth.size()) return Problem::LineSize;
  Linker linker(settings, width);
  if (linker.problem() != Problem::None) return linker.problem();

  const int n = settings.oversample;
  std::vector<std::uint16_t> samples(n == 1 ? 0 : linker.samples());
  for (std::size_t y = 0; y < height; ++y) {
    const auto row = depth.subspan(y * width, width);
    const auto out_row = out.subspan(y * width, width);
    linker.link(row);
    auto row_free = [&free, y](std::size_t x) { return free(y, x); };
    if (n == 1) {
      colour_samples(linker.same(), n, row_free, out_row);
    } else {
      colour_samples(linker.same(), n, row_free, std::span<std::uint16_t>(samples));
      reduce(samples, n, out_row);
    }
  }
  return Problem::None;
}

}  // namespace linked
