// Writing a video a frame at a time, through FFmpeg's libraries: H.264 in MP4
// (libx264), VP9 in WebM (libvpx) or lossless FFV1 in Matroska. Each frame is
// converted and handed to the encoder as it arrives and then dropped, so memory
// holds a few frames whatever the length of the video (the encoders' look-ahead is
// kept short). The container goes to an Output of the caller's: bytes in memory,
// or any writer given as functions, so that the caller decides how a file is saved.
// Nothing here prints, opens a file or keeps process-wide state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/picture.h"

namespace video {

enum class Codec {
  h264_mp4,  // H.264 (libx264, 4:2:0) in MP4: plays almost everywhere
  vp9_webm,  // VP9 (libvpx, 4:2:0) in WebM: browsers
  ffv1_mkv,  // FFV1 (8-bit RGB, lossless) in Matroska: every pixel kept
};

/// The codec a file name's extension asks for: .mp4, .webm, .mkv (any case);
/// nothing for any other name.
std::optional<Codec> codec_for_name(const std::string& name);

struct Settings {
  Codec codec = Codec::h264_mp4;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Frames per second as a fraction: fps_num / fps_den (30000 / 1001 for NTSC).
  std::uint32_t fps_num = 10;
  std::uint32_t fps_den = 1;
  /// 0 (smallest) to 100 (best). H.264 takes CRF 51 - q x 51 / 100 (rounded),
  /// VP9 CRF 63 - q x 63 / 100; FFV1 is lossless and ignores it.
  unsigned quality = 60;
  /// Encoder threads; 0: the codec's choice (about one a core). Each thread of
  /// H.264's frame threading holds a frame of its own.
  unsigned threads = 0;
};

/// Where the container's bytes go.
class Output {
 public:
  virtual ~Output() = default;
  /// Writes all of `bytes` at the current position; false when it cannot.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  /// Whether seek() works. An MP4 is written with its index at the end, which the
  /// muxer fills in by seeking back; without seeking it is written fragmented
  /// (still playable, a little larger). WebM and Matroska without seeking lack
  /// only their seek index and duration.
  virtual bool seekable() const { return false; }
  /// Moves the position (SEEK_SET, SEEK_CUR or SEEK_END semantics); the new
  /// position, or -1.
  virtual std::int64_t seek(std::int64_t offset, int whence);
  /// The total size written so far, or -1 when unknown.
  virtual std::int64_t size() const { return -1; }
};

/// The whole container in memory, seekable.
class MemoryOutput final : public Output {
 public:
  bool write(std::span<const std::uint8_t> bytes) override;
  bool seekable() const override { return true; }
  std::int64_t seek(std::int64_t offset, int whence) override;
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

/// A writer given as functions (a file descriptor, a safe-save sink, a pipe);
/// seekable when `seek` is given.
class FunctionOutput final : public Output {
 public:
  using Write = std::function<bool(std::span<const std::uint8_t>)>;
  using Seek = std::function<std::int64_t(std::int64_t offset, int whence)>;
  explicit FunctionOutput(Write write, Seek seek = {}) : write_(std::move(write)), seek_(std::move(seek)) {}
  bool write(std::span<const std::uint8_t> bytes) override { return write_(bytes); }
  bool seekable() const override { return static_cast<bool>(seek_); }
  std::int64_t seek(std::int64_t offset, int whence) override { return seek_ ? seek_(offset, whence) : -1; }

 private:
  Write write_;
  Seek seek_;
};

struct Error {
  std::string reason;  // short, lower case, no trailing full stop
};
using Status = std::optional<Error>;  // nothing: done

/// One video being written. Frames come in order; finish() flushes the encoder and
/// closes the container. An Encoder destroyed before finish() leaves the output
/// incomplete (the caller discards it).
class Encoder {
 public:
  /// Starts a video: the codec and container are opened and the header written.
  /// Sizes of 0 or above 16384 and a rate of 0 or above 1000 frames a second are
  /// refused, as is a codec this FFmpeg lacks. H.264 at 4:2:0 needs even sizes: an
  /// odd width or height is padded with a copy of the last column or row (that
  /// video is one pixel wider or higher); VP9 and FFV1 keep any size.
  static std::unique_ptr<Encoder> start(const Settings& settings, Output& output, Error& error);

  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  /// One frame of width x height pixels, 3 bytes (R, G, B) each, row-major.
  Status add_rgb(std::span<const std::uint8_t> rgb);
  /// One frame of width x height palette indices, each below palette.size().
  Status add_indexed(std::span<const std::uint16_t> indices, std::span<const image::Rgb> palette);
  /// Ends the video; no frame may follow.
  Status finish();

  /// The size of the coded frames: the settings' size, or one more for padding.
  std::uint32_t coded_width() const;
  std::uint32_t coded_height() const;
  std::uint64_t frames() const;

  struct State;

 private:
  explicit Encoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace video
