// The PCX reader: block input over the file's bytes, scanline decoding and the load
// of a picture onto the screen. Runs may carry from one scanline into the next and
// cross planes freely.
#pragma once

#include <cstdint>
#include <span>

#include "alzura/pcx/file_state.h"
#include "alzura/screen/display.h"

namespace pcx {

/// The next byte of the file's data through the 4096-byte block buffer, also kept as
/// the last byte read. The part of a block past the end of the file reads as 0, and
/// so does every later byte.
std::uint8_t leebyte(State& s);

/// Decodes the next scanline (NPlanes x BytesPerLine bytes) into the scanline buffer,
/// starting with the bytes carried over from the previous scanline's last run.
void descomprimelinea(State& s);

/// Loads the named picture onto the screen: mode set, palette when Version is 5, and
/// at most 480 lines from Ymin, line y on screen row y. A file that cannot be read
/// or whose header is refused leaves the display untouched. Failures are silent.
/// `words_wanted` below 80 stores only that many display words of each row where
/// the picture's plane rows lie inside their planes (see screen::volcarlinea): the
/// rest of the screen then stays clear, and everything else is as in a whole load.
void cargapcx(State& s, screen::State& display, const char* path, int words_wanted = screen::kRowBytes);

/// The same load from a file's bytes.
void load_bytes(State& s, screen::State& display, std::span<const std::uint8_t> file,
                int words_wanted = screen::kRowBytes);

/// Reads the named file's header into the current header and, when it passes and its
/// Version is 5, shows its palette. No pixel is touched.
void cargapaleta(State& s, screen::State& display, const char* path);

}  // namespace pcx
