// The usage text and the manual file written once per directory.
#include "alzura/app/usage.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "alzura/app/cp437.h"
#include "alzura/app/manual.h"
#include "alzura/app/messages.h"
#include "files/files.h"

namespace app {

namespace {

// The lines are plain ASCII and carry their own line feeds, so they are printed without passing
// through to_cp437.
constexpr std::array<std::string_view, 10> kUsageLines = {
    " ALZURA [<FICHERO1.PCX>] <FICHERO2.PCX> <FICHERO3.PCX> <REPETICION> <CASO>\n",
    " FICHERO1.PCX -> Fichero PCX con imagen que se usa de patron\n",
    "                 Si no se pone seran puntos aleatorios      \n",
    " FICHERO2.PCX -> Fichero PCX con imagen que se vera en 3D   \n",
    " FICHERO3.PCX -> Fichero PCX en el que se grabara el resultado \n",
    " REPETICION   -> Valor entero entre 40 y 100 son el numero de \n",
    "                 pixels que se cogen del patron               \n",
    " CASO  (0-1)  -> La imagen resultado se vera hacia dentro o   \n",
    "                 hacia afuera                                 \n",
    " NOTA : Las imagenes PCX deben ser de 640*480 16 colores.     \n",
};

}  // namespace

void muestrauso(Output& out) {
  out << kBanner;
  for (const auto line : kUsageLines) out << line;
  out << kCredit;
  // Flushing here lets the usage text reach its destination before run goes on to write the
  // manual.
  out.flush();
}

std::string manual_file_bytes() {
  std::string bytes;
  for (const auto line : manual_lines()) {
    for (const char c : to_cp437(line)) {
      // The CR is added after conversion, which leaves line feeds unchanged. Each line feed gets
      // its own, so a stored "a\n\n" becomes "a\r\n\r\n".
      if (c == '\n') bytes += '\r';  // a DOS text file: every line ends CR LF
      bytes += c;
    }
  }
  return bytes;
}

void escribedoc(Output& out) {
  // All bytes are built before the file is created, so a character that to_cp437 rejects throws
  // before anything reaches the disk.
  const std::string bytes = manual_file_bytes();
  const auto result = files::create_new_file(
      kManualName, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // An existing entry is left alone and nothing is printed about it.
  if (result == files::CreateResult::exists) return;
  out << (result == files::CreateResult::created ? kDocCreated : kDocFailed);
  out.flush();
}

}  // namespace app
