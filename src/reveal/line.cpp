#include "reveal/line.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace reveal {

namespace {

// Scores in whole units.
// - A pixel held at a level earns kRepeat when it repeats the pixel one period to its
//   left and loses kMismatch when it does not.
// - The first pixel after a rise may show an entry from past the period: it loses at
//   most kPastPeriod.
// - The slot after the new entries of a fall earns kKept when it repeats the pixel one
//   old period to its left and loses kKeptMismatch when it does not (for falls of up
//   to kSmallSteps levels; bigger falls leave it unscored, as they do the hints).
// - A change of level costs kStep for each of its first kSmallSteps levels and
//   kBigStep for each level beyond. A slope of small steps thus costs what one step of
//   the same height would, so neither is preferred where a pattern with runs of one
//   colour fits both; a tall, thin shape still pays for itself in a few pixels.
// A level held by a single pixel between two others (which, left out, would mismatch)
// gains more than a step costs.
constexpr std::int32_t kRepeat = 64;
constexpr std::int32_t kMismatch = 96;
constexpr std::int32_t kPastPeriod = 48;
constexpr std::int32_t kKept = 64;
constexpr std::int32_t kKeptMismatch = 64;
constexpr std::int32_t kStep = 96;
constexpr int kSmallSteps = 3;
constexpr std::int32_t kBigStep = 16;
// Each neighbouring line that has the same level at the same column adds kAgree: far
// too little to outweigh any repeat or mismatch, enough to settle what the line alone
// leaves open.
constexpr std::int32_t kAgree = 1;
constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::min() / 4;

// A big step of k costs kStep x kSmallSteps + kBigStep x (k - kSmallSteps); with the
// kBigStep x level parts kept apart, the rest is a constant.
constexpr std::int32_t kBigConstant = kStep * kSmallSteps - kBigStep * kSmallSteps;

// Scores are kept for this many pixels back (a power of two above kSmallSteps + 2):
// a small fall of k ending at pixel y starts at pixel y - k - 1, the big falls from
// the diagonal through pixel y - kSmallSteps - 2.
constexpr int kKeep = 8;
static_assert(kKeep > kSmallSteps + 2 && (kKeep & (kKeep - 1)) == 0);
// Each pixel's scores are padded with kPad levels of kNever on either side, so that
// steps reaching past the lowest or highest level need no test.
constexpr int kPad = kSmallSteps + 1;

// The loops over levels below are written as small functions over distinct arrays so
// that the compiler can run them several levels at a time.

// held[l] and kept[l]: what pixel `here` scores held at level l and as the kept slot
// of a fall from level l, given the pixels one period back (`back[l]`).
[[gnu::always_inline]] inline void compare_back(const std::uint16_t* __restrict back, std::uint16_t here, int n,
                                                std::int32_t* __restrict held, std::int32_t* __restrict kept) {
  for (int l = 0; l < n; ++l) {
    const bool same = back[l] == here;
    held[l] = same ? kRepeat : -kMismatch;
    kept[l] = same ? kKept : -kKeptMismatch;
  }
}

// Whether all of the n pixels from `from` on have the colour `here`.
bool matches_everywhere(const std::uint16_t* __restrict from, std::uint16_t here, int n) {
  int missing = 0;
  for (int k = 0; k < n; ++k) missing += from[k] != here;
  return missing == 0;
}

// The scores of one pixel at every level from those before it: see decode(). All
// level arrays may be read kPad levels past either end.
struct Step {
  const std::int32_t* previous[kSmallSteps + 1];  // scores of pixels y - 1 to y - kSmallSteps - 1
  const std::int32_t* big_fall;  // diagonal maxima through pixel y - kSmallSteps - 2, from level kSmallSteps + 1
  const std::int32_t* big_fall_from;
  const std::int32_t* big_rise;  // best previous[a] + kBigStep x a over a <= l - kSmallSteps - 1
  const std::int32_t* big_rise_from;
  const std::int32_t* held;
  const std::int32_t* kept;
  const std::int32_t* agreed[kSmallSteps + 2];  // hint agreement summed up to pixels y + 1, y, y - 1, ...
  const std::int32_t* down_slope;               // -kBigStep x l - kBigConstant
  const std::int32_t* up_slope;                 // kBigStep x l - kBigConstant
  const std::int32_t* level_slope;              // -kBigStep x l
  const std::int32_t* diagonal_before;          // diagonal maxima through pixel y - 1, from level 1
  const std::int32_t* diagonal_before_from;
};
static_assert(kSmallSteps == 3, "step() spells out the small steps");

template <bool kHinted>
[[gnu::always_inline]] inline void step(const Step& in, int n, std::int32_t* __restrict current,
                                        std::uint16_t* __restrict from_early, std::uint16_t* __restrict from_late,
                                        std::int32_t* __restrict diagonal, std::int32_t* __restrict diagonal_from) {
  const std::int32_t* __restrict p1 = in.previous[0];
  const std::int32_t* __restrict p2 = in.previous[1];
  const std::int32_t* __restrict p3 = in.previous[2];
  const std::int32_t* __restrict p4 = in.previous[3];
  const std::int32_t* __restrict big_fall = in.big_fall;
  const std::int32_t* __restrict big_fall_from = in.big_fall_from;
  const std::int32_t* __restrict big_rise = in.big_rise;
  const std::int32_t* __restrict big_rise_from = in.big_rise_from;
  const std::int32_t* __restrict held = in.held;
  const std::int32_t* __restrict kept = in.kept;
  const std::int32_t* __restrict to = in.agreed[0];
  const std::int32_t* __restrict a0 = in.agreed[1];
  const std::int32_t* __restrict a1 = in.agreed[2];
  const std::int32_t* __restrict a2 = in.agreed[3];
  const std::int32_t* __restrict a3 = in.agreed[4];
  const std::int32_t* __restrict down_slope = in.down_slope;
  const std::int32_t* __restrict up_slope = in.up_slope;
  const std::int32_t* __restrict level_slope = in.level_slope;
  const std::int32_t* __restrict before = in.diagonal_before;
  const std::int32_t* __restrict before_from = in.diagonal_before_from;
  for (int l = 0; l < n; ++l) {
    const std::int32_t h = held[l];
    const std::int32_t top = kHinted ? to[l] : 0;
    const std::int32_t bonus = kHinted ? top - a0[l] : 0;
    const std::int32_t stay = p1[l] + h + bonus;

    // Rises onto l; the first pixel may show an entry from past the period.
    std::int32_t rise = p1[l - 1] - kStep, rise_from = l - 1;
    std::int32_t v = p1[l - 2] - 2 * kStep;
    bool better = v > rise;
    rise = better ? v : rise;
    rise_from = better ? l - 2 : rise_from;
    v = p1[l - 3] - 3 * kStep;
    better = v > rise;
    rise = better ? v : rise;
    rise_from = better ? l - 3 : rise_from;
    v = big_rise[l] + down_slope[l];
    const std::int32_t big_rise_source = big_rise_from[l];
    better = v > rise;
    rise = better ? v : rise;
    rise_from = better ? big_rise_source : rise_from;
    rise += std::max(h, -kPastPeriod) + bonus;

    // Falls of k onto l that end here, from pixel y - k - 1 at level l + k: pixels
    // y - k to y go free but for the kept slot at y.
    std::int32_t fall = p2[l + 1] - kStep + kept[l + 1] + (kHinted ? top - a1[l] : 0), fall_from = l + 1;
    v = p3[l + 2] - 2 * kStep + kept[l + 2] + (kHinted ? top - a2[l] : 0);
    better = v > fall;
    fall = better ? v : fall;
    fall_from = better ? l + 2 : fall_from;
    v = p4[l + 3] - 3 * kStep + kept[l + 3] + (kHinted ? top - a3[l] : 0);
    better = v > fall;
    fall = better ? v : fall;
    fall_from = better ? l + 3 : fall_from;
    v = big_fall[l] + up_slope[l];
    const std::int32_t big_fall_source = big_fall_from[l];
    better = v > fall;
    fall = better ? v : fall;
    fall_from = better ? big_fall_source : fall_from;

    // The best; ties go to holding (early) or to changing (late).
    const std::int32_t best = std::max(stay, std::max(rise, fall));
    current[l] = best;
    const std::int32_t change = fall == best ? fall_from : rise_from;
    from_early[l] = static_cast<std::uint16_t>(stay == best ? l : change);
    from_late[l] = static_cast<std::uint16_t>(fall == best || rise == best ? change : l);

    // The diagonal maxima through this pixel.
    const std::int32_t mine = best + level_slope[l];
    const std::int32_t theirs = before[l], theirs_from = before_from[l];
    const bool up = theirs > mine;
    diagonal[l] = up ? theirs : mine;
    diagonal_from[l] = up ? theirs_from : l;
  }
}

// A pixel is decided when, within kWindow pixels on either side, at least half the
// pixels are borne out at their level and fewer than half repeat at every level.
constexpr int kWindow = 8;

}  // namespace

LineDecoder::LineDecoder(int width, int period, int depth)
    : width_(width),
      period_(period),
      levels_(depth + 1),
      scores_(static_cast<std::size_t>(kKeep) * static_cast<std::size_t>(levels_ + 2 * kPad), kNever),
      diagonal_(scores_.size(), kNever),
      diagonal_from_(scores_.size(), 0),
      agreed_((static_cast<std::size_t>(width) + 1) * static_cast<std::size_t>(levels_)),
      held_(static_cast<std::size_t>(levels_ + kPad)),
      kept_(static_cast<std::size_t>(levels_ + kPad)),
      low_(static_cast<std::size_t>(levels_)),
      low_from_(static_cast<std::size_t>(levels_)),
      zeros_(static_cast<std::size_t>(levels_ + kPad), 0),
      down_slope_(static_cast<std::size_t>(levels_)),
      up_slope_(static_cast<std::size_t>(levels_)),
      level_slope_(static_cast<std::size_t>(levels_)),
      from_early_(static_cast<std::size_t>(width) * static_cast<std::size_t>(levels_)),
      from_late_(static_cast<std::size_t>(width) * static_cast<std::size_t>(levels_)),
      support_(static_cast<std::size_t>(width)),
      flat_(static_cast<std::size_t>(width)) {
  assert(width >= 0 && depth >= 0 && depth < period);
  for (int l = 0; l < levels_; ++l) {
    down_slope_[static_cast<std::size_t>(l)] = -kBigStep * l - kBigConstant;
    up_slope_[static_cast<std::size_t>(l)] = kBigStep * l - kBigConstant;
    level_slope_[static_cast<std::size_t>(l)] = -kBigStep * l;
  }
}

namespace {

// The working arrays of one line's programme; see LineDecoder.
struct Programme {
  int width, levels, period;
  const std::uint16_t* colours;
  std::int32_t* scores;  // kKeep pixels of (levels + 2 kPad), level 0 at kPad
  std::int32_t* diagonal;
  std::int32_t* diagonal_from;
  const std::int32_t* agreed;  // nullptr: no hints
  std::int32_t* held;
  std::int32_t* kept;
  std::int32_t* low;
  std::int32_t* low_from;
  const std::int32_t* zeros;
  const std::int32_t* down_slope;
  const std::int32_t* up_slope;
  const std::int32_t* level_slope;
  std::uint16_t* from_early;  // width x levels
  std::uint16_t* from_late;
};

// The programme over pixels 1 to width - 1, pixel 0's scores already in place.
template <bool kHinted>
[[gnu::always_inline]] inline void run(const Programme& p) {
  const int n = p.levels;
  const int period = p.period;
  const std::uint16_t* c = p.colours;
  const auto ring = [&](std::int32_t* base, int y) {
    return base + static_cast<std::size_t>(y & (kKeep - 1)) * static_cast<std::size_t>(n + 2 * kPad) + kPad;
  };
  const auto agreed_at = [&](int y) {
    return p.agreed + static_cast<std::size_t>(std::max(0, y)) * static_cast<std::size_t>(n);
  };
  Step in{};
  in.big_rise = p.low;
  in.big_rise_from = p.low_from;
  in.held = p.held;
  in.kept = p.kept;
  in.down_slope = p.down_slope;
  in.up_slope = p.up_slope;
  in.level_slope = p.level_slope;
  for (int y = 1; y < p.width; ++y) {
    const std::int32_t* previous = ring(p.scores, y - 1);

    // What each level says about pixel y: held, it repeats one period to its left;
    // as the kept slot of a fall from that level, it repeats one old period back.
    if (y >= period) {
      compare_back(c + (y - period), c[y], n, p.held, p.kept);
    } else {
      std::fill(p.held, p.held + n, 0);
      std::fill(p.kept, p.kept + n, 0);
    }
    // The big rises onto l start from the best of previous[a] + kBigStep x a over
    // a <= l - kSmallSteps - 1.
    std::int32_t best = kNever, best_from = 0;
    for (int l = 0; l < n; ++l) {
      const int a = l - kSmallSteps - 1;
      const std::int32_t v = a >= 0 ? previous[a] + kBigStep * a : kNever;
      const bool better = v > best;
      best = better ? v : best;
      best_from = better ? a : best_from;
      p.low[l] = best;
      p.low_from[l] = best_from;
    }
    for (int k = 0; k <= kSmallSteps; ++k) in.previous[k] = ring(p.scores, y - 1 - k);
    in.big_fall = ring(p.diagonal, y - kSmallSteps - 2) + kSmallSteps + 1;
    in.big_fall_from = ring(p.diagonal_from, y - kSmallSteps - 2) + kSmallSteps + 1;
    for (int k = 0; k <= kSmallSteps + 1; ++k) in.agreed[k] = kHinted ? agreed_at(y + 1 - k) : p.zeros;
    in.diagonal_before = ring(p.diagonal, y - 1) + 1;
    in.diagonal_before_from = ring(p.diagonal_from, y - 1) + 1;
    step<kHinted>(in, n, ring(p.scores, y), p.from_early + static_cast<std::size_t>(y) * static_cast<std::size_t>(n),
                  p.from_late + static_cast<std::size_t>(y) * static_cast<std::size_t>(n), ring(p.diagonal, y),
                  ring(p.diagonal_from, y));
  }
}

void run_plain(const Programme& p) {
  if (p.agreed != nullptr) {
    run<true>(p);
  } else {
    run<false>(p);
  }
}

// The same compiled for processors with AVX2, which run eight levels at a time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define REVEAL_HAS_AVX2_RUN 1
__attribute__((target("avx2"))) void run_avx2(const Programme& p) {
  if (p.agreed != nullptr) {
    run<true>(p);
  } else {
    run<false>(p);
  }
}
#endif

}  // namespace

void LineDecoder::decode(std::span<const std::uint16_t> row, std::span<const std::span<const std::uint16_t>> hints,
                         std::span<std::uint16_t> early, std::span<std::uint16_t> late) {
  assert(static_cast<int>(row.size()) == width_);
  assert(static_cast<int>(early.size()) == width_ && static_cast<int>(late.size()) == width_);
  const int w = width_;
  const int n = levels_;
  if (w == 0) return;
  const int stride = n + 2 * kPad;

  // Agreement with the hints, summed per level up to each pixel.
  const bool hinted = !hints.empty();
  std::int32_t* agreed = agreed_.data();
  if (hinted) {
    std::fill(agreed, agreed + n, 0);
    for (int y = 0; y < w; ++y) {
      std::int32_t* sum = agreed + static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(n);
      std::copy(sum - n, sum, sum);
      for (const auto& hint : hints) {
        const std::uint16_t l = hint[static_cast<std::size_t>(y)];
        if (l < n) sum[l] += kAgree;
      }
    }
  }

  // Pixel 0 starts at any level, with nothing to repeat. Before it nothing starts.
  std::fill(scores_.begin(), scores_.end(), kNever);
  std::fill(diagonal_.begin(), diagonal_.end(), kNever);
  for (int l = 0; l < n; ++l) {
    const std::int32_t start = hinted ? agreed[static_cast<std::size_t>(n + l)] : 0;
    scores_[static_cast<std::size_t>(kPad + l)] = start;
    diagonal_[static_cast<std::size_t>(kPad + l)] = start - kBigStep * l;
    diagonal_from_[static_cast<std::size_t>(kPad + l)] = l;
    from_early_[static_cast<std::size_t>(l)] = from_late_[static_cast<std::size_t>(l)] = static_cast<std::uint16_t>(l);
  }

  const Programme programme{.width = w,
                            .levels = n,
                            .period = period_,
                            .colours = row.data(),
                            .scores = scores_.data(),
                            .diagonal = diagonal_.data(),
                            .diagonal_from = diagonal_from_.data(),
                            .agreed = hinted ? agreed : nullptr,
                            .held = held_.data(),
                            .kept = kept_.data(),
                            .low = low_.data(),
                            .low_from = low_from_.data(),
                            .zeros = zeros_.data(),
                            .down_slope = down_slope_.data(),
                            .up_slope = up_slope_.data(),
                            .level_slope = level_slope_.data(),
                            .from_early = from_early_.data(),
                            .from_late = from_late_.data()};
#ifdef REVEAL_HAS_AVX2_RUN
  if (__builtin_cpu_supports("avx2")) {
    run_avx2(programme);
  } else {
    run_plain(programme);
  }
#else
  run_plain(programme);
#endif

  const std::int32_t* last =
      &scores_[static_cast<std::size_t>((w - 1) & (kKeep - 1)) * static_cast<std::size_t>(stride) + kPad];
  const int end = static_cast<int>(std::max_element(last, last + n) - last);
  trace(from_early_, end, early);
  trace(from_late_, end, late);
}

void LineDecoder::trace(const std::vector<std::uint16_t>& from, int level, std::span<std::uint16_t> shrink) const {
  const auto n = static_cast<std::size_t>(levels_);
  for (int y = width_ - 1; y >= 0;) {
    const int source = from[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(level)];
    if (source <= level || y == 0) {  // held, or rose at y
      shrink[static_cast<std::size_t>(y)] = static_cast<std::uint16_t>(level);
      --y;
    } else {  // fell by k: pixels y - k to y go with the lower level
      const int k = source - level;
      for (int i = std::max(0, y - k); i <= y; ++i) {
        shrink[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(level);
      }
      y -= k + 1;
    }
    level = source;
  }
}

void LineDecoder::settle(std::span<const std::uint16_t> row, std::span<std::uint16_t> shrink) {
  assert(static_cast<int>(row.size()) == width_ && static_cast<int>(shrink.size()) == width_);
  const int w = width_;
  const int n = levels_;
  const std::uint16_t* c = row.data();
  // A pixel is borne out when it repeats one period to its left at its own level, or
  // when the pixel that repeats it is to its right (the pixels of the first period
  // and those after a fall). It repeats at every level when it matches the pixel one
  // period back at each of them (one period ahead in the first period).
  std::fill(support_.begin(), support_.end(), 0);
  for (int y = 0; y < w; ++y) {
    const int l = shrink[static_cast<std::size_t>(y)];
    if (l >= n || y < period_ - l) continue;
    const int partner = y - (period_ - l);
    if (c[partner] == c[y]) support_[static_cast<std::size_t>(y)] = support_[static_cast<std::size_t>(partner)] = 1;
  }
  for (int y = 0; y < w; ++y) {
    const bool first_period = y < period_;
    if (first_period && y + period_ >= w) {  // nothing to compare with
      flat_[static_cast<std::size_t>(y)] = 0;
      continue;
    }
    flat_[static_cast<std::size_t>(y)] =
        matches_everywhere(first_period ? c + y + period_ - (n - 1) : c + y - period_, c[y], n);
    if (n == 1 && flat_[static_cast<std::size_t>(y)]) {
      flat_[static_cast<std::size_t>(y)] = (y > 0 ? c[y - 1] : (w > 1 ? c[1] : c[0])) == c[y];
    }
  }
  int supported = 0, flat = 0, lo = 0, hi = -1;  // sums over pixels lo..hi
  for (int y = 0; y < w; ++y) {
    const int want_hi = std::min(w - 1, y + kWindow);
    while (hi < want_hi) {
      ++hi;
      supported += support_[static_cast<std::size_t>(hi)];
      flat += flat_[static_cast<std::size_t>(hi)];
    }
    while (lo < y - kWindow) {
      supported -= support_[static_cast<std::size_t>(lo)];
      flat -= flat_[static_cast<std::size_t>(lo)];
      ++lo;
    }
    const int count = hi - lo + 1;
    if (2 * supported < count || 2 * flat >= count) shrink[static_cast<std::size_t>(y)] = kUnknown;
  }
}

double LineDecoder::repeat_share(std::span<const std::uint16_t> row, std::span<const std::uint16_t> shrink) const {
  int compared = 0, repeated = 0;
  for (int y = period_; y < width_; ++y) {
    const int l = shrink[static_cast<std::size_t>(y)];
    if (l >= levels_) continue;
    ++compared;
    repeated += row[static_cast<std::size_t>(y - (period_ - l))] == row[static_cast<std::size_t>(y)];
  }
  return compared == 0 ? 0.0 : static_cast<double>(repeated) / compared;
}

void split_difference(std::span<const std::uint16_t> early, std::span<const std::uint16_t> late,
                      std::span<std::uint16_t> out) {
  assert(early.size() == late.size() && out.size() == early.size());
  const std::size_t size = early.size();
  for (std::size_t x = 0; x < size;) {
    if (early[x] == late[x]) {
      out[x] = early[x];
      ++x;
      continue;
    }
    std::size_t end = x;
    while (end < size && early[end] != late[end]) ++end;
    const std::size_t middle = x + (end - x) / 2;
    for (std::size_t i = x; i < end; ++i) out[i] = i < middle ? late[i] : early[i];
    x = end;
  }
}

}  // namespace reveal
