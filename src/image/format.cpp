// Content sniffing for the picture formats.
#include "image/format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "image/result.h"

namespace image {

namespace {

// Tells picture formats apart by comparing leading bytes with fixed signatures, checking the
// length before it reads. detect_format tries its tests in order and the first match wins. For
// bytes it calls unknown, unread_format_reason can say more: it looks them up among formats that
// are not read here and builds a message with the name and a way to convert. Nothing is kept
// between calls.
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kPcxManufacturer = 10;

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

Format detect_format(std::span<const std::uint8_t> bytes) {
  // Without this, the comparison below would run over zero bytes, succeed, and call empty input a
  // PNG.
  if (bytes.empty()) return Format::unknown;
  // A cut-off start of the signature is still a PNG, so that its reader can say
  // the file is truncated rather than of no known kind.
  const std::size_t n = std::min(bytes.size(), kPngSignature.size());
  if (std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), kPngSignature.begin()))
    return Format::png;
  // The third byte keeps ordinary text out: "P5 " and "P5#" match, "P5x" does not.
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      (bytes.size() == 2 || is_space(bytes[2]) || bytes[2] == '#'))
    return Format::pnm;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 && (bytes.size() == 2 || bytes[2] == 0xFF))
    return Format::jpeg;
  if (bytes.size() >= 12 && std::equal(bytes.begin(), bytes.begin() + 4, "RIFF") &&
      std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP"))
    return Format::webp;
  // The number after the two letters is 16 bits in the order they announce: 42 is 2A 00 after "II"
  // and 00 2A after "MM".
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
  // Reached only with a value outside the enumeration.
  return "unknown";
}

namespace {

struct OtherFormat {
  const char* name;
  const char* netpbm;  // the netpbm program that turns it into PNM, or none
};

// The length test comes first, so the iterator never passes the end. The cast matters where char
// is signed: '\xFF' would be -1 there and never equal 255.
bool starts(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The picture formats that people have at hand and that are not read here, by their
// first bytes.
std::optional<OtherFormat> other_format(std::span<const std::uint8_t> bytes) {
  if (starts(bytes, 0, "GIF87a") || starts(bytes, 0, "GIF89a")) return OtherFormat{"GIF", "giftopnm"};
  // Two letters are a weak sign, so a least length is asked for as well.
  if (starts(bytes, 0, "BM") && bytes.size() >= 26) return OtherFormat{"BMP", "bmptopnm"};
  // The length is given because the text starts with a zero byte; taken as a C string it would be
  // empty and match everything.
  if (starts(bytes, 0, std::string_view("\0\0\1\0", 4)) && bytes.size() >= 22) return OtherFormat{"ICO", "winicontopam"};
  if (starts(bytes, 0, "8BPS")) return OtherFormat{"Photoshop", "psdtopam"};
  if (starts(bytes, 0, "qoif")) return OtherFormat{"QOI", "qoitopam"};
  // These files open with a box whose 4-byte size comes before "ftyp", hence offset 4.
  if (starts(bytes, 4, "ftypavif") || starts(bytes, 4, "ftypavis")) return OtherFormat{"AVIF", nullptr};
  if (starts(bytes, 4, "ftypheic") || starts(bytes, 4, "ftypheix") || starts(bytes, 4, "ftypmif1"))
    return OtherFormat{"HEIF", nullptr};
  if (starts(bytes, 0, std::string_view("\xFF\x0A", 2)) || starts(bytes, 4, "JXL ")) return OtherFormat{"JPEG XL", nullptr};
  if (starts(bytes, 4, "jP  ") || starts(bytes, 0, std::string_view("\xFF\x4F\xFF\x51", 4)))
    return OtherFormat{"JPEG 2000", "jpeg2ktopam"};
  return std::nullopt;
}

}  // namespace

std::string unread_format_reason(std::span<const std::uint8_t> bytes) {
  const auto other = other_format(bytes);
  if (!other) return describe(Problem::unknown_format);
  // Goes by the first letter of the name: "an ICO picture", "an AVIF picture", but "a GIF
  // picture".
  const bool vowel = std::string_view("AEIOU").find(other->name[0]) != std::string_view::npos;
  std::string reason = std::string(vowel ? "an " : "a ") + other->name +
                       " picture, not read here (PNG, JPEG, WebP, TIFF, PNM and PCX are): convert it to PNG first, "
                       "e.g. with ImageMagick's convert";
  if (other->netpbm != nullptr) reason += std::string(" or netpbm's ") + other->netpbm;
  return reason;
}

}  // namespace image
