// What the PCX tests share: a fixture with the run's PCX file state and display
// model, file bytes held in memory in place of files, the current header, the
// writer's bytes for the screen, loads from memory and the comparison of the screen
// picture with the picture a test expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "alzura/pcx/file_state.h"
#include "alzura/screen/display.h"
#include "support/pcx_reference.h"

namespace pcx_testing {

using Bytes = std::vector<std::uint8_t>;

/// The bytes of a file, held for as long as a read of them lasts.
class MemoryFile {
 public:
  explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::span<const std::uint8_t> get() const { return bytes_; }

 private:
  Bytes bytes_;
};

using testing_support::concat;
using testing_support::repeat;

/// An asymmetric picture with short runs, different on every line.
int pattern(int x, int y);

/// A test with the PCX file state and the display model of a fresh run.
class PcxTest : public ::testing::Test {
 protected:
  pcx::State pcx_state;
  screen::State display;

  /// Both states as at the start of a run.
  void reset_all() {
    pcx_state = pcx::State{};
    display = screen::State{};
  }

  /// The current header, as the next write or check sees it.
  Bytes current_header() const { return {pcx_state.header.bytes.begin(), pcx_state.header.bytes.end()}; }
  void set_current_header(const Bytes& bytes);

  /// The bytes the writer produces for the current screen and header.
  Bytes write_to_memory();

  /// Loads the file held in `bytes` onto the screen, as from a file of that content.
  void load_from_memory(const Bytes& bytes);

  /// The first pixel of the screen picture that differs from `expected`, or "".
  std::string first_difference(const std::function<int(int x, int y)>& expected) const;
};

}  // namespace pcx_testing
