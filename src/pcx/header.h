// The PCX header record, the current header and the file state shared by the reader
// and the writer. The header is held as the 128 bytes of the file, read and written
// whole; the accessors read its little-endian fields in place.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

namespace pcx {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kBlockSize = 4096;
constexpr std::size_t kScanlineSize = 4000;

constexpr std::uint8_t kManufacturer = 10;      // every PCX file starts with this byte
constexpr std::uint8_t kRleEncoding = 1;
constexpr std::uint8_t kPaletteVersion = 5;     // the Colormap holds the palette
constexpr std::int16_t kMaxBytesPerLine = 984;  // 4 planes x 984 + 62 carried bytes fit in 4000

/// The 128-byte header as it stands at the start of a file.
///
///   offset  size  field           use
///   0       1     Manufacturer    must be 10
///   1       1     Version         5: the Colormap is the palette
///   2       1     Encoding        must be 1 (RLE)
///   3       1     BitsPerPixel    must be 1
///   4       2     Xmin            width of a line is Xmax - Xmin + 1
///   6       2     Ymin            first line, drawn on screen row Ymin
///   8       2     Xmax
///   10      2     Ymax            last line; Ymax - Ymin must be at least 350
///   12      4     HDpi, VDpi      not read
///   16      48    Colormap        16 x red, green, blue
///   64      1     Reserved
///   65      1     NPlanes         must be 4
///   66      2     BytesPerLine    bytes of one plane of one scanline
///   68      60    PaletteInfo, screen size, filler: not read
struct Header {
  std::array<std::uint8_t, kHeaderSize> bytes{};

  std::uint8_t manufacturer() const { return bytes[0]; }
  std::uint8_t version() const { return bytes[1]; }
  std::uint8_t encoding() const { return bytes[2]; }
  std::uint8_t bits_per_pixel() const { return bytes[3]; }
  std::int16_t xmin() const { return field(4); }
  std::int16_t ymin() const { return field(6); }
  std::int16_t xmax() const { return field(8); }
  std::int16_t ymax() const { return field(10); }
  std::span<const std::uint8_t, 48> colormap() const { return std::span(bytes).subspan<16, 48>(); }
  std::uint8_t nplanes() const { return bytes[65]; }
  std::int16_t bytes_per_line() const { return field(66); }

  void set_xmin(std::int16_t v) { set_field(4, v); }
  void set_ymin(std::int16_t v) { set_field(6, v); }
  void set_xmax(std::int16_t v) { set_field(8, v); }
  void set_ymax(std::int16_t v) { set_field(10, v); }
  void set_bytes_per_line(std::int16_t v) { set_field(66, v); }

 private:
  std::int16_t field(std::size_t offset) const {
    return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  }
  void set_field(std::size_t offset, std::int16_t v) {
    bytes[offset] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
  }
};

/// The one PCX file state of the process; only one PCX file is ever open.
struct State {
  std::FILE* stream = nullptr;            // the file being read or written
  std::array<std::uint8_t, kBlockSize> block{};
  std::uint16_t block_position = 0;       // input: next byte, 4096 = used up; output: bytes waiting
  std::uint8_t last_byte = 0;             // value of the carried run
  std::int16_t carried = 0;               // bytes of the last run past the previous scanline's end
  std::array<std::uint8_t, kScanlineSize> scanline{};
  std::int16_t video_mode = 0;            // 18 after a header that passed
  std::int16_t line_limit = 0;            // 479 after a header that passed
  Header header;                          // the current header
  bool output_failed = false;             // a write to the output moved fewer bytes than asked
};

extern State state;
inline void reset() { state = State{}; }

/// Results of the header read.
constexpr int kHeaderUsable = 0;
constexpr int kHeaderNotPcx = 1;     // Manufacturer or Encoding wrong
constexpr int kHeaderUnusable = 2;   // a PCX file of a kind the program cannot use

/// Results of the header check.
constexpr int kCheckPassed = 0;
constexpr int kCheckCannotOpen = 1;
constexpr int kCheckBadHeader = 2;

/// Reads the 128-byte header of the open stream into the current header and tests it.
/// The current header takes the file's bytes whether or not the tests pass; the
/// decoder starts afresh (no carried run, block used up). A file shorter than 128
/// bytes, a BytesPerLine outside 0-984 and a negative width are refused with 2.
int leecabecera();

/// Opens the named file, reads and tests its header and closes it: 0 usable,
/// 1 cannot be opened, 2 header refused.
int compruebapcx(const char* path);

}  // namespace pcx
