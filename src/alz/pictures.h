// The pictures alz reads and writes: depth maps and pattern or colour pictures from
// PNG, PNM or PCX bytes (chosen by content), and the encoders of indexed pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/pcx/header.h"
#include "engine/surface/surface.h"
#include "image/picture.h"

namespace alz {

/// A value or the short reason there is none (lower case, no full stop).
template <typename T>
struct Outcome {
  std::variant<T, std::string> content;
  Outcome(T value) : content(std::move(value)) {}                  // NOLINT: implicit on purpose
  Outcome(std::string reason) : content(std::move(reason)) {}      // NOLINT: implicit on purpose
  bool ok() const { return content.index() == 0; }
  T& value() { return std::get<0>(content); }
  const std::string& reason() const { return std::get<1>(content); }
};

/// A PCX picture of 16 colours in 4 planes of 1 bit, of the size its header gives.
struct PcxPicture {
  engine::Surface surface{0, 0};
  engine::pcx::Header header;
  std::vector<image::Rgb> palette;  // the 16 colours of the Colormap
};

/// Decodes a 16-colour, 4-plane RLE PCX file of any size: line Ymin lands on row 0.
/// Data that stop early read as 0, as the classic reader does.
Outcome<PcxPicture> decode_pcx(std::span<const std::uint8_t> bytes);

/// Depth levels 0..D of a picture, one byte a pixel while D is below 256.
class Levels {
 public:
  Levels() = default;
  /// Two bytes a level when `wide` or top is 256 or more; one otherwise.
  Levels(std::uint32_t width, std::uint32_t height, unsigned top, bool wide = false);
  /// Two-byte levels of width x height depth values 0..65535, scaled in their own
  /// memory (see assign_scaled).
  Levels(std::uint32_t width, std::uint32_t height, unsigned top, std::vector<std::uint16_t>&& values);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  unsigned top() const { return top_; }
  unsigned at(std::size_t index) const { return narrow_.empty() ? wide_[index] : narrow_[index]; }
  void set(std::size_t index, unsigned level) {
    if (narrow_.empty()) {
      wide_[index] = static_cast<std::uint16_t>(level);
    } else {
      narrow_[index] = static_cast<std::uint8_t>(level);
    }
  }
  /// Sets every level from depth values 0..65535, value v to round(v x top / 65535).
  void assign_scaled(std::span<const std::uint16_t> values);
  /// Copies row y into `out` (width() entries).
  void row(std::uint32_t y, std::span<std::uint16_t> out) const;
  void release() {
    narrow_ = {};
    wide_ = {};
  }
  /// All levels, row after row: one byte each while top() is below 256 (narrow, and
  /// wide empty), two bytes each otherwise (wide, and narrow empty).
  std::span<const std::uint8_t> narrow() const { return narrow_; }
  std::span<const std::uint16_t> wide() const { return wide_; }
  /// Hands over the two-byte levels, leaving none.
  std::vector<std::uint16_t> take_wide() { return std::move(wide_); }

 private:
  std::uint32_t width_ = 0, height_ = 0;
  unsigned top_ = 0;
  std::vector<std::uint8_t> narrow_;
  std::vector<std::uint16_t> wide_;
};

/// A depth map read for the generator: levels 0..top and what came with it.
struct DepthInput {
  Levels levels;
  std::optional<engine::pcx::Header> pcx_header;  // a PCX input's header
  std::vector<image::Rgb> pcx_palette;             // and its 16 colours
};

/// Reads a depth map of any supported kind with depth values mapped onto 0..top:
/// a PCX colour index i becomes round(i x top / 15), a PNG or PNM depth value v
/// (0..65535) round(v x top / 65535). With `wide`, the levels take two bytes each
/// whatever the top, and those of a PNG or PNM file are the decoded values' own
/// memory: 2 bytes a pixel in all.
Outcome<DepthInput> read_depth(std::span<const std::uint8_t> bytes, unsigned top, bool wide = false);

/// An indexed picture: a colour table and one index a pixel.
struct IndexedPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<image::Rgb> colours;
  std::vector<std::uint16_t> indices;
  std::optional<engine::pcx::Header> pcx_header;  // when read from a PCX file
};

/// Reads the colour view of any supported picture.
Outcome<IndexedPicture> read_indexed(std::span<const std::uint8_t> bytes);

/// A colour view with the text chunks its file carries (a PNG's, in file order; PNM
/// and PCX pictures have none).
struct AnnotatedPicture {
  IndexedPicture picture;
  std::vector<image::TextEntry> text;
};

/// Reads the colour view of any supported picture, as read_indexed, and its text.
Outcome<AnnotatedPicture> read_annotated(std::span<const std::uint8_t> bytes);

/// The 16 grey values of a depth view (0..65535) from a PCX colour index.
std::uint16_t pcx_index_depth(unsigned index);

enum class Format { png, pcx, pgm, ppm };

/// The format named by a word ("png", "pcx", "pgm", "ppm").
std::optional<Format> format_named(const std::string& word);
/// The format of a file name's extension (.png, .pcx, .pgm, .ppm, .pnm for PPM).
std::optional<Format> format_of_path(const std::string& path);
const char* extension_of(Format format);

/// What a PNG carries beside the pixels.
struct PngExtras {
  std::vector<image::TextEntry> text;
  std::optional<double> dpi;
  /// Threads that compress the image data; the bytes are the same for any count.
  unsigned threads = 1;
};

/// PCX files hold at most this many pixels a line: 984 bytes a plane.
constexpr std::uint32_t kPcxMaxWidth = 984 * 8;
constexpr std::uint32_t kPcxMaxHeight = 32767;

/// Encodes an indexed picture. PCX needs 16 colours or fewer in use (a larger table
/// is cut down to the colours used, in its order) and a size within the PCX limits; its header is `pcx_header` with the picture's geometry, or a new
/// one holding the colour table. PGM stores each colour's luma.
Outcome<std::vector<std::uint8_t>> encode(const IndexedPicture& picture, Format format, const PngExtras& extras);

}  // namespace alz
