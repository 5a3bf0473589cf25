// Byte builders and the PCX test fixture's loads, writes and comparisons.
#include "pcx_helpers.h"

#include <algorithm>
#include <sstream>

#include "alzura/pcx/reader.h"
#include "alzura/pcx/writer.h"

namespace pcx_testing {

// Supplies the fixture's link to the code under test: pictures go in through load_bytes and out
// through write_bytes, and the screen is compared pixel by pixel with a function such as pattern.
int pattern(int x, int y) { return ((x * 5) / 7 + y * 3 + (x ^ y) % 3) & 15; }

// The copy checks no bounds, so the bytes must not outnumber the header's; fewer leave its tail as
// it was.
void PcxTest::set_current_header(const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), pcx_state.header.bytes.begin());
}

Bytes PcxTest::write_to_memory() { return pcx::write_bytes(pcx_state, display.memory); }

void PcxTest::load_from_memory(const Bytes& bytes) {
  pcx::load_bytes(pcx_state, display, bytes);
  EXPECT_TRUE(pcx_state.input.empty()) << "the load keeps no view of the bytes it read";
}

// Scans row by row and stops at the first mismatch; an empty string means the pictures match.
std::string PcxTest::first_difference(const std::function<int(int x, int y)>& expected) const {
  for (int y = 0; y < screen::kHeight; ++y) {
    for (int x = 0; x < screen::kWidth; ++x) {
      const int got = display.memory.get(x, y);
      if (got != expected(x, y)) {
        std::ostringstream out;
        out << "pixel (" << x << ", " << y << ") is " << got << ", expected " << expected(x, y);
        return out.str();
      }
    }
  }
  return "";
}

}  // namespace pcx_testing
