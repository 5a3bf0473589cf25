// The pattern store of a run: rep colours for each of the 480 lines, filled once per
// run with random colours or from the first pixels of each row of the screen picture.
#pragma once

#include <cstdint>
#include <span>

#include "alzura/stereo/state.h"
#include "engine/surface/surface.h"

namespace stereo {

/// Obtains the store of rep x 480 entries. False when the memory cannot be had.
bool allocate_store(State& s);

/// Fills the store with random colours 0-15, row by row: 480 x rep draws.
void sorteapatron(State& s);

/// Fills the store from the picture: entry (y, x) is the colour of pixel (x, y).
void copiapatron(State& s, const engine::Surface& picture);

/// Entries ini to fin - 1 of `table` receive store entries numlin x rep + i. Entries
/// past the end of the store (row 480, reached from line 479) receive colour 0.
void cogepatron(const State& s, std::span<Colour> table, std::uint16_t numlin, std::uint16_t ini, std::uint16_t fin);

}  // namespace stereo
