// The header read and the header check: which headers pass and with which result,
// what a read leaves in the current header and the file state, and the bounds that
// keep decoding inside its buffers.
#include "alzura/pcx/file_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pcx_helpers.h"
#include "support/fixtures.h"
#include "support/pcx_reference.h"
#include "support/pictures.h"

namespace {

using pcx_testing::MemoryFile;
using testing_support::header_bytes;
using testing_support::HeaderFields;

// Feeds header bytes to leecabecera from memory and to compruebapcx from files in a temporary
// directory, then compares the result, the current header and the decoding state with what is
// expected. One table of cases drives both functions; separate tests cover files that are short,
// empty, missing or longer than a header. read_header lends the bytes to the state as a view and
// empties that view before the MemoryFile goes, since the state would otherwise point into freed
// memory. Many tests first plant odd values in the state, so that both a change and the lack of
// one show.
int read_header(pcx::State& pcx_state, const std::vector<std::uint8_t>& bytes) {
  MemoryFile file(bytes);
  pcx_state.input = file.get();
  const int result = pcx::leecabecera(pcx_state);
  pcx_state.input = {};
  return result;
}

/// A header whose unread bytes (DPI, Reserved, PaletteInfo, screen size, filler) and
/// Colormap are not zero, so that a copy that skips or reorders bytes shows.
std::vector<std::uint8_t> full_header(const HeaderFields& fields, std::uint8_t seed) {
  // The loops below leave bytes 0 to 11 and 65 to 67 alone, because those hold the fields the read
  // tests. A Colormap given in the fields would be overwritten.
  auto bytes = header_bytes(fields);
  for (std::size_t i : {12u, 13u, 14u, 15u, 64u}) bytes[i] = static_cast<std::uint8_t>(seed + i);
  // The sum wraps to a byte. Byte 16 is 37 for seed 7 and 166 for seed 50, so headers built from
  // different seeds can be told apart.
  for (std::size_t i = 16; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 3 + i);
  for (std::size_t i = 68; i < 128; ++i) bytes[i] = static_cast<std::uint8_t>(seed ^ i);
  return bytes;
}

struct HeaderCase {
  const char* name;
  HeaderFields fields;
  int result;  // of the header read
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeaderCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Differences wrap in 16 bits: -30000 - 20000 is -50000, which becomes 15536 and passes, while
// 20000 + 20000 becomes -25536 and fails. Width is Xmax - Xmin + 1, so 10 to 9 gives 0 and passes.
// The BytesPerLine limit leaves room for a run past the line: 984 makes 3936 bytes, and a run of
// 63 from the last one ends at byte 3997; with 985 it would end at 4001, beyond byte 3999.
const std::vector<HeaderCase> kHeaderCases = {
    {"Picture640x480", {}, pcx::kHeaderUsable},
    // Height: Ymax - Ymin must be at least 350, in 16 bits.
    {"Height350Lines", {.ymin = 0, .ymax = 349}, pcx::kHeaderUnusable},
    {"Height351Lines", {.ymin = 0, .ymax = 350}, pcx::kHeaderUsable},
    {"YmaxBelowYmin", {.ymin = 400, .ymax = 20}, pcx::kHeaderUnusable},
    {"NegativeYmin", {.ymin = -100, .ymax = 300}, pcx::kHeaderUsable},
    {"HeightWrapsNegative", {.ymin = -20000, .ymax = 20000}, pcx::kHeaderUnusable},
    {"HeightWrapsPositive", {.ymin = 20000, .ymax = -30000}, pcx::kHeaderUsable},
    {"FullSixteenBitHeight", {.ymin = -32768, .ymax = 32767}, pcx::kHeaderUnusable},
    // Not an RLE PCX file.
    {"Manufacturer11", {.manufacturer = 11}, pcx::kHeaderNotPcx},
    {"Manufacturer0", {.manufacturer = 0}, pcx::kHeaderNotPcx},
    {"Encoding0", {.encoding = 0}, pcx::kHeaderNotPcx},
    {"Encoding2", {.encoding = 2}, pcx::kHeaderNotPcx},
    {"WrongManufacturerBeforeWrongPlanes", {.manufacturer = 12, .nplanes = 1}, pcx::kHeaderNotPcx},
    {"WrongEncodingBeforeShortHeight", {.encoding = 0, .ymax = 10}, pcx::kHeaderNotPcx},
    // PCX files of another kind.
    {"OnePlane8Bits", {.bits_per_pixel = 8, .nplanes = 1}, pcx::kHeaderUnusable},
    {"FourPlanes2Bits", {.bits_per_pixel = 2}, pcx::kHeaderUnusable},
    {"ThreePlanes", {.nplanes = 3}, pcx::kHeaderUnusable},
    {"FivePlanes", {.nplanes = 5}, pcx::kHeaderUnusable},
    // Fields that are not tested.
    {"Width320", {.xmax = 319, .bytes_per_line = 40}, pcx::kHeaderUsable},
    {"XminNotZero", {.xmin = 100, .xmax = 739}, pcx::kHeaderUsable},
    {"Version0", {.version = 0}, pcx::kHeaderUsable},
    {"Version2", {.version = 2}, pcx::kHeaderUsable},
    {"Version3", {.version = 3}, pcx::kHeaderUsable},
    {"Version4", {.version = 4}, pcx::kHeaderUsable},
    {"Version255", {.version = 255}, pcx::kHeaderUsable},
    // Bounds that keep a scanline inside its buffer and the width non-negative.
    {"BytesPerLineMinus1", {.bytes_per_line = -1}, pcx::kHeaderUnusable},
    {"BytesPerLineMinus32768", {.bytes_per_line = -32768}, pcx::kHeaderUnusable},
    {"BytesPerLine0", {.bytes_per_line = 0}, pcx::kHeaderUsable},
    {"BytesPerLine984", {.bytes_per_line = 984}, pcx::kHeaderUsable},
    {"BytesPerLine985", {.bytes_per_line = 985}, pcx::kHeaderUnusable},
    {"BytesPerLine32767", {.bytes_per_line = 32767}, pcx::kHeaderUnusable},
    {"WidthWrapsNegative", {.xmin = -20000, .xmax = 20000}, pcx::kHeaderUnusable},
    {"WidthMinus1", {.xmin = 10, .xmax = 8}, pcx::kHeaderUnusable},
    {"WidthZero", {.xmin = 10, .xmax = 9}, pcx::kHeaderUsable},
    {"WidthOne", {.xmin = 0, .xmax = 0, .bytes_per_line = 1}, pcx::kHeaderUsable},
};

// The name becomes part of the test's name, so each case needs a unique one made of letters,
// digits or underscores.
std::string case_name(const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; }

class LeecabeceraTest : public pcx_testing::PcxTest,
                        public testing::WithParamInterface<HeaderCase> {};

TEST_P(LeecabeceraTest, GivesResultOfTests) {
  EXPECT_EQ(read_header(pcx_state, full_header(GetParam().fields, 7)), GetParam().result);
}

TEST_P(LeecabeceraTest, ReplacesCurrentHeaderWhateverTheResult) {
  // The earlier header is usable and has another seed, so any byte of it that survives the read
  // breaks the comparison.
  set_current_header(full_header({.version = 3, .ymax = 599}, 50));
  const auto file = full_header(GetParam().fields, 7);
  read_header(pcx_state, file);
  EXPECT_EQ(current_header(), file);
}

TEST_P(LeecabeceraTest, SetsModeAndLineLimitOnlyWhenUsable) {
  // 3 and 100 differ from the 18 and 479 that a usable header sets, so an untouched field cannot
  // pass for a set one.
  pcx_state.video_mode = 3;
  pcx_state.line_limit = 100;
  const int result = read_header(pcx_state, full_header(GetParam().fields, 7));
  if (result == pcx::kHeaderUsable) {
    EXPECT_EQ(pcx_state.video_mode, 18);
    EXPECT_EQ(pcx_state.line_limit, 479);
  } else {
    EXPECT_EQ(pcx_state.video_mode, 3);
    EXPECT_EQ(pcx_state.line_limit, 100);
  }
}

TEST_P(LeecabeceraTest, StartsDecodingAfresh) {
  // A carry that survived would put 17 bytes of the previous picture's run at the start of the new
  // first line. It is dropped for refused headers too.
  pcx_state.rle.carried = 17;
  pcx_state.block_position = 12;
  pcx_state.block.fill(0xAB);
  pcx_state.scanline.fill(0xCD);
  read_header(pcx_state, full_header(GetParam().fields, 7));
  EXPECT_EQ(pcx_state.rle.carried, 0);
  // A position equal to the block size marks the block as used up, so the next leebyte has to
  // fetch a new one.
  EXPECT_EQ(pcx_state.block_position, pcx::kBlockSize);
  // The buffers keep their bytes; a fresh block is read before any is used.
  EXPECT_EQ(pcx_state.block[4095], 0xAB);
  EXPECT_EQ(pcx_state.scanline[3999], 0xCD);
}

INSTANTIATE_TEST_SUITE_P(Headers, LeecabeceraTest, testing::ValuesIn(kHeaderCases), case_name);

class CompruebapcxTest : public pcx_testing::PcxTest,
                         public testing::WithParamInterface<HeaderCase> {};

TEST_P(CompruebapcxTest, PassesOnlyUsableHeaders) {
  testing_support::TempDir dir;
  const auto file = full_header(GetParam().fields, 9);
  testing_support::write_file(dir.file("picture.pcx"), file);
  // The check folds both refusals, kHeaderUnusable and kHeaderNotPcx, into one result.
  const int expected = GetParam().result == pcx::kHeaderUsable ? pcx::kCheckPassed : pcx::kCheckBadHeader;
  EXPECT_EQ(pcx::compruebapcx(pcx_state, dir.file("picture.pcx").c_str()), expected);
  EXPECT_EQ(current_header(), file);
  EXPECT_TRUE(pcx_state.input.empty());
}

INSTANTIATE_TEST_SUITE_P(Headers, CompruebapcxTest, testing::ValuesIn(kHeaderCases), case_name);

// A header that the file cuts short is refused, even when the bytes it does hold,
// completed by the previous header, would pass. The bytes that arrived replace the
// start of the current header; the rest keeps the previous header's bytes.
class LeecabeceraShortFileTest : public pcx_testing::PcxTest {};

TEST_F(LeecabeceraShortFileTest, RefusesShortHeaderAndKeepsPreviousTail) {
  // BytesPerLine is bytes 66 and 67, so 66 stops just before it and 67 cuts it in half. At 100 and
  // 127 all tested fields have arrived, and the length alone causes the refusal.
  for (std::size_t length : {1u, 66u, 67u, 100u, 127u}) {
    SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
    reset_all();
    const auto previous = full_header({}, 21);
    // The previous header must pass by itself, or a refusal below could come from its bytes.
    ASSERT_EQ(read_header(pcx_state, previous), pcx::kHeaderUsable);
    // These are set after the first read, because that read itself sets all four.
    pcx_state.video_mode = 3;
    pcx_state.line_limit = 100;
    pcx_state.rle.carried = 5;
    pcx_state.block_position = 9;

    const auto next = full_header({.version = 2}, 99);
    EXPECT_EQ(read_header(pcx_state, {next.begin(), next.begin() + static_cast<std::ptrdiff_t>(length)}),
              pcx::kHeaderUnusable);

    // For length 67, bytes 0 to 66 come from the new header and 67 to 127 from the previous one.
    auto expected = previous;
    std::copy_n(next.begin(), length, expected.begin());
    EXPECT_EQ(current_header(), expected);
    EXPECT_EQ(pcx_state.video_mode, 3);
    EXPECT_EQ(pcx_state.line_limit, 100);
    EXPECT_EQ(pcx_state.rle.carried, 0);
    EXPECT_EQ(pcx_state.block_position, pcx::kBlockSize);
  }
}

// The other side of the 127-byte case: no picture data need follow the header.
TEST_F(LeecabeceraShortFileTest, HeaderOfExactly128BytesIsRead) {
  EXPECT_EQ(read_header(pcx_state, full_header({}, 3)), pcx::kHeaderUsable);
}

class CompruebapcxFileTest : public pcx_testing::PcxTest {
 protected:
  testing_support::TempDir dir_;
};

// The check returns before any header read, so even the carry and the block position stay, which a
// read of a refused header would reset.
TEST_F(CompruebapcxFileTest, MissingFileGivesOneAndChangesNothing) {
  const auto previous = full_header({}, 33);
  set_current_header(previous);
  pcx_state.video_mode = 3;
  pcx_state.line_limit = 100;
  pcx_state.rle.carried = 4;
  pcx_state.block_position = 17;
  EXPECT_EQ(pcx::compruebapcx(pcx_state, dir_.file("missing.pcx").c_str()), pcx::kCheckCannotOpen);
  EXPECT_EQ(current_header(), previous);
  EXPECT_EQ(pcx_state.video_mode, 3);
  EXPECT_EQ(pcx_state.line_limit, 100);
  EXPECT_EQ(pcx_state.rle.carried, 4);
  EXPECT_EQ(pcx_state.block_position, 17);
  EXPECT_TRUE(pcx_state.input.empty());
}

// Unlike a missing file, an empty one opens and reaches the header read, but no bytes arrive to
// replace the current header.
TEST_F(CompruebapcxFileTest, EmptyFileGivesTwoAndKeepsHeader) {
  const auto previous = full_header({}, 44);
  set_current_header(previous);
  testing_support::write_file(dir_.file("empty.pcx"), {});
  EXPECT_EQ(pcx::compruebapcx(pcx_state, dir_.file("empty.pcx").c_str()), pcx::kCheckBadHeader);
  EXPECT_EQ(current_header(), previous);
  // The test never sets the mode, so 0 is the value of a fresh state; a usable header would have
  // made it 18.
  EXPECT_EQ(pcx_state.video_mode, 0);
  EXPECT_TRUE(pcx_state.input.empty());
}

TEST_F(CompruebapcxFileTest, ShortFileGivesTwo) {
  auto bytes = full_header({}, 45);
  // The fields are all usable, so only the missing last byte can cause the refusal.
  bytes.resize(127);
  testing_support::write_file(dir_.file("short.pcx"), bytes);
  EXPECT_EQ(pcx::compruebapcx(pcx_state, dir_.file("short.pcx").c_str()), pcx::kCheckBadHeader);
}

TEST_F(CompruebapcxFileTest, ReadsOnlyTheHeaderOfAWholePicture) {
  auto bytes = full_header({}, 46);
  // 5000 bytes are more than one block of 4096, and none of them may reach the current header.
  bytes.insert(bytes.end(), 5000, 0x00);
  testing_support::write_file(dir_.file("whole.pcx"), bytes);
  EXPECT_EQ(pcx::compruebapcx(pcx_state, dir_.file("whole.pcx").c_str()), pcx::kCheckPassed);
  EXPECT_EQ(current_header(), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 128));
  EXPECT_EQ(pcx_state.video_mode, 18);
  EXPECT_EQ(pcx_state.line_limit, 479);
}

}  // namespace
