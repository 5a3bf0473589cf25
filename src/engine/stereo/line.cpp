// The table edits, the line loop over depth arrays and over picture rows, and the
// picture pass.
//
// The edits move entries with memmove and memcpy. For a removal, positions begin to
// period_length() - 1 take the entries k places on, read in ascending order before they are
// overwritten; for an insertion, positions period_length() down to begin + 1 move up by k, in
// descending order. Both are exactly the copy of an overlapping range that memmove
// makes.
#include "engine/stereo/line.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/check.h"

namespace engine::stereo {

namespace {

// The edits on raw tables, shared by the public edits and the line loop, which keeps
// the period length in a local.
inline void fill_run(Colour* period, const Colour* source, std::size_t size, unsigned full_period, unsigned begin,
                     unsigned end, RandomSource& random) {
  const unsigned d = end - begin;
  const unsigned r = random.below(static_cast<std::uint16_t>(full_period - d));
  ALZURA_CHECK(end > begin && end <= size && r + d <= size);
  static_cast<void>(size);
  std::memcpy(period + begin, source + r, d * sizeof(Colour));
}

inline void insert_run(Colour* period, const Colour* source, std::size_t size, unsigned full_period, unsigned& length,
                       unsigned begin, unsigned k, RandomSource& random) {
  if (length > begin) {
    const unsigned moved = length - begin;  // positions begin + 1 to length
    ALZURA_CHECK(length + k < size);
    std::memmove(period + begin + 1 + k, period + begin + 1, moved * sizeof(Colour));
  }
  length += k;
  fill_run(period, source, size, full_period, begin, begin + k, random);
}

inline void remove_run(Colour* period, std::size_t size, unsigned& length, unsigned begin, unsigned k) {
  if (length > begin) {
    const unsigned moved = length - begin;  // positions begin to length - 1
    ALZURA_CHECK(length + k <= size);
    std::memmove(period + begin, period + begin + k, moved * sizeof(Colour));
  }
  ALZURA_CHECK(length >= k);
  static_cast<void>(size);
  length -= k;
}

// A depth line over arrays: depth values in, colours out. The two may be the same
// memory: a pixel's value is read before its colour is put, and never again.
template <typename Value>
struct ArrayLine {
  const Value* depth;
  Colour* colours;
  unsigned pixels;
  unsigned width() const { return pixels; }
  // Pixels come in groups of 8 so that the picture row can keep one word per group.
  unsigned begin_group(unsigned) { return 0; }
  unsigned value(unsigned group, unsigned bit) const { return depth[8 * group + bit]; }
  void put(unsigned group, unsigned bit, Colour c) { colours[8 * group + bit] = c; }
  void end_group(unsigned) {}
};

// The plane bits of colour c (low 4 bits) for the pixel at bit 7 of the plane bytes,
// shifted down by `bit`: bit p of c lands at bit 8p + 7 - bit. The multiplier makes
// four copies of the nibble 7 bits apart, which do not overlap; the mask keeps the
// one right bit of each.
inline std::uint32_t spread_colour(Colour c, unsigned bit) {
  return (((c & 0x0Fu) * 0x00204081u) & 0x01010101u) << (7 - bit);
}

// A row of a picture in place: one word per group of 8 pixels, loaded once and stored
// once. Each pixel's colour is read from the loaded word, so it is the colour the
// pixel had before; the new colours are gathered in a register. A group cut by the
// right edge keeps the bits of the pixels past it.
struct RowLine {
  std::uint32_t* words;
  unsigned pixels;
  std::uint32_t in = 0, out = 0, keep = 0;
  unsigned width() const { return pixels; }
  unsigned begin_group(unsigned group) {
    in = words[group];
    out = 0;
    const unsigned used = pixels - 8 * group;
    keep = used >= 8 ? 0u : (0xFFu >> used) * 0x01010101u;
    return 0;
  }
  unsigned value(unsigned, unsigned bit) const { return static_cast<unsigned>(colour_in_word(in, bit)); }
  void put(unsigned, unsigned bit, Colour c) { out |= spread_colour(c, bit); }
  void end_group(unsigned group) { words[group] = out | (in & keep); }
  // A whole group of one colour: every plane byte is 0x00 or 0xFF.
  bool uniform(unsigned, unsigned& value) const {
    const auto colour = static_cast<unsigned>(colour_in_word(in, 0));
    value = colour;
    return in == kSpreadNibble[colour] * 0xFFu;
  }
  void put_eight(unsigned, const Colour* c) {
#if defined(__SSE2__)
    // Lanes reversed, so that lane k holds pixel 7 - k; shifted so that bit p of
    // each colour is its lane's sign; packed to bytes, whose signs are plane p's byte.
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    x = _mm_shuffle_epi32(x, _MM_SHUFFLE(0, 1, 2, 3));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(2, 3, 0, 1));
    const auto plane = [](__m128i v) {
      return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(v, v))) & 0xFFu;
    };
    out = plane(_mm_slli_epi16(x, 15)) | plane(_mm_slli_epi16(x, 14)) << 8 | plane(_mm_slli_epi16(x, 13)) << 16 |
          plane(_mm_slli_epi16(x, 12)) << 24;
#else
    std::uint32_t w = 0;
#pragma GCC unroll 8
    for (unsigned bit = 0; bit < 8; ++bit) w |= spread_colour(c[bit], bit);
    out = w;
#endif
  }
};

template <bool Inverted>
inline unsigned level_of(unsigned value, unsigned top) {
  return Inverted ? top - value : value;
}

template <bool Inverted, typename Value>
std::size_t count_falls(unsigned width, unsigned top, unsigned cap, Value value) {
  std::size_t falls = 0;
  unsigned previous = 0;
  for (unsigned x = 0; x < width; ++x) {
    const unsigned level = std::min(level_of<Inverted>(value(x), top), cap);
    if (level < previous) ++falls;
    previous = level;
  }
  return falls;
}

// The same over an array, written as a comparison of neighbours that the compiler
// does many at a time (GCC vectorises loops at -O2 only when asked to): a picture
// pass on threads counts every line before it makes any.
#if defined(__GNUC__) && !defined(__clang__)
#define ALZURA_VECTORISE __attribute__((optimize("tree-loop-vectorize")))
#else
#define ALZURA_VECTORISE
#endif
template <bool Inverted, typename T>
ALZURA_VECTORISE std::size_t count_array_falls(const T* values, unsigned width, unsigned top, unsigned cap) {
  // The first pixel never falls: the level before a line is 0.
  std::uint32_t falls = 0;
  if (top <= std::numeric_limits<T>::max()) {
    // The levels of the line loop, worked out at the values' own width: a value past
    // the top stands for the top level, or with inversion wraps past every level.
    const T t = static_cast<T>(top), c = static_cast<T>(cap);
    const auto level = [&](unsigned x) -> T {
      const T v = values[x];
      if constexpr (Inverted) {
        return v > t ? c : std::min(static_cast<T>(t - v), c);
      } else {
        return std::min(v, c);
      }
    };
    for (unsigned x = 1; x < width; ++x) falls += level(x) < level(x - 1) ? 1u : 0u;
    return falls;
  }
  const auto level = [&](unsigned x) { return std::min(level_of<Inverted>(unsigned{values[x]}, top), cap); };
  for (unsigned x = 1; x < width; ++x) falls += level(x) < level(x - 1) ? 1u : 0u;
  return falls;
}
#undef ALZURA_VECTORISE

template <typename Value>
std::size_t falls(const Settings& s, unsigned width, Value value) {
  if (!s.valid()) return 0;
  const unsigned top = s.levels - 1u;
  const unsigned cap = s.top_level();
  return s.inverted ? count_falls<true>(width, top, cap, value) : count_falls<false>(width, top, cap, value);
}

template <typename T>
std::size_t array_falls(const Settings& s, std::span<const T> depth) {
  if (!s.valid()) return 0;
  const unsigned top = s.levels - 1u;
  const unsigned cap = s.top_level();
  const auto width = static_cast<unsigned>(depth.size());
  return s.inverted ? count_array_falls<true>(depth.data(), width, top, cap)
                    : count_array_falls<false>(depth.data(), width, top, cap);
}

}  // namespace

std::size_t Settings::table_size() const {
  return std::max<std::size_t>(2u * std::size_t{period}, std::size_t{period} + largest_change());
}

std::size_t draws_for_line(const Settings& settings, std::span<const Depth> depth) {
  return array_falls(settings, depth);
}

std::size_t draws_for_line(const Settings& settings, std::span<const std::uint8_t> depth) {
  return array_falls(settings, depth);
}

std::size_t draws_for_row(const Settings& settings, const Surface& depth, int row) {
  if (row < 0 || row >= depth.height()) return 0;
  return falls(settings, static_cast<unsigned>(depth.width()),
               [&](unsigned x) { return static_cast<unsigned>(depth.get(static_cast<int>(x), row)); });
}

LineGenerator::LineGenerator(const Settings& settings)
    : settings_(settings), period_(settings.table_size(), 0), source_(settings.table_size(), 0) {}

void LineGenerator::start(const PatternStore& store, std::size_t row) {
  period_length_ = settings_.period;
  const std::size_t n = 2u * std::size_t{settings_.period};
  store.copy_into(period_, row, 0, n);
  store.copy_into(source_, row, 0, n);
}

void LineGenerator::fill(unsigned begin, unsigned end, RandomSource& random) {
  fill_run(period_.data(), source_.data(), period_.size(), settings_.period, begin, end, random);
}

void LineGenerator::insert(unsigned begin, unsigned count, RandomSource& random) {
  insert_run(period_.data(), source_.data(), period_.size(), settings_.period, period_length_, begin, count, random);
}

void LineGenerator::remove(unsigned begin, unsigned count) {
  remove_run(period_.data(), period_.size(), period_length_, begin, count);
}

template <bool Inverted, typename Line>
void LineGenerator::run(Line& line, RandomSource& random) {
  Colour* const period = period_.data();
  const Colour* const source = source_.data();
  const std::size_t size = period_.size();
  const unsigned full_period = settings_.period;
  const unsigned points = settings_.points_per_level;
  const unsigned top = settings_.levels - 1u;
  const unsigned cap = settings_.top_level();
  const unsigned width = line.width();
  RandomSource rng = random;
  unsigned length = period_length_;
  unsigned previous = 0;
  unsigned j = 0;

  // Inlined at every bit position of a group, so that each copy works on known bits
  // and every local stays in a register.
  auto pixel = [&](unsigned group, unsigned bit) __attribute__((always_inline)) {
    const unsigned value = line.value(group, bit);
    ALZURA_CHECK(value <= top);
    const unsigned level = level_of<Inverted>(value, top);
    if (level != previous) {
      // Levels past the top level act as it; with the classic settings none is.
      const unsigned now = std::min(level, cap), before = std::min(previous, cap);
      previous = level;
      if (now < before) {
        insert_run(period, source, size, full_period, length, j, points * (before - now), rng);
      } else if (now > before) {
        remove_run(period, size, length, j, points * (now - before));
        if (j + 1 >= 2 * length) {
          // A rise of at least the new period: the next position is taken modulo
          // the period, which one subtraction does not reach.
          line.put(group, bit, period[j]);
          j = (j + 1) % length;
          return;
        }
      }
    }
    ALZURA_CHECK(j < size);
    line.put(group, bit, period[j]);
    // (j + 1) mod period_length(): past a fall or a level kept j + 1 is at most period_length(), and
    // past a rise it stays below 2 x period_length() (the case above handles the others).
    ++j;
    if (j >= length) j -= length;
    ALZURA_CHECK(j < length);
  };

  const unsigned groups = width / 8;
  for (unsigned group = 0; group < groups; ++group) {
    line.begin_group(group);
    // 8 pixels at the level of the one before need no edit: they read the table
    // straight on, across the period's end at most once (a period of 8 or more).
    // A line form that can tell such a group (the picture row) says so.
    bool flat = false;
    if constexpr (requires(unsigned v) { line.uniform(group, v); }) {
      unsigned value = 0;
      flat = length >= 8 && line.uniform(group, value) && value <= top && level_of<Inverted>(value, top) == previous;
      if (flat && j + 8 <= length) {
        line.put_eight(group, period + j);
        j += 8;
        if (j >= length) j -= length;
      } else if (flat) {
        // The period ends inside the group: its last entries, then its first ones.
        Colour eight[8];
        const unsigned first = length - j;
        std::memcpy(eight, period + j, first * sizeof(Colour));
        std::memcpy(eight + first, period, (8 - first) * sizeof(Colour));
        line.put_eight(group, eight);
        j = 8 - first;
      }
    }
    if (!flat) {
#pragma GCC unroll 8
      for (unsigned bit = 0; bit < 8; ++bit) pixel(group, bit);
    }
    line.end_group(group);
  }
  if (const unsigned tail = width % 8; tail != 0) {
    line.begin_group(groups);
    for (unsigned bit = 0; bit < tail; ++bit) pixel(groups, bit);
    line.end_group(groups);
  }
  period_length_ = length;
  random = rng;
}

template <typename Line>
void LineGenerator::run_line(const PatternStore& store, std::size_t row, Line& line, RandomSource& random) {
  start(store, row);
  if (settings_.inverted) {
    run<true>(line, random);
  } else {
    run<false>(line, random);
  }
}

void LineGenerator::make_line(const PatternStore& store, std::size_t row, std::span<const Depth> depth,
                              std::span<Colour> colours, RandomSource& random) {
  ALZURA_CHECK(colours.size() >= depth.size());
  if (!settings_.valid() || colours.size() < depth.size()) return;
  ArrayLine<Depth> line{depth.data(), colours.data(), static_cast<unsigned>(depth.size())};
  run_line(store, row, line, random);
}

void LineGenerator::make_line(const PatternStore& store, std::size_t row, std::span<const std::uint8_t> depth,
                              std::span<Colour> colours, RandomSource& random) {
  ALZURA_CHECK(colours.size() >= depth.size());
  if (!settings_.valid() || colours.size() < depth.size()) return;
  ArrayLine<std::uint8_t> line{depth.data(), colours.data(), static_cast<unsigned>(depth.size())};
  run_line(store, row, line, random);
}

void LineGenerator::make_line_in_place(const PatternStore& store, std::size_t row, std::span<Colour> line,
                                       RandomSource& random) {
  if (!settings_.valid()) return;
  ArrayLine<Depth> array{line.data(), line.data(), static_cast<unsigned>(line.size())};
  run_line(store, row, array, random);
}

void LineGenerator::make_row(const PatternStore& store, Surface& picture, int row, RandomSource& random) {
  if (row < 0 || row >= picture.height() || !settings_.valid()) return;
  RowLine line{picture.row(row), static_cast<unsigned>(picture.width())};
  run_line(store, static_cast<std::size_t>(row), line, random);
}

void make_picture(LineGenerator& generator, const PatternStore& store, Surface& picture, RandomSource& random) {
  for_each_line(picture.height(), [&](int y) { generator.make_row(store, picture, y, random); });
}

}  // namespace engine::stereo
