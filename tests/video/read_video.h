// A video read back whole by FFmpeg's own demuxers and decoders, every frame as RGB,
// for the tests of the video library and of the commands that write videos.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace video_test {

using Frame = std::vector<std::uint8_t>;  // RGB, 3 bytes a pixel

struct Decoded {
  std::string container;
  std::string codec;
  int width = 0, height = 0;
  AVRational rate{0, 1};
  std::vector<Frame> frames;  // as RGB
};

/// Demuxes and decodes the whole file, every frame turned into RGB (the checks on
/// the way are GoogleTest expectations).
Decoded decode(const std::vector<std::uint8_t>& bytes);

}  // namespace video_test
