// Colouring a linked line. Samples are coloured from left to right: a sample linked to
// an earlier one takes that one's colour, and a free sample (the leftmost of its group)
// takes a colour from the caller's free-colour source. The source is asked at most once
// per output pixel, only for pixels that hold a free sample, in increasing order, and
// every free sample of that pixel gets the one answer.
//
// Why one answer per output pixel, and why the output shows one sample of each pixel
// rather than the mean of its samples: oversampled links join samples whose distance is
// no whole number of pixels. If free samples drew colours of their own, the sample a
// pixel shows would be joined only to samples that other pixels do not show, and the
// picture would lose its repeats. With one colour per pixel the free texture is made of
// whole pixels, and the sample each pixel shows reproduces it shifted by the separation
// to the nearest sample: the repeats stay sharp, every colour stays one of the palette's,
// and the eyes fuse depth in fractions of a pixel. A mean would blur the dots together
// and leave the indexed palette. With oversample 1 every sample is its own pixel and the
// output is the sample line itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "linked/settings.h"

namespace linked {

/// The sample an output pixel shows: its middle one, rounded to the right
/// (pixel p of an oversampled line shows sample p x oversample + oversample / 2).
constexpr std::size_t shown_sample(int oversample) { return static_cast<std::size_t>(oversample) / 2; }

/// Free colours by random draw: each pixel asked gets draw(count), a colour from 0 to
/// count - 1. Draw is any function object std::uint16_t(std::uint16_t n) giving 0 to
/// n - 1; it is held by reference, so its stream goes on from call to call.
template <class Draw>
class RandomColours {
 public:
  explicit RandomColours(Draw& draw, std::uint16_t count = 16) : draw_(draw), count_(count) {}
  std::uint16_t operator()(std::size_t /*x*/) { return draw_(count_); }
  std::uint16_t operator()(std::size_t /*y*/, std::size_t /*x*/) { return draw_(count_); }

 private:
  Draw& draw_;
  std::uint16_t count_;
};

/// Free colours from one pattern row: pixel x takes entry x mod the row's length
/// (colour 0 from an empty row).
class PatternRow {
 public:
  explicit PatternRow(std::span<const std::uint16_t> row) : row_(row) {}
  std::uint16_t operator()(std::size_t x) const { return row_.empty() ? 0 : row_[x % row_.size()]; }

 private:
  std::span<const std::uint16_t> row_;
};

/// Free colours from a pattern picture of `rows` rows of `width` entries, row-major:
/// pixel x of line y takes entry x mod width of row y mod rows (colour 0 from an empty
/// pattern, or from one shorter than rows x width).
class Pattern {
 public:
  Pattern(std::span<const std::uint16_t> entries, std::size_t width, std::size_t rows)
      : entries_(entries), width_(width), rows_(rows) {}
  std::uint16_t operator()(std::size_t y, std::size_t x) const {
    if (width_ == 0 || rows_ == 0 || entries_.size() / width_ < rows_) return 0;
    return entries_[(y % rows_) * width_ + x % width_];
  }

 private:
  std::span<const std::uint16_t> entries_;
  std::size_t width_;
  std::size_t rows_;
};

/// Colours the samples of a linked line (same[] from Linker::same()) as said above;
/// `free(x)` gives the colour of output pixel x's free samples. LineSize when the two
/// spans differ in length or the length is no whole number of pixels, BadLinks when a
/// link points right of its own sample; `colours` is then left as it was.
template <class FreeColour>
Problem colour_samples(std::span<const std::uint32_t> same, int oversample, FreeColour&& free,
                       std::span<std::uint16_t> colours) {
  if (oversample < 1 || oversample > kMaxOversample) return Problem::Oversample;
  const auto n = static_cast<std::size_t>(oversample);
  if (same.size() != colours.size() || same.size() % n != 0) return Problem::LineSize;
  for (std::size_t i = 0; i < same.size(); ++i) {
    if (same[i] > i) return Problem::BadLinks;
  }
  std::size_t asked = 0;  // one past the last pixel whose free colour is known
  std::uint16_t free_colour = 0;
  for (std::size_t i = 0; i < same.size(); ++i) {
    if (same[i] != i) {
      colours[i] = colours[same[i]];
      continue;
    }
    const std::size_t pixel = i / n;
    if (asked != pixel + 1) {
      free_colour = static_cast<std::uint16_t>(free(pixel));
      asked = pixel + 1;
    }
    colours[i] = free_colour;
  }
  return Problem::None;
}

/// Reduces a coloured sample line to output pixels: out[p] = samples[p x oversample +
/// shown_sample(oversample)]. LineSize when out x oversample is not the sample count.
Problem reduce(std::span<const std::uint16_t> samples, int oversample, std::span<std::uint16_t> out);

}  // namespace linked
