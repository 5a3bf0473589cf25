// PCX pictures of 16 colours in 4 planes of 1 bit, of any size, in and out, through
// the engine's codec.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/pcx/header.h"
#include "engine/surface/surface.h"
#include "make/outcome.h"
#include "make/picture.h"
#include "make/pixels.h"

namespace make_core {

/// PCX files hold at most this many pixels a line: 984 bytes a plane.
constexpr std::uint32_t kPcxMaxWidth = 984 * 8;
constexpr std::uint32_t kPcxMaxHeight = 32767;

/// Why a PCX file is not read.
enum class PcxReadProblem {
  short_header,    // shorter than its header
  not_rle,         // Manufacturer or Encoding wrong
  not_16_colours,  // not 4 planes of 1 bit
  no_pixels,       // Xmax < Xmin or Ymax < Ymin (unsigned, as the format has them)
  short_lines,     // BytesPerLine does not hold the width, or is past the codec's limit
};

/// "a PCX file shorter than its header", "not an RLE PCX file", ...
std::string describe(PcxReadProblem problem);

/// The header of a PCX file and the size it gives.
struct PcxGeometry {
  engine::pcx::Header header;
  std::uint32_t width = 0, height = 0;
};

/// The header and size of a file, checked: what decode_pcx would read.
std::variant<PcxGeometry, PcxReadProblem> pcx_geometry(std::span<const std::uint8_t> bytes);

/// A PCX picture at its own size, with its header and its 16 colours.
struct PcxPicture {
  engine::Surface surface{0, 0};
  engine::pcx::Header header;
  std::vector<Rgb> palette;  // the 16 colours of the Colormap
};

/// Decodes a file at its own size, Xmax - Xmin + 1 by Ymax - Ymin + 1: line Ymin
/// lands on row 0. Data that stop early read as 0, as the classic reader does. No
/// limit but the header's: a caller checks pcx_geometry's size first.
std::variant<PcxPicture, PcxReadProblem> decode_pcx(std::span<const std::uint8_t> bytes);

/// A PCX file read the way every other reader of alz reads: a picture of more than
/// `max_pixels` is refused before anything is allocated (with the other readers'
/// words, make/limits.h), and one whose pixel data stop before its last line is
/// refused as truncated. The reason is a problem's description otherwise.
Outcome<PcxPicture> read_pcx(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels = kMaxPixels);

/// The 16 colours of a header's Colormap.
std::vector<Rgb> palette_of(const engine::pcx::Header& header);

/// The picture's colour view: its indices, its palette and its header.
IndexedPicture indexed_of(const PcxPicture& pcx);

/// The depth input of a PCX picture: colour index i is level round(i x top / 15).
DepthInput depth_of(const PcxPicture& pcx, unsigned top, bool wide = false);

/// Whether a file is one the classic program reads as a picture (its header test
/// passes) and, if so, the picture it reads: 640 x 480, line y of the file on row y
/// (rows from Ymin to 479, at most as many as the file has lines), each line's
/// pixels from column 0 up to the file's width, the rest 0.
std::optional<IndexedPicture> classic_screen(std::span<const std::uint8_t> bytes);

/// Whether a header is one the classic program reads whole: usable, 640 x 480 from
/// (0, 0).
bool classic_geometry(const engine::pcx::Header& header);

/// Why an indexed picture is not written as PCX.
struct PcxWriteError {
  enum class Problem { too_many_colours, too_large, no_pixels, index_past_table } problem;
  std::size_t colours = 0;            // too_many_colours: the colours in use
  std::uint32_t width = 0, height = 0;  // too_large
  /// "PCX output holds 16 colours at most; this picture has 20", ...
  std::string describe() const;
};

/// Encodes an indexed picture. PCX holds 16 colours or fewer in use (a larger table
/// is cut down to the colours used, in its order) and a size within the PCX limits;
/// its header is `pcx_header` with the picture's geometry, or a new one holding the
/// colour table.
std::variant<std::vector<std::uint8_t>, PcxWriteError> encode_pcx(const IndexedPicture& picture);

}  // namespace make_core
