// One stereogram by the classic method: depth levels and a pattern (or random dots)
// in, an indexed picture out, through the engine's pass.
#pragma once

#include <cstdint>

#include "make/pattern.h"
#include "make/picture.h"
#include "make/settings.h"

namespace make_core {

/// The largest pattern store: lines x period entries.
constexpr std::uint64_t kMaxStoreEntries = std::uint64_t{1} << 28;

/// Whether a make of `input` with `settings` is the classic program's run: a PCX
/// depth picture it reads whole (640 x 480 from (0, 0)) with levels 0 to 15.
bool classic_run(const DepthInput& input, const Settings& settings);

/// Makes the stereogram of a depth input whose levels run to settings.depth, at
/// least one period wide.
///
/// The pattern store has a row for every line: row y is the first `period` pixels of
/// the pattern's row y mod its height (the pattern at least `period` pixels wide), or
/// random colours 0 to 15. In a classic run a PCX pattern the classic program reads
/// gives the rows of the picture that program reads. The result keeps the header of
/// the PCX file its colours come from (the pattern, or the depth picture of a
/// random-dot run without greys), so that a PCX output of a classic run is the
/// classic file. The store and the picture are made on up to `threads` threads; the
/// result is the same for every count. Two-byte levels without guides become the
/// picture in their own memory.
Outcome<IndexedPicture> make_stereogram(DepthInput&& input, const Pattern* pattern, const Settings& settings,
                                        unsigned threads = 1);

/// The reason a depth map is refused: narrower than the period (linked: the far
/// separation), it has no room for one pair of pixels to link. "the depth map is 3
/// pixels wide, narrower than the period 125: it holds no stereogram".
std::string narrow_depth_map(std::uint32_t width, unsigned separation, bool linked);

/// The reason a pattern is refused for a period: "the pattern is 30 pixels wide,
/// narrower than the period 40".
std::string narrow_pattern(std::uint32_t width, unsigned period);

}  // namespace make_core
