// Ghost repeats: places where a stereogram repeats, besides at the separation of the
// surface that is there, at the separation of another surface nearby. Eyes that
// fuse the picture can lock onto such a repeat and see that surface again where it
// is not: the echo of a depth change further along the line that look-back makers
// leave. Unlike a reveal's echo pixels (see compare.h), this looks at the picture
// itself, so a decoder that settles on the right depth does not hide them, and at
// every pixel, near depth edges too, where such echoes lie. Eight pixels in a row
// repeat by chance one time in 16^8 with 16 random colours; a pattern with runs of
// one colour repeats more often.
#pragma once

#include <cstdint>
#include <span>

#include "reveal/picture.h"

namespace reveal {

struct Ghosts {
  std::int64_t pixels = 0;  // pixels with a ghost repeat
  double share = 0.0;       // of all pixels
};

/// Where a pixel's level is read: at the pair's centre (the eyes, and makers that
/// centre their pairs), or at the pair's right-hand pixel (look-back makers, whose
/// level at a pixel is the one it was made with).
enum class PairPlace { centred, right_end };

/// Counts the pixels whose pair at the shift far_shift - l of some level l more than
/// one level from their own repeats for each of `window` neighbouring pixels in a row,
/// where some pixel within two far shifts along the line has a true level within one
/// of l: another surface, repeated where it is not. `truth` holds the true level of
/// every pixel, row-major. Throws std::invalid_argument when the sizes differ,
/// far_shift is below 1 or the window below 1.
Ghosts ghost_repeats(const Picture& picture, std::span<const std::uint16_t> truth, int far_shift, PairPlace place,
                     int window = 8);

}  // namespace reveal
