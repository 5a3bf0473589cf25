// Allocation and filling of the pattern store.
#include "engine/stereo/pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "engine/check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::stereo {

bool PatternStore::allocate(std::size_t rows, std::size_t width) {
  rows_ = 0;
  width_ = 0;
  entries_ = {};
  if (width != 0 && rows > entries_.max_size() / width) return false;
  try {
    entries_.assign(rows * width, 0);
  } catch (const std::bad_alloc&) {
    entries_ = {};
    return false;
  } catch (const std::length_error&) {
    entries_ = {};
    return false;
  }
  rows_ = rows;
  width_ = width;
  return true;
}

void PatternStore::fill_random(RandomSource& random, std::uint16_t colours) {
  // The state in a local stays in a register: a store to an entry could otherwise
  // change it, as far as the compiler knows, and it would go through memory.
  // Two chains of the recurrence, each two steps at a time, give the even and the
  // odd draws: two multiplications at once instead of one after the other.
  RandomSource rng = random;
  constexpr std::uint32_t a = RandomSource::kMultiplier, c = RandomSource::kIncrement;
  constexpr std::uint32_t a2 = a * a, c2 = a * c + c;
  const std::uint32_t n16 = colours;
  auto draw = [n16](std::uint32_t state) { return static_cast<Colour>((((state >> 16) & 0x7FFFu) * n16) >> 15); };
  std::uint32_t even = rng.state() * a + c;
  std::uint32_t odd = even * a + c;
  Colour* entry = entries_.data();
  const std::size_t n = entries_.size();
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    entry[i] = draw(even);
    entry[i + 1] = draw(odd);
    even = even * a2 + c2;
    odd = odd * a2 + c2;
  }
  rng.discard(i);
  for (; i < n; ++i) entry[i] = rng.below(colours);
  random = rng;
}

namespace {

// Byte k of kSpread[v] is bit 7 - k of v: the pixels of a plane byte, leftmost first,
// one a byte.
constexpr auto kSpread = [] {
  std::array<std::uint64_t, 256> spread{};
  for (unsigned v = 0; v < 256; ++v) {
    for (unsigned k = 0; k < 8; ++k) spread[v] |= std::uint64_t{(v >> (7 - k)) & 1u} << (8 * k);
  }
  return spread;
}();

// The colours of the 8 pixels of a display word, leftmost first, one a byte.
inline std::uint64_t word_colours(std::uint32_t word) {
  return kSpread[word & 0xFF] | kSpread[(word >> 8) & 0xFF] << 1 | kSpread[(word >> 16) & 0xFF] << 2 |
         kSpread[word >> 24] << 3;
}

}  // namespace

void PatternStore::fill_from(const Surface& picture) {
  ALZURA_CHECK(static_cast<std::size_t>(picture.width()) >= width_ &&
               static_cast<std::size_t>(picture.height()) >= rows_);
  // A word of a row holds 8 pixels: each is loaded once, and its 8 colours are
  // formed together from its four plane bytes.
  for (std::size_t y = 0; y < rows_; ++y) {
    const std::uint32_t* words = picture.row(static_cast<int>(y));
    Colour* entry = entries_.data() + y * width_;
    std::size_t x = 0;
    for (; x + 8 <= width_; x += 8) {
      const std::uint64_t colours = word_colours(words[x / 8]);
#if defined(__SSE2__)
      const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&colours));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + x), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
      for (std::size_t k = 0; k < 8; ++k) entry[x + k] = static_cast<Colour>((colours >> (8 * k)) & 0xFF);
#endif
    }
    if (x < width_) {
      const std::uint64_t colours = word_colours(words[x / 8]);
      for (std::size_t k = 0; x + k < width_; ++k) entry[x + k] = static_cast<Colour>((colours >> (8 * k)) & 0xFF);
    }
  }
}

void PatternStore::copy_into(std::span<Colour> table, std::size_t row, std::size_t begin, std::size_t end) const {
  ALZURA_CHECK(end <= table.size());
  const std::size_t first = row * width_;
  const std::size_t size = entries_.size();
  if (end <= begin) return;
  if (first + end <= size) {
    const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(first);
    std::copy(from + static_cast<std::ptrdiff_t>(begin), from + static_cast<std::ptrdiff_t>(end),
              table.begin() + static_cast<std::ptrdiff_t>(begin));
    return;
  }
  for (std::size_t i = begin; i < end; ++i) {
    const std::size_t index = first + i;
    table[i] = index < size ? entries_[index] : Colour{0};
  }
}

}  // namespace engine::stereo
