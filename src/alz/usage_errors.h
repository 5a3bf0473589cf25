// Command lines that CLI11 refuses, told in plain words: "alz: make: --period:
// 1e3 is not between 2 and 2000" instead of "--period: Value 1e3 not in range".
#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
class Error;
class ParseError;
}  // namespace CLI

namespace alz {

/// The line to print for a refused command line (no line end): "PROGRAM: " and the
/// problem in plain words, naming the option or the command at fault. With `app`
/// (the parsed program), the command that was given is named and an unknown
/// command is told apart from a missing one.
std::string usage_error_line(const CLI::Error& error, const std::string& program, const CLI::App* app = nullptr);

/// What the program does with a ParseError: help and the version go to `out` as
/// CLI11 prints them (status 0); a refusal is usage_error_line and a pointer to
/// --help on `err` (status 2). Returns the exit status.
int report_parse_error(const CLI::App& app, const CLI::ParseError& error, std::ostream& out, std::ostream& err,
                       const std::string& program);

}  // namespace alz
