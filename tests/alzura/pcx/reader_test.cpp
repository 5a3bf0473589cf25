// Block input, scanline decoding and the loads: runs that carry into the next
// scanline or cross planes, the picture's geometry on the screen, the palette, and
// what a truncated, missing or refused file leaves behind.
#include "alzura/pcx/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "alzura/pcx/file_state.h"
#include "alzura/screen/display.h"
#include "alzura/screen/video.h"
#include "pcx_helpers.h"
#include "support/fixtures.h"
#include "support/pcx_reference.h"
#include "support/pictures.h"

namespace {

using pcx_testing::Bytes;
using pcx_testing::concat;
using pcx_testing::MemoryFile;
using pcx_testing::pattern;
using pcx_testing::repeat;
using testing_support::encode_lines;
using testing_support::header_bytes;
using testing_support::HeaderFields;
using testing_support::paint;
using testing_support::planes_of_row;

/// Header, then lines `first` to `last` of `colour`, each BytesPerLine bytes a plane.
Bytes picture_file(const HeaderFields& fields, int first, int last,
                   const std::function<int(int, int)>& colour = pattern) {
  std::vector<Bytes> lines;
  for (int y = first; y <= last; ++y) {
    lines.push_back(planes_of_row(fields.bytes_per_line, [&](int x) { return colour(x, y); }));
  }
  return concat({header_bytes(fields), encode_lines(lines)});
}

Bytes scanline_prefix(const pcx::State& pcx_state, std::size_t n) {
  return {pcx_state.scanline.begin(), pcx_state.scanline.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::array<std::uint8_t, 48> colormap_of(const Bytes& values) {
  std::array<std::uint8_t, 48> out{};
  std::copy(values.begin(), values.end(), out.begin());
  return out;
}

// ---------------------------------------------------------------------------
// Block input

class LeebyteTest : public pcx_testing::PcxTest {};

TEST_F(LeebyteTest, HandsOutFileBytesBlockByBlock) {
  Bytes data(2 * pcx::kBlockSize + 100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  MemoryFile file(data);
  pcx_state.input = file.get();
  pcx_state.block_position = pcx::kBlockSize;  // used up, as a header read leaves it

  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t b = pcx::leebyte(pcx_state);
    ASSERT_EQ(b, data[i]) << "byte " << i;
    ASSERT_EQ(pcx_state.rle.last_byte, b) << "byte " << i;
    // Each block is one read of 4096 bytes, made when its first byte is needed.
    if (i == 0 || i == 4095) {
      EXPECT_EQ(pcx_state.input_position, 4096u) << "byte " << i;
    } else if (i == 4096) {
      EXPECT_EQ(pcx_state.input_position, 8192u) << "byte " << i;
    }
  }
  EXPECT_EQ(pcx_state.block_position, 100);
  pcx_state.input = {};
}

TEST_F(LeebyteTest, BytesPastTheEndReadAsZero) {
  MemoryFile file({0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A});
  pcx_state.input = file.get();
  pcx_state.block.fill(0xAB);  // left by an earlier file
  pcx_state.block_position = pcx::kBlockSize;

  for (std::size_t i = 0; i < pcx::kBlockSize + 50; ++i) {
    const std::uint8_t expected = i < 10 ? static_cast<std::uint8_t>(0x31 + i) : 0;
    ASSERT_EQ(pcx::leebyte(pcx_state), expected) << "byte " << i;
  }
  pcx_state.input = {};
}

// ---------------------------------------------------------------------------
// Scanline decoding

constexpr std::uint8_t kUntouched = 0xEE;

struct DecodeCase {
  const char* name;
  Bytes data;
  Bytes written;         // the scanline buffer from byte 0, including bytes behind the line
  std::int16_t carried;  // bytes of the last run past the line's end
  int consumed;          // data bytes taken from the block
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DescomprimelineaTest : public pcx_testing::PcxTest,
                             public testing::WithParamInterface<DecodeCase> {
 protected:
  /// Opens a file of this header and data and reads its header, as a load does.
  void open(const HeaderFields& fields, const Bytes& data) {
    pcx_state.input = {};
    file_ = std::make_unique<MemoryFile>(concat({header_bytes(fields), data}));
    pcx_state.input = file_->get();
    ASSERT_EQ(pcx::leecabecera(pcx_state), pcx::kHeaderUsable);
    pcx_state.scanline.fill(kUntouched);
  }
  void TearDown() override {
    pcx_state.input = {};
    file_.reset();
  }

 private:
  std::unique_ptr<MemoryFile> file_;
};

// BytesPerLine 2: a scanline of 8 bytes, planes at 0, 2, 4 and 6.
const HeaderFields kEightByteLine{.xmax = 15, .bytes_per_line = 2};

TEST_P(DescomprimelineaTest, DecodesOneScanline) {
  const auto& c = GetParam();
  open(kEightByteLine, c.data);
  pcx::descomprimelinea(pcx_state);
  EXPECT_EQ(scanline_prefix(pcx_state, c.written.size()), c.written);
  EXPECT_EQ(pcx_state.scanline[c.written.size()], kUntouched) << "written past the expected bytes";
  EXPECT_EQ(pcx_state.rle.carried, c.carried);
  EXPECT_EQ(pcx_state.block_position, c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, DescomprimelineaTest,
    testing::Values(
        DecodeCase{"LiteralsStandForThemselves",
                   {0x00, 0x01, 0x3F, 0x40, 0x7F, 0x80, 0xA5, 0xBF, 0x77},
                   {0x00, 0x01, 0x3F, 0x40, 0x7F, 0x80, 0xA5, 0xBF}, 0, 8},
        DecodeCase{"CountZeroWritesNothingButTakesValue",
                   {0xC0, 0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0, 10},
        DecodeCase{"CountZeroAtLastPositionDoesNotEndLine",
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xC0, 0xAA, 0x08},
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0, 10},
        DecodeCase{"CountOneEscapesHighBytes",
                   {0xC1, 0xFF, 0xC1, 0xC0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
                   {0xFF, 0xC0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 0, 10},
        DecodeCase{"CountsOfTwoAndThree",
                   {0xC2, 0x01, 0xC3, 0x02, 0xC3, 0x03},
                   {0x01, 0x01, 0x02, 0x02, 0x02, 0x03, 0x03, 0x03}, 0, 6},
        DecodeCase{"RunCrossesPlanes",
                   {0x01, 0xC5, 0x07, 0x02, 0x03},
                   {0x01, 0x07, 0x07, 0x07, 0x07, 0x07, 0x02, 0x03}, 0, 5},
        DecodeCase{"RunEndsAtLineEnd",
                   {0x01, 0x02, 0x03, 0xC5, 0x09, 0x44},
                   {0x01, 0x02, 0x03, 0x09, 0x09, 0x09, 0x09, 0x09}, 0, 5},
        DecodeCase{"RunOvershootsLineEnd",
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0xC6, 0x09, 0x44},
                   {0x01, 0x02, 0x03, 0x04, 0x05, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09}, 3, 7},
        DecodeCase{"LongestRun", {0xFF, 0x0A, 0x44}, repeat(63, 0x0A), 55, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A 640-pixel line is 320 bytes. A run of 5 that starts at 318 writes 318 to 322;
// the three bytes past the end start the next line, before its own data.
TEST_F(DescomprimelineaTest, RunAt318CarriesThreeBytesIntoNextLine) {
  for (std::uint8_t value : {0x00, 0x5A}) {
    SCOPED_TRACE("run value " + std::to_string(value));
    const Bytes first = concat({{0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11, 0xFF, 0x11},
                                {0x22, 0x23, 0x24}, {0xC5, value}});
    const Bytes second = concat({{0x33}, {0xFF, 0x44, 0xFF, 0x44, 0xFF, 0x44, 0xFF, 0x44, 0xFF, 0x44},
                                 {0x01}, {0x7E}});
    open(HeaderFields{}, concat({first, second}));

    pcx::descomprimelinea(pcx_state);
    EXPECT_EQ(pcx_state.rle.carried, 3);
    EXPECT_EQ(scanline_prefix(pcx_state, 324),
              concat({repeat(315, 0x11), {0x22, 0x23, 0x24}, repeat(5, value), {kUntouched}}));

    pcx::descomprimelinea(pcx_state);
    EXPECT_EQ(pcx_state.rle.carried, 0);
    EXPECT_EQ(scanline_prefix(pcx_state, 320), concat({repeat(3, value), {0x33}, repeat(315, 0x44), {0x01}}));
    EXPECT_EQ(pcx::leebyte(pcx_state), 0x7E) << "the second line took the wrong number of bytes";
  }
}

// BytesPerLine 1: a scanline of 4 bytes. A run of 63 fills 15 whole lines from the
// carry alone, reading nothing, and starts the 16th.
TEST_F(DescomprimelineaTest, CarryOfAWholeLineOrMoreFillsItWithoutReading) {
  open({.xmax = 7, .bytes_per_line = 1}, {0xFF, 0x07, 0x01, 0x02, 0x03, 0x04, 0x05});
  for (int line = 1; line <= 15; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    pcx::descomprimelinea(pcx_state);
    EXPECT_EQ(scanline_prefix(pcx_state, 4), repeat(4, 0x07));
    EXPECT_EQ(pcx_state.rle.carried, 59 - 4 * (line - 1));
    EXPECT_EQ(pcx_state.block_position, 2);
  }
  pcx::descomprimelinea(pcx_state);
  EXPECT_EQ(scanline_prefix(pcx_state, 4), (Bytes{0x07, 0x07, 0x07, 0x01}));
  EXPECT_EQ(pcx_state.rle.carried, 0);
  pcx::descomprimelinea(pcx_state);
  EXPECT_EQ(scanline_prefix(pcx_state, 4), (Bytes{0x02, 0x03, 0x04, 0x05}));
}

// ---------------------------------------------------------------------------
// Loading: geometry

struct LoadCase {
  const char* name;
  HeaderFields fields;
  std::function<bool(int x, int y)> shown;  // where the screen shows the file's pixel
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadBytesTest : public pcx_testing::PcxTest,
                       public testing::WithParamInterface<LoadCase> {};

// The file holds two lines more than its header counts, and every line differs, so a
// reader that takes too few or too many bytes for a line shows a shifted picture or
// stops at the wrong place.
TEST_P(LoadBytesTest, DrawsEachLineOnItsRow) {
  const auto& c = GetParam();
  paint(display.memory, [](int, int) { return 9; });
  MemoryFile file(picture_file(c.fields, c.fields.ymin, c.fields.ymax + 2));
  pcx::load_bytes(pcx_state, display, file.get());

  EXPECT_EQ(display.video_mode, 0x12);
  EXPECT_EQ(first_difference([&](int x, int y) { return c.shown(x, y) ? pattern(x, y) : 0; }), "");

  // The load keeps no view of the file, but its place in it: given the bytes again,
  // the decoder goes on right behind the last line decoded.
  EXPECT_TRUE(pcx_state.input.empty());
  const int next = std::min(c.fields.ymax, static_cast<std::int16_t>(c.fields.ymin + 479)) + 1;
  pcx_state.input = file.get();
  pcx::descomprimelinea(pcx_state);
  const Bytes expected = planes_of_row(c.fields.bytes_per_line, [&](int x) { return pattern(x, next); });
  EXPECT_EQ(scanline_prefix(pcx_state, expected.size()), expected) << "next line is not line " << next;
  pcx_state.input = {};
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, LoadBytesTest,
    testing::Values(
        LoadCase{"Width640", {}, [](int, int) { return true; }},
        // Widths 633 to 640 copy 80 bytes unmasked: the stored bits past the width show.
        LoadCase{"Width636", {.xmax = 635}, [](int, int) { return true; }},
        LoadCase{"Width633", {.xmax = 632}, [](int, int) { return true; }},
        LoadCase{"Width632", {.xmax = 631}, [](int x, int) { return x < 632; }},
        LoadCase{"Width100", {.xmax = 99, .bytes_per_line = 14}, [](int x, int) { return x < 100; }},
        LoadCase{"Width320", {.xmax = 319, .bytes_per_line = 40}, [](int x, int) { return x < 320; }},
        LoadCase{"Width1", {.xmax = 0, .bytes_per_line = 1}, [](int x, int) { return x < 1; }},
        LoadCase{"Width8", {.xmax = 7, .bytes_per_line = 1}, [](int x, int) { return x < 8; }},
        LoadCase{"Width9", {.xmax = 8, .bytes_per_line = 2}, [](int x, int) { return x < 9; }},
        LoadCase{"WidthZero", {.xmin = 10, .xmax = 9}, [](int, int) { return false; }},
        LoadCase{"Width800", {.xmax = 799, .bytes_per_line = 100}, [](int, int) { return true; }},
        LoadCase{"Xmin100ToXmax739", {.xmin = 100, .xmax = 739}, [](int, int) { return true; }},
        LoadCase{"Lines0To599", {.ymax = 599}, [](int, int) { return true; }},
        LoadCase{"Lines0To399", {.ymax = 399}, [](int, int y) { return y < 400; }},
        LoadCase{"Lines0To350", {.ymax = 350}, [](int, int y) { return y <= 350; }},
        LoadCase{"Lines20To499", {.ymin = 20, .ymax = 499}, [](int, int y) { return y >= 20; }},
        LoadCase{"LinesMinus20To459", {.ymin = -20, .ymax = 459}, [](int, int y) { return y < 460; }},
        LoadCase{"LinesMinus100To300", {.ymin = -100, .ymax = 300}, [](int, int y) { return y <= 300; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadBytesTest, DecodesDataSpanningManyBlocks) {
  std::mt19937 rng(20240607);
  std::vector<int> colours(screen::kWidth * screen::kHeight);
  for (int& c : colours) c = static_cast<int>(rng() >> 28);
  const auto colour = [&](int x, int y) { return colours[static_cast<std::size_t>(y * screen::kWidth + x)]; };
  const Bytes file = picture_file({}, 0, 479, colour);
  ASSERT_GT(file.size(), 128 + 10 * pcx::kBlockSize);
  load_from_memory(file);
  EXPECT_EQ(first_difference(colour), "");
}

// A load decodes most lines straight from the file's bytes, and the last ones, near
// the end of the data, through the block input. What it leaves is what decoding
// every line through the block input leaves: the screen, the block buffer and both
// places in the file, the carried run and the whole scanline buffer, whose bytes
// behind a line a later picture that reads past its own lines shows. The files are
// loaded one after another onto the same state; they end far from a line's end,
// within a window of it, inside the last line, or where the consumed data fill whole
// blocks, and some read past their lines.
TEST_F(LoadBytesTest, LeavesWhatLineByLineDecodingLeaves) {
  std::mt19937 rng(77);
  std::vector<int> colours(screen::kWidth * screen::kHeight);
  for (int& c : colours) c = static_cast<int>(rng() >> 28);
  const auto noise = [&](int x, int y) { return colours[static_cast<std::size_t>(y * screen::kWidth + x)]; };
  const auto bands = [](int x, int y) { return (x / 24 + y / 3) % 16; };  // runs carried past lines
  struct FileCase {
    const char* name;
    Bytes file;
  };
  const Bytes random_picture = picture_file({}, 0, 479, noise);
  // 384 lines of 320 literal bytes: 30 whole blocks of data.
  Bytes literal_lines = header_bytes({.ymax = 383});
  for (int i = 0; i < 384 * 320; ++i) literal_lines.push_back(static_cast<std::uint8_t>((i * 7 + i / 320) % 0xC0));
  Bytes literal_lines_and_more = literal_lines;
  literal_lines_and_more.insert(literal_lines_and_more.end(), 200, 0x11);
  // Runs of 63 bytes, each of its own value, that cross from line to line.
  Bytes long_runs = header_bytes({});
  for (int i = 0; i < 2500; ++i) long_runs.insert(long_runs.end(), {0xFF, static_cast<std::uint8_t>(i * 13)});
  // Lines of 2 bytes a plane on a screen row of 80: the transfer reads what earlier
  // lines left past the line.
  const Bytes narrow = picture_file({.bytes_per_line = 2}, 0, 479, bands);
  const std::vector<FileCase> cases = {
      {"BandsWithCarriedRuns", picture_file({.ymax = 599}, 0, 599, bands)},
      {"NarrowLinesReadPastTheLine", narrow},
      {"RandomPicture", random_picture},
      {"RunsOf63AcrossLines", long_runs},
      {"NarrowLinesAfterTheRuns", narrow},
      {"RandomPictureTruncatedToOneBlock", Bytes(random_picture.begin(), random_picture.begin() + 128 + 4096)},
      {"RandomPictureCutInItsLastLine", Bytes(random_picture.begin(), random_picture.end() - 100)},
      {"LiteralsFillingWholeBlocks", literal_lines},
      {"LiteralsFillingWholeBlocksAndMore", literal_lines_and_more},
      {"ShortDataOfLongRuns", picture_file({.xmax = 7, .bytes_per_line = 1}, 0, 479, [](int, int) { return 3; })},
      {"OnlyAHeader", header_bytes({})},
      {"NarrowLinesAfterAnotherPicture", narrow},
  };

  pcx::State by_lines;
  screen::State lines_display;
  pcx_state.block.fill(0xAB);  // left by an earlier file
  by_lines.block.fill(0xAB);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load_from_memory(c.file);

    by_lines.input = c.file;
    ASSERT_EQ(pcx::leecabecera(by_lines), pcx::kHeaderUsable);
    screen::modovideo(lines_display, by_lines.video_mode);
    const pcx::Header& h = by_lines.header;
    if (h.version() == pcx::kPaletteVersion) screen::ponpaleta(lines_display, h.colormap());
    const int last = std::min<int>(h.ymax(), h.ymin() + 479);
    for (int y = h.ymin(); y <= last; ++y) {
      pcx::descomprimelinea(by_lines);
      screen::volcarlinea(lines_display, static_cast<std::int16_t>(y), by_lines.scanline,
                          {h.xmin(), h.xmax(), h.nplanes(), h.bytes_per_line()});
    }
    by_lines.input = {};

    EXPECT_TRUE(display.memory == lines_display.memory);
    EXPECT_EQ(display.dac, lines_display.dac);
    EXPECT_EQ(pcx_state.block, by_lines.block);
    EXPECT_EQ(pcx_state.block_position, by_lines.block_position);
    EXPECT_EQ(pcx_state.input_position, by_lines.input_position);
    EXPECT_EQ(pcx_state.rle.carried, by_lines.rle.carried);
    EXPECT_EQ(pcx_state.rle.last_byte, by_lines.rle.last_byte);
    EXPECT_EQ(pcx_state.scanline, by_lines.scanline);
  }
}

// A load that wants only the first words of each row stores those and leaves the
// rest of the screen clear; what it leaves in the file state is a whole load's.
// Where the transfer reads past the lines, the whole picture is stored.
TEST_F(LoadBytesTest, LoadOfTheFirstWordsOfEachRow) {
  struct WordsCase {
    const char* name;
    Bytes file;
    int words;
    bool whole;  // the picture is stored whole all the same
  };
  const Bytes picture = picture_file({.ymin = 5, .ymax = 470}, 5, 470);
  const std::vector<WordsCase> cases = {
      {"FiveWords", picture, 5, false},
      {"ThirteenWords", picture, 13, false},
      {"NoWord", picture, 0, false},
      {"AllWords", picture, 80, true},
      {"NarrowLinesReadPastTheLine", picture_file({.bytes_per_line = 2}, 0, 479), 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_all();
    load_from_memory(c.file);
    const screen::State whole = display;
    const pcx::State whole_state = pcx_state;

    reset_all();
    pcx::load_bytes(pcx_state, display, c.file, c.words);
    const int columns = c.whole ? screen::kWidth : 8 * c.words;
    for (int y = 0; y < screen::kHeight; ++y) {
      for (int x = 0; x < screen::kWidth; ++x) {
        ASSERT_EQ(display.memory.get(x, y), x < columns ? whole.memory.get(x, y) : 0) << x << ", " << y;
      }
    }
    EXPECT_EQ(display.dac, whole.dac);
    EXPECT_EQ(display.map_mask, whole.map_mask);
    EXPECT_EQ(display.controller_mode, whole.controller_mode);
    EXPECT_EQ(pcx_state.scanline, whole_state.scanline);
    EXPECT_EQ(pcx_state.block, whole_state.block);
    EXPECT_EQ(pcx_state.block_position, whole_state.block_position);
    EXPECT_EQ(pcx_state.rle.carried, whole_state.rle.carried);
  }
}

// ---------------------------------------------------------------------------
// Loading: palette

const Bytes kColormap = [] {
  Bytes c(48);
  for (std::size_t i = 0; i < 48; ++i) c[i] = static_cast<std::uint8_t>(i * 5 + 1);
  const Bytes entry6 = {255, 128, 3}, entry0 = {0, 1, 2}, entry1 = {3, 4, 7}, entry15 = {252, 253, 254};
  std::copy(entry0.begin(), entry0.end(), c.begin());
  std::copy(entry1.begin(), entry1.end(), c.begin() + 3);
  std::copy(entry6.begin(), entry6.end(), c.begin() + 18);
  std::copy(entry15.begin(), entry15.end(), c.begin() + 45);
  return c;
}();

TEST_F(LoadBytesTest, Version5ShowsTheColormap) {
  screen::ponpaleta(display, colormap_of(repeat(48, 0x80)));
  load_from_memory(picture_file({.version = 5, .colormap = kColormap}, 0, 479));

  const std::array<std::uint8_t, 17> identity = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  EXPECT_EQ(display.palette_registers, identity);
  // 8-bit components become 6-bit DAC values by dropping the two low bits.
  EXPECT_EQ(screen::shown_colour(display, 0), (screen::Rgb{0, 0, 0}));
  EXPECT_EQ(screen::shown_colour(display, 1), (screen::Rgb{0, 1, 1}));
  EXPECT_EQ(screen::shown_colour(display, 6), (screen::Rgb{63, 32, 0}));
  EXPECT_EQ(screen::shown_colour(display, 15), (screen::Rgb{63, 63, 63}));
  EXPECT_EQ(screen::shown_colour(display, 9), (screen::Rgb{34, 35, 36}));  // 136, 141, 146
  EXPECT_EQ(first_difference(pattern), "");
}

TEST_F(LoadBytesTest, OtherVersionsShowTheModeDefaultColours) {
  for (std::uint8_t version : {0, 2, 3, 4, 6, 255}) {
    SCOPED_TRACE("version " + std::to_string(version));
    reset_all();
    screen::ponpaleta(display, colormap_of(kColormap));  // colours left by an earlier picture
    load_from_memory(picture_file({.version = version, .colormap = kColormap}, 0, 479));
    EXPECT_EQ(display.palette_registers, screen::kDefaultPaletteRegisters);
    EXPECT_EQ(display.dac, screen::default_dac());
    EXPECT_EQ(first_difference(pattern), "");
  }
}

// ---------------------------------------------------------------------------
// Loading: data that end early, runs left over from the previous file

TEST_F(LoadBytesTest, TruncatedFileDecodesZerosPastItsData) {
  // A first load leaves a block buffer full of another file's bytes.
  load_from_memory(picture_file({.ymax = 599}, 0, 599));
  ASSERT_GT(std::count_if(pcx_state.block.begin(), pcx_state.block.end(), [](auto b) { return b != 0; }),
            2000);

  // Colour 5 everywhere: planes 0 and 2 all FF, planes 1 and 3 all 00; 16 bytes a line.
  const Bytes colour5_line = {0xFF, 0xFF, 0xD1, 0xFF, 0xFF, 0x00, 0xD1, 0x00,
                              0xFF, 0xFF, 0xD1, 0xFF, 0xFF, 0x00, 0xD1, 0x00};
  Bytes file = header_bytes({});
  for (int y = 0; y < 10; ++y) file.insert(file.end(), colour5_line.begin(), colour5_line.end());
  file.insert(file.end(), colour5_line.begin(), colour5_line.begin() + 4);  // plane 0 of line 10

  load_from_memory(file);
  EXPECT_EQ(first_difference([](int, int y) { return y < 10 ? 5 : y == 10 ? 1 : 0; }), "");
}

TEST_F(LoadBytesTest, RunSpillingPastTheLastLineIsDropped) {
  const Bytes zero_line = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xC5, 0x00};
  Bytes spilling = header_bytes({});
  for (int y = 0; y < 479; ++y) spilling.insert(spilling.end(), zero_line.begin(), zero_line.end());
  // The last line: 318 zero bytes, then a run of 5 bytes FF from 318 to 322.
  const Bytes last = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xC5, 0xFF};
  spilling.insert(spilling.end(), last.begin(), last.end());
  load_from_memory(spilling);
  // Bytes 318 and 319 are the last two bytes of plane 3: columns 624 to 639.
  EXPECT_EQ(first_difference([](int x, int y) { return y == 479 && x >= 624 ? 8 : 0; }), "");
  EXPECT_EQ(pcx_state.rle.carried, 3);

  Bytes zeros = header_bytes({});
  for (int y = 0; y < 480; ++y) zeros.insert(zeros.end(), zero_line.begin(), zero_line.end());
  load_from_memory(zeros);
  EXPECT_EQ(first_difference([](int, int) { return 0; }), "");
}

// ---------------------------------------------------------------------------
// Loading by name

/// The whole adapter state, to show that a call left the display alone.
struct DisplaySnapshot {
  explicit DisplaySnapshot(const screen::State& s)
      : live(s), state(std::make_unique<screen::State>(s)), pixels(testing_support::pixels_of(s.memory)) {}
  const screen::State& live;
  std::unique_ptr<screen::State> state;
  std::vector<std::uint8_t> pixels;
  std::string difference() const {
    const auto& now = live;
    if (testing_support::pixels_of(now.memory) != pixels) return "pixels changed";
    if (now.video_mode != state->video_mode) return "video mode changed";
    if (now.palette_registers != state->palette_registers) return "palette registers changed";
    if (now.dac != state->dac) return "DAC changed";
    if (now.map_mask != state->map_mask) return "map mask changed";
    return "";
  }
};

class CargapcxTest : public pcx_testing::PcxTest {
 protected:
  /// A picture on the screen and its colours, in text mode, so that a mode set shows.
  void prepare_display() {
    paint(display.memory, [](int x, int y) { return (x + 2 * y) % 16; });
    screen::ponpaleta(display, colormap_of(kColormap));
  }
  testing_support::TempDir dir_;
};

TEST_F(CargapcxTest, LoadsTheNamedFileAndClosesIt) {
  testing_support::write_file(dir_.file("depth.pcx"), picture_file({.version = 3}, 0, 479));
  prepare_display();
  pcx::cargapcx(pcx_state, display, dir_.file("depth.pcx").c_str());
  EXPECT_EQ(first_difference(pattern), "");
  EXPECT_EQ(display.video_mode, 0x12);
  EXPECT_EQ(display.dac, screen::default_dac());
  EXPECT_TRUE(pcx_state.input.empty());
}

// A run reads each input once: the check, the load and the palette re-read of a name
// all see the bytes of its first read, so a name that can be read only once (a pipe)
// works, and a file changed in between cannot mix two pictures.
TEST_F(CargapcxTest, EveryReadOfANameSeesTheBytesOfItsFirstRead) {
  const std::string path = dir_.file("depth.pcx");
  testing_support::write_file(path, picture_file({.version = 5, .colormap = kColormap}, 0, 479));
  ASSERT_EQ(pcx::compruebapcx(pcx_state, path.c_str()), pcx::kCheckPassed);
  testing_support::write_file(path, {0x00, 0x01});  // no longer a picture

  pcx::cargapcx(pcx_state, display, path.c_str());
  EXPECT_EQ(first_difference(pattern), "");
  std::filesystem::remove(path);
  screen::modovideo(display, 0x12);  // the default colours again
  paint(display.memory, [](int, int) { return 3; });
  pcx::cargapaleta(pcx_state, display, path.c_str());
  EXPECT_EQ(screen::shown_colour(display, 1), (screen::Rgb{0, 1, 1})) << "the palette of the first read is shown";
  EXPECT_EQ(first_difference([](int, int) { return 3; }), "");
  ASSERT_EQ(pcx_state.inputs.size(), 1u);
  EXPECT_EQ(pcx_state.inputs.begin()->first, path);
}

TEST_F(CargapcxTest, LoadsFromAPipe) {
  const Bytes file = picture_file({.version = 3}, 0, 479);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < file.size();) {
      const ssize_t n = ::write(fds[1], file.data() + at, file.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
  EXPECT_EQ(pcx::compruebapcx(pcx_state, path.c_str()), pcx::kCheckPassed);
  pcx::cargapcx(pcx_state, display, path.c_str());
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(first_difference(pattern), "");
}

TEST_F(CargapcxTest, MissingFileLeavesDisplayAndHeaderUntouched) {
  prepare_display();
  const auto header = header_bytes({.version = 5, .ymax = 399});
  set_current_header(header);
  const DisplaySnapshot before(display);
  pcx::cargapcx(pcx_state, display, dir_.file("missing.pcx").c_str());
  EXPECT_EQ(before.difference(), "");
  EXPECT_EQ(current_header(), header);
  EXPECT_TRUE(pcx_state.input.empty());
}

TEST_F(CargapcxTest, RefusedHeaderLeavesDisplayUntouched) {
  struct Refused {
    const char* name;
    Bytes file;
  };
  const Refused cases[] = {
      {"OnePlane", picture_file({.nplanes = 1, .colormap = kColormap}, 0, 479)},
      {"NotPcx", picture_file({.manufacturer = 11, .colormap = kColormap}, 0, 479)},
      {"BytesPerLine985", concat({header_bytes({.bytes_per_line = 985, .colormap = kColormap}), repeat(8000, 0x0F)})},
      {"ShortHeader", [] {
         Bytes head = header_bytes({.colormap = kColormap});
         head.resize(60);
         return head;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_all();
    testing_support::write_file(dir_.file("bad.pcx"), c.file);
    prepare_display();
    const DisplaySnapshot before(display);
    pcx::cargapcx(pcx_state, display, dir_.file("bad.pcx").c_str());
    EXPECT_EQ(before.difference(), "");
    const std::size_t head = std::min<std::size_t>(c.file.size(), 128);
    EXPECT_TRUE(std::equal(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(head),
                           pcx_state.header.bytes.begin()))
        << "the current header is not the file's";
    EXPECT_TRUE(pcx_state.input.empty());
  }
}

// ---------------------------------------------------------------------------
// Palette re-read

class CargapaletaTest : public CargapcxTest {};

TEST_F(CargapaletaTest, ShowsPaletteAndTakesHeaderWithoutTouchingPixels) {
  const Bytes file = picture_file({.version = 5, .ymax = 399, .colormap = kColormap}, 0, 399);
  testing_support::write_file(dir_.file("pattern.pcx"), file);
  paint(display.memory, [](int x, int y) { return (x * y) % 16; });
  const auto pixels = testing_support::pixels_of(display.memory);
  pcx_state.rle.carried = 3;
  pcx_state.block_position = 12;

  pcx::cargapaleta(pcx_state, display, dir_.file("pattern.pcx").c_str());
  EXPECT_TRUE(testing_support::pixels_of(display.memory) == pixels) << "pixels changed";
  EXPECT_EQ(display.video_mode, screen::kTextMode) << "a mode was set";
  EXPECT_EQ(screen::shown_colour(display, 6), (screen::Rgb{63, 32, 0}));
  EXPECT_EQ(screen::shown_colour(display, 15), (screen::Rgb{63, 63, 63}));
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 128, pcx_state.header.bytes.begin()));
  EXPECT_EQ(pcx_state.rle.carried, 0);
  EXPECT_EQ(pcx_state.block_position, pcx::kBlockSize);
  EXPECT_TRUE(pcx_state.input.empty());
}

TEST_F(CargapaletaTest, OtherVersionOrRefusedHeaderChangesOnlyTheHeader) {
  struct Case {
    const char* name;
    HeaderFields fields;
  };
  const Case cases[] = {
      {"Version3", {.version = 3, .colormap = kColormap}},
      {"Version0", {.version = 0, .colormap = kColormap}},
      {"Version5OnePlane", {.version = 5, .nplanes = 1, .colormap = kColormap}},
      {"Version5Height300", {.version = 5, .ymax = 299, .colormap = kColormap}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_all();
    const Bytes file = picture_file(c.fields, 0, 10);
    testing_support::write_file(dir_.file("pattern.pcx"), file);
    prepare_display();
    const DisplaySnapshot before(display);
    pcx::cargapaleta(pcx_state, display, dir_.file("pattern.pcx").c_str());
    EXPECT_EQ(before.difference(), "");
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 128, pcx_state.header.bytes.begin()));
  }
}

TEST_F(CargapaletaTest, MissingFileChangesNothing) {
  prepare_display();
  const auto header = header_bytes({.version = 5, .ymax = 399});
  set_current_header(header);
  const DisplaySnapshot before(display);
  pcx::cargapaleta(pcx_state, display, dir_.file("missing.pcx").c_str());
  EXPECT_EQ(before.difference(), "");
  EXPECT_EQ(current_header(), header);
}

}  // namespace
