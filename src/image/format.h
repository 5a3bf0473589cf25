// Recognising a picture by its first bytes, never by its file name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace image {

enum class Format { png, pnm, jpeg, webp, tiff, pcx, unknown };

/// The format of a picture from its content:
///   png  the 8-byte PNG signature 89 50 4E 47 0D 0A 1A 0A (or a start of it)
///   pnm  'P' and a digit 1-7 (PBM, PGM, PPM plain and raw, PAM), then white space,
///        a comment or the end of the data
///   jpeg FF D8 (start of image), then FF or the end of the data
///   webp "RIFF", a 4-byte size, "WEBP"
///   tiff "II*\0" or "MM\0*" (classic TIFF), "II+\0" or "MM\0+" (BigTIFF)
///   pcx  first byte 10
/// Anything else, the empty input included, is unknown.
Format detect_format(std::span<const std::uint8_t> bytes);

/// "PNG", "PNM", "JPEG", "WebP", "TIFF", "PCX" or "unknown".
const char* format_name(Format format);

/// Why a picture of none of the formats above is refused: for a known format that
/// is not read here (GIF, BMP, ...), its name, the formats that are read and how to
/// convert it ("a GIF picture, not read here: ... convert it to PNG first, e.g. ...");
/// for anything else, describe(Problem::unknown_format).
std::string unread_format_reason(std::span<const std::uint8_t> bytes);

}  // namespace image
