// The picture pass over arrays and the pieces that let its lines be made apart.
#include "engine/stereo/picture.h"

#include <algorithm>

#include "engine/check.h"

namespace engine::stereo {

namespace {

// Equal lengths, together with a consistent depth picture, keep every row taken below inside both
// arrays. A picture of height 0 passes only when both arrays are empty.
template <typename Value>
bool fits(DepthPicture<Value> depth, std::span<const Colour> colours) {
  return depth.consistent() && colours.size() == depth.values.size();
}

template <typename Value>
void make_line_of(LineGenerator& generator, const PatternStore& store, DepthPicture<Value> depth,
                  std::span<Colour> colours, std::size_t y, RandomSource& random) {
  const auto out = colours.subspan(y * depth.width, depth.width);
  // Only 16-bit depth values can share the memory of the colours, so the 8-bit case compiles
  // without this test. Equal start addresses mean that row y of the depth is row y of the output,
  // and the in-place form reads each value just before its pixel overwrites it.
  if constexpr (sizeof(Value) == sizeof(Colour)) {
    if (static_cast<const void*>(depth.values.data()) == static_cast<const void*>(colours.data())) {
      generator.make_line_in_place(store, y, out, random);
      return;
    }
  }
  generator.make_line(store, y, depth.row(y), out, random);
}

template <typename Value>
void make_picture_of(const Settings& settings, const PatternStore& store, DepthPicture<Value> depth,
                     std::span<Colour> colours, RandomSource& random) {
  if (!fits(depth, colours) || depth.height == 0) return;
  LineGenerator generator(settings);
  // All lines draw from the one random source by reference, so the order of the calls decides
  // which draws a line gets.
  for_each_line(static_cast<int>(depth.height),
                [&](int y) { make_line_of(generator, store, depth, colours, static_cast<std::size_t>(y), random); });
}

// Element i of draws belongs to row first + i: with first = 10 and 5 elements, rows 10 to 14 are
// counted. When the colours share the depth's memory, count every row before any line is made,
// because a finished line no longer holds its depth values.
template <typename Value>
void count_of(const Settings& settings, DepthPicture<Value> depth, std::size_t first, std::span<std::uint64_t> draws) {
  ALZURA_CHECK(depth.consistent() && first + draws.size() <= depth.height);
  for (std::size_t i = 0; i < draws.size(); ++i) draws[i] = draws_for_line(settings, depth.row(first + i));
}

template <typename Value>
void make_lines_of(LineGenerator& generator, const PatternStore& store, DepthPicture<Value> depth,
                   std::span<Colour> colours, std::span<const std::uint64_t> draws_before, RandomSource start,
                   std::size_t first, std::size_t count) {
  ALZURA_CHECK(fits(depth, colours) && draws_before.size() == depth.height && first + count <= depth.height);
  if (!fits(depth, colours) || draws_before.size() != depth.height) return;
  const std::size_t end = std::min(first + count, depth.height);
  for (std::size_t y = first; y < end; ++y) {
    // Each line jumps on from a fresh copy of the start state, since draws_before counts from the
    // start of the pass and not from the previous line. This makes the result independent of how
    // the lines are split or ordered.
    RandomSource random = start;
    random.discard(draws_before[y]);
    make_line_of(generator, store, depth, colours, y, random);
  }
}

}  // namespace

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint8_t> depth,
                  std::span<Colour> colours, RandomSource& random) {
  make_picture_of(settings, store, depth, colours, random);
}

void make_picture(const Settings& settings, const PatternStore& store, DepthPicture<std::uint16_t> depth,
                  std::span<Colour> colours, RandomSource& random) {
  make_picture_of(settings, store, depth, colours, random);
}

void count_line_draws(const Settings& settings, DepthPicture<std::uint8_t> depth, std::size_t first,
                      std::span<std::uint64_t> draws) {
  count_of(settings, depth, first, draws);
}

void count_line_draws(const Settings& settings, DepthPicture<std::uint16_t> depth, std::size_t first,
                      std::span<std::uint64_t> draws) {
  count_of(settings, depth, first, draws);
}

// A running sum in pass order. For three lines with draws 2, 1, 3 the order is 1, 2, 0, so the
// array becomes 4, 0, 1 and 6 is returned.
std::uint64_t draws_before_lines(std::span<std::uint64_t> draws) {
  std::uint64_t total = 0;
  for_each_line(static_cast<int>(draws.size()), [&](int y) {
    // The line's own count is saved first because its slot is overwritten with the total so far.
    const std::uint64_t own = draws[static_cast<std::size_t>(y)];
    draws[static_cast<std::size_t>(y)] = total;
    total += own;
  });
  return total;
}

void make_lines(LineGenerator& generator, const PatternStore& store, DepthPicture<std::uint8_t> depth,
                std::span<Colour> colours, std::span<const std::uint64_t> draws_before, RandomSource start,
                std::size_t first, std::size_t count) {
  make_lines_of(generator, store, depth, colours, draws_before, start, first, count);
}

void make_lines(LineGenerator& generator, const PatternStore& store, DepthPicture<std::uint16_t> depth,
                std::span<Colour> colours, std::span<const std::uint64_t> draws_before, RandomSource start,
                std::size_t first, std::size_t count) {
  make_lines_of(generator, store, depth, colours, draws_before, start, first, count);
}

void fill_random_entries(PatternStore& store, RandomSource start, std::uint16_t colours, std::size_t first,
                         std::size_t count) {
  const auto entries = store.entries();
  ALZURA_CHECK(first + count <= entries.size());
  const std::size_t end = std::min(first + count, entries.size());
  // One draw belongs to each entry, so skipping first draws puts the local copy of the state where
  // a single fill from entry 0 would have it.
  start.discard(first);
  for (std::size_t i = first; i < end; ++i) entries[i] = start.below(colours);
}

}  // namespace engine::stereo
