// alz anim: a sequence of depth frames to an animated GIF, a video (MP4, WebM or
// lossless Matroska) or numbered PNG frames, with steady dots.
//
// Steady dots: every line of every frame draws from a random stream of its own
// (make_core::line_stream), and every frame reads the same pattern store (filled
// once, as make fills it). A line is then a function of its depth row alone: a line whose
// depth row is the same in two frames is the same in both, and an object moving over
// a still background disturbs only the lines it crosses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "alz/cli.h"
#include "alz/make.h"
#include "alz/pictures.h"
#include "alz/settings_options.h"
#include "engine/stereo/pattern.h"
#include "engine/stereo/random.h"
#include "make/line_stream.h"

namespace CLI {
class App;
}

namespace alz {

// The steady dots' rule is the make core's, shared with the linked method.
using make_core::kLineStride;
using make_core::line_stream;

/// Makes the frames of one animation: every frame the same size as the first.
class FrameMaker {
 public:
  /// `pattern`, when given, is at least `settings.period` pixels wide and is read
  /// here; the maker keeps no reference to it.
  FrameMaker(const IndexedPicture* pattern, const MakeSettings& settings);

  /// The colour table of every frame: the pattern's, or the 16 colours of random
  /// dots (VGA or grey; a PCX frame's own palette is not used, as frames may differ).
  const std::vector<image::Rgb>& colours() const { return colours_; }

  /// The stereogram of a depth frame. The first frame fixes the size (and fills the
  /// pattern store); a later frame of another size fails with a reason naming both.
  Outcome<IndexedPicture> make(std::span<const std::uint8_t> depth_bytes);

  /// The same from depth levels already read (0..settings.depth).
  Outcome<IndexedPicture> make(const Levels& levels);

 private:
  MakeSettings settings_;
  std::vector<image::Rgb> colours_;
  std::vector<std::uint16_t> pattern_rows_;  // the pattern's first `period` pixels of each row
  std::uint32_t pattern_height_ = 0;
  bool started_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  engine::stereo::PatternStore store_;
};

/// The frame files of the FRAME arguments, in order. An argument that names no file
/// and holds one numbered field (%d, or %0Nd for N-digit numbers with leading zeros)
/// stands for the files of numbers 0, 1, 2 ... when number 0 exists, else 1, 2, 3 ...,
/// up to the first number with no file. Fails with "NAME: reason" when a numbered
/// argument matches no file.
Outcome<std::vector<std::string>> expand_frames(const std::vector<std::string>& arguments);

/// The name of frame `number` (from 1) in an output directory: frame0001.png.
std::string frame_file_name(std::size_t number);

/// The delay of one frame at `fps` frames a second, in hundredths of a second:
/// round(100 / fps), at least 1.
unsigned frame_delay(double fps);

/// The quality of a video when --quality is not given.
constexpr unsigned kDefaultVideoQuality = 60;

/// The command's options, filled by the command line.
struct AnimArguments {
  std::vector<std::string> frames;
  std::string output;
  double fps = 10;
  std::optional<unsigned> quality;  // a video's, 1 to 100; unset: kDefaultVideoQuality
  PictureArguments picture;  // the options every command that makes pictures takes
};

/// Adds the subcommand "anim" to `app`, filling `arguments` when parsed.
CLI::App* add_anim_command(CLI::App& app, AnimArguments& arguments);

/// Runs a parsed anim command; returns the exit status.
int run_anim(AnimArguments arguments, Streams io);

}  // namespace alz
