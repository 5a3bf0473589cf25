// Recognising a picture by its first bytes, never by its file name.
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace image
