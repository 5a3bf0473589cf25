// The program's reader and writer, with their 4096-byte blocks, against the codec
// over whole byte spans: the same pictures from the same bytes, the same bytes from
// the same picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "alzura/pcx/reader.h"
#include "alzura/pcx/writer.h"
#include "engine/pcx/codec.h"
#include "pcx_helpers.h"
#include "support/pcx_reference.h"
#include "support/pictures.h"

namespace {

using pcx_testing::Bytes;

// Checks two PCX implementations against each other, each one's output serving as the other's
// expected value. For decoding, a case's header fields and cut length shape a generated file that
// both sides read; pictures and headers must match. For encoding, both write the same painted
// screen under the same header. Fixed random seeds make every run repeat the same data.
struct FileCase {
  const char* name;
  testing_support::HeaderFields fields;
  std::size_t keep;  // bytes of the file kept; 0: all
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CodecAgreementTest : public pcx_testing::PcxTest, public testing::WithParamInterface<FileCase> {};

TEST_P(CodecAgreementTest, BlockReaderAndCodecDecodeAlike) {
  const auto& c = GetParam();
  std::mt19937 rng(5);
  std::vector<int> colours(640 * 600);
  // About four pixels in five are colour 3, which mixes runs with short breaks.
  for (auto& v : colours) v = (rng() % 5 == 0) ? static_cast<int>(rng() % 16) : 3;
  Bytes file = testing_support::pcx_file(c.fields, [&](int x, int y) {
    // Adding 700 keeps the row index from going negative: line -20 maps to 680 % 600 = 80, whereas
    // -20 % 600 would stay -20.
    return colours[static_cast<std::size_t>(((y + 700) % 600) * 640 + x % 640)];
  });
  if (c.keep != 0) file.resize(c.keep);

  load_from_memory(file);
  engine::Surface decoded(640, 480);
  engine::pcx::Header header;
  EXPECT_EQ(engine::pcx::decode(file, decoded, header), engine::pcx::kHeaderUsable);
  EXPECT_TRUE(decoded == display.memory) << "the two decoders differ";
  EXPECT_EQ(header, pcx_state.header);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CodecAgreementTest,
    testing::Values(FileCase{"Whole", {}, 0}, FileCase{"Truncated", {}, 20000}, FileCase{"HeaderOnly", {}, 128},
                    FileCase{"Width100", {.xmax = 99, .bytes_per_line = 14}, 0},
                    FileCase{"Lines20To599", {.ymin = 20, .ymax = 599}, 0},
                    FileCase{"LinesMinus20To459", {.ymin = -20, .ymax = 459}, 0},
                    FileCase{"Width633", {.xmax = 632}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodecAgreementTest, BlockWriterAndCodecEncodeAlike) {
  std::mt19937 rng(8);
  // The top four of 32 random bits give colours 0 to 15.
  testing_support::paint(display.memory, [&](int x, int) { return x < 300 ? 7 : static_cast<int>(rng() >> 28); });
  set_current_header(testing_support::header_bytes({.version = 5, .xmax = 319, .ymax = 399}));
  EXPECT_EQ(write_to_memory(), engine::pcx::encode(display.memory, pcx_state.header));
}

}  // namespace
