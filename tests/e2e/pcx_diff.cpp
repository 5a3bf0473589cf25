// The account of where two PCX files and their decoded pictures differ, over the
// tests' own decoder.
#include "e2e/pcx_diff.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <vector>

#include "support/pcx_reference.h"

namespace e2e {

namespace {

using testing_support::decode_data;
using testing_support::DecodedData;
using testing_support::RleCode;

constexpr std::size_t kHeaderSize = 128;

// Layout of a scanline as the header gives it; 4 planes of 80 bytes when it is unusable.
struct Geometry {
  int ymin = 0;
  std::size_t planes = 4;
  std::size_t bytes_per_line = 80;
  // Never 0, since geometry_of replaces the defaults only with positive values; place divides by
  // it.
  std::size_t line() const { return planes * bytes_per_line; }
};

// planes and bytes_per_line are replaced together or not at all, so a short file or a damaged
// header still gives a usable layout.
Geometry geometry_of(std::span<const std::uint8_t> file) {
  Geometry g;
  if (file.size() < kHeaderSize) return g;
  // Header words are little-endian and signed: the bytes FE FF read as -2.
  const auto field = [&](std::size_t at) { return static_cast<std::int16_t>(file[at] | (file[at + 1] << 8)); };
  const int bpl = field(66);
  if (file[65] > 0 && bpl > 0) {
    g.planes = file[65];
    g.bytes_per_line = static_cast<std::size_t>(bpl);
  }
  g.ymin = field(6);
  return g;
}

// Undoes the layout of the decoded data: rows of planes of bytes, eight pixels to a byte. With 4
// planes of 80 bytes and ymin 0, index 1202 is row 3 with 242 left over, which is plane 2, byte 2,
// pixels 16-23. Rows count from ymin, pixels from the line's left end.
std::string place(const Geometry& g, std::size_t index) {
  std::ostringstream s;
  const std::size_t in_line = index % g.line();
  const std::size_t byte = in_line % g.bytes_per_line;
  s << "row " << g.ymin + static_cast<long>(index / g.line()) << ", plane " << in_line / g.bytes_per_line
    << ", pixels " << byte * 8 << "-" << byte * 8 + 7;
  return s.str();
}

std::string hex(std::uint8_t b) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

}  // namespace

std::string first_difference(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> actual) {
  // The four-iterator form stops at the end of the shorter file, so a file that is a prefix of the
  // other differs at its own size.
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (mismatch.first == expected.end() && mismatch.second == actual.end()) return {};
  const auto offset = static_cast<std::size_t>(mismatch.first - expected.begin());

  std::ostringstream s;
  s << "files differ: expected " << expected.size() << " bytes, actual " << actual.size() << " bytes; first at offset "
    << offset;
  if (offset < expected.size() && offset < actual.size()) {
    s << " (expected " << hex(expected[offset]) << ", actual " << hex(actual[offset]) << ")";
  } else {
    s << " (" << (offset == actual.size() ? "actual" : "expected") << " ends there)";
  }

  // Places are worked out from the expected header throughout, so a wrong header in the actual
  // file does not shift them.
  const Geometry g = geometry_of(expected);
  if (offset < kHeaderSize) {
    s << ", in the header";
  } else {
    // Every byte before the offset is the same, so both decodings agree up to there.
    const DecodedData d = decode_data(offset < expected.size() ? expected : actual);
    const RleCode code = d.code_of[offset - kHeaderSize];
    s << ", in the data of " << place(g, code.start);
    if (code.length != 1) s << " (a code for " << code.length << " bytes from there)";
  }

  // A separate comparison, because different codes can stand for the same picture: C2 07 and 07 07
  // both decode to two bytes of 07.
  const DecodedData de = decode_data(expected), da = decode_data(actual);
  const auto pixels = std::mismatch(de.bytes.begin(), de.bytes.end(), da.bytes.begin(), da.bytes.end());
  if (pixels.first != de.bytes.end() || pixels.second != da.bytes.end()) {
    const auto index = static_cast<std::size_t>(pixels.first - de.bytes.begin());
    s << "; first differing decoded byte at " << place(g, index);
    if (index < de.bytes.size() && index < da.bytes.size()) {
      s << " (expected " << hex(de.bytes[index]) << ", actual " << hex(da.bytes[index]) << ")";
    } else {
      s << " (decoded data of " << (index == da.bytes.size() ? "actual" : "expected") << " end there)";
    }
  } else {
    s << "; the decoded data are the same";
  }
  return s.str();
}

}  // namespace e2e
