// The animated GIF writer through Debian's giflib: one frame at a time, its bytes
// handed to a sink as they are made (or gathered in memory when there is none).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "image/picture.h"
#include "image/result.h"

namespace image {

/// The largest colour table of a GIF.
constexpr std::size_t kGifMaxColours = 256;

/// A GIF89a animation of full-size frames over one global colour table, looping for
/// ever (a NETSCAPE2.0 application block with a loop count of 0), every frame
/// preceded by a graphics control block with the same delay.
class GifAnimation {
 public:
  /// Takes the bytes as they come; false stops the animation with a write error.
  using Sink = std::function<bool(std::span<const std::uint8_t>)>;

  /// Without a sink the bytes are gathered and handed over by finish().
  explicit GifAnimation(Sink sink = {});
  ~GifAnimation();
  GifAnimation(const GifAnimation&) = delete;
  GifAnimation& operator=(const GifAnimation&) = delete;

  /// Starts the animation: the screen size, the colour table (1 to 256 colours; the
  /// table is padded with black to a power of two) and the delay of each frame in
  /// hundredths of a second (0 to 65535). Errors: an empty or too large size, a
  /// table of no colour or more than 256, a second start.
  Result<bool> start(std::uint32_t width, std::uint32_t height, std::span<const Rgb> colours,
                     unsigned delay_hundredths);

  /// From the second frame on, write only the smallest rectangle that holds every
  /// pixel that differs from the frame before (one pixel when none does); frames are
  /// left in place ("do not dispose"), so a reader shows the same full frames. Off
  /// by default; set before the first frame. Keeps a copy of the last frame.
  void set_changed_rectangles(bool on) { changed_rectangles_ = on; }

  /// Adds a frame of width x height indices into the table, row-major. Errors: the
  /// animation not started, the wrong count of indices, an index past the table.
  Result<bool> add_frame(std::span<const std::uint16_t> indices);

  /// Frames added so far.
  std::size_t frames() const { return frames_; }

  /// Ends the file and hands over its bytes (none with a sink); the animation is
  /// then used up.
  Result<std::vector<std::uint8_t>> finish();

 /// The encoder's state, defined beside the encoder.
  struct State;

 private:
  Sink sink_;
  std::unique_ptr<State> state_;
  std::uint32_t width_ = 0, height_ = 0;
  std::size_t colours_ = 0;
  unsigned delay_ = 0;
  std::size_t frames_ = 0;
  bool changed_rectangles_ = false;
  std::vector<std::uint16_t> previous_;
};

}  // namespace image
