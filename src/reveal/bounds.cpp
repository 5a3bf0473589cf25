/*
 * Turns settings into either a reason for refusal, worded for the user, or nullopt. Both overloads
 * stop at the first rule broken, so later tests can rely on earlier ones, and both share the level
 * limit and its wording.
 */
#include "reveal/bounds.h"

#include <stdexcept>

namespace reveal {

namespace {

std::string levels_reason(long long levels) {
  return "its " + std::to_string(levels) + " levels are more than the " + std::to_string(kMostLevelsFromPicture) +
         " a picture's parameters may ask for";
}

std::string number(double value) {
  std::string text = std::to_string(value);
  // Six decimals come in, so 250.500000 becomes 250.5, while 250.000000 becomes 250. with its
  // point left to drop.
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> beyond_picture(const Options& options, int width) {
  if (options.period) {
    if (*options.period < 2) return "the period " + std::to_string(*options.period) + " is below 2";
    if (*options.period >= width) {
      return "the period " + std::to_string(*options.period) + " is not below the picture's width (" +
             std::to_string(width) + " pixels)";
    }
  }
  if (options.depth) {
    if (*options.depth < 0) return "the depth " + std::to_string(*options.depth) + " is negative";
    if (options.period && *options.depth >= *options.period) {
      return "the depth " + std::to_string(*options.depth) + " is not below the period " +
             std::to_string(*options.period);
    }
    // Widened before adding 1, so the largest int cannot overflow; depth 511 gives 512 levels and
    // passes, 512 is refused.
    const long long levels = static_cast<long long>(*options.depth) + 1;
    if (levels > kMostLevelsFromPicture) return "the depth " + std::to_string(*options.depth) + ": " + levels_reason(levels);
  }
  return std::nullopt;
}

std::optional<std::string> beyond_picture(const Geometry& geometry, int width) {
  LevelRange range;
  try {
    range = level_range(geometry);
  } catch (const std::invalid_argument& e) {
    // The exception's own text becomes the reason; other exception types pass through to the
    // caller.
    return std::string(e.what());
  }
  // Columns run from 0 to width - 1, so a shift equal to the width already has no pair.
  if (range.far_shift >= width) {
    return "the eye separation of " + number(geometry.eye_px) + " pixels does not fit the picture: its far pairs lie " +
           std::to_string(range.far_shift) + " pixels apart, the picture is " + std::to_string(width) + " wide";
  }
  const long long levels = static_cast<long long>(range.depth) + 1;
  if (levels > kMostLevelsFromPicture) return "the geometry: " + levels_reason(levels);
  return std::nullopt;
}

}  // namespace reveal
