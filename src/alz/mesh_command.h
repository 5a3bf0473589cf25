// alz mesh: a depth map of a 3-D model (any format assimp reads) from a named view
// turned by yaw, pitch and roll, orthographic or in perspective; or a turntable of
// frames of it turning about the vertical axis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "alz/cli.h"

namespace CLI {
class App;
}

namespace alz {

/// The command's options, filled by the command line.
struct MeshArguments {
  std::string input;   // the model file; - is standard input
  std::string output;  // a .png or .pgm file or - (PNG); with a turntable, a directory
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  std::string view = "front";
  double yaw = 0, pitch = 0, roll = 0;
  std::optional<double> perspective;  // the vertical field of view in degrees
  std::uint32_t margin = 32;
  std::optional<unsigned> turntable;  // frames
};

/// Adds the subcommand "mesh" to `app`, filling `arguments` when parsed.
CLI::App* add_mesh_command(CLI::App& app, MeshArguments& arguments);

/// Runs a parsed mesh command; returns the exit status. Problems are reported as
/// "alz: MODEL: reason"; nothing is written then (a turntable's directory is left
/// as it was, and removed if the run made it).
int run_mesh(const MeshArguments& arguments, Streams io);

}  // namespace alz
