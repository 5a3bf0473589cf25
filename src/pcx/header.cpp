// The header read and its tests.
#include "pcx/header.h"

namespace pcx {

State state;

namespace {

constexpr std::int16_t kVideoMode640x480x16 = 18;
constexpr std::int16_t kLastLineOffset = 479;   // at most 480 lines are decoded
constexpr std::int16_t kMinimumHeightSpan = 350;

int test_header(const Header& h) {
  if (h.manufacturer() != kManufacturer) return kHeaderNotPcx;
  if (h.encoding() != kRleEncoding) return kHeaderNotPcx;
  if (h.nplanes() != 4) return kHeaderUnusable;
  if (h.bits_per_pixel() != 1) return kHeaderUnusable;
  if (static_cast<std::int16_t>(h.ymax() - h.ymin()) < kMinimumHeightSpan) return kHeaderUnusable;
  // Bounds the reader and the plane transfer need to stay inside their buffers.
  if (h.bytes_per_line() < 0 || h.bytes_per_line() > kMaxBytesPerLine) return kHeaderUnusable;
  if (static_cast<std::int16_t>(h.xmax() - h.xmin() + 1) < 0) return kHeaderUnusable;
  return kHeaderUsable;
}

}  // namespace

int leecabecera() {
  // A short read leaves the header bytes it did not reach as they were.
  const std::size_t got = std::fread(state.header.bytes.data(), 1, kHeaderSize, state.stream);
  state.carried = 0;
  state.block_position = kBlockSize;
  if (got < kHeaderSize) return kHeaderUnusable;
  const int result = test_header(state.header);
  if (result == kHeaderUsable) {
    state.video_mode = kVideoMode640x480x16;
    state.line_limit = kLastLineOffset;
  }
  return result;
}

int compruebapcx(const char* path) {
  state.stream = std::fopen(path, "rb");
  if (state.stream == nullptr) return kCheckCannotOpen;
  const int result = leecabecera();
  std::fclose(state.stream);
  state.stream = nullptr;
  return result == kHeaderUsable ? kCheckPassed : kCheckBadHeader;
}

}  // namespace pcx
