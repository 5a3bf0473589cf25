// The step shared by the readers: rows of samples, as a decoder meets them, turned
// straight into one of the two compact views. Readers never hold the picture in
// their own representation; a sink holds only its view plus small lookup tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image/picture.h"
#include "image/result.h"

namespace image::detail {

/// How a decoder's samples are laid out: 1 to 4 channels per pixel (grey, grey +
/// alpha, RGB, RGB + alpha) of values 0..maxval, or one palette index per pixel.
struct SampleFormat {
  unsigned channels = 1;
  std::uint32_t maxval = 255;
  /// Grey or RGB only: pixels of exactly these samples are fully transparent.
  std::optional<std::array<std::uint16_t, 3>> transparent;
  /// Palette inputs: the entries and their alpha (missing alpha entries are opaque).
  bool indexed = false;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> palette_alpha;
};

/// Receives a picture row by row. A reader calls begin() once, then put() for every
/// row (or, for an interlaced picture, every row of every pass), then finish().
/// Samples are never above the format's maxval; the readers check that.
class RowSink {
 public:
  virtual ~RowSink() = default;
  /// `scattered`: rows arrive as interlace passes, not in raster order.
  virtual std::optional<Error> begin(std::uint32_t width, std::uint32_t height, const SampleFormat& format,
                                     bool scattered) = 0;
  /// One row's pixels for row y, landing at columns x0, x0 + dx, x0 + 2 dx, ...;
  /// `samples` holds channels x count values.
  virtual std::optional<Error> put(std::span<const std::uint16_t> samples, std::uint32_t y, std::uint32_t x0,
                                   std::uint32_t dx) = 0;
  virtual std::optional<Error> finish() = 0;
};

/// Checks a picture's size against the limits: an error for 0 pixels or too many.
std::optional<Error> check_size(std::uint64_t width, std::uint64_t height, const ReadLimits& limits);

/// Bits needed for a sample of value maxval: 1 for 1, 8 for 255, 10 for 1000.
std::uint32_t bits_for(std::uint32_t maxval);

class DepthSink final : public RowSink {
 public:
  explicit DepthSink(DepthMap& out) : out_(out) {}
  std::optional<Error> begin(std::uint32_t width, std::uint32_t height, const SampleFormat& format,
                             bool scattered) override;
  std::optional<Error> put(std::span<const std::uint16_t> samples, std::uint32_t y, std::uint32_t x0,
                           std::uint32_t dx) override;
  std::optional<Error> finish() override;

 private:
  DepthMap& out_;
  SampleFormat format_;
  bool scattered_ = false;
  std::vector<std::uint16_t> to16_;           // sample -> 0..65535
  std::vector<std::uint16_t> palette_depth_;  // palette entry -> depth
};

class ColourSink final : public RowSink {
 public:
  explicit ColourSink(ColourPicture& out) : out_(out) {}
  std::optional<Error> begin(std::uint32_t width, std::uint32_t height, const SampleFormat& format,
                             bool scattered) override;
  std::optional<Error> put(std::span<const std::uint16_t> samples, std::uint32_t y, std::uint32_t x0,
                           std::uint32_t dx) override;
  std::optional<Error> finish() override;

 private:
  std::uint16_t index_of(Rgb colour);
  std::uint64_t* find_slot(std::uint32_t key);
  void insert(std::uint32_t key, std::uint16_t index);
  void reduce();
  void renumber_in_raster_order();

  ColourPicture& out_;
  SampleFormat format_;
  bool scattered_ = false;
  std::vector<std::uint8_t> to8_;    // sample -> 0..255
  // Open-addressing hash of the table, at most half full, grown from a small
  // size so that a picture of few colours keeps it in the nearest cache.
  // A slot is 0 when empty, else colour (r << 16 | g << 8 | b) << 32 | (index + 1).
  std::vector<std::uint64_t> slots_;
  unsigned slot_bits_ = 0;
  bool have_last_ = false;
  Rgb last_colour_;
  std::uint16_t last_index_ = 0;
};

}  // namespace image::detail
