// Content sniffing for the picture formats.
#include "image/format.h"

#include <algorithm>
#include <array>

namespace image {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kPcxManufacturer = 10;

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

Format detect_format(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return Format::unknown;
  // A cut-off start of the signature is still a PNG, so that its reader can say
  // the file is truncated rather than of no known kind.
  const std::size_t n = std::min(bytes.size(), kPngSignature.size());
  if (std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), kPngSignature.begin()))
    return Format::png;
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      (bytes.size() == 2 || is_space(bytes[2]) || bytes[2] == '#'))
    return Format::pnm;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 && (bytes.size() == 2 || bytes[2] == 0xFF))
    return Format::jpeg;
  if (bytes.size() >= 12 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") &&
      std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP"))
    return Format::webp;
  if (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0) ||
                            (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43))))
    return Format::tiff;
  if (bytes[0] == kPcxManufacturer) return Format::pcx;
  return Format::unknown;
}

const char* format_name(Format format) {
  switch (format) {
    case Format::png: return "PNG";
    case Format::pnm: return "PNM";
    case Format::jpeg: return "JPEG";
    case Format::webp: return "WebP";
    case Format::tiff: return "TIFF";
    case Format::pcx: return "PCX";
    case Format::unknown: return "unknown";
  }
  return "unknown";
}

}  // namespace image
