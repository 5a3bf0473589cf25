/*
 * Builds depth lines for the linking tests and works out from the viewing geometry which samples
 * should share a colour. For each sample, model_pairs takes the separation, drops pairs that leave
 * the line or, on request, hidden points, and model_group_starts joins what remains. group_starts
 * turns a same[] array into the same form, the lowest sample of each group, so the two can be
 * compared entry by entry. Apart from TestDraw, which carries its state from call to call, the
 * functions keep nothing between calls.
 */
#include "linked/line_model.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>

namespace linked_testing {

std::uint16_t TestDraw::operator()(std::uint16_t n) {
  ++calls;
  state = state * 22695477u + 1u;
  const std::uint32_t v = (state >> 16) & 0x7FFFu;
  // v stays below 32768, so the result stays below n: the largest v with n = 5 gives 163835 >> 15
  // = 4. The product fits 32 bits even for the largest n, and n = 0 gives 0.
  return static_cast<std::uint16_t>((v * n) >> 15);
}

std::vector<std::uint16_t> runs(std::initializer_list<std::pair<std::size_t, std::uint16_t>> pieces) {
  std::vector<std::uint16_t> line;
  for (const auto& [length, depth] : pieces) line.insert(line.end(), length, depth);
  return line;
}

std::vector<std::uint16_t> ramp(std::size_t width, std::uint16_t from, std::uint16_t to) {
  std::vector<std::uint16_t> line(width);
  for (std::size_t x = 0; x < width; ++x) {
    // A single sample would divide 0 by 0, so it takes `from`.
    const double f = width > 1 ? static_cast<double>(x) / static_cast<double>(width - 1) : 0.0;
    // The difference is computed as int, so it can be negative and the same formula serves falling
    // ramps.
    line[x] = static_cast<std::uint16_t>(std::lround(from + f * (to - from)));
  }
  return line;
}

std::vector<std::uint16_t> noise(std::size_t width, std::uint32_t seed, std::uint16_t low, std::uint16_t high) {
  std::mt19937 generator(seed);
  // The standard fixes the generator's numbers but not how this distribution uses them, so a seed
  // repeats a line within one standard library, not across all.
  std::uniform_int_distribution<int> level(low, high);
  std::vector<std::uint16_t> line(width);
  for (auto& v : line) v = static_cast<std::uint16_t>(level(generator));
  return line;
}

namespace {

// Distance of a point behind the screen, in units of the eyes' distance in front.
double behind(const linked::Settings& settings, std::uint16_t depth) {
  return 1.0 - settings.mu * (depth / 65535.0);
}

double eye_samples(const linked::Settings& settings) { return settings.eye_px * settings.oversample; }

}  // namespace

std::size_t model_separation(const linked::Settings& settings, std::uint16_t depth) {
  // The lines of sight meet the screen at +-(E/2) b / (b + 1) from the point.
  const double b = behind(settings, depth);
  // Eyes 40 samples apart with mu = 1/3 give 40 x 1 / 2 = 20 at the far plane and 40 x (2/3) /
  // (5/3) = 16 at the near one. Halves round up.
  return static_cast<std::size_t>(std::floor(eye_samples(settings) * b / (b + 1.0) + 0.5));
}

bool model_seen(std::span<const std::uint16_t> depth, const linked::Settings& settings, std::size_t x) {
  const auto n = static_cast<std::size_t>(settings.oversample);
  const std::size_t samples = depth.size() * n;
  // x must lie on the line, as this index is not checked.
  const double b = behind(settings, depth[x / n]);
  const double near_plane = 1.0 - settings.mu;
  const double half_eyes = eye_samples(settings) / 2.0;
  for (std::size_t q = 0; q < samples; ++q) {
    // At its own sample the sight line is exactly at the point's depth, so without this skip the
    // <= below would make each point hide itself.
    if (q == x) continue;
    const double t = std::fabs(static_cast<double>(q) - static_cast<double>(x));
    if (t >= half_eyes) continue;  // past the eye
    const double sight = b - (b + 1.0) * t / half_eyes;  // the line of sight's distance behind the screen
    if (sight <= near_plane) continue;                  // in front of every surface
    // Touching the sight line is enough to hide. With 40-sample eyes and mu = 1/3, a far point's
    // line is at 1 - 0.1 t: a near surface at 2/3 blocks it at t = 3 (0.7), while t = 4 (0.6) was
    // skipped above.
    if (behind(settings, depth[q / n]) <= sight) return false;
  }
  return true;
}

std::vector<linked::Pair> model_pairs(std::span<const std::uint16_t> depth, const linked::Settings& settings) {
  const auto n = static_cast<std::size_t>(settings.oversample);
  const std::size_t samples = depth.size() * n;
  std::vector<linked::Pair> pairs;
  for (std::size_t x = 0; x < samples; ++x) {
    const std::size_t s = model_separation(settings, depth[x / n]);
    // The left end is tested before the subtraction, which would wrap below zero. With s = 20 on
    // 30 samples, x from 10 to 19 passes; an odd s = 5 at x = 10 gives 8 and 13.
    if (s == 0 || x < s / 2 || x - s / 2 + s >= samples) continue;
    if (settings.remove_hidden && !model_seen(depth, settings, x)) continue;
    pairs.push_back({x - s / 2, x - s / 2 + s});
  }
  return pairs;
}

std::vector<std::size_t> model_group_starts(std::size_t samples, std::span<const linked::Pair> pairs) {
  std::vector<std::size_t> parent(samples);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  // Shortens the paths as it walks, so it writes to parent. Parents never lie to the right of
  // their sample, which is why the walk ends.
  const auto find = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const auto& pair : pairs) {
    const std::size_t a = find(pair.left);
    const std::size_t b = find(pair.right);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);  // the root stays its group's lowest
  }
  std::vector<std::size_t> starts(samples);
  for (std::size_t i = 0; i < samples; ++i) starts[i] = find(i);
  return starts;
}

std::vector<std::size_t> group_starts(std::span<const std::uint32_t> same) {
  std::vector<std::size_t> starts(same.size());
  for (std::size_t i = 0; i < same.size(); ++i) {
    std::size_t j = i;
    while (same[j] != j && same[j] < j) j = same[j];
    // SIZE_MAX matches no sample, so a bad link fails the comparison with the model. In {0, 3, 2,
    // 3} sample 1 gets it, while sample 3 gives 3.
    starts[i] = same[j] == j ? j : SIZE_MAX;  // a link to the right is no group at all
  }
  return starts;
}

std::vector<std::size_t> free_samples(std::span<const std::uint32_t> same) {
  std::vector<std::size_t> free;
  for (std::size_t i = 0; i < same.size(); ++i) {
    if (same[i] == i) free.push_back(i);
  }
  return free;
}

std::vector<std::size_t> span_of(std::size_t first, std::size_t last) {
  std::vector<std::size_t> v;
  for (std::size_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

}  // namespace linked_testing
