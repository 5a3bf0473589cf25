// PCX pictures of any size: what is written reads back whole, each kind of bad file
// is refused with its reason, and the picture the classic program reads from a file
// of another size.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "make/pcx.h"

namespace {

using make_core::IndexedPicture;

// Builds a test picture of 16 colours whose index at (x, y) is (3x + 5y + xy) mod 16; at (2, 1)
// that is 6 + 5 + 2 = 13. Along row y the index grows by 3 + y a pixel, so most rows change at
// each pixel, while row 13 grows by 16 and is a single run. The run-length coder thus meets both
// kinds of line in a tall picture.
IndexedPicture pattern_picture(std::uint32_t width, std::uint32_t height) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  for (unsigned i = 0; i < 16; ++i) {
    // Red climbs from 0 to 240 while green falls from 255 to 15, so all 16 colours differ and a
    // swapped table entry shows.
    p.colours.push_back({static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(255 - 16 * i), 7});
  }
  // The width is widened to size_t before the multiplication, so the product is not cut to 32
  // bits.
  p.indices.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) p.indices[std::size_t{y} * width + x] = (x * 3 + y * 5 + x * y) % 16;
  }
  return p;
}

// Encodes a picture that the writer is expected to accept. If it gives an error instead, the
// expectation records a failure and std::get then throws, so refused pictures must go to
// encode_pcx directly.
std::vector<std::uint8_t> encoded(const IndexedPicture& p) {
  auto bytes = make_core::encode_pcx(p);
  EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(bytes));
  return std::get<std::vector<std::uint8_t>>(bytes);
}

TEST(MakePcx, EverySizeReadsBackWhole) {
  // Widths 1, 7 and 641 are not multiples of 8, so the last byte of each plane line has unused
  // bits that must not come back as pixels. The last pair is the widest picture the writer takes.
  for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{7u, 3u}, std::pair{640u, 480u}, std::pair{641u, 2u},
                             std::pair{make_core::kPcxMaxWidth, 2u}}) {
    const IndexedPicture p = pattern_picture(w, h);
    auto decoded = make_core::decode_pcx(encoded(p));
    ASSERT_TRUE(std::holds_alternative<make_core::PcxPicture>(decoded)) << w << " x " << h;
    const IndexedPicture back = make_core::indexed_of(std::get<make_core::PcxPicture>(decoded));
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not a dump of the index
    // arrays, which hold 307200 entries at 640 x 480.
    EXPECT_TRUE(back.indices == p.indices) << w << " x " << h;
    EXPECT_EQ(back.colours, p.colours);
  }
}

TEST(MakePcx, WhatCannotBeWrittenIsRefused) {
  using Problem = make_core::PcxWriteError::Problem;
  // 5 x 4 gives 20 pixels, which get the indices 20 to 39: 20 different colours in use, more than
  // 16. The table is grown to 40 entries so that each index stays within it.
  IndexedPicture many = pattern_picture(5, 4);
  many.colours.resize(40);
  for (std::size_t i = 0; i < many.indices.size(); ++i) many.indices[i] = static_cast<std::uint16_t>(i + 20);
  // One pixel wider than the widest picture that EverySizeReadsBackWhole writes and reads back.
  IndexedPicture wide = pattern_picture(make_core::kPcxMaxWidth + 1, 1);
  IndexedPicture empty;
  const std::vector<std::pair<IndexedPicture, Problem>> cases = {
      {many, Problem::too_many_colours}, {wide, Problem::too_large}, {empty, Problem::no_pixels}};
  for (const auto& [picture, problem] : cases) {
    auto bytes = make_core::encode_pcx(picture);
    ASSERT_TRUE(std::holds_alternative<make_core::PcxWriteError>(bytes));
    EXPECT_EQ(std::get<make_core::PcxWriteError>(bytes).problem, problem);
  }
  // A large table whose used colours fit is cut down to them, in order.
  IndexedPicture few = pattern_picture(4, 4);
  // The table now has 300 entries, but the pixels use just 11 of them: ten of the pattern's
  // colours and entry 299. The limit of 16 must count colours in use, not the length of the table.
  few.colours.resize(300, make_core::Rgb{1, 2, 3});
  few.colours[299] = {9, 9, 9};
  few.indices[0] = 299;
  auto decoded = make_core::decode_pcx(encoded(few));
  ASSERT_TRUE(std::holds_alternative<make_core::PcxPicture>(decoded));
  const IndexedPicture back = make_core::indexed_of(std::get<make_core::PcxPicture>(decoded));
  // The cut table renumbers the colours, so index 299 cannot survive. The colour it leads to is
  // compared instead.
  EXPECT_EQ(back.colours[back.indices[0]], (make_core::Rgb{9, 9, 9}));
}

TEST(MakePcx, BadFilesAreRefusedWithTheirReason) {
  using make_core::PcxReadProblem;
  // A valid file of 16 x 4 pixels, with 2 bytes a plane line, from which each bad case is made.
  const std::vector<std::uint8_t> good = encoded(pattern_picture(16, 4));
  // Returns a copy of the good file with one byte changed, so a refusal can be laid to that byte
  // alone.
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // The offsets are those of the PCX header: 0 the format's mark, 2 the encoding, 3 the bits per
  // pixel, 65 the planes, 66 the bytes per line. Coordinates are little-endian, so 0x80 in byte 5
  // or 9 adds 32768 to Xmin or Xmax. The first case has 100 bytes of a 128-byte header.
  const std::vector<std::pair<std::vector<std::uint8_t>, PcxReadProblem>> cases = {
      {std::vector<std::uint8_t>(good.begin(), good.begin() + 100), PcxReadProblem::short_header},
      {with(0, 11), PcxReadProblem::not_rle},
      {with(2, 0), PcxReadProblem::not_rle},
      {with(65, 3), PcxReadProblem::not_16_colours},
      {with(3, 8), PcxReadProblem::not_16_colours},
      {with(5, 0x80), PcxReadProblem::no_pixels},     // Xmin 32768, above Xmax (unsigned)
      {with(9, 0x80), PcxReadProblem::short_lines},   // Xmax 32783: a width no line of 2 bytes holds
      {with(66, 1), PcxReadProblem::short_lines},     // 1 byte a plane line for 16 pixels
  };
  for (const auto& [bytes, problem] : cases) {
    auto decoded = make_core::decode_pcx(bytes);
    ASSERT_TRUE(std::holds_alternative<PcxReadProblem>(decoded)) << make_core::describe(problem);
    EXPECT_EQ(std::get<PcxReadProblem>(decoded), problem);
  }
}

// Compares the screen pixel by pixel with one worked out from the source picture, for files that
// are smaller, larger, shifted down or too short.
TEST(MakePcx, TheClassicScreenOfAnySize) {
  // The classic program reads a file onto its 640 x 480 screen: line y on row y, from
  // column 0, the rest 0. A file of fewer than 351 lines is not a picture to it.
  struct Case {
    std::uint32_t width, height;
    std::int16_t ymin;
    bool read;
  };
  // 800 x 600 is cropped on the right and at the bottom, and 100 x 351 is padded with 0. 351 and
  // 350 lines sit on either side of the height limit.
  const std::vector<Case> cases = {{640, 480, 0, true},  {320, 400, 0, true},   {800, 600, 0, true},
                                   {100, 351, 0, true},  {640, 480, 20, true},  {640, 350, 0, false},
                                   {13, 500, 0, true}};
  for (const auto& c : cases) {
    const IndexedPicture p = pattern_picture(c.width, c.height);
    std::vector<std::uint8_t> bytes = encoded(p);
    // Moves the window down by rewriting both of its vertical corners, which keeps the height. For
    // ymin 20 and 480 lines, ymax is 499 = 0x1F3, stored as F3 then 01. The pixel data stay as
    // they were.
    if (c.ymin != 0) {
      const auto ymax = static_cast<std::int16_t>(c.ymin + c.height - 1);
      bytes[6] = static_cast<std::uint8_t>(c.ymin);
      bytes[7] = 0;
      bytes[10] = static_cast<std::uint8_t>(ymax & 0xFF);
      bytes[11] = static_cast<std::uint8_t>(ymax >> 8);
    }
    const auto screen = make_core::classic_screen(bytes);
    ASSERT_EQ(screen.has_value(), c.read) << c.width << " x " << c.height;
    // A file that is refused gives no screen to compare.
    if (!screen) continue;
    ASSERT_EQ(screen->width, 640u);
    ASSERT_EQ(screen->height, 480u);
    // Holds the place of the first wrong pixel and ends both loops, so a bad screen gives one
    // message and not thousands.
    std::string wrong;
    for (std::uint32_t y = 0; y < 480 && wrong.empty(); ++y) {
      for (std::uint32_t x = 0; x < 640 && wrong.empty(); ++x) {
        const bool inside = y >= static_cast<std::uint32_t>(c.ymin) && y - c.ymin < c.height && x < c.width;
        const unsigned want = inside ? p.indices[std::size_t{y - c.ymin} * c.width + x] : 0;
        if (screen->indices[std::size_t{y} * 640 + x] != want) wrong = std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, "") << c.width << " x " << c.height << " from line " << c.ymin;
    EXPECT_EQ(screen->colours, p.colours);
  }
}

// A header of 16 colours with the window (xmin, ymin)-(xmax, ymax), `bytes_per_line`
// bytes a plane line and no pixel data.
std::vector<std::uint8_t> header_only(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax,
                                      std::uint16_t bytes_per_line) {
  std::vector<std::uint8_t> bytes(128, 0);
  bytes[0] = 10;
  bytes[1] = 5;
  bytes[2] = 1;
  bytes[3] = 1;
  // Stores a 16-bit value with its low byte first, as PCX headers do: 40000 is 0x9C40 and is
  // stored as 40 then 9C.
  auto put = [&](std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put(4, xmin);
  put(6, ymin);
  put(8, xmax);
  put(10, ymax);
  // Four planes at the one bit per pixel set in byte 3 give 16 colours.
  bytes[65] = 4;
  put(66, bytes_per_line);
  return bytes;
}

// Calls pcx_geometry on bare headers, so windows of huge size can be tested without any pixel
// data.
TEST(MakePcx, TheWindowIsUnsigned) {
  // Corners past 32767 are large coordinates, not negative ones: a window from
  // 32768 to 32767 is empty, one from 0 to 65534 is 65535 long.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool geometry;  // whether pcx_geometry accepts it
    std::uint32_t width, height;
    make_core::PcxReadProblem problem;
  };
  using make_core::PcxReadProblem;
  // A side is last - first + 1, so 0 to 0xFFFF is 65536 lines, which no longer fits in 16 bits,
  // and 40000 to 40009 is 10 lines. 984 bytes a line hold 984 x 8 = 7872 pixels, exactly the
  // width. Accepted rows leave the problem as {}, since it is not looked at.
  const std::vector<Case> cases = {
      {"ymin -32768 to ymax 32767", header_only(0, 0x8000, 7871, 0x7FFF, 984), false, 0, 0, PcxReadProblem::no_pixels},
      {"65536 lines", header_only(0, 0, 7871, 0xFFFF, 984), true, 7872, 65536, {}},
      {"from line 40000", header_only(0, 40000, 15, 40009, 2), true, 16, 10, {}},
      {"65535 x 65535", header_only(0, 0, 65534, 65534, 8192), false, 0, 0, PcxReadProblem::short_lines},
  };
  for (const auto& c : cases) {
    const auto g = make_core::pcx_geometry(c.bytes);
    // Must be an ASSERT: the std::get calls below rely on the result holding the alternative that
    // the row names.
    ASSERT_EQ(std::holds_alternative<make_core::PcxGeometry>(g), c.geometry) << c.name;
    if (c.geometry) {
      EXPECT_EQ(std::get<make_core::PcxGeometry>(g).width, c.width) << c.name;
      EXPECT_EQ(std::get<make_core::PcxGeometry>(g).height, c.height) << c.name;
    } else {
      EXPECT_EQ(std::get<PcxReadProblem>(g), c.problem) << c.name;
    }
  }
}

TEST(MakePcx, TheCheckedReaderKeepsTheLimitsAndRefusesShortData) {
  // alz's reader: the pixel limit before anything is allocated, in the words of every
  // other reader, and pixel data that stop early refused.
  const std::vector<std::uint8_t> whole = encoded(pattern_picture(16, 4));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t max_pixels;
    std::string reason;  // empty: read
  };
  const std::vector<Case> cases = {
      {"whole", whole, make_core::kMaxPixels, ""},
      {"at the limit", whole, 64, ""},
      {"past a small limit", whole, 63, "picture too large (16 x 4): more than the 63 pixels a picture may have"},
      {"65536 lines", header_only(0, 0, 7871, 0xFFFF, 984), make_core::kMaxPixels,
       "picture too large (7872 x 65536): more than the 2^28 pixels a picture may have"},
      {"65535 x 65535", header_only(0, 0, 65534, 65534, 8192), make_core::kMaxPixels,
       "picture too large (65535 x 65535): more than the 2^28 pixels a picture may have"},
      {"ymin -32768 to ymax 32767", header_only(0, 0x8000, 7871, 0x7FFF, 984), make_core::kMaxPixels,
       "a PCX file of no pixels"},
      {"no pixel data", header_only(0, 0, 15, 3, 2), make_core::kMaxPixels,
       "truncated PCX file: its pixel data stop in line 1 of 4"},
      {"cut in the last line", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), make_core::kMaxPixels,
       "truncated PCX file: its pixel data stop in line 4 of 4"},
      {"short header", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 60), make_core::kMaxPixels,
       "a PCX file shorter than its header"},
  };
  for (const auto& c : cases) {
    const auto read = make_core::read_pcx(c.bytes, c.max_pixels);
    if (c.reason.empty()) {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.reason();
      EXPECT_EQ(make_core::indexed_of(read.value()).indices, pattern_picture(16, 4).indices) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      // The whole reason is compared, not a part of it, because the wording is shared with other
      // readers.
      EXPECT_EQ(read.reason(), c.reason) << c.name;
    }
  }
  // The lenient decoder the page and the classic path keep reads short data as 0.
  EXPECT_TRUE(std::holds_alternative<make_core::PcxPicture>(make_core::decode_pcx(header_only(0, 0, 15, 3, 2))));
}

}  // namespace
