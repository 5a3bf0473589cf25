// The two eyes' views of a depth map, and the pictures made from them.
#include "view/views.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace view {

namespace {

// Turns a row-major depth map and texture into one shifted view per eye, then composes those views
// into anaglyphs, side-by-side pairs or wiggle frames; a separate path shades the depth alone as a
// lit relief. Sizes are checked against width x height before rows are indexed, and bad arguments
// end in std::invalid_argument. Unknown levels must be filled before anything shifts, smooths or
// picks colours by them, so the fill comes first in rendering, in the stereogram path and in the
// relief. Results are returned by value and no state lasts between calls.
std::size_t area(int width, int height) {
  if (width < 0 || height < 0) throw std::invalid_argument("a picture of negative size");
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Guards the raw row arithmetic in the callers: once the count equals width x height, y * width +
// x stays inside the data for each pixel. An empty picture passes when a dimension is 0.
void check_size(std::size_t count, int width, int height, const char* what) {
  if (count != area(width, height)) {
    throw std::invalid_argument(std::string(what) + " holds " + std::to_string(count) + " values, not " +
                                std::to_string(width) + " x " + std::to_string(height));
  }
}

/// floor(a / b) for b > 0.
long floor_div(long a, long b) {
  // C++ division truncates towards zero, so a negative quotient with a remainder is one too high.
  // For -5 / 2, q is -2 with remainder -1 and the result is -3; for -4 / 2 the remainder is 0 and
  // -2 stands.
  const long q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Checks each view against its own size as well as the two against each other, because the callers
// then walk both index arrays with one counter.
void check_same_size(const Views& views) {
  const IndexedView& l = views.left;
  const IndexedView& r = views.right;
  if (l.width != r.width || l.height != r.height) throw std::invalid_argument("the two views differ in size");
  check_size(l.indices.size(), l.width, l.height, "the left view");
  check_size(r.indices.size(), r.width, r.height, "the right view");
}

// The returned reference points into the caller's table, so it lasts only as long as that table
// does.
const image::Rgb& colour_at(std::span<const image::Rgb> colours, std::uint16_t index) {
  if (index >= colours.size()) {
    throw std::invalid_argument("colour index " + std::to_string(index) + " past a table of " +
                                std::to_string(colours.size()));
  }
  return colours[index];
}

std::uint8_t luma(const image::Rgb& c) {
  // The weights add up to 1000 and the 500 rounds to nearest, so white gives (255000 + 500) / 1000
  // = 255 and the cast cannot overflow.
  return static_cast<std::uint8_t>((299u * c.r + 587u * c.g + 114u * c.b + 500u) / 1000u);
}

/// Two box blurs of radius r along rows and columns, edges clamped.
void blur(std::vector<double>& z, int width, int height, int r) {
  // An empty dimension has to leave here, since the clamp to count - 1 below needs at least one
  // sample.
  if (r <= 0 || width == 0 || height == 0) return;
  std::vector<double> line;
  const double norm = 1.0 / (2 * r + 1);
  auto pass = [&](std::size_t start, std::size_t stride, int count) {
    line.resize(static_cast<std::size_t>(count));
    // The line is copied out first because the pass writes back into z while the window still
    // needs the old values behind it.
    for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = z[start + stride * static_cast<std::size_t>(i)];
    // A running sum over the clamped window.
    auto at = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]; };
    double sum = 0.0;
    for (int k = -r; k <= r; ++k) sum += at(k);
    for (int i = 0; i < count; ++i) {
      z[start + stride * static_cast<std::size_t>(i)] = sum * norm;
      sum += at(i + r + 1) - at(i - r);
    }
  };
  const auto w = static_cast<std::size_t>(width);
  // Two rounds of a box weigh the neighbours as a triangle reaching 2r pixels, which leaves
  // smoother slopes than a single box.
  for (int round = 0; round < 2; ++round) {
    for (int y = 0; y < height; ++y) pass(static_cast<std::size_t>(y) * w, 1, width);
    for (int x = 0; x < width; ++x) pass(static_cast<std::size_t>(x), w, height);
  }
}

/// The median of every (2r + 1) x (2r + 1) square, edges clamped.
std::vector<std::uint16_t> median(const std::vector<std::uint16_t>& levels, int width, int height, int r) {
  if (r <= 0) return levels;
  std::vector<std::uint16_t> out(levels.size());
  // One buffer serves all pixels: clear() keeps its capacity. Results go to a separate picture so
  // that no median is taken over medians already written.
  std::vector<std::uint16_t> window;
  const auto w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      window.clear();
      for (int j = -r; j <= r; ++j) {
        const auto row = static_cast<std::size_t>(std::clamp(y + j, 0, height - 1)) * w;
        for (int i = -r; i <= r; ++i) window.push_back(levels[row + static_cast<std::size_t>(std::clamp(x + i, 0, width - 1))]);
      }
      // Clamping repeats edge samples instead of dropping them, so the window holds an odd (2r +
      // 1) squared values and has one true middle: index 4 of 9 for r = 1. The result is a level
      // that occurs in the window, not an average.
      const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
      std::nth_element(window.begin(), middle, window.end());
      out[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = *middle;
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint16_t> fill_unknown(std::span<const std::uint16_t> levels, int width, int height) {
  check_size(levels.size(), width, height, "the levels");
  std::vector<std::uint16_t> out(levels.begin(), levels.end());
  const auto w = static_cast<std::size_t>(width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    std::uint16_t* row = out.data() + y * w;
    std::size_t x = 0;
    while (x < w) {
      if (row[x] != reveal::kUnknown) {
        ++x;
        continue;
      }
      // Finds the end of the run, one past its last unknown. The scan resumes at that known level,
      // so row[x - 1] before a later run is an original level, not a filled one.
      std::size_t end = x;
      while (end < w && row[end] == reveal::kUnknown) ++end;
      std::uint16_t value = 0;
      if (x > 0 && end < w) {
        // The lower level wins, so a gap between a near object and its background joins the
        // background: 5, unknown, unknown, 3 becomes 5, 3, 3, 3.
        value = std::min(row[x - 1], row[end]);
      } else if (x > 0) {
        value = row[x - 1];
      } else if (end < w) {
        value = row[end];
      }
      std::fill(row + x, row + end, value);
      x = end;
    }
  }
  return out;
}

IndexedView render_view(std::span<const std::uint16_t> texture, std::span<const std::uint16_t> disparity, int width,
                        int height, int numerator, int denominator) {
  check_size(texture.size(), width, height, "the texture");
  check_size(disparity.size(), width, height, "the disparity");
  if (denominator <= 0) throw std::invalid_argument("the view's place has a denominator that is not positive");
  // Filling before the loop keeps the unknown marker from being taken for a disparity, which would
  // shift the point and compete for nearness.
  const std::vector<std::uint16_t> depth = fill_unknown(disparity, width, height);
  auto shift = [&](std::uint16_t d) { return floor_div(static_cast<long>(d) * numerator, denominator); };

  IndexedView out{width, height, std::vector<std::uint16_t>(texture.size())};
  const auto w = static_cast<std::size_t>(width);
  constexpr int kEmpty = -1;
  // Held as int so that -1 lies outside the range of the 16-bit disparities and 0 still counts as
  // a point that landed.
  std::vector<int> seen(w);         // the disparity shown at each pixel, kEmpty for none
  std::vector<long> left_set(w), right_set(w);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint16_t* t = texture.data() + y * w;
    const std::uint16_t* d = depth.data() + y * w;
    std::uint16_t* o = out.indices.data() + y * w;
    std::fill(seen.begin(), seen.end(), kEmpty);
    for (std::size_t x = 0; x < w; ++x) {
      const long u = static_cast<long>(x) + shift(d[x]);
      // Points shifted past either end of the line are dropped, not clamped, which would pile them
      // up on the border pixel.
      if (u < 0 || u >= width) continue;
      const auto at = static_cast<std::size_t>(u);
      // Nearness alone decides, whatever the order of x: two points of equal disparity shift alike
      // and cannot meet on one pixel.
      if (seen[at] == kEmpty || d[x] > seen[at]) {
        seen[at] = d[x];
        o[at] = t[x];
      }
    }
    // The nearest pixel a point landed on, on either side of each pixel.
    long last = -1;
    // Both sweeps finish before any hole is filled, and seen is left alone afterwards, so a filled
    // pixel is not mistaken for one a point landed on.
    for (std::size_t u = 0; u < w; ++u) {
      if (seen[u] != kEmpty) last = static_cast<long>(u);
      left_set[u] = last;
    }
    last = -1;
    for (std::size_t u = w; u-- > 0;) {
      if (seen[u] != kEmpty) last = static_cast<long>(u);
      right_set[u] = last;
    }
    for (std::size_t u = 0; u < w; ++u) {
      if (seen[u] != kEmpty) continue;
      const long a = left_set[u], b = right_set[u];
      // Stays 0 when every point of the line fell outside it; the hole then shows the texture at
      // its own place.
      int behind = 0;
      if (a >= 0 && b >= 0) {
        behind = std::min(seen[static_cast<std::size_t>(a)], seen[static_cast<std::size_t>(b)]);
      } else if (a >= 0) {
        behind = seen[static_cast<std::size_t>(a)];
      } else if (b >= 0) {
        behind = seen[static_cast<std::size_t>(b)];
      }
      // Undoes the forward shift: a point at x lands on x + shift, so pixel u takes its texture
      // from u - shift. With a background disparity of 4 in the left view, hole 10 reads texture
      // 8. The clamp repeats the border texture where that falls off the line.
      const long x = std::clamp<long>(static_cast<long>(u) - shift(static_cast<std::uint16_t>(behind)), 0,
                                      static_cast<long>(w) - 1);
      o[u] = t[static_cast<std::size_t>(x)];
    }
  }
  return out;
}

Views render_views(std::span<const std::uint16_t> texture, std::span<const std::uint16_t> disparity, int width,
                   int height) {
  // The odd pixel goes to the right eye through the floor: disparity 5 moves the left view by 2
  // and the right one by -3, 5 pixels apart in all. The order matches the members of Views.
  return {render_view(texture, disparity, width, height, 1, 2), render_view(texture, disparity, width, height, -1, 2)};
}

std::vector<std::uint16_t> texture_of(const reveal::Picture& picture, std::span<const std::uint16_t> levels,
                                      reveal::PairPlace place, int far_shift) {
  check_size(picture.pixels.size(), picture.width, picture.height, "the picture");
  check_size(levels.size(), picture.width, picture.height, "the levels");
  // Starting from the picture's own pixels makes them the fallback for the points skipped below.
  std::vector<std::uint16_t> out(picture.pixels.begin(), picture.pixels.end());
  if (place == reveal::PairPlace::right_end) return out;
  const long w = picture.width;
  for (int y = 0; y < picture.height; ++y) {
    const auto row = picture.row(y);
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (long x = 0; x < w; ++x) {
      const std::uint16_t level = levels[start + static_cast<std::size_t>(x)];
      if (level == reveal::kUnknown) continue;
      // With far_shift 100 and level 10, s is 90: x = 50 reads pixel 5, while x = 30 would need
      // -15 and reads its right partner at 75 if the line is that long. A negative separation
      // keeps the point's own pixel.
      const long s = static_cast<long>(far_shift) - level;
      if (s < 0) continue;
      const long left = x - s / 2;
      if (left >= 0) {
        // Reads from the picture's row rather than from out, whose earlier pixels may already have
        // been replaced.
        out[start + static_cast<std::size_t>(x)] = row[static_cast<std::size_t>(left)];
      } else if (left + s < w) {
        out[start + static_cast<std::size_t>(x)] = row[static_cast<std::size_t>(left + s)];
      }
    }
  }
  return out;
}

Views stereogram_views(const reveal::Picture& picture, std::span<const std::uint16_t> levels,
                       reveal::PairPlace place, int far_shift) {
  // Undecided points take their colour at the level they are rendered at.
  const std::vector<std::uint16_t> filled = fill_unknown(levels, picture.width, picture.height);
  // Works on the filled levels, so the unknown test in texture_of finds nothing to skip and the
  // later fill in render_view changes nothing.
  const std::vector<std::uint16_t> texture = texture_of(picture, filled, place, far_shift);
  return render_views(texture, filled, picture.width, picture.height);
}

RgbPicture anaglyph(const Views& views, std::span<const image::Rgb> colours, bool grey) {
  check_same_size(views);
  RgbPicture out{views.left.width, views.left.height, std::vector<image::Rgb>(views.left.indices.size())};
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    const image::Rgb& l = colour_at(colours, views.left.indices[i]);
    const image::Rgb& r = colour_at(colours, views.right.indices[i]);
    if (grey) {
      const std::uint8_t right_luma = luma(r);
      out.pixels[i] = {luma(l), right_luma, right_luma};
    } else {
      out.pixels[i] = {l.r, r.g, r.b};
    }
  }
  return out;
}

IndexedView side_by_side(const Views& views, bool crossed, int gap, std::uint16_t gap_index) {
  check_same_size(views);
  if (gap < 0) throw std::invalid_argument("a negative gap");
  const int w = views.left.width;
  const IndexedView& first = crossed ? views.right : views.left;
  const IndexedView& second = crossed ? views.left : views.right;
  IndexedView out{2 * w + gap, views.left.height, {}};
  // The whole picture starts as gap_index and the two copies cover all but the gap. With views 160
  // wide and a gap of 10, rows are 330 wide and the second view starts at column 170.
  out.indices.assign(area(out.width, out.height), gap_index);
  const auto wide = static_cast<std::size_t>(out.width);
  const auto narrow = static_cast<std::size_t>(w);
  for (std::size_t y = 0; y < static_cast<std::size_t>(out.height); ++y) {
    std::copy_n(first.indices.begin() + static_cast<std::ptrdiff_t>(y * narrow), narrow,
                out.indices.begin() + static_cast<std::ptrdiff_t>(y * wide));
    std::copy_n(second.indices.begin() + static_cast<std::ptrdiff_t>(y * narrow), narrow,
                out.indices.begin() + static_cast<std::ptrdiff_t>(y * wide + narrow + static_cast<std::size_t>(gap)));
  }
  return out;
}

Wiggle wiggle(const Views& views, std::span<const image::Rgb> colours) {
  check_same_size(views);
  // Both frames as one picture, the left above the right, share one table.
  const std::size_t n = views.left.indices.size();
  // Stacking vertically keeps the rows contiguous, so in row-major order the first n indices are
  // the left frame and the last n the right one. Indexing them together also makes both frames
  // undergo the same colour reduction.
  RgbPicture both{views.left.width, 2 * views.left.height, std::vector<image::Rgb>(2 * n)};
  for (std::size_t i = 0; i < n; ++i) {
    both.pixels[i] = colour_at(colours, views.left.indices[i]);
    both.pixels[n + i] = colour_at(colours, views.right.indices[i]);
  }
  Indexed indexed = index_colours(both, 256);
  Wiggle out;
  out.colours = std::move(indexed.colours);
  const auto& all = indexed.picture.indices;
  out.frames.push_back({views.left.width, views.left.height, {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)}});
  out.frames.push_back({views.left.width, views.left.height, {all.begin() + static_cast<std::ptrdiff_t>(n), all.end()}});
  return out;
}

RgbPicture relief(std::span<const std::uint16_t> levels, int width, int height, int depth,
                  const ReliefOptions& options) {
  check_size(levels.size(), width, height, "the levels");
  if (depth < 0) throw std::invalid_argument("a negative depth");
  if (!(std::isfinite(options.height) && options.height >= 0.0)) {
    throw std::invalid_argument("the relief's height must be a number of pixels, 0 or more");
  }
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(options.ambient >= 0.0 && options.ambient <= 1.0)) {
    throw std::invalid_argument("the ambient light must be from 0 to 1");
  }
  if (options.smooth < 0 || options.smooth > 10000 || options.median < 0 || options.median > 100) {
    throw std::invalid_argument("the smoothing radius must be from 0 to 10000 pixels, the median's from 0 to 100");
  }
  // The fill comes before the median so that unknown markers do not enter the windows as levels.
  const std::vector<std::uint16_t> filled = median(fill_unknown(levels, width, height), width, height, options.median);
  // Pixels of height per level: 64 over a depth of 16 gives 4. A depth of 0 is counted as 1 to
  // avoid dividing by zero.
  const double scale = options.height / std::max(depth, 1);
  std::vector<double> z(filled.size());
  for (std::size_t i = 0; i < z.size(); ++i) z[i] = filled[i] * scale;
  blur(z, width, height, options.smooth);

  const auto w = static_cast<std::size_t>(width);
  auto at = [&](int x, int y) {
    return z[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * w +
             static_cast<std::size_t>(std::clamp(x, 0, width - 1))];
  };
  const double light = 1.0 / std::sqrt(3.0);  // each component of (-1, -1, 1) normalised
  RgbPicture out{width, height, std::vector<image::Rgb>(z.size())};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Central differences, one-sided at the borders.
      const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, width - 1);
      const int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, height - 1);
      // Divides by the real distance, 2 inside and 1 at a border. In a picture one pixel wide x0
      // equals x1, and the slope is 0 instead of 0 / 0.
      const double gx = x1 > x0 ? (at(x1, y) - at(x0, y)) / (x1 - x0) : 0.0;
      const double gy = y1 > y0 ? (at(x, y1) - at(x, y0)) / (y1 - y0) : 0.0;
      // The normal (-gx, -gy, 1), normalised, against the light.
      const double lambert = std::max(0.0, (gx + gy + 1.0) * light / std::sqrt(gx * gx + gy * gy + 1.0));
      const double shade = options.ambient + (1.0 - options.ambient) * lambert;
      auto channel = [&](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * shade)); };
      out.pixels[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] =
          {channel(options.tint.r), channel(options.tint.g), channel(options.tint.b)};
    }
  }
  return out;
}

Indexed index_colours(const RgbPicture& picture, std::size_t max_colours) {
  check_size(picture.pixels.size(), picture.width, picture.height, "the picture");
  // The coarsest step allows 2 x 2 x 2 = 8 colours, so a smaller table could leave even the last
  // try without room.
  if (max_colours < 8) throw std::invalid_argument("a colour table of fewer than 8 entries");
  max_colours = std::min<std::size_t>(max_colours, image::kMaxColours);
  // Values a channel may take, fewer and fewer; n x n x n colours of the last one
  // that is tried always fit.
  static constexpr unsigned kSteps[] = {256, 128, 64, 40, 32, 24, 16, 12, 8, 6, 5, 4, 3, 2};
  for (const unsigned steps : kSteps) {
    // Each channel to the nearest of `steps` values evenly spread over 0..255.
    const unsigned top = steps - 1u;
    auto reduce = [&](std::uint8_t v) {
      // With 6 steps, top is 5 and 100 gives q = 627 / 255 = 2, which maps back to 512 / 5 = 102.
      // With 256 steps both lines return v itself, so the first try keeps the exact colours.
      const unsigned q = (static_cast<unsigned>(v) * top + 127u) / 255u;
      return static_cast<std::uint8_t>((q * 255u + top / 2u) / top);
    };
    // Each try starts with an empty table, since one that was given up leaves a partial table and
    // indices.
    Indexed out;
    out.picture = {picture.width, picture.height, std::vector<std::uint16_t>(picture.pixels.size())};
    std::unordered_map<std::uint32_t, std::uint16_t> index;
    bool fits = true;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      const image::Rgb c{reduce(picture.pixels[i].r), reduce(picture.pixels[i].g), reduce(picture.pixels[i].b)};
      const std::uint32_t key = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
      auto found = index.find(key);
      if (found == index.end()) {
        // Checked only when a new colour turns up, so a picture with exactly max_colours colours
        // still fits.
        if (out.colours.size() == max_colours) {
          fits = false;
          break;
        }
        // The index is the table's size before the colour is appended, which gives the order of
        // first appearance.
        found = index.emplace(key, static_cast<std::uint16_t>(out.colours.size())).first;
        out.colours.push_back(c);
      }
      out.picture.indices[i] = found->second;
    }
    if (fits || steps * steps * steps <= max_colours) return out;
  }
  return {};
}

}  // namespace view
