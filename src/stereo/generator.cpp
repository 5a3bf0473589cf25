#include "stereo/generator.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "screen/graphics.h"
#include "stereo/pattern.h"
#include "stereo/random.h"
#include "stereo/state.h"

namespace stereo {

namespace {

constexpr std::uint16_t kTopLevel = 15;
constexpr std::uint16_t kLineWidth = 640;

void touch(std::uint16_t position) {
  state.highest_position = std::max(state.highest_position, position);
}

void scan_line(std::uint16_t numlin, bool inverted) {
  if (numlin >= kLines) return;  // line 480: its level never changes, so it draws nothing
  auto& period = state.aleatorio;
  std::uint16_t previous = 0;
  state.maximo = state.rep;
  cogepatron(period, numlin, 0, static_cast<std::uint16_t>(2 * state.maximo));
  cogepatron(state.aleatorio2, numlin, 0, static_cast<std::uint16_t>(2 * state.maximo));
  std::uint16_t j = 0;
  // With CASO 1 the level is 15 - colour, which for colours 0-15 is colour XOR 15.
  const std::uint16_t flip = inverted ? kTopLevel : 0;
  // Pixels go left to right in groups of 8, one display byte each, so that the
  // compiler can unroll a group with every bit position known.
  for (std::uint16_t group = 0; group < kLineWidth / 8; ++group) {
#pragma GCC unroll 8
    for (std::uint16_t bit = 0; bit < 8; ++bit) {
      const auto x = static_cast<std::uint16_t>(8 * group + bit);
      const auto level = static_cast<std::uint16_t>(screen::getpixel(x, numlin) ^ flip);
      if (level != previous) {
        if (level < previous) {
          adelante(j, static_cast<std::uint16_t>(previous - level));
        } else {
          atras(j, static_cast<std::uint16_t>(level - previous));
        }
        previous = level;
      }
      screen::putpixel(x, numlin, period[j]);
      // (j + 1) mod maximo: j + 1 never reaches 2 x maximo, since j lies at most 15
      // places past the period and maximo is at least 25.
      ++j;
      if (j >= state.maximo) j = static_cast<std::uint16_t>(j - state.maximo);
    }
  }
}

}  // namespace

// The edits move entries with memmove and memcpy. For atras, positions ini to
// maximo - 1 take the entries k places on, read in ascending order before they are
// overwritten; for adelante, positions maximo down to ini + 1 move up by k, in
// descending order. Both are exactly the copy of an overlapping range that memmove
// makes.

void genera(std::uint16_t ini, std::uint16_t fin) {
  const auto d = static_cast<std::uint16_t>(fin - ini);
  const std::uint16_t r = random(static_cast<std::uint16_t>(state.rep - d));
  if (fin <= ini) return;
  assert(fin <= kTableSize && r + d <= kTableSize);
  std::memcpy(&state.aleatorio[ini], &state.aleatorio2[r], d * sizeof(std::uint16_t));
  touch(static_cast<std::uint16_t>(std::max<int>(fin - 1, r + d - 1)));
}

void adelante(std::uint16_t ini, std::uint16_t salto) {
  const auto k = static_cast<std::uint16_t>(NPUNTOS * salto);
  if (state.maximo > ini) {
    const auto moved = static_cast<std::uint16_t>(state.maximo - ini);  // positions ini + 1 to maximo
    assert(state.maximo + k < kTableSize);
    std::memmove(&state.aleatorio[ini + 1 + k], &state.aleatorio[ini + 1], moved * sizeof(std::uint16_t));
    touch(static_cast<std::uint16_t>(state.maximo + k));
  }
  state.maximo = static_cast<std::uint16_t>(state.maximo + k);
  genera(ini, static_cast<std::uint16_t>(ini + k));
}

void atras(std::uint16_t ini, std::uint16_t salto) {
  const auto k = static_cast<std::uint16_t>(NPUNTOS * salto);
  if (state.maximo > ini) {
    const auto moved = static_cast<std::uint16_t>(state.maximo - ini);  // positions ini to maximo - 1
    assert(state.maximo + k <= kTableSize);
    std::memmove(&state.aleatorio[ini], &state.aleatorio[ini + k], moved * sizeof(std::uint16_t));
    touch(static_cast<std::uint16_t>(state.maximo - 1 + k));
  }
  state.maximo = static_cast<std::uint16_t>(state.maximo - k);
}

void rastrealinea(std::uint16_t numlin) { scan_line(numlin, state.paralelo != 0); }

void pantalla() {
  const bool inverted = state.paralelo != 0;  // read once for the whole picture
  for (std::uint16_t i = 0; i <= kLines; ++i) {
    scan_line(static_cast<std::uint16_t>(i & 1 ? i : kLines - i), inverted);
  }
}

}  // namespace stereo
