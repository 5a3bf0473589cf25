// Depth maps of every kind the command reads, built in the tests from a depth
// function, and the check of the stereogram's own rule.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "alz/pictures.h"

namespace alz_test {

enum class Kind { grey8, grey16, palette, rgb, alpha };
std::string kind_name(Kind kind);
inline void PrintTo(Kind kind, std::ostream* os) { *os << kind_name(kind); }

/// Depth 0..65535 at (x, y).
using DepthFunction = std::function<std::uint16_t(std::uint32_t x, std::uint32_t y)>;

/// Flat steps of three heights, so that every line has long stretches of one level.
std::uint16_t steps(std::uint32_t x, std::uint32_t y);

/// The picture of `depth` in the given kind: grey PNG of 8 or 16 bits, palette PNG
/// of greys, RGB PPM of greys, or grey + alpha PAM (transparent where the depth is
/// 0).
std::vector<std::uint8_t> depth_file(Kind kind, std::uint32_t width, std::uint32_t height, const DepthFunction& depth);

/// The first pixel (x, y) that breaks the rule: on a line, where the level stays the
/// same over x - p .. x, for p the period at that level (P - level), and x - p is not
/// the pixel where the level changed, pixel x equals pixel x - p. (The pixel of a
/// rise may take its colour from past the new period, as the classic generator's
/// does.) An empty string when none breaks it.
std::string rule_breach(const alz::IndexedPicture& out, const alz::Levels& levels, unsigned period, bool cross_eyed);

}  // namespace alz_test
