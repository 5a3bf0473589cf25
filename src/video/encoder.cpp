// The encoder over libavformat and libavcodec. The muxer writes through an
// AVIOContext whose callbacks forward to the caller's Output; frames are turned
// into the codec's pixel format one at a time (libswscale for 4:2:0, a plain
// copy into FFV1's 32-bit RGB words, which keeps the values exact).
#include "video/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace video {

namespace {

// Turns RGB or palette frames into a video container written through the caller's Output.
// Encoder::start checks the settings, opens codec and muxer and writes the header; the FFmpeg
// objects sit in one State, whose destructor releases whatever had been made when a step failed.
// Each added frame is padded if needed, converted into the one reused AVFrame by fill_frame and
// passed to encode, which drains finished packets into the muxer. The muxer's bytes come back
// through write_packet and seek_packet to the Output. finish drains the delayed frames and writes
// the trailer, so it must come last.
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint32_t kMaxFps = 1000;
constexpr int kIoBufferSize = 1 << 16;
// Frames the encoders may hold back to plan ahead (their defaults are 25 to 40).
constexpr int kLookahead = 8;

std::string ffmpeg_reason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  std::string reason(text);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

}  // namespace

std::optional<Codec> codec_for_name(const std::string& name) {
  // The last dot counts, so "a.b.MP4" gives "mp4"; a name without a dot, or with nothing after it,
  // gives no codec.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "mp4") return Codec::h264_mp4;
  if (ext == "webm") return Codec::vp9_webm;
  if (ext == "mkv") return Codec::ffv1_mkv;
  return std::nullopt;
}

std::int64_t Output::seek(std::int64_t, int) { return -1; }

// Overwrites in place and grows only past the end: with 10 bytes held, 3 written at position 4
// leave 10, and 3 written at 9 make 12. When memory runs out, bytes and position stay as they
// were.
bool MemoryOutput::write(std::span<const std::uint8_t> bytes) {
  try {
    if (position_ + bytes.size() > bytes_.size()) bytes_.resize(position_ + bytes.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
  position_ += bytes.size();
  return true;
}

std::int64_t MemoryOutput::seek(std::int64_t offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<std::int64_t>(position_);
  else if (whence == SEEK_END) base = static_cast<std::int64_t>(bytes_.size());
  else if (whence != SEEK_SET) return -1;
  const std::int64_t to = base + offset;
  if (to < 0) return -1;
  position_ = static_cast<std::size_t>(to);  // a write past the end fills the gap with zeros
  return to;
}

struct Encoder::State {
  Settings settings;
  // Not owned; write_packet and seek_packet use it, so it must live as long as the muxer writes.
  Output* output = nullptr;
  std::uint32_t coded_width = 0, coded_height = 0;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  std::vector<std::uint8_t> rgb;  // one frame at the coded size, for palettes and padding
  std::uint64_t frames = 0;
  bool header_written = false;
  bool finished = false;
  // Set by write_packet and never cleared, so that failure names the output as the cause rather
  // than FFmpeg's own code.
  bool write_failed = false;

  ~State() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format != nullptr) avformat_free_context(format);
    // avio_context_free leaves the buffer alone, and libavformat may have replaced the one start
    // allocated, so the current one is freed through io, before io itself goes.
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  Error failure(const char* what, int code) const {
    if (write_failed) return Error{"cannot write the video"};
    return Error{std::string(what) + " (" + ffmpeg_reason(code) + ")"};
  }

  static int write_packet(void* opaque, std::uint8_t* data, int size) {
    auto* s = static_cast<State*>(opaque);
    if (size < 0 || !s->output->write(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)))) {
      s->write_failed = true;
      return AVERROR(EIO);
    }
    return size;
  }

  static std::int64_t seek_packet(void* opaque, std::int64_t offset, int whence) {
    auto* s = static_cast<State*>(opaque);
    // AVSEEK_SIZE asks for the total size and moves nothing; AVSEEK_FORCE is only a hint, and is
    // stripped below so that the Output sees a plain SEEK_ value.
    if (whence & AVSEEK_SIZE) return s->output->size();
    const std::int64_t at = s->output->seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EIO) : at;
  }

  // Sends one frame (or, with nullptr, the end) and writes every packet that comes out.
  Status encode(AVFrame* f) {
    int code = avcodec_send_frame(codec, f);
    if (code < 0) return failure("the encoder refused a frame", code);
    for (;;) {
      code = avcodec_receive_packet(codec, packet);
      // EAGAIN means the codec wants more input, EOF that a flush is complete; both are the normal
      // end. One frame may yield no packet or several, and draining them all leaves the codec
      // ready for the next send.
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return std::nullopt;
      if (code < 0) return failure("the encoder failed", code);
      // The codec counts in frames, the stream in the unit the muxer settled on while writing the
      // header. At 25 frames a second, timestamp 3 becomes 120 in a stream that counts
      // milliseconds.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      code = av_interleaved_write_frame(format, packet);  // takes the packet's data
      if (code < 0) return failure("cannot write a frame", code);
    }
  }

  // rgb (coded size, 3 bytes a pixel) into the frame's planes.
  Status fill_frame(const std::uint8_t* pixels) {
    // The codec may still hold a reference to the previous frame's buffer; this gives the frame a
    // buffer of its own, so that overwriting it cannot change pictures waiting in the look-ahead.
    const int code = av_frame_make_writable(frame);
    if (code < 0) return failure("no frame to encode into", code);
    const int stride = static_cast<int>(coded_width * 3);
    if (codec->pix_fmt == AV_PIX_FMT_0RGB32) {
      // One 32-bit word a pixel, 0x00RRGGBB in the machine's order.
      for (std::uint32_t y = 0; y < coded_height; ++y) {
        const std::uint8_t* in = pixels + std::size_t{y} * static_cast<std::size_t>(stride);
        std::uint8_t* out = frame->data[0] + std::ptrdiff_t{y} * frame->linesize[0];
        for (std::uint32_t x = 0; x < coded_width; ++x, in += 3) {
          // R 0x12, G 0x34, B 0x56 give 0x00123456.
          const std::uint32_t word = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
          std::memcpy(out + 4 * x, &word, 4);
        }
      }
    } else {
      const std::uint8_t* const planes[1] = {pixels};
      const int strides[1] = {stride};
      sws_scale(scaler, planes, strides, 0, static_cast<int>(coded_height), frame->data, frame->linesize);
    }
    // One tick of the time base (fps_den / fps_num) is one frame, so the frame number serves as
    // the timestamp; at 30000/1001, frame 30 falls at 30 x 1001 / 30000 = 1.001 seconds.
    frame->pts = static_cast<std::int64_t>(frames);
    return std::nullopt;
  }
};

Encoder::Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Encoder::~Encoder() = default;

std::uint32_t Encoder::coded_width() const { return state_->coded_width; }
std::uint32_t Encoder::coded_height() const { return state_->coded_height; }
std::uint64_t Encoder::frames() const { return state_->frames; }

std::unique_ptr<Encoder> Encoder::start(const Settings& settings, Output& output, Error& error) {
  if (settings.width == 0 || settings.height == 0 || settings.width > kMaxSide || settings.height > kMaxSide) {
    error = Error{"a video of " + std::to_string(settings.width) + " x " + std::to_string(settings.height) +
                  " pixels (1 to " + std::to_string(kMaxSide) + " each way)"};
    return nullptr;
  }
  if (settings.fps_num == 0 || settings.fps_den == 0 ||
      static_cast<double>(settings.fps_num) / settings.fps_den > kMaxFps) {
    error = Error{"a frame rate of " + std::to_string(settings.fps_num) + "/" + std::to_string(settings.fps_den) +
                  " (above 0, at most " + std::to_string(kMaxFps) + " a second)"};
    return nullptr;
  }
  auto s = std::make_unique<State>();
  s->settings = settings;
  s->settings.quality = std::min(settings.quality, 100u);
  s->output = &output;
  const bool h264 = settings.codec == Codec::h264_mp4;
  // Rounds up to even: 641 becomes 642, 640 stays. The limit is even itself, so padding cannot
  // pass it.
  s->coded_width = h264 ? (settings.width + 1) / 2 * 2 : settings.width;
  s->coded_height = h264 ? (settings.height + 1) / 2 * 2 : settings.height;

  const char* muxer = h264 ? "mp4" : settings.codec == Codec::vp9_webm ? "webm" : "matroska";
  const char* encoder_name = h264 ? "libx264" : settings.codec == Codec::vp9_webm ? "libvpx-vp9" : "ffv1";
  const AVCodec* found = avcodec_find_encoder_by_name(encoder_name);
  // Also reached when FFmpeg's libraries could not be loaded, as the lookup then returns null.
  if (found == nullptr) {
    error = Error{std::string("no ") + encoder_name + " encoder in this FFmpeg"};
    return nullptr;
  }
  int code = avformat_alloc_output_context2(&s->format, nullptr, muxer, nullptr);
  if (code < 0 || s->format == nullptr) {
    error = Error{std::string("no ") + muxer + " muxer in this FFmpeg"};
    return nullptr;
  }
  s->codec = avcodec_alloc_context3(found);
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (s->codec == nullptr || s->frame == nullptr || s->packet == nullptr || buffer == nullptr) {
    // No AVIOContext holds the buffer yet, so State's destructor would not free it; av_free
    // accepts null.
    av_free(buffer);
    error = Error{"not enough memory for the video"};
    return nullptr;
  }
  // State's address goes to the callbacks as opaque; it stays valid because moving the unique_ptr
  // into the Encoder does not move the State.
  s->io = avio_alloc_context(buffer, kIoBufferSize, 1, s.get(), nullptr, State::write_packet,
                             output.seekable() ? State::seek_packet : nullptr);
  if (s->io == nullptr) {
    av_free(buffer);
    error = Error{"not enough memory for the video"};
    return nullptr;
  }
  s->io->seekable = output.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  s->format->pb = s->io;
  s->format->flags |= AVFMT_FLAG_CUSTOM_IO;

  AVCodecContext* c = s->codec;
  // The encoders' messages (libx264's settings, libvpx's version) count as the
  // least important of all for this context alone and are never printed; failures
  // come back as reasons.
  c->log_level_offset = 64;
  c->thread_count = static_cast<int>(std::min(settings.threads, 64u));
  c->width = static_cast<int>(s->coded_width);
  c->height = static_cast<int>(s->coded_height);
  c->time_base = AVRational{static_cast<int>(settings.fps_den), static_cast<int>(settings.fps_num)};
  c->framerate = AVRational{static_cast<int>(settings.fps_num), static_cast<int>(settings.fps_den)};
  const double fps = static_cast<double>(settings.fps_num) / settings.fps_den;
  // 30000/1001 gives 59.94, rounded to 60; below 0.25 frames a second the result would be 0, hence
  // the floor of 1.
  c->gop_size = std::max(1, static_cast<int>(std::lround(2 * fps)));  // a key frame every 2 seconds
  // Some containers, MP4 among them, keep the codec's headers once in the stream description
  // rather than in the packets; the flag must be set before avcodec_open2 to have an effect.
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  const unsigned q = s->settings.quality;
  switch (settings.codec) {
    case Codec::h264_mp4:
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      av_dict_set(&options, "preset", "medium", 0);
      // CRF runs the other way from quality, and adding 50 rounds the division: quality 60 gives
      // 3110 / 100 = 31, so CRF 20; 0 gives 51 and 100 gives 0.
      av_dict_set_int(&options, "crf", 51 - static_cast<int>((q * 51 + 50) / 100), 0);
      av_dict_set(&options, "x264-params", ("log=-1:rc-lookahead=" + std::to_string(kLookahead)).c_str(), 0);
      break;
    case Codec::vp9_webm:
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      c->bit_rate = 0;  // constant quality
      av_dict_set_int(&options, "crf", 63 - static_cast<int>((q * 63 + 50) / 100), 0);
      av_dict_set(&options, "deadline", "good", 0);
      av_dict_set(&options, "cpu-used", "4", 0);
      av_dict_set_int(&options, "lag-in-frames", kLookahead, 0);
      break;
    case Codec::ffv1_mkv:
      c->pix_fmt = AV_PIX_FMT_0RGB32;  // FFV1's 8-bit RGB
      // Replaces the two-second interval: every frame is a key frame and decodes without the
      // others.
      c->gop_size = 1;
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slicecrc", "1", 0);
      break;
  }
  if (c->pix_fmt == AV_PIX_FMT_YUV420P) {
    // libswscale's conversion is Rec. 601 in the limited range; the stream says so.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
  }
  code = avcodec_open2(c, found, &options);
  av_dict_free(&options);
  if (code < 0) {
    error = s->failure("cannot start the encoder", code);
    return nullptr;
  }
  s->stream = avformat_new_stream(s->format, nullptr);
  if (s->stream == nullptr) {
    error = Error{"not enough memory for the video"};
    return nullptr;
  }
  // Only a request: avformat_write_header may pick another unit, which is why encode rescales
  // every packet.
  s->stream->time_base = c->time_base;
  s->stream->avg_frame_rate = c->framerate;
  code = avcodec_parameters_from_context(s->stream->codecpar, c);
  if (code < 0) {
    error = s->failure("cannot describe the stream", code);
    return nullptr;
  }

  s->frame->format = c->pix_fmt;
  s->frame->width = c->width;
  s->frame->height = c->height;
  code = av_frame_get_buffer(s->frame, 0);
  if (code < 0) {
    error = s->failure("no frame to encode into", code);
    return nullptr;
  }
  if (c->pix_fmt != AV_PIX_FMT_0RGB32) {
    s->scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height, c->pix_fmt,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (s->scaler == nullptr) {
      error = Error{"no conversion to the codec's pixels"};
      return nullptr;
    }
  }
  try {
    s->rgb.resize(std::size_t{s->coded_width} * s->coded_height * 3);
  } catch (const std::bad_alloc&) {
    error = Error{"not enough memory for the video"};
    return nullptr;
  }

  AVDictionary* mux_options = nullptr;
  // Without seeking, an MP4 cannot have its index filled in at the end: it is
  // written as fragments instead, each with its own.
  if (h264 && !output.seekable()) av_dict_set(&mux_options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
  code = avformat_write_header(s->format, &mux_options);
  av_dict_free(&mux_options);
  if (code < 0) {
    error = s->failure("cannot start the container", code);
    return nullptr;
  }
  s->header_written = true;
  return std::unique_ptr<Encoder>(new Encoder(std::move(s)));
}

Status Encoder::add_rgb(std::span<const std::uint8_t> rgb) {
  State& s = *state_;
  if (s.finished) return Error{"a frame after the end of the video"};
  const std::uint32_t w = s.settings.width, h = s.settings.height;
  if (rgb.size() != std::size_t{w} * h * 3)
    return Error{"a frame of " + std::to_string(rgb.size()) + " bytes, not " + std::to_string(w) + " x " +
                 std::to_string(h) + " x 3"};
  const std::uint8_t* pixels = rgb.data();
  if (s.coded_width != w || s.coded_height != h) {
    // Padding: each row gets a copy of its last pixel, the last row a copy of itself.
    const std::size_t out_stride = std::size_t{s.coded_width} * 3;
    for (std::uint32_t y = 0; y < s.coded_height; ++y) {
      // For y = h, the added row, min picks row h - 1 again.
      const std::uint8_t* in = rgb.data() + std::size_t{std::min(y, h - 1)} * w * 3;
      std::uint8_t* out = s.rgb.data() + y * out_stride;
      std::copy(in, in + std::size_t{w} * 3, out);
      // With w = 3 and a coded width of 4, input bytes 6 to 8 are repeated at output bytes 9 to
      // 11.
      for (std::uint32_t x = w; x < s.coded_width; ++x) std::copy(in + (w - 1) * 3, in + w * 3, out + x * 3);
    }
    pixels = s.rgb.data();
  }
  if (auto e = s.fill_frame(pixels)) return e;
  if (auto e = s.encode(s.frame)) return e;
  ++s.frames;
  return std::nullopt;
}

Status Encoder::add_indexed(std::span<const std::uint16_t> indices, std::span<const image::Rgb> palette) {
  State& s = *state_;
  if (s.finished) return Error{"a frame after the end of the video"};
  const std::uint32_t w = s.settings.width, h = s.settings.height;
  if (indices.size() != std::size_t{w} * h)
    return Error{"a frame of " + std::to_string(indices.size()) + " pixels, not " + std::to_string(w) + " x " +
                 std::to_string(h)};
  // The colours go straight into the frame buffer when the coded size is the
  // frame's; otherwise into a frame-sized copy that add_rgb pads.
  std::vector<std::uint8_t> own;
  std::uint8_t* out = s.rgb.data();
  if (s.coded_width != w || s.coded_height != h) {
    try {
      // A separate buffer is required: add_rgb pads into s.rgb, and widening row 0 in place would
      // overwrite row 1 before it is read.
      own.resize(std::size_t{w} * h * 3);
    } catch (const std::bad_alloc&) {
      return Error{"not enough memory for the video"};
    }
    out = own.data();
  }
  for (const std::uint16_t i : indices) {
    // Checked before anything is encoded: a bad index leaves only scratch pixels behind, and the
    // video can go on with another frame.
    if (i >= palette.size())
      return Error{"colour index " + std::to_string(i) + " beyond the " + std::to_string(palette.size()) +
                   " colours of the palette"};
    *out++ = palette[i].r;
    *out++ = palette[i].g;
    *out++ = palette[i].b;
  }
  if (!own.empty()) return add_rgb(own);
  if (auto e = s.fill_frame(s.rgb.data())) return e;
  if (auto e = s.encode(s.frame)) return e;
  ++s.frames;
  return std::nullopt;
}

Status Encoder::finish() {
  State& s = *state_;
  if (s.finished) return std::nullopt;
  // Set before the flush, so that after a failure too no frame is accepted and the trailer is not
  // tried again; a later call returns at once with no error.
  s.finished = true;
  // A null frame starts the flush; the encoder then hands over the frames held in its look-ahead,
  // which must be written before the trailer.
  if (auto e = s.encode(nullptr)) return e;
  const int code = av_write_trailer(s.format);
  if (code < 0) return s.failure("cannot end the container", code);
  avio_flush(s.io);
  // A failed write behind the buffer may not show in the trailer's code, so both records are
  // checked after the last bytes are pushed out.
  if (s.write_failed || s.io->error < 0) return Error{"cannot write the video"};
  return std::nullopt;
}

}  // namespace video
