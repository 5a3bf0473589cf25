// Run control: the command line, its checks in their fixed order, the messages and
// exit statuses, and the order of a whole run.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "alzura/app/output.h"
#include "alzura/app/platform.h"
#include "alzura/pcx/file_state.h"
#include "alzura/screen/display.h"
#include "alzura/stereo/state.h"

namespace app {

constexpr int kExitDone = 0;
constexpr int kExitFailure = 1;

/// A decimal word as the setting receives it: leading white space skipped, one
/// optional sign, digits up to the first non-digit, accumulated in 32 bits with
/// wrap-around, then the low 16 bits (so "-1" gives 65535 and "abc" 0).
std::uint16_t parse_setting(std::string_view word);

/// Everything one run of the program keeps: the display model, the PCX file state
/// and the generator state, all as a machine just switched on has them.
struct Program {
  screen::State screen;
  pcx::State pcx;
  stereo::State stereo;
};

/// Runs the program on `args` (the program's name first) on `platform`, printing on
/// `out`. Returns the exit status.
int run(std::span<const std::string> args, Output& out, const Platform& platform);

/// The same with the run's state in `program`, where the caller can look at it after.
int run(std::span<const std::string> args, Output& out, const Platform& platform, Program& program);

/// The same two, printing on a stream (defined in stream_output.cpp, which the
/// program itself does not link).
int run(std::span<const std::string> args, std::ostream& out, const Platform& platform);
int run(std::span<const std::string> args, std::ostream& out, const Platform& platform, Program& program);

}  // namespace app
