#include "reveal/centred.h"

#include <algorithm>
#include <cmath>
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
// Lines a block of work holds.
constexpr int kLinesPerBlock = 4;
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
        scores_(2 * static_cast<std::size_t>(n_)),
        from_(static_cast<std::size_t>(width) * static_cast<std::size_t>(n_)),
        evidence_(static_cast<std::size_t>(n_)),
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

  // The best sequence of shift indices for `row`, with `hints` (shift indices of other
  // lines, any value) counting for agreement.
  void decode(std::span<const std::uint16_t> row, std::span<const std::span<const std::uint16_t>> hints,
              std::span<std::uint16_t> out) {
    const int w = width_;
    const int n = n_;
    if (w == 0) return;
    std::int32_t* previous = scores_.data();
    std::int32_t* current = scores_.data() + n;
    std::int32_t* ev = evidence_.data();
    for (int x = 0; x < w; ++x) {
      // What each level says about the point at x, and what the other lines say.
      if (on_line(x)) {
        const std::uint16_t* c = row.data() + x;
        for (int k = 0; k < n; ++k) {
          const int left = half_[static_cast<std::size_t>(k)];
          ev[k] = c[-left] == c[shift_[static_cast<std::size_t>(k)] - left] ? kRepeat : -kMismatch;
        }
      } else {
        std::fill(ev, ev + n, 0);
      }
      for (const auto& hint : hints) {
        const std::uint16_t k = hint[static_cast<std::size_t>(x)];
        if (k < n) ev[k] += kAgree;
      }
      std::uint16_t* from = from_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(n);
      if (x == 0) {
        for (int k = 0; k < n; ++k) {
          current[k] = ev[k];
          from[k] = static_cast<std::uint16_t>(k);
        }
      } else {
        // Changes from a lower index (a longer shift) and from a higher one, each
        // the best previous score less the cost of the climb.
        std::int32_t rise = kNever;
        int rise_from = 0;
        current[0] = rise;
        from[0] = 0;
        for (int k = 1; k < n; ++k) {
          const std::int32_t start = previous[k - 1] - kChange - kPerLevel;
          rise -= kPerLevel;
          const bool better = start > rise;
          rise = better ? start : rise;
          rise_from = better ? k - 1 : rise_from;
          current[k] = rise;
          from[k] = static_cast<std::uint16_t>(rise_from);
        }
        // Ties go to the farther level at this pixel: a change from a farther one,
        // then holding, then a change from a nearer one. Where the line leaves a
        // change's place open, as over the points a nearer surface hides from one
        // eye, the stretch then goes with the farther surface, which is what lies
        // there.
        std::int32_t fall = kNever;
        int fall_from = 0;
        for (int k = n - 1; k >= 0; --k) {
          std::int32_t best = current[k];
          int best_from = from[k];
          const bool hold = previous[k] > best;
          best = hold ? previous[k] : best;
          best_from = hold ? k : best_from;
          const bool falls = fall > best;
          best = falls ? fall : best;
          best_from = falls ? fall_from : best_from;
          current[k] = best + ev[k];
          from[k] = static_cast<std::uint16_t>(best_from);
          // The best fall onto the level below: from this level or from one above.
          const std::int32_t start = previous[k] - kChange - kPerLevel;
          fall -= kPerLevel;
          const bool better = start > fall;
          fall = better ? start : fall;
          fall_from = better ? k : fall_from;
        }
      }
      std::swap(previous, current);
    }
    int k = static_cast<int>(std::max_element(previous, previous + n) - previous);
    for (int x = w - 1; x >= 0; --x) {
      out[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(k);
      k = from_[static_cast<std::size_t>(x) * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)];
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
  std::vector<std::int32_t> scores_;  // two pixels' scores per index
  std::vector<std::uint16_t> from_;   // per pixel and index: the index of the pixel before
  std::vector<std::int32_t> evidence_;  // per index, for the point being decoded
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
  std::vector<std::uint16_t> first(picture.pixels.size());
  for_blocks(h, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    CentredDecoder& decoder = decoder_of(worker);
    for (int y = begin; y < end; ++y) decoder.decode(picture.row(y), {}, line_of(first, w, y));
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
    for_blocks(lines, threads, 1, [&](int worker, int begin, int end) {
      auto& chance_decoder = chance_decoders[static_cast<std::size_t>(worker)];
      auto& control_reading = control_readings[static_cast<std::size_t>(worker)];
      if (!chance_decoder) {
        chance_decoder.emplace(w, control);
        control_reading.resize(static_cast<std::size_t>(w));
      }
      for (int i = begin; i < end; ++i) {
        const int y = static_cast<int>((2L * i + 1) * h / (2L * lines));
        LineChance& c = line_chances[static_cast<std::size_t>(i)];
        c.chance = measure.chance_share(picture.row(y));
        c.own = measure.repeat_share(picture.row(y), line_of(first, w, y));
        chance_decoder->decode(picture.row(y), {}, control_reading);
        c.found = chance_decoder->repeat_share(picture.row(y), control_reading);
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
  std::vector<std::vector<std::span<const std::uint16_t>>> arounds(static_cast<std::size_t>(workers));
  for_blocks(h, threads, kLinesPerBlock, [&](int worker, int begin, int end) {
    CentredDecoder& decoder = decoder_of(worker);
    auto& around = arounds[static_cast<std::size_t>(worker)];
    for (int y = begin; y < end; ++y) {
      around.clear();
      for (int other = std::max(0, y - kHintReach); other <= std::min(h - 1, y + kHintReach); ++other) {
        if (other != y) around.push_back(line_of(first, w, other));
      }
      decoder.decode(picture.row(y), around, line_of(second, w, y));
    }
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
