/*
 * Passes bytes to the PCX loader and collects the writer's output through in-memory stdio streams,
 * so no disk file is involved. The header helpers work on the global pcx::state, and pixels are
 * compared on the shared screen. A write therefore depends on whatever header and picture earlier
 * calls left there.
 */
#include "pcx/pcx_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "pcx/header.h"
#include "pcx/reader.h"
#include "pcx/writer.h"
#include "screen/graphics.h"
#include "screen/display.h"

namespace pcx_testing {

MemoryFile::MemoryFile(Bytes bytes) : bytes_(std::move(bytes)) {
  // The stream reads the vector's buffer in place, so bytes_ must not be resized while it is open.
  stream_ = ::fmemopen(bytes_.data(), bytes_.size(), "rb");
}

MemoryFile::~MemoryFile() {
  if (stream_ != nullptr) std::fclose(stream_);
}

MemoryOutput::MemoryOutput() { stream_ = ::open_memstream(&data_, &size_); }

MemoryOutput::~MemoryOutput() {
  // Closing comes before the free because the stream may still write to the buffer.
  if (stream_ != nullptr) std::fclose(stream_);
  std::free(data_);
}

Bytes MemoryOutput::bytes() {
  // open_memstream brings data_ and size_ up to date only on a flush or close.
  std::fflush(stream_);
  return Bytes(data_, data_ + size_);
}

Bytes repeat(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The mask keeps values in 0..15: (10, 4) gives 7 + 12 + 2 = 21, hence 5.
int pattern(int x, int y) { return ((x * 5) / 7 + y * 3 + (x ^ y) % 3) & 15; }

Bytes current_header() { return {pcx::state.header.bytes.begin(), pcx::state.header.bytes.end()}; }

void set_current_header(const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), pcx::state.header.bytes.begin());
}

Bytes write_to_memory() {
  MemoryOutput out;
  EXPECT_TRUE(pcx::write_stream(out.get()));
  return out.bytes();
}

void load_from_memory(const Bytes& bytes) {
  MemoryFile file(bytes);
  ASSERT_NE(file.get(), nullptr);
  pcx::load_stream(file.get());
  // The stream closes on return, so no pointer to it may stay in the state.
  pcx::state.stream = nullptr;
}

std::string first_difference(const std::function<int(int x, int y)>& expected) {
  for (int y = 0; y < screen::kHeight; ++y) {
    for (int x = 0; x < screen::kWidth; ++x) {
      const int got = screen::getpixel(x, y);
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
