// Everything the stereogram generator keeps between calls: the settings, the random
// source, the pattern store and the two tables of the line generator.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace stereo {

constexpr std::uint16_t NPUNTOS = 1;      // entries inserted or removed per level of change
constexpr std::size_t kTableSize = 200;
constexpr std::uint16_t kLines = 480;

using Table = std::array<std::uint16_t, kTableSize>;

struct State {
  std::uint16_t rep = 0;                  // pattern width, 40 to 100 once accepted
  std::uint16_t paralelo = 0;             // non-zero: the level of a pixel is 15 - its colour
  std::uint32_t random_state = 1;         // never reseeded
  std::vector<std::int8_t> patron;        // rep x 480 colours, row-major
  bool refuse_store = false;              // the next store allocation fails (for tests)
  std::uint16_t maximo = 0;               // current period length
  Table aleatorio{};                      // the period table
  Table aleatorio2{};                     // the source table: the line's pattern
  std::uint16_t highest_position = 0;     // highest table position touched by an edit
};

extern State state;
inline void reset() { state = State{}; }

}  // namespace stereo
