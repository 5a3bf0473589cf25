// The PCX reader: block input, scanline decoding and the load of a picture onto the
// screen. Runs may carry from one scanline into the next and cross planes freely.
#pragma once

#include <cstdint>
#include <cstdio>

namespace pcx {

/// The next byte of the file's data through the 4096-byte block buffer, also kept as
/// the last byte read. The part of a block that a short read does not fill reads as
/// 0, and so does every byte past the end of the file.
std::uint8_t leebyte();

/// Decodes the next scanline (NPlanes x BytesPerLine bytes) into the scanline buffer,
/// starting with the bytes carried over from the previous scanline's last run.
void descomprimelinea();

/// Loads the named picture onto the screen: mode set, palette when Version is 5, and
/// at most 480 lines from Ymin, line y on screen row y. A file that cannot be opened
/// or whose header is refused leaves the display untouched. Failures are silent.
void cargapcx(const char* path);

/// The same load from a stream already open at its first byte; the stream stays open.
void load_stream(std::FILE* stream);

/// Reads the named file's header into the current header and, when it passes and its
/// Version is 5, shows its palette. No pixel is touched.
void cargapaleta(const char* path);

}  // namespace pcx
