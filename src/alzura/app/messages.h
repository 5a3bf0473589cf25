// The fixed texts of run control's messages: the banner and credit lines, the error
// lines, the graphics failure report's frame and the usage path's closing lines.
// The usage text itself is in usage.cpp, the graphics result texts in
// screen/graphics.cpp and the manual in manual.cpp.
#pragma once

#include <string_view>

namespace app {

constexpr std::string_view kBanner = "\n ALZURA 1.0 \n";
constexpr std::string_view kCredit = " Estereogramas de imagen unica hechos por el equipo de ALZURA \n";

// Message lines of the error blocks; %s is an argument as typed.
constexpr std::string_view kNotPcxLine = " ERROR %s No es un PCX valido o no se encuentra \n";
constexpr std::string_view kPcxSizeLine = " Las imagenes PCX deben ser de 640*480 16 colores.     \n";
constexpr std::string_view kRepeticionLine = " ERROR La repeticion debe estar entre 40 y 100 \n";
constexpr std::string_view kCasoLine = " ERROR El caso debe ser un 0 o un 1 \n";
constexpr std::string_view kMemoryLine = " ERROR  No hay suficiente memoria  \n";
constexpr std::string_view kSaveFailedLine = " ERROR No se ha podido grabar el fichero %s \n";

// The graphics failure report, the one output that is not a message block.
constexpr std::string_view kGraphicsErrorLine = "Graphics error: %s\n";
constexpr std::string_view kPressKey = "Press any key to halt:";

// The usage path.
constexpr std::string_view kDocCreated = " ALZURA.DOC creado.";
constexpr std::string_view kDocFailed = " ERROR No se ha podido crear ALZURA.DOC \n";

}  // namespace app
