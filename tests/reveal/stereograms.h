// Stereograms for the tests, made by the built alzura program run as a process in a
// temporary directory, and the depth pictures they are made from. Several runs go at
// once, since each run ends with a short wait.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pcx16.h"

namespace reveal_testing {

inline const std::filesystem::path kSamples = SAMPLES_DIR;

using testing_support::TempDir;

struct Job {
  std::optional<std::filesystem::path> pattern;  // pattern picture, or random dots
  std::filesystem::path depth;                   // depth picture
  int repeticion = 0;
  int caso = 0;
};

/// Runs alzura once per job, all at once, in `dir`; returns each run's decoded
/// stereogram. Throws std::runtime_error when a run fails.
std::vector<Indexed> make_stereograms(const std::filesystem::path& dir, const std::vector<Job>& jobs);

/// A 640 x 480 depth picture with colour level(x, y) (0 to 15) at each pixel.
Indexed depth_picture(const std::function<int(int x, int y)>& level);

/// The levels the line maker uses for a depth picture: the colour, or 15 - colour
/// with CASO 1.
std::vector<std::uint16_t> maker_levels(const Indexed& depth, int caso);

}  // namespace reveal_testing
