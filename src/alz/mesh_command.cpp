// alz mesh: the model read, turned, drawn and written.
#include "alz/mesh_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "alz/depth_output.h"
#include "alz/io.h"
#include "files/folder_set.h"
#include "mesh/error.h"
#include "mesh/model.h"
#include "mesh/raster.h"
#include "make/outcome.h"

namespace alz {

namespace {

// Prints the reason under the model's name and gives back the failure status, so that a caller can
// report and leave in one statement.
int fail(Streams io, const std::string& name, const std::string& reason) {
  io.err << "alz: " << name << ": " << reason << '\n';
  return kExitFailed;
}

// Words not listed fall back to the front view; the --view check lets through only the five words
// here and "front".
mesh_depth::View view_named(const std::string& word) {
  if (word == "back") return mesh_depth::View::back;
  if (word == "left") return mesh_depth::View::left;
  if (word == "right") return mesh_depth::View::right;
  if (word == "top") return mesh_depth::View::top;
  if (word == "bottom") return mesh_depth::View::bottom;
  return mesh_depth::View::front;
}

/// The name's extension in lower case, without the dot: a hint for formats that
/// carry no signature.
std::string extension_of_name(const std::string& path) {
  // "part.OBJ" gives "obj". Standard input has no name to take a hint from, and a name without an
  // extension gives the empty string too.
  if (path == "-") return "";
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // The parameter is an unsigned char because tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

/// frame-000.png and on, with as many digits as the last frame needs (three at least).
std::string frame_name(unsigned frame, unsigned frames) {
  // The last frame is frames - 1, so 1000 frames end at 999 and keep three digits, while 1001 end
  // at 1000 and get four. `frames` must be at least 1, or the subtraction wraps round. Frame 7 of
  // 36 is "frame-007.png"; equal widths keep the names in order when sorted.
  std::size_t digits = 3;
  for (unsigned last = frames - 1; last >= 1000; last /= 10) ++digits;
  std::string number = std::to_string(frame);
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  return "frame-" + number + ".png";
}

}  // namespace

// The parse writes straight into the fields of `a`, which must live until it is done. The checks
// here are the ones run_mesh builds on: it copies the numbers on without testing them again, and
// frame_name needs the lower bound of 1 on --turntable.
CLI::App* add_mesh_command(CLI::App& app, MeshArguments& a) {
  CLI::App* command = app.add_subcommand(
      "mesh", "Make a depth map of a 3-D model (OBJ, STL, PLY, glTF/GLB, 3MF and the other formats assimp reads)");
  command->add_option("MODEL", a.input, "The model file; - is standard input")->required();
  command->add_option("-o,--output", a.output,
                      "The depth map: a 16-bit grey PNG (.pgm: PGM), - is standard output; with --turntable, "
                      "a directory for frame-000.png and on")
      ->required();
  command->add_option("--width", a.width, "The frame's width in pixels")
      ->capture_default_str()
      ->check(CLI::Range(1u, mesh_depth::kMaxSide));
  command->add_option("--height", a.height, "The frame's height in pixels")
      ->capture_default_str()
      ->check(CLI::Range(1u, mesh_depth::kMaxSide));
  command->add_option("--view", a.view, "The side the camera looks at (y is up, the front faces +z)")
      ->capture_default_str()
      ->check(CLI::IsMember({"front", "back", "left", "right", "top", "bottom"}));
  command->add_option("--yaw", a.yaw, "Degrees the model turns about the vertical axis, its front to the right")
      ->check(CLI::Range(-36000.0, 36000.0));
  command->add_option("--pitch", a.pitch, "Degrees the model tips about the horizontal axis, its front up")
      ->check(CLI::Range(-36000.0, 36000.0));
  command->add_option("--roll", a.roll, "Degrees the model turns anticlockwise about the line of sight")
      ->check(CLI::Range(-36000.0, 36000.0));
  // The range stays clear of 0 and 180 degrees, where the tangent of half the angle is zero or
  // unbounded and no perspective view exists.
  command->add_option("--perspective", a.perspective,
                      "A perspective view of this vertical field of view in degrees (default: orthographic)")
      ->check(CLI::Range(0.1, 179.0));
  command->add_option("--margin", a.margin, "Pixels left free around the model")
      ->capture_default_str()
      ->check(CLI::Range(0u, mesh_depth::kMaxSide));
  command->add_option("--turntable", a.turntable,
                      "Frames of the model turning once about the vertical axis, written into the output directory")
      ->check(CLI::Range(1u, mesh_depth::kMaxFrames));
  command->footer(
      "Examples:\n"
      "  alz mesh model.obj --yaw 30 --pitch -20 -o model-depth.png\n"
      "  alz mesh model.stl --turntable 36 -o turn/ && alz anim 'turn/frame-%03d.png' -o turn.gif\n");
  return command;
}

// Reads the model once and then takes one of two ways: a single depth map written to the output,
// or a set of turntable frames in a directory. Errors the mesh library throws are caught around
// each call to it and become a message with status kExitFailed.
int run_mesh(const MeshArguments& a, Streams io) {
  const Endpoint input = Endpoint::of(a.input);
  const std::string name = input.input_name();
  // Frames are separate files and cannot share one stream; this is settled before the model is
  // read.
  if (a.turntable && a.output == "-") {
    io.err << "alz: a turntable needs an output directory, not standard output\n";
    return kExitUsage;
  }
  mesh_depth::ViewOptions options;
  options.width = a.width;
  options.height = a.height;
  options.margin = a.margin;
  options.view = view_named(a.view);
  options.yaw = a.yaw;
  options.pitch = a.pitch;
  options.roll = a.roll;
  options.fov = a.perspective;

  // Taken once, before anything is written, and compared again with each turntable frame further
  // down.
  const auto model_id = input_id(input);
  // With a turntable the output is a directory, so this comparison is left to the frames. An
  // output that does not exist yet has no id and passes.
  if (auto id = file_id(Endpoint::of(a.output)); !a.turntable && id && model_id && *id == *model_id) {
    return fail(io, name, "the output " + a.output + " is " + input_word(input));
  }
  std::string reason;
  const auto read = read_input(input);
  if (!read.ok()) return fail(io, name, read.reason());
  const Bytes& bytes = read.value();
  std::vector<mesh_depth::Triangle> model;
  try {
    // The extension is passed along with the bytes because some model formats cannot be told from
    // their content.
    model = mesh_depth::read_model(bytes, extension_of_name(a.input));
  } catch (const mesh_depth::Error& e) {
    return fail(io, name, e.what());
  } catch (const std::bad_alloc&) {
    // A large model can exhaust memory; it is then reported like other failures instead of ending
    // the program with an uncaught exception.
    return fail(io, name, make_core::kNotEnoughMemory);
  }

  if (!a.turntable) {
    mesh_depth::Depth depth;
    try {
      depth = mesh_depth::render_depth(model, options);
    } catch (const mesh_depth::Error& e) {
      return fail(io, name, e.what());
    } catch (const std::bad_alloc&) {
      return fail(io, name, make_core::kNotEnoughMemory);
    }
    // The output's name picks PNG or PGM here, and "-" gives PNG.
    const auto encoded = encode_depth(a.output, depth.width, depth.height, depth.values, reason);
    if (!encoded) return fail(io, name, reason);
    if (const auto written = write_output(Endpoint::of(a.output), *encoded, io.out); !written.ok()) {
      return fail(io, name, written.reason());
    }
    return kExitDone;
  }

  // A turntable: the frames go into the directory as a set, all of them once every
  // one is drawn, or none (the directory left as it was, and removed if the run
  // made it).
  const unsigned frames = *a.turntable;
  std::error_code why;
  // A name that does not exist passes, as open below makes the directory. An existing file of that
  // name is refused here with a clearer message.
  if (std::filesystem::exists(a.output, why) && !std::filesystem::is_directory(a.output, why)) {
    return fail(io, name, "the output " + a.output + " is not a directory");
  }
  // Frames are handed over with add and the set is completed by commit after the loop, so each
  // return in between leaves it uncommitted.
  files::FolderSet frames_out;
  if (!frames_out.open(a.output, why)) {
    return fail(io, name, "cannot make the output directory " + a.output + ": " + why.message());
  }
  // The raster lives for one pass, so the rasters of earlier frames do not pile up in memory.
  for (unsigned k = 0; k < frames; ++k) {
    mesh_depth::Depth depth;
    try {
      depth = mesh_depth::render_turntable_frame(model, options, frames, k);
    } catch (const mesh_depth::Error& e) {
      return fail(io, name, e.what());
    } catch (const std::bad_alloc&) {
      return fail(io, name, make_core::kNotEnoughMemory);
    }
    const std::string frame = frame_name(k, frames);
    const std::filesystem::path path = std::filesystem::path(a.output) / frame;
    // Frame names end in ".png", so a turntable writes PNG and never PGM.
    const auto encoded = encode_depth(path.string(), depth.width, depth.height, depth.values, reason);
    if (!encoded) return fail(io, name, reason);
    // The model itself may lie in the output directory under a frame's name, so each frame is
    // compared with it before it joins the set.
    if (auto id = file_id(Endpoint::of(path.string())); id && model_id && *id == *model_id) {
      return fail(io, name, "the output " + path.string() + " is " + input_word(input));
    }
    if (!frames_out.add(frame, *encoded, why)) return fail(io, name, "cannot write " + path.string() + ": " + why.message());
  }
  // A failure here may concern any frame of the set, so the name in the message comes from the set
  // and not from the loop.
  if (!frames_out.commit(why)) {
    return fail(io, name,
                "cannot write " + (std::filesystem::path(a.output) / frames_out.failed_name()).string() + ": " +
                    why.message());
  }
  return kExitDone;
}

}  // namespace alz
