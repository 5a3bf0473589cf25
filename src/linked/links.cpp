#include "linked/links.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace linked {
namespace {

constexpr std::size_t kMaxSamples = std::numeric_limits<std::int32_t>::max();

// mu E, the eye separation E in samples: the divisor of the slope below.
double sight_run(const Settings& settings) { return settings.mu * settings.eye_px * settings.oversample; }

// The rise in depth fraction, per sample, of a line of sight leaving a point of depth
// fraction z for either eye: 2 (2 - mu z) / (mu E), with run = sight_run().
double sight_slope(double mu, double run, double z) { return 2.0 * (2.0 - mu * z) / run; }

// The ray test over `samples` samples whose depth fractions `depth(i)` gives. No depth
// near the point exceeds `ceiling`, so a line of sight above it is clear from there on.
template <class Depth>
bool seen(const Depth& depth, std::size_t samples, std::size_t x, double slope, double ceiling) {
  const double z = depth(x);
  for (std::size_t t = 1;; ++t) {
    const double zt = z + static_cast<double>(t) * slope;
    if (zt >= 1.0 || zt > ceiling) return true;
    if (t <= x && depth(x - t) >= zt) return false;
    if (x + t < samples && depth(x + t) >= zt) return false;
  }
}

// The depth steps by which a neighbour may stand above a point and still leave the
// first sample of its sight lines clear: one below the smallest slope, that from the
// nearest depth, in steps of depth (at least 1, so a point is never hidden by lower
// or equal neighbours).
std::uint32_t clear_steps(double mu, double run) {
  const double steps = std::floor(sight_slope(mu, run, 1.0) * 65535.0) - 2.0;
  return steps < 1.0 ? 1u : steps > 65536.0 ? 65536u : static_cast<std::uint32_t>(steps);
}

// How far from a point the ray test can look: z_t reaches 1 before t exceeds
// mu E / 4 samples, whatever the point's depth; two more keep rounding out of it.
std::size_t sight_reach(const Settings& settings) {
  return static_cast<std::size_t>(settings.mu * settings.eye_px * settings.oversample / 4.0) + 2;
}

// join() on a line whose pair is known to lie on it, low < high < same's length.
inline void join_on_line(std::uint32_t* same, std::uint32_t low, std::uint32_t high) {
  // Invariant: low < high, and joining them is all that is still owed.
  for (;;) {
    const std::uint32_t down = same[high];
    if (down == high) {  // high starts its group: hang it under low
      same[high] = low;
      return;
    }
    if (down == low) return;  // already one group
    if (down > low) {
      high = down;  // high and down are one group already; join down to low instead
    } else {
      // down < low: relink high to low, and carry high's old link as low to down.
      same[high] = low;
      high = low;
      low = down;
    }
  }
}

}  // namespace

std::optional<Pair> pair_at(std::size_t centre, std::size_t separation, std::size_t samples) {
  const std::size_t half = separation / 2;
  if (separation == 0 || centre < half) return std::nullopt;
  const std::size_t left = centre - half;
  if (left + separation >= samples) return std::nullopt;
  return Pair{left, left + separation};
}

bool seen_by_both_eyes(std::span<const std::uint16_t> depth, const Settings& settings, std::size_t centre) {
  const auto n = static_cast<std::size_t>(settings.oversample);
  if (centre >= depth.size() * n) return false;
  const auto sample_depth = [&](std::size_t i) { return depth_fraction(depth[i / n]); };
  const double z = sample_depth(centre);
  return seen(sample_depth, depth.size() * n, centre, sight_slope(settings.mu, sight_run(settings), z), 1.0);
}

void join(std::span<std::uint32_t> same, Pair pair) {
  auto low = static_cast<std::uint32_t>(std::min(pair.left, pair.right));
  auto high = static_cast<std::uint32_t>(std::max(pair.left, pair.right));
  if (low == high || high >= same.size()) return;
  join_on_line(same.data(), low, high);
}

Linker::Linker(const Settings& settings, std::size_t width)
    : settings_(settings), problem_(check(settings)), width_(width) {
  if (problem_ != Problem::None) return;
  const auto n = static_cast<std::size_t>(settings.oversample);
  if (width > kMaxSamples / n) {
    problem_ = Problem::LineSize;
    return;
  }
  if (n > 1) depth_.resize(width * n);
  same_.resize(width * n);
  queue_.resize(width * n);
  std::iota(same_.begin(), same_.end(), 0u);
}

Problem Linker::link(std::span<const std::uint16_t> depth) {
  if (problem_ != Problem::None) return problem_;
  if (depth.size() != width_) return Problem::LineSize;

  const auto n = static_cast<std::size_t>(settings_.oversample);
  const std::size_t samples = same_.size();
  // Each sample's depth: the line itself without oversampling.
  const std::uint16_t* d = depth.data();
  if (n > 1) {
    for (std::size_t p = 0; p < width_; ++p) {
      std::fill_n(depth_.begin() + static_cast<std::ptrdiff_t>(p * n), n, depth[p]);
    }
    d = depth_.data();
  }
  std::uint32_t* const same = same_.data();
  std::iota(same_.begin(), same_.end(), 0u);

  // The highest depth within `reach` samples of the point, kept as a queue of samples
  // whose depths fall from front to back: a sample leaves the back when a later one is
  // at least as high, and the front when it drops out of the window.
  const std::size_t reach = sight_reach(settings_);
  std::uint32_t* const queue = queue_.data();
  std::size_t front = 0;
  std::size_t back = 0;
  std::size_t next = 0;  // the first sample not yet queued
  const auto sample_depth = [d](std::size_t i) { return depth_fraction(d[i]); };
  const bool remove_hidden = settings_.remove_hidden;
  const double mu = settings_.mu;
  const double run = sight_run(settings_);

  // A point whose highest neighbour stands fewer than `clear` depth steps above it is
  // seen: its sight lines rise by at least the slope from the nearest depth in the
  // first sample, so seen() would find them above the ceiling at once. Two steps keep
  // the rounding of the quotients far inside the rule.
  const std::uint32_t clear = clear_steps(mu, run);

  std::uint32_t last_depth = 0x10000;  // no depth: the first sample works out its own
  std::size_t separation_here = 0;
  std::size_t half = 0;
  std::size_t limit = 0;  // the samples from half to limit have their pairs on the line
  for (std::size_t x = 0; x < samples; ++x) {
    const std::uint16_t here = d[x];
    if (here != last_depth) {
      last_depth = here;
      separation_here = separation(settings_, here);
      half = separation_here / 2;
      // As pair_at(): left = x - half and right = left + separation on the line.
      limit = separation_here != 0 && samples + half > separation_here ? samples + half - separation_here : 0;
    }
    if (x < half || x >= limit) continue;
    if (remove_hidden) {
      for (; next < samples && next <= x + reach; ++next) {
        const std::uint16_t incoming = d[next];
        while (back > front && d[queue[back - 1]] <= incoming) --back;
        queue[back++] = static_cast<std::uint32_t>(next);
      }
      while (queue[front] + reach < x) ++front;
      const std::uint16_t ceiling = d[queue[front]];
      // Nothing near stands above the point itself: both eyes see it.
      if (std::uint32_t{ceiling} >= std::uint32_t{here} + clear &&
          !seen(sample_depth, samples, x, sight_slope(mu, run, depth_fraction(here)), depth_fraction(ceiling)))
        continue;
    }
    // pair_at() in the bounds above: left >= 0, right < samples, and left < right.
    const std::size_t left = x - half;
    join_on_line(same, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(left + separation_here));
  }
  return Problem::None;
}

}  // namespace linked
