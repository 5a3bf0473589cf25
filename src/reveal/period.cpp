#include "reveal/period.h"

#include <algorithm>
#include <cmath>

#include "reveal/lines.h"

namespace reveal {

namespace {

// Distances below this are the pattern's own texture, never a stereogram's period.
constexpr int kShortestPeriod = 8;

// A distance stands out when its share exceeds the level of chance by this much (half
// a percent of all colour changes), by many times the sampling noise and by a small
// part of what the most striking distance exceeds it by. (The noise is reckoned as if
// the pairs were independent; in a picture that repeats, a coincidence of colours
// within one period repeats with it, hence the last bound.)
constexpr double kStandOut = 0.005;
constexpr double kNoiseMultiple = 8.0;
constexpr double kShareOfTop = 0.02;

// The level of chance is taken as this quantile of the shares.
constexpr double kChanceQuantile = 0.2;

// Fewer colour changes than this are no evidence of anything.
constexpr std::int64_t kFewestChanges = 256;

// Sampled lines a block of work holds.
constexpr int kLinesPerBlock = 2;

}  // namespace

Autocorrelation autocorrelate(const Picture& picture, int max_shift, std::int64_t pair_budget) {
  return autocorrelate(picture, max_shift, pair_budget, 1);
}

Autocorrelation autocorrelate(const Picture& picture, int max_shift, std::int64_t pair_budget, int threads) {
  Autocorrelation out;
  const int w = picture.width;
  max_shift = std::min(max_shift, w - 2);
  if (max_shift < 1 || picture.height <= 0) {
    out.share.assign(static_cast<std::size_t>(std::max(max_shift, 0)) + 1, 0.0);
    return out;
  }
  const std::int64_t per_line = static_cast<std::int64_t>(w) * max_shift;
  const auto step = static_cast<int>(std::max<std::int64_t>(
      1, (per_line * picture.height + pair_budget - 1) / std::max<std::int64_t>(pair_budget, 1)));
  const int lines = (picture.height + step - 1) / step;  // lines 0, step, 2 step, ...

  // Each worker counts into its own tallies; whole numbers add up the same in any order.
  struct Tally {
    std::vector<std::int64_t> hits, pairs;
    std::vector<std::uint8_t> change;
    std::vector<std::int32_t> changes_from;  // changes at x' >= x
    std::int64_t changes = 0;
  };
  std::vector<Tally> tallies(static_cast<std::size_t>(workers_for(lines, threads, kLinesPerBlock)));
  for_blocks(lines, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    Tally& t = tallies[static_cast<std::size_t>(worker)];
    if (t.hits.empty()) {
      t.hits.resize(static_cast<std::size_t>(max_shift) + 1);
      t.pairs.resize(static_cast<std::size_t>(max_shift) + 1);
      t.change.resize(static_cast<std::size_t>(w));
      t.changes_from.resize(static_cast<std::size_t>(w) + 1);
    }
    for (int i = begin; i < end; ++i) {
      const std::uint16_t* c = picture.row(i * step).data();
      t.change[0] = 0;
      for (int x = 1; x < w; ++x) t.change[static_cast<std::size_t>(x)] = c[x] != c[x - 1];
      t.changes_from[static_cast<std::size_t>(w)] = 0;
      for (int x = w - 1; x >= 0; --x) {
        t.changes_from[static_cast<std::size_t>(x)] =
            t.changes_from[static_cast<std::size_t>(x) + 1] + t.change[static_cast<std::size_t>(x)];
      }
      t.changes += t.changes_from[0];
      const std::uint8_t* ch = t.change.data();
      for (int s = 1; s <= max_shift; ++s) {
        std::int32_t n = 0;
        for (int x = s + 1; x < w; ++x) {
          n += ch[x] & static_cast<std::uint8_t>(c[x] == c[x - s]) &
               static_cast<std::uint8_t>(c[x - 1] == c[x - s - 1]);
        }
        t.hits[static_cast<std::size_t>(s)] += n;
        t.pairs[static_cast<std::size_t>(s)] += t.changes_from[static_cast<std::size_t>(s) + 1];
      }
    }
  });
  std::vector<std::int64_t> hits(static_cast<std::size_t>(max_shift) + 1);
  std::vector<std::int64_t> pairs(static_cast<std::size_t>(max_shift) + 1);
  for (const Tally& t : tallies) {
    if (t.hits.empty()) continue;
    out.changes += t.changes;
    for (int s = 1; s <= max_shift; ++s) {
      hits[static_cast<std::size_t>(s)] += t.hits[static_cast<std::size_t>(s)];
      pairs[static_cast<std::size_t>(s)] += t.pairs[static_cast<std::size_t>(s)];
    }
  }
  out.share.assign(static_cast<std::size_t>(max_shift) + 1, 0.0);
  for (int s = 1; s <= max_shift; ++s) {
    const auto n = pairs[static_cast<std::size_t>(s)];
    if (n > 0) {
      out.share[static_cast<std::size_t>(s)] =
          static_cast<double>(hits[static_cast<std::size_t>(s)]) / static_cast<double>(n);
    }
  }
  return out;
}

namespace {

struct Chance {
  double chance;     // the share of a distance that is no period
  double threshold;  // how far above it a distance must stand out
};

// The level of chance: a low quantile of the shares, as many distances are no period
// and no repeat of one. Nothing when there are too few distances or colour changes.
std::optional<Chance> chance_level(const Autocorrelation& correlation) {
  const int last = static_cast<int>(correlation.share.size()) - 1;
  if (last < kShortestPeriod || correlation.changes < kFewestChanges) return std::nullopt;
  std::vector<double> shares(correlation.share.begin() + kShortestPeriod, correlation.share.end());
  const auto quantile =
      shares.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(shares.size()) * kChanceQuantile);
  std::nth_element(shares.begin(), quantile, shares.end());
  const double chance = *quantile;
  const double noise = std::sqrt(std::max(chance * (1.0 - chance), 1e-12) / static_cast<double>(correlation.changes));
  const double top = *std::max_element(correlation.share.begin() + kShortestPeriod, correlation.share.end());
  return Chance{chance, std::max({kStandOut, kNoiseMultiple * noise, kShareOfTop * (top - chance)})};
}

}  // namespace

bool stands_out(const Autocorrelation& correlation, int shortest, int longest) {
  const auto level = chance_level(correlation);
  if (!level) return false;
  const int last = static_cast<int>(correlation.share.size()) - 1;
  for (int s = std::max(1, shortest); s <= std::min(longest, last); ++s) {
    if (correlation.share[static_cast<std::size_t>(s)] - level->chance >= level->threshold) return true;
  }
  return false;
}

std::vector<PeriodGuess> period_candidates(const Autocorrelation& correlation, std::optional<int> known_period) {
  std::vector<PeriodGuess> candidates;
  const int last = static_cast<int>(correlation.share.size()) - 1;
  const auto level = chance_level(correlation);
  if (!level) return candidates;
  const double chance = level->chance;
  const double threshold = level->threshold;

  const auto share = [&](int s) { return correlation.share[static_cast<std::size_t>(s)]; };
  const auto excess = [&](int s) { return share(s) - chance; };
  std::vector<std::uint8_t> strong(static_cast<std::size_t>(last) + 1, 0);
  std::vector<std::uint8_t> own(static_cast<std::size_t>(last) + 1, 0);  // strong and no sum
  for (int s = kShortestPeriod; s <= last; ++s) {
    if (excess(s) < threshold) continue;
    strong[static_cast<std::size_t>(s)] = 1;
    // A repeat of a repeat: a pixel that repeats at a and whose partner repeats at b
    // repeats at s = a + b, so s stands out by at most the lesser of the two, summed
    // over the ways of splitting it into two distances that stand out.
    double explained = 0.0;
    for (int a = kShortestPeriod; a <= s / 2; ++a) {
      const int b = s - a;
      if (strong[static_cast<std::size_t>(a)] && strong[static_cast<std::size_t>(b)]) {
        explained += std::min(excess(a), excess(b));
      }
    }
    own[static_cast<std::size_t>(s)] = excess(s) > explained + threshold;
  }
  const auto shortest_for = [&](int period) {
    for (int s = std::max(kShortestPeriod, (period + 2) / 3); s < period; ++s) {
      if (own[static_cast<std::size_t>(s)]) return s;
    }
    return period;
  };
  if (known_period) {
    if (*known_period <= last) candidates.push_back({*known_period, shortest_for(*known_period)});
    return candidates;
  }
  for (int s = kShortestPeriod; s <= last; ++s) {
    const bool peak = (s == kShortestPeriod || share(s) >= share(s - 1)) && (s == last || share(s) >= share(s + 1));
    if (own[static_cast<std::size_t>(s)] && peak) candidates.push_back({s, shortest_for(s)});
  }
  std::reverse(candidates.begin(), candidates.end());
  return candidates;
}

}  // namespace reveal
