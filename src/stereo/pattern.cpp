/*
 * Sizes and fills the colour store in state.patron, then copies slices of its rows into a caller's
 * table. After state.rep is set, allocate_store must succeed before sorteapatron or copiapatron
 * runs, since both index the vector without a bounds check. cogepatron compares its index with the
 * store's size instead.
 */
#include "stereo/pattern.h"

#include <new>

#include "screen/graphics.h"
#include "stereo/random.h"

namespace stereo {

bool allocate_store() {
  if (state.refuse_store) {
    state.refuse_store = false;
    return false;
  }
  // The size must fit 16 bits: rep 100 gives 48000, and 136 (65280) is the largest width that does
  // not wrap.
  const auto size = static_cast<std::uint16_t>(state.rep * kLines);
  try {
    state.patron.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void refuse_next_store() { state.refuse_store = true; }

void sorteapatron() {
  for (std::uint16_t y = 0; y < kLines; ++y) {
    for (std::uint16_t x = 0; x < state.rep; ++x) {
      state.patron[static_cast<std::uint16_t>(y * state.rep + x)] = static_cast<std::int8_t>(random(16));
    }
  }
}

void copiapatron() {
  for (std::uint16_t y = 0; y < kLines; ++y) {
    for (std::uint16_t x = 0; x < state.rep; ++x) {
      state.patron[static_cast<std::uint16_t>(y * state.rep + x)] =
          static_cast<std::int8_t>(screen::getpixel(x, y));
    }
  }
}

void cogepatron(Table& table, std::uint16_t numlin, std::uint16_t ini, std::uint16_t fin) {
  // Entries ini to fin - 1 read store entries numlin x rep + i onwards; those past
  // the store's end (numlin + 1 = 480) are colour 0.
  const auto first = static_cast<std::uint16_t>(numlin * state.rep + ini);
  const std::size_t size = state.patron.size();
  for (std::uint16_t i = ini; i < fin; ++i) {
    const std::size_t index = static_cast<std::uint16_t>(first + (i - ini));
    table[i] = index < size ? static_cast<std::uint16_t>(state.patron[index]) : 0;
  }
}

}  // namespace stereo
