// The program's PCX file state, shared by the reader and the writer, and the header
// read and check. The format itself (header fields, RLE, the picture geometry) is the
// codec's, in engine/pcx; this layer keeps the program's 4096-byte block input and
// output over whole files read and written through the files library.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/pcx/codec.h"
#include "engine/pcx/header.h"

namespace pcx {

using engine::pcx::Header;
using engine::pcx::kHeaderSize;
using engine::pcx::kManufacturer;
using engine::pcx::kMaxBytesPerLine;
using engine::pcx::kPaletteVersion;
using engine::pcx::kRleEncoding;
using engine::pcx::kScanlineSize;

constexpr std::size_t kBlockSize = 4096;

/// The PCX file state of one run; one file is read or written at a time.
struct State {
  /// Every input file's bytes, read once by name and served to every later read.
  std::map<std::string, std::vector<std::uint8_t>> inputs;
  std::span<const std::uint8_t> input;    // the file being read, while it is read
  std::size_t input_position = 0;         // file offset of the next block
  std::vector<std::uint8_t> output;       // the file being written
  std::array<std::uint8_t, kBlockSize> block{};
  std::uint16_t block_position = 0;       // input: next byte, 4096 = used up; output: bytes waiting
  engine::pcx::RleState rle;              // the carried run and the last byte read
  std::array<std::uint8_t, kScanlineSize> scanline{};
  std::int16_t video_mode = 0;            // 18 after a header that passed
  std::int16_t line_limit = 0;            // 479 after a header that passed
  Header header;                          // the current header
};

/// Results of the header read.
constexpr int kHeaderUsable = engine::pcx::kHeaderUsable;
constexpr int kHeaderNotPcx = engine::pcx::kHeaderNotPcx;      // Manufacturer or Encoding wrong
constexpr int kHeaderUnusable = engine::pcx::kHeaderUnusable;  // a PCX file of a kind the program cannot use

/// Results of the header check.
constexpr int kCheckPassed = 0;
constexpr int kCheckCannotOpen = 1;
constexpr int kCheckBadHeader = 2;

/// The bytes of the named file, read through the files library on first use and
/// kept in the state; nullptr when it cannot be read.
const std::vector<std::uint8_t>* input_bytes(State& s, const std::string& path);

/// Reads the 128-byte header of the file being read into the current header and
/// tests it. The current header takes the file's bytes whether or not the tests pass
/// (a short file leaves the bytes it lacks as they were); the decoder starts afresh
/// (no carried run, block used up). A file shorter than 128 bytes, a BytesPerLine
/// outside 0-984 and a negative width are refused with 2.
int leecabecera(State& s);

/// Reads and tests the named file's header: 0 usable, 1 cannot be read, 2 header
/// refused.
int compruebapcx(State& s, const char* path);

}  // namespace pcx
