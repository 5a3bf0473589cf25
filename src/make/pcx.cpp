// PCX pictures of any size through the engine's codec.
#include "make/pcx.h"

#include <algorithm>

#include "engine/pcx/codec.h"
#include "make/limits.h"

namespace make_core {

namespace pcx = engine::pcx;

std::string describe(PcxReadProblem problem) {
  switch (problem) {
    case PcxReadProblem::short_header: return "a PCX file shorter than its header";
    case PcxReadProblem::not_rle: return "not an RLE PCX file";
    case PcxReadProblem::not_16_colours: return "a PCX file that is not 16 colours in 4 planes of 1 bit";
    case PcxReadProblem::no_pixels: return "a PCX file of no pixels";
    case PcxReadProblem::short_lines: return "a PCX file whose lines do not hold its width";
  }
  return "not a PCX file";
}

namespace {

// The window's corners are unsigned 16-bit numbers: a picture is up to 65536 lines
// high, and a corner past 32767 is no negative coordinate. Xmax - Xmin + 1 by
// Ymax - Ymin + 1, 0 or less when a maximum is below its minimum.
std::pair<int, int> window_of(const pcx::Header& header) {
  // Going through uint16_t first drops the sign: a stored Xmax of -1 becomes 65535, which with an
  // Xmin of 0 makes a width of 65536.
  const auto corner = [](std::int16_t v) { return static_cast<int>(static_cast<std::uint16_t>(v)); };
  return {corner(header.xmax()) - corner(header.xmin()) + 1, corner(header.ymax()) - corner(header.ymin()) + 1};
}

// The width the readers' messages name: the image readers' line limit, which a PCX
// line (kPcxMaxWidth) never reaches.
constexpr std::uint64_t kWidthWords = std::uint64_t{1} << 20;

}  // namespace

// The checks run from the header's presence to its line length, and the first to fail names the
// problem. So short_lines, the last one, implies a full header and a width and height of at least
// 1, which read_pcx relies on.
std::variant<PcxGeometry, PcxReadProblem> pcx_geometry(std::span<const std::uint8_t> bytes) {
  PcxGeometry g;
  if (bytes.size() < pcx::kHeaderSize) return PcxReadProblem::short_header;
  std::copy_n(bytes.begin(), pcx::kHeaderSize, g.header.bytes.begin());
  const pcx::Header& header = g.header;
  if (header.manufacturer() != pcx::kManufacturer || header.encoding() != pcx::kRleEncoding) {
    return PcxReadProblem::not_rle;
  }
  if (header.nplanes() != pcx::kPlaneCount || header.bits_per_pixel() != pcx::kBitsPerPixel) {
    return PcxReadProblem::not_16_colours;
  }
  const auto [width, height] = window_of(header);
  if (width <= 0 || height <= 0) return PcxReadProblem::no_pixels;
  const int bytes_per_line = header.bytes_per_line();
  // A plane line takes one bit a pixel, rounded up to whole bytes: a width of 641 needs (641 + 7)
  // / 8 = 81. With the upper bound, this also caps the width at 8 pixels for each byte the codec
  // allows.
  if (bytes_per_line < (width + 7) / 8 || bytes_per_line > pcx::kMaxBytesPerLine) return PcxReadProblem::short_lines;
  g.width = static_cast<std::uint32_t>(width);
  g.height = static_cast<std::uint32_t>(height);
  return g;
}

std::vector<Rgb> palette_of(const pcx::Header& header) {
  std::vector<Rgb> palette(16);
  const auto map = header.colormap();
  // The map holds three bytes a colour: colour 5 is at bytes 15, 16 and 17.
  for (std::size_t i = 0; i < 16; ++i) palette[i] = {map[3 * i], map[3 * i + 1], map[3 * i + 2]};
  return palette;
}

namespace {

// Decodes the lines of a checked geometry; `complete_lines` is set to the number of
// lines decoded before the data ran out (all of them when they did not).
PcxPicture decode_lines(std::span<const std::uint8_t> bytes, const PcxGeometry& g, std::uint32_t& complete_lines) {
  PcxPicture picture{engine::Surface(static_cast<int>(g.width), static_cast<int>(g.height)), g.header,
                     palette_of(g.header)};
  std::size_t position = pcx::kHeaderSize;
  bool ran_out = false;
  // Past the end this gives 0 and sets ran_out, so decoding still goes through every line. Data
  // that end exactly with the last byte needed do not set it.
  auto next = [&]() -> std::uint8_t {
    if (position < bytes.size()) return bytes[position++];
    ran_out = true;
    return 0;
  };
  // A scanline covers all planes of one line: 4 x 80 = 320 bytes at 80 bytes a plane.
  const int length = pcx::kPlaneCount * g.header.bytes_per_line();
  std::vector<std::uint8_t> scanline(static_cast<std::size_t>(length + picture.surface.row_bytes()) +
                                     pcx::kLongestPiece);
  // Kept outside the loop, so that what decode_scanline leaves in it at the end of one line
  // carries over to the next.
  pcx::RleState rle;
  complete_lines = g.height;
  for (int y = 0; y < static_cast<int>(g.height); ++y) {
    pcx::decode_scanline(next, scanline, length, rle);
    // Only the first short line is recorded: y is below g.height, so the equality holds just until
    // then. Data that stop within row 5 give 5, for the complete rows 0 to 4.
    if (ran_out && complete_lines == g.height) complete_lines = static_cast<std::uint32_t>(y);
    pcx::place_scanline(picture.surface, y, scanline, g.header);
  }
  return picture;
}

}  // namespace

// Drops the count of complete lines, so a file cut short still yields a picture of full size;
// read_pcx is the reader that refuses it.
std::variant<PcxPicture, PcxReadProblem> decode_pcx(std::span<const std::uint8_t> bytes) {
  auto checked = pcx_geometry(bytes);
  if (const auto* problem = std::get_if<PcxReadProblem>(&checked)) return *problem;
  std::uint32_t complete = 0;
  return decode_lines(bytes, std::get<PcxGeometry>(checked), complete);
}

Outcome<PcxPicture> read_pcx(std::span<const std::uint8_t> bytes, std::uint64_t max_pixels) {
  auto checked = pcx_geometry(bytes);
  if (const auto* problem = std::get_if<PcxReadProblem>(&checked)) {
    // A window of more pixels than the limit is said to be too large, whatever
    // else is wrong with its lines (a width past what a line holds, say).
    if (*problem == PcxReadProblem::short_lines) {
      // pcx_geometry returns the problem alone, so the window is worked out again from the bytes.
      // Both sides are at least 1 here, so the casts to unsigned cannot wrap.
      pcx::Header header;
      std::copy_n(bytes.begin(), pcx::kHeaderSize, header.bytes.begin());
      const auto [width, height] = window_of(header);
      const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
      if (w * h > max_pixels) return too_large_reason(w, h, kWidthWords, max_pixels);
    }
    return describe(*problem);
  }
  const PcxGeometry& g = std::get<PcxGeometry>(checked);
  // The width is within kPcxMaxWidth: the height is what may pass the pixel limit.
  if (std::uint64_t{g.width} * g.height > max_pixels) {
    // This must come before decode_lines, which allocates the whole surface from the header's
    // size. The product is taken in 64 bits so that it cannot wrap below the limit.
    return too_large_reason(g.width, g.height, kWidthWords, max_pixels);
  }
  std::uint32_t complete = 0;
  PcxPicture picture = decode_lines(bytes, g, complete);
  if (complete < g.height) {
    return "truncated PCX file: its pixel data stop in line " + std::to_string(complete + 1) + " of " +
           std::to_string(g.height);
  }
  return picture;
}

namespace {

// The header is kept along with the indices, so that encode_pcx can write the picture under it
// again. The colours come from that same header and therefore agree with it.
IndexedPicture indexed_of_surface(const engine::Surface& surface, const pcx::Header& header) {
  IndexedPicture picture;
  picture.width = static_cast<std::uint32_t>(surface.width());
  picture.height = static_cast<std::uint32_t>(surface.height());
  picture.colours = palette_of(header);
  picture.pcx_header = header;
  picture.indices.resize(std::size_t{picture.width} * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      picture.indices[std::size_t{y} * picture.width + x] =
          static_cast<std::uint16_t>(surface.get(static_cast<int>(x), static_cast<int>(y)));
    }
  }
  return picture;
}

}  // namespace

IndexedPicture indexed_of(const PcxPicture& pcx) { return indexed_of_surface(pcx.surface, pcx.header); }

DepthInput depth_of(const PcxPicture& pcx, unsigned top, bool wide) {
  const auto width = static_cast<std::uint32_t>(pcx.surface.width());
  const auto height = static_cast<std::uint32_t>(pcx.surface.height());
  DepthInput input{Levels(width, height, top, wide), pcx.header, pcx.palette};
  // Only 16 levels are possible, so they are worked out once and looked up for each pixel. With a
  // top of 255, index 1 gives 17 and index 15 gives 255. The lookup needs surface values of 0 to
  // 15.
  unsigned level_of[16];
  for (unsigned i = 0; i < 16; ++i) level_of[i] = scaled(i, 15, top);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      input.levels.set(std::size_t{y} * width + x, level_of[pcx.surface.get(static_cast<int>(x), static_cast<int>(y))]);
    }
  }
  return input;
}

std::optional<IndexedPicture> classic_screen(std::span<const std::uint8_t> bytes) {
  // The surface has the classic screen's size whatever size the file gives, so the result does
  // too.
  engine::Surface screen(pcx::kPictureWidth, pcx::kPictureHeight);
  pcx::Header header;
  if (pcx::decode(bytes, screen, header) != pcx::kHeaderUsable) return std::nullopt;
  return indexed_of_surface(screen, header);
}

bool classic_geometry(const pcx::Header& h) {
  // The corners are inclusive, hence the - 1: a picture 640 wide from 0 ends at 639.
  return pcx::test_header(h) == pcx::kHeaderUsable && h.xmin() == 0 && h.ymin() == 0 &&
         h.xmax() == pcx::kPictureWidth - 1 && h.ymax() == pcx::kPictureHeight - 1;
}

// Each message uses only the fields that encode_pcx fills for its problem; the others stay 0.
std::string PcxWriteError::describe() const {
  switch (problem) {
    case Problem::too_many_colours:
      return "PCX output holds 16 colours at most; this picture has " + std::to_string(colours);
    case Problem::too_large:
      return "PCX output holds at most " + std::to_string(kPcxMaxWidth) + " x " + std::to_string(kPcxMaxHeight) +
             " pixels (984 bytes a plane line); this picture is " + std::to_string(width) + " x " +
             std::to_string(height);
    case Problem::no_pixels: return "a picture of no pixels";
    case Problem::index_past_table: return "a colour index past the colour table";
  }
  return "cannot write PCX";
}

// A table of more than 16 entries is first compacted into a second picture, which goes through
// this function again. That picture has at most 16 colours, so the recursion is one level deep.
std::variant<std::vector<std::uint8_t>, PcxWriteError> encode_pcx(const IndexedPicture& picture) {
  using Problem = PcxWriteError::Problem;
  if (picture.colours.size() > 16) {
    // A table of more entries fits when the picture uses 16 of them or fewer: they
    // are renumbered in the table's order.
    std::vector<int> renumbered(picture.colours.size(), -1);
    for (const auto index : picture.indices) {
      // 0 only marks the entry as used; the loop below gives it its number. An index past the
      // table is passed over here and refused when the indices are rewritten.
      if (index < renumbered.size()) renumbered[index] = 0;
    }
    IndexedPicture compact;
    for (std::size_t i = 0; i < renumbered.size(); ++i) {
      if (renumbered[i] < 0) continue;
      // The next number is the count of colours kept so far: if entries 3, 7 and 19 are in use,
      // they become 0, 1 and 2.
      renumbered[i] = static_cast<int>(compact.colours.size());
      compact.colours.push_back(picture.colours[i]);
    }
    if (compact.colours.size() > 16) return PcxWriteError{Problem::too_many_colours, compact.colours.size()};
    // pcx_header is not carried over: its Colormap would not match the new numbers, so the second
    // call builds a header from the compacted colours.
    compact.width = picture.width;
    compact.height = picture.height;
    compact.indices.resize(picture.indices.size());
    for (std::size_t i = 0; i < picture.indices.size(); ++i) {
      if (picture.indices[i] >= renumbered.size()) return PcxWriteError{Problem::index_past_table};
      // Every index within the table was marked in the first pass, so no -1 is left to be cast
      // here.
      compact.indices[i] = static_cast<std::uint16_t>(renumbered[picture.indices[i]]);
    }
    return encode_pcx(compact);
  }
  if (picture.width == 0 || picture.height == 0) return PcxWriteError{Problem::no_pixels};
  // These limits also keep the later casts of width and height to int in range.
  if (picture.width > kPcxMaxWidth || picture.height > kPcxMaxHeight) {
    return PcxWriteError{Problem::too_large, 0, picture.width, picture.height};
  }
  pcx::Header header;
  if (picture.pcx_header) {
    // The file's own Colormap goes out with this header; picture.colours is written only into a
    // new one.
    header = *picture.pcx_header;
  } else {
    header = pcx::picture_header(static_cast<int>(picture.width), static_cast<int>(picture.height));
    header.set_palette_info(1);
    header.set_colours(picture.colours);
  }
  const engine::Surface surface =
      engine::surface_of(picture.indices, static_cast<int>(picture.width), static_cast<int>(picture.height));
  return pcx::encode(surface, header);
}

}  // namespace make_core
