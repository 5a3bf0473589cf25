// Conversion of the program's UTF-8 texts to the single-byte code page 437
// that DOS text files use.
#pragma once

#include <string>
#include <string_view>

namespace app {

/// Converts UTF-8 text to code page 437 bytes. ASCII passes unchanged; the
/// Spanish letters and signs (á é í ó ú ü Ü ñ Ñ É ¿ ¡ º ª « ») become their
/// single CP437 bytes. Á Í Ó Ú, which CP437 lacks, are written as the plain
/// capitals A I O U. Any other character, or malformed UTF-8, throws
/// std::invalid_argument naming the byte offset where it starts.
std::string to_cp437(std::string_view utf8);

}  // namespace app
