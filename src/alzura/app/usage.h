// The usage path: the usage text, and the manual alzura.doc written once per directory.
#pragma once

#include <iosfwd>
#include <string>

#include "alzura/app/output.h"

namespace app {

constexpr const char* kManualName = "alzura.doc";

/// Prints the usage text, framed by the banner line and the credit line.
void muestrauso(Output& out);
void muestrauso(std::ostream& out);

/// The manual as written to disk: code page 437, every line ending CR LF.
std::string manual_file_bytes();

/// Writes alzura.doc in the current directory unless an entry of that name exists
/// (whatever it is and whoever may read it), then prints " ALZURA.DOC creado." with
/// no line feed. The file appears complete or not at all; when it cannot be written
/// an error line is printed.
void escribedoc(Output& out);
void escribedoc(std::ostream& out);

}  // namespace app
