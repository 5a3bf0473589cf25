// The built alz run as a process in a directory, for the tests that drive the
// command from outside. The including test target defines ALZ_BINARY.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

#ifndef ALZ_BINARY
#error "ALZ_BINARY must name the built alz"
#endif

// The process tests of alz name the launcher as the end-to-end tests once did.
namespace e2e = testing_support;

namespace alz_test {

/// Runs alz with `words` in `dir`.
inline e2e::Outcome alz(const std::filesystem::path& dir, std::vector<std::string> words) {
  words.insert(words.begin(), ALZ_BINARY);
  return e2e::run_program(e2e::Launch(std::move(words), dir));
}

/// The words of a command line, for messages.
inline std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += w + " ";
  return text;
}

}  // namespace alz_test
