// The one table of standard problem wordings.
#include "image/result.h"

namespace image {

// Turns a problem value into a string literal, so the pointer that error_of() builds its reason
// from stays valid for the whole run and is never freed.
const char* describe(Problem problem) {
  switch (problem) {
    case Problem::unknown_format: return "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture";
    case Problem::not_handled: return "a PCX picture, not decoded by these readers";
    case Problem::truncated: return "truncated picture data";
    case Problem::corrupt: return "corrupt picture data";
    case Problem::unsupported: return "unsupported kind of picture";
    case Problem::empty: return "empty picture";
    case Problem::too_large: return "picture too large";
    case Problem::out_of_memory: return "not enough memory for the picture";
    case Problem::bad_argument: return "inconsistent picture to write";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return "unknown problem";
}

}  // namespace image
