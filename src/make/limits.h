// The words every reader uses for a picture past the size limits, so that a PNG, a
// PNM and a PCX file too large say the same thing and name the limit they pass.
// Inline: the page's build compiles the make core's sources one by one.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace make_core {

/// 2^k for a power of two of 1024 or more (2^28), else the number written out.
inline std::string limit_words(std::uint64_t limit) {
  if (limit >= 1024 && std::has_single_bit(limit)) return "2^" + std::to_string(std::countr_zero(limit));
  return std::to_string(limit);
}

/// "picture too large (W x H): wider than the 2^20 pixels a line may be" when the
/// width passes `max_width`, else "picture too large (W x H): more than the 2^28
/// pixels a picture may have".
inline std::string too_large_reason(std::uint64_t width, std::uint64_t height, std::uint64_t max_width,
                                    std::uint64_t max_pixels) {
  // Appended piece by piece: GCC 12's -Wrestrict misreads "(" + std::string at -O3.
  std::string text = "picture too large (";
  text += std::to_string(width);
  text += " x ";
  text += std::to_string(height);
  text += "): ";
  if (width > max_width) {
    text += "wider than the ";
    text += limit_words(max_width);
    text += " pixels a line may be";
  } else {
    text += "more than the ";
    text += limit_words(max_pixels);
    text += " pixels a picture may have";
  }
  return text;
}

}  // namespace make_core
