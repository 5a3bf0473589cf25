// The program's line generator and picture pass over the engine's. A line is
// coloured left to right from the period table, read cyclically with period
// maximo = rep - level. Where the depth level changes, the table is edited at the
// current position: a rise removes entries, a fall inserts a run taken at a random
// place of the line's own pattern row. Positions are unsigned 16-bit here.
#pragma once

#include <cstdint>

#include "alzura/stereo/state.h"
#include "engine/surface/surface.h"

namespace stereo {

/// Fills period-table positions ini to fin - 1 with source-table entries r to
/// r + fin - ini - 1, where r = random(rep - (fin - ini)): one draw, also when
/// fin <= ini, which fills nothing.
void genera(State& s, std::uint16_t ini, std::uint16_t fin);

/// Inserts NPUNTOS x salto entries at position ini: moves positions maximo down to
/// ini + 1 up by that many, grows maximo and fills ini onwards with genera. The old
/// entry at ini is overwritten; the position just past the new run keeps its entry.
void adelante(State& s, std::uint16_t ini, std::uint16_t salto);

/// Removes NPUNTOS x salto entries at position ini: positions ini up to maximo - 1
/// take the entries that many places further on, and maximo shrinks.
void atras(State& s, std::uint16_t ini, std::uint16_t salto);

/// Turns row numlin of the picture from depth picture into stereogram, pixel by
/// pixel; each pixel is read just before it is overwritten. Line 480 lies below the
/// picture and leaves no trace.
void rastrealinea(State& s, engine::Surface& picture, std::uint16_t numlin);

/// The picture pass: lines 480, 1, 478, 3, ..., 2, 479, 0, that is for i from 0 to
/// 480 the odd line i or the even line 480 - i.
void pantalla(State& s, engine::Surface& picture);

}  // namespace stereo
