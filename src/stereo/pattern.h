// The pattern store: rep colours for each of the 480 lines, filled once per run with
// random colours or from the first pixels of each row of the screen picture.
#pragma once

#include <cstdint>

#include "stereo/state.h"

namespace stereo {

/// Obtains the store of rep x 480 entries. False when the memory cannot be had.
bool allocate_store();

/// Makes the next store allocation fail, as when memory runs out. For tests.
void refuse_next_store();

/// Fills the store with random colours 0-15, row by row: 480 x rep draws.
void sorteapatron();

/// Fills the store from the screen: entry (y, x) is the colour of pixel (x, y).
void copiapatron();

/// Entries ini to fin - 1 of `table` receive store entries numlin x rep + i. Entries
/// past the end of the store (row 480, reached from line 479) receive colour 0.
void cogepatron(Table& table, std::uint16_t numlin, std::uint16_t ini, std::uint16_t fin);

}  // namespace stereo
