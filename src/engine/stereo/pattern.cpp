// Allocation and filling of the pattern store.
#include "engine/stereo/pattern.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/check.h"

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
  for (auto& entry : entries_) entry = random.below(colours);
}

void PatternStore::fill_from(const Surface& picture) {
  ALZURA_CHECK(static_cast<std::size_t>(picture.width()) >= width_ &&
               static_cast<std::size_t>(picture.height()) >= rows_);
  for (std::size_t y = 0; y < rows_; ++y) {
    for (std::size_t x = 0; x < width_; ++x) {
      at(y, x) = static_cast<Colour>(picture.get(static_cast<int>(x), static_cast<int>(y)));
    }
  }
}

void PatternStore::copy_into(std::span<Colour> table, std::size_t row, std::size_t ini, std::size_t fin) const {
  ALZURA_CHECK(fin <= table.size());
  const std::size_t first = row * width_;
  const std::size_t size = entries_.size();
  if (fin <= ini) return;
  if (first + fin <= size) {
    const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(first);
    std::copy(from + static_cast<std::ptrdiff_t>(ini), from + static_cast<std::ptrdiff_t>(fin),
              table.begin() + static_cast<std::ptrdiff_t>(ini));
    return;
  }
  for (std::size_t i = ini; i < fin; ++i) {
    const std::size_t index = first + i;
    table[i] = index < size ? entries_[index] : Colour{0};
  }
}

}  // namespace engine::stereo
