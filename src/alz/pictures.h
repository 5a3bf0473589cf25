// The pictures alz reads and writes: depth maps and pattern or colour pictures from
// PNG, JPEG, WebP, TIFF, PNM or PCX bytes (chosen by content), and the encoders of indexed pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/picture.h"
#include "make/pattern.h"
#include "make/pcx.h"
#include "make/picture.h"

namespace alz {

using make_core::DepthInput;
using make_core::IndexedPicture;
using make_core::kPcxMaxHeight;
using make_core::kPcxMaxWidth;
using make_core::Levels;
using make_core::Outcome;
using make_core::pcx_index_depth;

/// Reads a depth map of any supported kind with depth values mapped onto 0..top:
/// a PCX colour index i becomes round(i x top / 15), a PNG or PNM depth value v
/// (0..65535) round(v x top / 65535). With `wide`, the levels take two bytes each
/// whatever the top, and those of a PNG or PNM file are the decoded values' own
/// memory: 2 bytes a pixel in all.
Outcome<DepthInput> read_depth(std::span<const std::uint8_t> bytes, unsigned top, bool wide = false);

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

/// Reads a pattern picture: its colour view, and for a PCX file the classic program
/// reads, the picture that program reads.
Outcome<make_core::Pattern> read_pattern(std::span<const std::uint8_t> bytes);

enum class Format { png, pcx, pgm, ppm };

/// The format named by a word ("png", "pcx", "pgm", "ppm").
std::optional<Format> format_named(const std::string& word);
/// The format of a file name's extension (.png, .pcx, .pgm, .ppm, .pnm for PPM).
std::optional<Format> format_of_path(const std::string& path);
const char* extension_of(Format format);

/// What a PNG carries beside the pixels; a PGM or PPM carries the text as header
/// comments (image/pnm_writer.h).
struct PngExtras {
  std::vector<image::TextEntry> text;
  std::optional<double> dpi;
  /// Threads that compress the image data; the bytes are the same for any count.
  unsigned threads = 1;
};

/// Encodes an indexed picture. PCX needs 16 colours or fewer in use (a larger table
/// is cut down to the colours used, in its order) and a size within the PCX limits; its header is `pcx_header` with the picture's geometry, or a new
/// one holding the colour table. PGM stores each colour's luma.
Outcome<std::vector<std::uint8_t>> encode(const IndexedPicture& picture, Format format, const PngExtras& extras);

}  // namespace alz
