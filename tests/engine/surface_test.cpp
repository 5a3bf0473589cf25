// Surfaces of any size: the plane layout of their words, pixel access under a plane
// mask, the plane transfer and the bits past a row's width.
#include "engine/surface/surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct SizeCase {
  const char* name;
  int width, height;
  int row_bytes;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SurfaceSizeTest : public testing::TestWithParam<SizeCase> {};

int colour_at(int x, int y) { return (x * 7 + y * 3 + x / 5) & 15; }

TEST_P(SurfaceSizeTest, EveryPixelKeepsItsColourAndNoOther) {
  const auto& c = GetParam();
  engine::Surface s(c.width, c.height);
  EXPECT_EQ(s.width(), c.width);
  EXPECT_EQ(s.height(), c.height);
  EXPECT_EQ(s.row_bytes(), c.row_bytes);
  EXPECT_EQ(s.words().size(), static_cast<std::size_t>(c.row_bytes) * static_cast<std::size_t>(c.height));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) ASSERT_EQ(s.get(x, y), 0);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) s.put(x, y, colour_at(x, y) | 0x30);  // high bits are ignored
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) ASSERT_EQ(s.get(x, y), colour_at(x, y)) << x << ", " << y;
  // The bits past the width in each row's last byte stay clear in every plane.
  const int used = c.width % 8;
  if (used != 0) {
    const std::uint32_t unused = (0xFFu >> used) * 0x01010101u;
    for (int y = 0; y < c.height; ++y) ASSERT_EQ(s.row(y)[c.row_bytes - 1] & unused, 0u) << "row " << y;
  }
  s.clear();
  for (const auto w : s.words()) ASSERT_EQ(w, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SurfaceSizeTest,
                         testing::Values(SizeCase{"Display640x480", 640, 480, 80}, SizeCase{"OnePixel", 1, 1, 1},
                                         SizeCase{"Width13", 13, 5, 2}, SizeCase{"Width1001", 1001, 3, 126},
                                         SizeCase{"Empty", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SurfaceLayoutTest, PlanePOfAPixelIsBitEightPOfItsWord) {
  engine::Surface s(24, 2);
  s.put(9, 1, 0b1010);  // byte 1 of row 1, bit 6
  const std::uint32_t word = s.row(1)[1];
  EXPECT_EQ(word, (0x40u << 8) | (0x40u << 24));
  EXPECT_EQ(s.plane_byte(1, 3 + 1), 0x40);
  EXPECT_EQ(s.plane_byte(0, 3 + 1), 0x00);
  s.set_plane_byte(0, 3 + 1, 0xFF);
  EXPECT_EQ(s.get(9, 1), 0b1011);
  EXPECT_EQ(s.get(8, 1), 0b0001);
}

TEST(SurfaceLayoutTest, PutReachesOnlyTheMaskedPlanes) {
  engine::Surface s(16, 1);
  s.put(3, 0, 15);
  s.put(3, 0, 0, 0b0101);  // planes 0 and 2 take the 0
  EXPECT_EQ(s.get(3, 0), 0b1010);
  s.put(3, 0, 15, 0);
  EXPECT_EQ(s.get(3, 0), 0b1010) << "no plane enabled: nothing changes";
}

TEST(SurfaceLayoutTest, WritePlanesDropsBytesPastTheEnd) {
  engine::Surface s(16, 2);  // 4 words
  const std::vector<std::uint8_t> bytes = {0x81, 0x42, 0x24};
  s.write_planes(2, bytes, 0b1000);
  EXPECT_EQ(s.plane_byte(3, 2), 0x81);
  EXPECT_EQ(s.plane_byte(3, 3), 0x42);
  EXPECT_EQ(s.plane_byte(2, 2), 0x00);
  const engine::Surface before = s;
  s.write_planes(4, bytes, 0x0F);  // past the end: nothing
  EXPECT_TRUE(s == before);
  EXPECT_EQ(s.get(0, 1), 0b1000);
  EXPECT_EQ(s.get(8, 1), 0b0000);
}

}  // namespace
