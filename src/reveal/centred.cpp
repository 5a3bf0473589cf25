#include "reveal/centred.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "linked/settings.h"
#include "reveal/lines.h"

namespace reveal {

namespace {

// Scores in whole units. A point whose centred pair repeats at a level earns kRepeat
// there and loses kMismatch where it does not. A change of level by k costs kChange +
// kPerLevel x k: going to a level and back costs more than one chance repeat gains
// over a mismatch, so the line does not hop to a level for a single pixel, while a
// slope pays for a step of one level at once. A mild kMismatch keeps the points that
// a nearer surface hides (whose own level mismatches) from drifting to chance repeats.
constexpr std::int32_t kRepeat = 64;
constexpr std::int32_t kMismatch = 48;
constexpr std::int32_t kChange = 96;
constexpr std::int32_t kPerLevel = 8;
// Each neighbouring line that has the same level at the same pixel adds kAgree: too
// little to outweigh any repeat or mismatch, enough to settle what the line leaves open.
constexpr std::int32_t kAgree = 1;
constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::min() / 4;

// Lines within this distance of a line give it hints in the second pass.
constexpr int kHintReach = 2;
// Lines decoded at once, one a lane of a vector of scores.
constexpr int kLanes = 4;
using Lanes = std::int32_t __attribute__((vector_size(4 * sizeof(std::int32_t))));
// Whether each lane's pair repeats at a point, as kept between the steps.
using Bytes = std::uint8_t __attribute__((vector_size(4)));
// The levels a programme step comes from, as they are kept for the way back.
using Froms = std::uint16_t __attribute__((vector_size(4 * sizeof(std::uint16_t))));

// Lines a block of work holds: those the decoder takes at once.
constexpr int kLinesPerBlock = kLanes;
// A point is decided when, within kWindow pixels on either side, the needed share of
// the points (half, or more where the picture repeats often by chance) repeat at their
// level and fewer than half repeat at every level, and the needed share of those
// within two far shifts repeat too.
constexpr int kWindow = 8;
// Chance is measured at kChanceShifts shifts from kChanceFrom past the longest, on up
// to kChanceLines lines spread over the picture.
constexpr int kChanceFrom = 3;
constexpr int kChanceShifts = 4;
constexpr int kChanceLines = 32;
// The share of what chance leaves that a stereogram's lines must repeat above it.
constexpr double kAboveChance = 0.5;
// A picture whose pixels are decided at least this often is a stereogram.
constexpr double kStereogramShare = 0.5;

linked::Settings settings_of(const Geometry& geometry) {
  linked::Settings settings;
  settings.eye_px = geometry.eye_px;
  settings.mu = geometry.mu;
  settings.oversample = geometry.oversample;
  if (linked::check(settings) != linked::Problem::None) {
    throw std::invalid_argument("the geometry is out of range: " + std::string(linked::describe(linked::check(settings))));
  }
  return settings;
}

// round(a / n) for a >= 0, halves up.
int rounded_quotient(std::size_t a, int n) {
  return static_cast<int>((2 * a + static_cast<std::size_t>(n)) / (2 * static_cast<std::size_t>(n)));
}

// The shifts a line is decoded at: from `longest` (index 0) down to `shortest`. With
// oversampling a repeat's pixel shift is the sample separation / N rounded either way,
// so the range reaches one pixel past both planes' rounded shifts.
struct Shifts {
  int longest = 0;
  int shortest = 0;
  int far_shift = 0;
  int depth = 0;
  int count() const { return longest - shortest + 1; }
  // The level of the shift at index k.
  std::uint16_t level(int k) const {
    const int l = far_shift - (longest - k);
    return static_cast<std::uint16_t>(std::clamp(l, 0, depth));
  }
};

Shifts shifts_of(const linked::Settings& settings) {
  const std::size_t far = linked::separation(settings, 0);
  const std::size_t near = linked::separation(settings, linked::kNearest);
  const int n = settings.oversample;
  Shifts shifts;
  shifts.far_shift = rounded_quotient(far, n);
  shifts.depth = rounded_quotient(far - near, n);
  shifts.longest = static_cast<int>((far + static_cast<std::size_t>(n) - 1) / static_cast<std::size_t>(n));
  shifts.shortest = std::max(1, static_cast<int>(near / static_cast<std::size_t>(n)));
  return shifts;
}

// The ends of the pair centred on `x` at shift s.
inline void pair_ends(int x, int s, int& left, int& right) {
  left = x - s / 2;
  right = left + s;
}

class CentredDecoder {
 public:
  CentredDecoder(int width, const Shifts& shifts)
      : width_(width),
        shifts_(shifts),
        n_(shifts.count()),
        lane_scores_(2 * static_cast<std::size_t>(n_)),
        lane_evidence_(static_cast<std::size_t>(n_)),
        lane_from_(static_cast<std::size_t>(n_)),
        from_(static_cast<std::size_t>(width) * static_cast<std::size_t>(n_) * kLanes),
        same_(static_cast<std::size_t>(width) * static_cast<std::size_t>(n_) * kLanes),
        half_(static_cast<std::size_t>(n_)),
        shift_(static_cast<std::size_t>(n_)),
        support_(static_cast<std::size_t>(width)),
        flat_(static_cast<std::size_t>(width)),
        paired_(static_cast<std::size_t>(width)),
        decided_(static_cast<std::size_t>(width)),
        strong_(static_cast<std::size_t>(width)),
        wide_(static_cast<std::size_t>(width)) {
    for (int k = 0; k < n_; ++k) {
      shift_[static_cast<std::size_t>(k)] = shifts_.longest - k;
      half_[static_cast<std::size_t>(k)] = (shifts_.longest - k) / 2;
    }
  }

  // The widest stretch of hidden points to fill, in pixels.
  void set_hidden_reach(int pixels) { hidden_reach_ = pixels; }

  // Sets the share of repeats that decides a point from the share `chance` at which
  // pairs of the picture repeat at shifts no point asks for: half of what chance
  // leaves, above chance, and at least half.
  void set_chance(double chance) { needed_share_ = std::max(0.5, (1.0 + chance) / 2.0); }

  // The share of the points of `row` with pairs on the line whose pair repeats at
  // the shift of `shift_index` (a reading).
  double repeat_share(std::span<const std::uint16_t> row, std::span<const std::uint16_t> shift_index) const {
    int compared = 0, repeated = 0;
    for (int x = 0; x < width_; ++x) {
      const std::uint16_t k = shift_index[static_cast<std::size_t>(x)];
      if (k >= n_ || !on_line(x)) continue;
      int left = 0, right = 0;
      pair_ends(x, shifts_.longest - k, left, right);
      ++compared;
      repeated += row[static_cast<std::size_t>(left)] == row[static_cast<std::size_t>(right)];
    }
    return compared == 0 ? 0.0 : static_cast<double>(repeated) / compared;
  }

  // The share of centred pairs of `row` that repeat at shifts just past the longest.
  double chance_share(std::span<const std::uint16_t> row) const {
    int compared = 0, repeated = 0;
    for (int extra = kChanceFrom; extra < kChanceFrom + kChanceShifts; ++extra) {
      const int s = shifts_.longest + extra;
      for (int x = s / 2; x - s / 2 + s < width_; ++x) {
        ++compared;
        repeated += row[static_cast<std::size_t>(x - s / 2)] == row[static_cast<std::size_t>(x - s / 2 + s)];
      }
    }
    return compared == 0 ? 0.0 : static_cast<double>(repeated) / compared;
  }

  // The best sequences of shift indices for up to kLanes `rows`, each with its
  // `hints` (shift indices of other lines, any value) counting for agreement. Each
  // line is a lane of the programme: every step is one vector operation for all of
  // them, and each line's reading is what the programme gives it alone.
  void decode_lines(std::span<const std::span<const std::uint16_t>> rows,
                    std::span<const std::span<const std::span<const std::uint16_t>>> hints,
                    std::span<const std::span<std::uint16_t>> outs) {
    const int w = width_;
    const int n = n_;
    const auto lines = static_cast<int>(rows.size());
    if (w == 0 || lines == 0) return;
    // Whether the pair centred on each point repeats, per level, point and lane (the
    // points whose pairs all lie on the line); lanes past the lines repeat the first.
    const int on_from = shifts_.longest / 2;
    const int on_to = std::max(on_from, w - shifts_.longest + shifts_.longest / 2);
    static_assert(kLanes == 4, "the repeats of a point are built as four bytes");
    const std::uint16_t* c[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) c[lane] = rows[static_cast<std::size_t>(lane < lines ? lane : 0)].data();
    for (int k = 0; k < n; ++k) {
      std::uint8_t* same = same_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(w) * kLanes;
      const int half = half_[static_cast<std::size_t>(k)];
      const int shift = shift_[static_cast<std::size_t>(k)];
      for (int x = on_from; x < on_to; ++x) {
        const int left = x - half;
        const int right = left + shift;
        std::uint8_t* p = same + static_cast<std::size_t>(x) * kLanes;
        p[0] = static_cast<std::uint8_t>(c[0][left] == c[0][right]);
        p[1] = static_cast<std::uint8_t>(c[1][left] == c[1][right]);
        p[2] = static_cast<std::uint8_t>(c[2][left] == c[2][right]);
        p[3] = static_cast<std::uint8_t>(c[3][left] == c[3][right]);
      }
    }
    Lanes* previous = lane_scores_.data();
    Lanes* current = lane_scores_.data() + n;
    Lanes* ev = lane_evidence_.data();
    Lanes* from = lane_from_.data();
    const Lanes never = {kNever, kNever, kNever, kNever};
    const Lanes change = {kChange + kPerLevel, kChange + kPerLevel, kChange + kPerLevel, kChange + kPerLevel};
    const Lanes per_level = {kPerLevel, kPerLevel, kPerLevel, kPerLevel};
    const Lanes zero = {0, 0, 0, 0};
    for (int x = 0; x < w; ++x) {
      // What each level says about the point at x, and what the other lines say.
      if (on_line(x)) {
        const std::uint8_t* same = same_.data() + static_cast<std::size_t>(x) * kLanes;
        for (int k = 0; k < n; ++k) {
          const std::uint8_t* s = same + static_cast<std::size_t>(k) * static_cast<std::size_t>(w) * kLanes;
          Bytes repeats;
          std::memcpy(&repeats, s, sizeof repeats);
          ev[k] = __builtin_convertvector(repeats, Lanes) * (kRepeat + kMismatch) - kMismatch;
        }
      } else {
        std::fill(ev, ev + n, zero);
      }
      for (int lane = 0; lane < lines; ++lane) {
        for (const auto& hint : hints[static_cast<std::size_t>(lane)]) {
          const std::uint16_t k = hint[static_cast<std::size_t>(x)];
          if (k < n) ev[k][lane] += kAgree;
        }
      }
      std::uint16_t* best_from = from_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(n) * kLanes;
      if (x == 0) {
        for (int k = 0; k < n; ++k) {
          current[k] = ev[k];
          from[k] = Lanes{k, k, k, k};
        }
      } else {
        // Changes from a lower index (a longer shift) and from a higher one, each
        // the best previous score less the cost of the climb.
        Lanes rise = never;
        Lanes rise_from = zero;
        current[0] = rise;
        from[0] = zero;
        for (int k = 1; k < n; ++k) {
          const Lanes start = previous[k - 1] - change;
          rise -= per_level;
          const Lanes better = start > rise;
          rise = better ? start : rise;
          rise_from = better ? Lanes{k - 1, k - 1, k - 1, k - 1} : rise_from;
          current[k] = rise;
          from[k] = rise_from;
        }
        // Ties go to the farther level at this pixel: a change from a farther one,
        // then holding, then a change from a nearer one. Where the line leaves a
        // change's place open, as over the points a nearer surface hides from one
        // eye, the stretch then goes with the farther surface, which is what lies
        // there.
        Lanes fall = never;
        Lanes fall_from = zero;
        for (int k = n - 1; k >= 0; --k) {
          const Lanes here = {k, k, k, k};
          Lanes best = current[k];
          Lanes best_k = from[k];
          const Lanes hold = previous[k] > best;
          best = hold ? previous[k] : best;
          best_k = hold ? here : best_k;
          const Lanes falls = fall > best;
          best = falls ? fall : best;
          best_k = falls ? fall_from : best_k;
          current[k] = best + ev[k];
          from[k] = best_k;
          // The best fall onto the level below: from this level or from one above.
          const Lanes start = previous[k] - change;
          fall -= per_level;
          const Lanes better = start > fall;
          fall = better ? start : fall;
          fall_from = better ? here : fall_from;
        }
      }
      for (int k = 0; k < n; ++k) {
        const auto narrow = __builtin_convertvector(from[k], Froms);
        std::memcpy(best_from + static_cast<std::size_t>(k) * kLanes, &narrow, sizeof narrow);
      }
      std::swap(previous, current);
    }
    for (int lane = 0; lane < lines; ++lane) {
      // The first best at the end, as std::max_element finds it.
      int k = 0;
      for (int j = 1; j < n; ++j) {
        if (previous[j][lane] > previous[k][lane]) k = j;
      }
      const std::span<std::uint16_t> out = outs[static_cast<std::size_t>(lane)];
      for (int x = w - 1; x >= 0; --x) {
        out[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(k);
        k = from_[(static_cast<std::size_t>(x) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)) * kLanes +
                  static_cast<std::size_t>(lane)];
      }
    }
  }

  // Sets to kUnknown the points of `shifts` (indices, a reading of `row`) that the
  // line does not bear out.
  void settle(std::span<const std::uint16_t> row, std::span<std::uint16_t> shift_index) {
    const int w = width_;
    for (int x = 0; x < w; ++x) {
      const auto i = static_cast<std::size_t>(x);
      int left = 0, right = 0;
      const int k = shift_index[i];
      paired_[i] = k < n_ && on_line(x);
      if (paired_[i]) pair_ends(x, shifts_.longest - k, left, right);
      support_[i] = paired_[i] && row[static_cast<std::size_t>(left)] == row[static_cast<std::size_t>(right)];
      bool everywhere = paired_[i];
      for (int j = 0; j < n_ && everywhere; ++j) {
        pair_ends(x, shifts_.longest - j, left, right);
        everywhere = row[static_cast<std::size_t>(left)] == row[static_cast<std::size_t>(right)];
      }
      flat_[i] = everywhere;
    }
    // Over a long stretch of the line, at least the needed share of the points must
    // repeat at their level before any is decided: in noise, a reading that hops from
    // chance repeat to chance repeat repeats far less often than a stereogram does.
    {
      const int reach = 2 * shifts_.longest;
      int supported = 0, paired = 0, lo = 0, hi = -1;
      for (int x = 0; x < w; ++x) {
        const int want_hi = std::min(w - 1, x + reach);
        while (hi < want_hi) {
          ++hi;
          supported += support_[static_cast<std::size_t>(hi)];
          paired += paired_[static_cast<std::size_t>(hi)];
        }
        while (lo < x - reach) {
          supported -= support_[static_cast<std::size_t>(lo)];
          paired -= paired_[static_cast<std::size_t>(lo)];
          ++lo;
        }
        wide_[static_cast<std::size_t>(x)] = paired > 0 && supported >= needed_share_ * paired;
      }
    }
    // Points that repeat at their level with a neighbour at the same level are borne
    // out. A short stretch between two such points that is not is where a nearer
    // surface hides the points from one eye (they ask for no pair): it takes the
    // farther of the two levels around it, which is the surface that lies there, and
    // counts as borne out.
    for (int x = 0; x < w; ++x) {
      const auto i = static_cast<std::size_t>(x);
      const auto same_and_supported = [&](int other) {
        return other >= 0 && other < w && support_[static_cast<std::size_t>(other)] &&
               shift_index[static_cast<std::size_t>(other)] == shift_index[i];
      };
      strong_[i] = support_[i] && !flat_[i] && (same_and_supported(x - 1) || same_and_supported(x + 1));
    }
    for (int x = 0, previous = -1; x < w; ++x) {
      if (!strong_[static_cast<std::size_t>(x)]) continue;
      if (previous >= 0 && x - previous > 1 && x - previous - 1 <= hidden_reach_) {
        const std::uint16_t farther = std::min(shift_index[static_cast<std::size_t>(previous)],
                                               shift_index[static_cast<std::size_t>(x)]);
        for (int g = previous + 1; g < x; ++g) {
          shift_index[static_cast<std::size_t>(g)] = farther;
          support_[static_cast<std::size_t>(g)] = 1;
          flat_[static_cast<std::size_t>(g)] = 0;
        }
      }
      previous = x;
    }
    int supported = 0, flat = 0, paired = 0, lo = 0, hi = -1;  // sums over points lo..hi
    int first = -1, last = -1;  // the first and last points with pairs in their window
    for (int x = 0; x < w; ++x) {
      const int want_hi = std::min(w - 1, x + kWindow);
      while (hi < want_hi) {
        ++hi;
        supported += support_[static_cast<std::size_t>(hi)];
        flat += flat_[static_cast<std::size_t>(hi)];
        paired += paired_[static_cast<std::size_t>(hi)];
      }
      while (lo < x - kWindow) {
        supported -= support_[static_cast<std::size_t>(lo)];
        flat -= flat_[static_cast<std::size_t>(lo)];
        paired -= paired_[static_cast<std::size_t>(lo)];
        ++lo;
      }
      decided_[static_cast<std::size_t>(x)] =
          wide_[static_cast<std::size_t>(x)] && paired > 0 && supported >= needed_share_ * paired && 2 * flat < paired;
      if (paired > 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    // The points near the line's ends whose pairs fall off it have nothing to say: they
    // go with the points next to them.
    for (int x = 0; x < w; ++x) {
      const int from = first < 0 ? x : x < first ? first : x > last ? last : x;
      if (!decided_[static_cast<std::size_t>(from)]) {
        shift_index[static_cast<std::size_t>(x)] = kUnknown;
      } else if (from != x) {
        shift_index[static_cast<std::size_t>(x)] = shift_index[static_cast<std::size_t>(from)];
      }
    }
  }

  // The levels of one line from its reading (shift indices, kUnknown where
  // undecided).
  void levels_of(std::span<const std::uint16_t> shift_index, std::span<std::uint16_t> levels) const {
    for (std::size_t x = 0; x < shift_index.size(); ++x) {
      const std::uint16_t k = shift_index[x];
      levels[x] = k == kUnknown ? kUnknown : shifts_.level(k);
    }
  }

 private:
  // Whether the pairs centred on x lie on the line at every shift. Points nearer the
  // ends are left to the programme: were the levels whose pairs fall off scored
  // apart from the others, the line's ends would drift to whichever level the free
  // pixels there match by chance.
  bool on_line(int x) const { return x >= shifts_.longest / 2 && x - shifts_.longest / 2 + shifts_.longest < width_; }

  int width_;
  Shifts shifts_;
  int n_;
  // Per index, a score or index for each lane: two pixels' scores, what the point
  // being decoded shows and where its best path comes from.
  std::vector<Lanes> lane_scores_, lane_evidence_, lane_from_;
  std::vector<std::uint16_t> from_;  // per pixel, index and lane: the index of the pixel before
  std::vector<std::uint8_t> same_;   // per index, point and lane: its pair repeats
  std::vector<int> half_, shift_;       // per index: s / 2 and s
  std::vector<std::uint8_t> support_, flat_, paired_, decided_, strong_, wide_;
  int hidden_reach_ = 0;        // the widest stretch a nearer surface hides
  double needed_share_ = 0.5;   // of the points around a point that must be borne out
};

// How far a nearer surface can hide points from one eye, in pixels: the ray test
// looks no further than mu E / 4 samples.
int hidden_reach(const Geometry& geometry) { return static_cast<int>(geometry.mu * geometry.eye_px / 4.0) + 2; }

std::span<std::uint16_t> line_of(std::vector<std::uint16_t>& levels, int width, int y) {
  return std::span<std::uint16_t>(levels).subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                                                  static_cast<std::size_t>(width));
}

}  // namespace

LevelRange level_range(const Geometry& geometry) {
  const Shifts shifts = shifts_of(settings_of(geometry));
  return {shifts.far_shift, shifts.depth};
}

std::vector<std::uint16_t> true_levels(std::span<const std::uint16_t> depths, const Geometry& geometry) {
  const linked::Settings settings = settings_of(geometry);
  const std::size_t far = linked::separation(settings, 0);
  std::vector<int> level_of(65536);
  for (std::size_t v = 0; v < level_of.size(); ++v) {
    level_of[v] = rounded_quotient(far - linked::separation(settings, static_cast<std::uint16_t>(v)), settings.oversample);
  }
  std::vector<std::uint16_t> levels(depths.size());
  for (std::size_t i = 0; i < depths.size(); ++i) levels[i] = static_cast<std::uint16_t>(level_of[depths[i]]);
  return levels;
}

std::uint16_t level_grey16(std::uint16_t level, const Geometry& geometry) {
  const linked::Settings settings = settings_of(geometry);
  const Shifts shifts = shifts_of(settings);
  if (level == kUnknown) return 0;
  if (level >= shifts.depth) return 65535;
  // The separation of the level in samples, and the mu z that gives it exactly:
  // s = (1 - m) E / (2 - m)  <=>  m = (E - 2 s) / (E - s).
  const double eye = settings.eye_px * settings.oversample;
  const double s = static_cast<double>(linked::separation(settings, 0)) -
                   static_cast<double>(level) * static_cast<double>(settings.oversample);
  const double m = (eye - 2.0 * s) / (eye - s);
  const double z = std::clamp(m / settings.mu, 0.0, 1.0);
  return static_cast<std::uint16_t>(std::lround(z * 65535.0));
}

std::vector<std::uint16_t> move_to_centres(std::span<const std::uint16_t> right_levels, int far_shift) {
  const auto w = static_cast<int>(right_levels.size());
  std::vector<std::uint16_t> moved(right_levels.size(), kUnknown);
  for (int x = 0; x < w; ++x) {
    const std::uint16_t l = right_levels[static_cast<std::size_t>(x)];
    if (l == kUnknown) continue;
    const int s = far_shift - l;
    const int centre = x - (s + 1) / 2;
    if (centre < 0 || centre >= w) continue;
    std::uint16_t& there = moved[static_cast<std::size_t>(centre)];
    if (there == kUnknown || l > there) there = l;
  }
  // Gaps: the farther of the nearest levels on either side.
  std::vector<std::uint16_t> filled = moved;
  std::uint16_t last = kUnknown;
  for (int x = 0; x < w; ++x) {
    auto& f = filled[static_cast<std::size_t>(x)];
    if (moved[static_cast<std::size_t>(x)] != kUnknown) {
      last = moved[static_cast<std::size_t>(x)];
    } else {
      f = last;
    }
  }
  last = kUnknown;
  for (int x = w - 1; x >= 0; --x) {
    auto& f = filled[static_cast<std::size_t>(x)];
    if (moved[static_cast<std::size_t>(x)] != kUnknown) {
      last = moved[static_cast<std::size_t>(x)];
    } else if (last != kUnknown && (f == kUnknown || last < f)) {
      f = last;
    }
  }
  return filled;
}

Result reveal_centred(const Picture& picture, const Geometry& geometry) { return reveal_centred(picture, geometry, 1); }

Result reveal_centred(const Picture& picture, const Geometry& geometry, int threads) {
  if (picture.width < 0 || picture.height < 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    throw std::invalid_argument("the picture's size does not match its pixels");
  }
  const Shifts shifts = shifts_of(settings_of(geometry));
  const int w = picture.width;
  const int h = picture.height;

  Result result;
  Summary& summary = result.summary;
  summary.period = shifts.far_shift;
  summary.depth = shifts.depth;
  // Not a stereogram: every pixel undecided.
  const auto nothing = [&] {
    result.levels.assign(picture.pixels.size(), kUnknown);
    return std::move(result);
  };
  // No pair of any level fits within a line: nothing can repeat.
  if (shifts.shortest >= w) return nothing();

  // Two passes, the second with the first one's reading of the lines around as hints;
  // then the points the lines do not bear out are set aside. Each worker has its own
  // decoders; a line's reading depends on the picture and the first pass only.
  const int workers = workers_for(h, threads, kLinesPerBlock);
  std::vector<std::optional<CentredDecoder>> decoders(static_cast<std::size_t>(workers));
  const auto decoder_of = [&](int worker) -> CentredDecoder& {
    auto& decoder = decoders[static_cast<std::size_t>(worker)];
    if (!decoder) decoder.emplace(w, shifts);
    return *decoder;
  };
  // A block's lines go through the programme together, one a lane.
  struct Block {
    std::vector<std::span<const std::uint16_t>> rows;
    std::vector<std::span<std::uint16_t>> outs;
    std::vector<std::vector<std::span<const std::uint16_t>>> hints;
    std::vector<std::span<const std::span<const std::uint16_t>>> hint_views;
    void clear() {
      rows.clear();
      outs.clear();
      hint_views.clear();
    }
    void add(std::span<const std::uint16_t> row, std::span<std::uint16_t> out) {
      rows.push_back(row);
      outs.push_back(out);
      if (hints.size() < rows.size()) hints.resize(rows.size());
      hints[rows.size() - 1].clear();
    }
    void finish() {
      for (std::size_t i = 0; i < rows.size(); ++i) hint_views.push_back(hints[i]);
    }
  };
  std::vector<Block> blocks(static_cast<std::size_t>(workers));
  std::vector<std::uint16_t> first(picture.pixels.size());
  for_blocks(h, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    Block& block = blocks[static_cast<std::size_t>(worker)];
    block.clear();
    for (int y = begin; y < end; ++y) block.add(picture.row(y), line_of(first, w, y));
    block.finish();
    decoder_of(worker).decode_lines(block.rows, block.hint_views, block.outs);
  });

  // Chance, on lines spread over the picture: how often pairs repeat at shifts no
  // point asks for, and how often the programme finds repeats along a line when it is
  // given only such shifts. Noise of few colours repeats by chance nearly everywhere
  // at some level: unless the first reading repeats well above what the programme
  // finds there, the picture is no stereogram. Each line's shares are added up in
  // line order.
  Shifts control = shifts;
  control.longest += shifts.count() + kChanceFrom;
  control.shortest += shifts.count() + kChanceFrom;
  const int lines = std::min(h, kChanceLines);
  struct LineChance {
    double chance = 0.0, found = 0.0, own = 0.0;
  };
  std::vector<LineChance> line_chances(static_cast<std::size_t>(lines));
  {
    std::vector<std::optional<CentredDecoder>> chance_decoders(
        static_cast<std::size_t>(workers_for(lines, threads, 1)));
    std::vector<std::vector<std::uint16_t>> control_readings(chance_decoders.size());
    const CentredDecoder measure(w, shifts);  // read only, by every worker
    const auto line_y = [&](int i) { return static_cast<int>((2L * i + 1) * h / (2L * lines)); };
    for_blocks(lines, threads, kLanes, [&](int worker, int begin, int end) {
      auto& chance_decoder = chance_decoders[static_cast<std::size_t>(worker)];
      auto& control_reading = control_readings[static_cast<std::size_t>(worker)];
      if (!chance_decoder) {
        chance_decoder.emplace(w, control);
        control_reading.resize(static_cast<std::size_t>(w) * kLanes);
      }
      Block& block = blocks[static_cast<std::size_t>(worker)];  // fewer workers here than lines
      block.clear();
      for (int i = begin; i < end; ++i) {
        block.add(picture.row(line_y(i)), std::span<std::uint16_t>(control_reading)
                                              .subspan(static_cast<std::size_t>(i - begin) * static_cast<std::size_t>(w),
                                                       static_cast<std::size_t>(w)));
      }
      block.finish();
      chance_decoder->decode_lines(block.rows, block.hint_views, block.outs);
      for (int i = begin; i < end; ++i) {
        const int y = line_y(i);
        LineChance& c = line_chances[static_cast<std::size_t>(i)];
        c.chance = measure.chance_share(picture.row(y));
        c.own = measure.repeat_share(picture.row(y), line_of(first, w, y));
        c.found = chance_decoder->repeat_share(picture.row(y), block.outs[static_cast<std::size_t>(i - begin)]);
      }
    });
  }
  double chance = 0.0, found = 0.0, own = 0.0;
  for (const LineChance& c : line_chances) {
    chance += c.chance;
    found += c.found;
    own += c.own;
  }
  if (lines > 0) {
    chance /= lines;
    found /= lines;
    own /= lines;
  }
  if (!(own > found && own - found >= kAboveChance * (1.0 - found))) return nothing();

  // The second reading, then each line settled and made levels in place.
  std::vector<std::uint16_t> second(picture.pixels.size());
  for_blocks(h, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    Block& block = blocks[static_cast<std::size_t>(worker)];
    block.clear();
    for (int y = begin; y < end; ++y) {
      block.add(picture.row(y), line_of(second, w, y));
      auto& around = block.hints[static_cast<std::size_t>(y - begin)];
      for (int other = std::max(0, y - kHintReach); other <= std::min(h - 1, y + kHintReach); ++other) {
        if (other != y) around.push_back(line_of(first, w, other));
      }
    }
    block.finish();
    decoder_of(worker).decode_lines(block.rows, block.hint_views, block.outs);
  });
  first = {};
  for_blocks(h, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    CentredDecoder& decoder = decoder_of(worker);
    decoder.set_chance(chance);
    decoder.set_hidden_reach(hidden_reach(geometry));
    for (int y = begin; y < end; ++y) {
      const auto line = line_of(second, w, y);
      decoder.settle(picture.row(y), line);
      decoder.levels_of(line, line);
    }
  });
  result.levels = std::move(second);

  std::vector<std::uint8_t> seen(static_cast<std::size_t>(shifts.depth) + 1);
  std::int64_t decided = 0;
  for (const std::uint16_t level : result.levels) {
    if (level == kUnknown) continue;
    seen[level] = 1;
    ++decided;
  }
  summary.levels_found = static_cast<int>(std::count(seen.begin(), seen.end(), 1));
  summary.decided_share =
      result.levels.empty() ? 0.0 : static_cast<double>(decided) / static_cast<double>(result.levels.size());
  summary.stereogram = summary.decided_share >= kStereogramShare;
  return result;
}

}  // namespace reveal
