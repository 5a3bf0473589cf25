// What the end-to-end tests share: the programs under test, the texts they print and
// the pictures the tests write into their directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "alzura/app/usage.h"
#include "support/pcx_reference.h"
#include "support/process.h"

namespace e2e {

inline const std::string kAlzura = ALZURA_BINARY;
inline const std::filesystem::path kSourceDir = SOURCE_DIR;

inline std::string usage_text() {
  std::ostringstream out;
  app::muestrauso(out);
  return out.str();
}

/// Runs alzura with `words` after its name in `dir`, stdin from /dev/null.
inline testing_support::Outcome alzura(const std::filesystem::path& dir, const std::vector<std::string>& words) {
  testing_support::Launch launch{{kAlzura}, dir};
  launch.argv.insert(launch.argv.end(), words.begin(), words.end());
  return testing_support::run_program(launch);
}

/// A depth picture with a raised block and a step, and a striped pattern picture, each
/// with its own palette.
inline std::vector<std::uint8_t> depth_picture() {
  testing_support::HeaderFields fields;
  for (int i = 0; i < 48; ++i) fields.colormap.push_back(static_cast<std::uint8_t>(7 * i));
  return testing_support::pcx_file(fields, [](int x, int y) {
    if (x >= 180 && x < 461 && y >= 120 && y < 361) return x < 320 ? 4 : 9;
    return 0;
  });
}

inline std::vector<std::uint8_t> pattern_picture() {
  testing_support::HeaderFields fields;
  for (int i = 0; i < 48; ++i) fields.colormap.push_back(static_cast<std::uint8_t>(250 - 5 * i));
  return testing_support::pcx_file(fields, [](int x, int y) { return (x / 3 + y / 2) % 16; });
}

}  // namespace e2e
