// The texts a run prints, written out in full so that a test compares whole blocks:
// the banner, the credit line and each message block as the user sees it.
#pragma once

#include <string>

#include "alzura/app/messages.h"

namespace testing_support {

inline const std::string kBanner = "\n ALZURA 1.0 \n";
inline const std::string kCredit{app::kCredit};
inline const std::string kFinished = kBanner + kCredit;

inline const std::string kRepeticionBlock = kBanner + " ERROR La repeticion debe estar entre 40 y 100 \n" + kCredit;
inline const std::string kCasoBlock = kBanner + " ERROR El caso debe ser un 0 o un 1 \n" + kCredit;
inline const std::string kMemoryBlock = kBanner + " ERROR  No hay suficiente memoria  \n" + kCredit;

// The usage path's closing messages.
inline const std::string kCreated = " ALZURA.DOC creado.";
inline const std::string kNotCreated = " ERROR No se ha podido crear ALZURA.DOC \n";

/// The block for a picture that is missing or not a usable PCX file, named as typed.
inline std::string bad_picture_block(const std::string& name) {
  return kBanner + " ERROR " + name + " No es un PCX valido o no se encuentra \n" +
         " Las imagenes PCX deben ser de 640*480 16 colores.     \n" + kCredit;
}

/// The block for an output file that could not be saved, named as typed.
inline std::string save_failed_block(const std::string& name) {
  return kBanner + " ERROR No se ha podido grabar el fichero " + name + " \n" + kCredit;
}

}  // namespace testing_support
