// The limits of alz and the words it refuses with, through the built alz: PCX
// depth maps held to the pixel limit of every reader (their window read unsigned)
// and refused when their data stop early, an input past the size limit, an output
// of convert --for-alzura named as another format, and an empty output name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "alz/inputs.h"
#include "alz/run_alz.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using alz_test::alz;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A 16-colour PCX header of the window (xmin, ymin)-(xmax, ymax) and no data.
std::vector<std::uint8_t> pcx_header(std::uint16_t xmin, std::uint16_t ymin, std::uint16_t xmax, std::uint16_t ymax,
                                     std::uint16_t bytes_per_line) {
  // The 128 bytes start as zeros, so fields not set below, the palette among them, stay zero. The
  // tests expect these headers to be refused for their size, which needs no pixel data.
  std::vector<std::uint8_t> h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = 1;
  // PCX stores 16-bit fields low byte first: 984, which is 0x03D8, goes in as D8 and then 03.
  const auto put = [&](std::size_t at, std::uint16_t v) {
    h[at] = static_cast<std::uint8_t>(v & 0xFF);
    h[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put(4, xmin);
  put(6, ymin);
  put(8, xmax);
  put(10, ymax);
  // Four planes of one bit each (byte 3) make the 16 colours, so bytes_per_line counts a single
  // plane: 984 bytes hold 7872 pixels.
  h[65] = 4;
  put(66, bytes_per_line);
  return h;
}

TEST(AlzLimits, PcxDepthMapsKeepTheLimitsOfEveryReader) {
  TempDir dir;
  const auto sphere = read_file(fs::path(SOURCE_DIR) / "samples" / "sphere.pcx");
  write_file(dir.path() / "cut.pcx", std::vector<std::uint8_t>(sphere.begin(), sphere.begin() + 5000));
  // Window ends are inclusive, so this is 7872 x 65536 pixels, 515,899,392 against a limit of
  // 268,435,456. The height no longer fits 16 bits, and a ymax read as signed would be -1.
  write_file(dir.path() / "tall.pcx", pcx_header(0, 0, 7871, 65535, 984));
  write_file(dir.path() / "huge.pcx", pcx_header(0, 0, 65534, 65534, 8192));
  // ymin is 32768 and ymax 32767, so an unsigned reading gives a height of 0. A signed reading
  // would run from -32768 to 32767, which is 65536 lines, and report a picture too large instead.
  write_file(dir.path() / "wrapped.pcx", pcx_header(0, 0x8000, 7871, 0x7FFF, 984));
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const std::string cut = "alz: cut.pcx: truncated PCX file: its pixel data stop in line 108 of 480\n";
  // The make cases add this summary line; convert and reveal print the picture's own message
  // alone.
  const std::string failed = "alz: 1 of 1 picture failed\n";
  const std::vector<Case> cases = {
      {{"make", "cut.pcx", "-o", "out.png", "-q"}, cut + failed},
      {{"convert", "cut.pcx", "out.png"}, cut},
      {{"convert", "--for-alzura", "cut.pcx", "out.pcx"}, cut},
      {{"reveal", "cut.pcx", "-o", "out.png", "-q"}, cut},
      {{"make", "tall.pcx", "-o", "out.png", "-q"},
       "alz: tall.pcx: picture too large (7872 x 65536): more than the 2^28 pixels a picture may have\n" + failed},
      {{"convert", "tall.pcx", "out.png"},
       "alz: tall.pcx: picture too large (7872 x 65536): more than the 2^28 pixels a picture may have\n"},
      {{"make", "huge.pcx", "-o", "out.png", "-q"},
       "alz: huge.pcx: picture too large (65535 x 65535): more than the 2^28 pixels a picture may have\n" + failed},
      {{"make", "wrapped.pcx", "-o", "out.png", "-q"}, "alz: wrapped.pcx: a PCX file of no pixels\n" + failed},
  };
  for (const auto& c : cases) {
    const auto run = alz(dir.path(), c.words);
    EXPECT_EQ(run.status, 1) << alz_test::joined(c.words) << e2e::describe(run);
    EXPECT_EQ(run.err, c.err) << alz_test::joined(c.words);
    // The cases share one directory, so an output left behind by one case would also fail the ones
    // after it.
    EXPECT_FALSE(fs::exists(dir.path() / "out.png")) << alz_test::joined(c.words);
    EXPECT_FALSE(fs::exists(dir.path() / "out.pcx")) << alz_test::joined(c.words);
  }
  // The whole file is read.
  write_file(dir.path() / "sphere.pcx", sphere);
  EXPECT_EQ(alz(dir.path(), {"make", "sphere.pcx", "-o", "out.png", "-q"}).status, 0);
}

TEST(AlzLimits, AnInputPastTheSizeLimitNamesIt) {
  TempDir dir;
  const fs::path big = dir.path() / "big.pgm";
  write_file(big, {'P', '5', '\n'});
  // 256 << 20 is 268,435,456 bytes, and one more is the smallest size past the limit. After the
  // magic number the file reads as zeros, so the expected message must come from the size and not
  // from a bad header.
  fs::resize_file(big, (std::uintmax_t{256} << 20) + 1);  // sparse
  const auto run = alz(dir.path(), {"convert", "big.pgm", "out.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "alz: big.pgm: larger than the 256 MiB an input may be\n");
}

TEST(AlzLimits, OutputNamesAreCheckedBeforeTheWork) {
  TempDir dir;
  write_file(dir.path() / "in.png", alz_test::depth_file(alz_test::Kind::grey8, 120, 60, alz_test::steps));
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  // The text stops inside an open quote; each case adds its output name, the closing quote and the
  // rest of the line.
  const std::string pcx_only = "alz: --for-alzura writes a PCX file: name the output .pcx (or with no extension), not '";
  const std::vector<Case> cases = {
      {{"convert", "--for-alzura", "in.png", "out.png"}, 2, pcx_only + "out.png'\n"},
      {{"convert", "--for-alzura", "in.png", "out.PGM"}, 2, pcx_only + "out.PGM'\n"},
      {{"convert", "--for-alzura", "in.png", "out.pcx", "--format", "png"}, 2,
       pcx_only + "out.pcx', and give no other --format\n"},
      {{"convert", "in.png", ""}, 2, "alz: the output name is empty\n"},
      {{"convert", "in.png", "none/out.png"}, 1, "alz: no directory 'none' for the output none/out.png\n"},
  };
  for (const auto& c : cases) {
    const auto run = alz(dir.path(), c.words);
    EXPECT_EQ(run.status, c.status) << alz_test::joined(c.words);
    EXPECT_EQ(run.err, c.err) << alz_test::joined(c.words);
    // The directory must still hold the input alone, so a refused run may leave neither an output
    // nor a temporary file there.
    EXPECT_EQ(testing_support::files_in(dir.path()), std::vector<std::string>{"in.png"}) << alz_test::joined(c.words);
  }
  // Names that are PCX, or say nothing of the format, are written.
  for (const char* name : {"depth.pcx", "DEPTH.PCX", "DIBUJO"}) {
    EXPECT_EQ(alz(dir.path(), {"convert", "--for-alzura", "in.png", name}).status, 0) << name;
    // 10 is the first byte of a PCX file, as in pcx_header, so the name without an extension must
    // have got PCX as well.
    EXPECT_EQ(read_file(dir.path() / name).at(0), 10) << name;
  }
}

}  // namespace
