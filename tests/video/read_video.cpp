// Reading a video back with libavformat and libavcodec.
#include "video/read_video.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace video_test {

namespace {

// Serves a byte vector to FFmpeg as a seekable file. position never passes bytes->size(), which
// keeps the subtraction in read from wrapping. The vector is borrowed and must outlive the reader.
struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t position = 0;
  static int read(void* opaque, std::uint8_t* out, int size) {
    auto* r = static_cast<Reader*>(opaque);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), r->bytes->size() - r->position);
    // An AVIO read callback reports the end with AVERROR_EOF, not with a count of 0.
    if (n == 0) return AVERROR_EOF;
    std::memcpy(out, r->bytes->data() + r->position, n);
    r->position += n;
    return static_cast<int>(n);
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* r = static_cast<Reader*>(opaque);
    // AVSEEK_SIZE asks for the total length, so the position must stay where it is.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(r->bytes->size());
    // The force flag has to be cleared, or whence would not equal SEEK_CUR or SEEK_END below.
    whence &= ~AVSEEK_FORCE;
    const std::int64_t base = whence == SEEK_CUR ? static_cast<std::int64_t>(r->position)
                              : whence == SEEK_END ? static_cast<std::int64_t>(r->bytes->size())
                                                   : 0;
    if (base + offset < 0) return -1;
    // A target past the end is clamped: in 100 bytes, SEEK_END with offset 20 lands on 100, and
    // the next read reports the end.
    r->position = std::min<std::size_t>(static_cast<std::size_t>(base + offset), r->bytes->size());
    return static_cast<std::int64_t>(r->position);
  }
};

}  // namespace

Decoded decode(const std::vector<std::uint8_t>& bytes) {
  Decoded out;
  Reader reader{&bytes};
  auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
  AVIOContext* io = avio_alloc_context(buffer, 4096, 0, &reader, Reader::read, nullptr, Reader::seek);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  EXPECT_EQ(avformat_open_input(&format, nullptr, nullptr, nullptr), 0);
  EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
  out.container = format->iformat->name;
  AVStream* stream = format->streams[0];
  // An average rate with a zero numerator means it is unknown; the stream's base rate stands in.
  out.rate = stream->avg_frame_rate.num != 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  out.codec = decoder->name;
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(codec, stream->codecpar);
  EXPECT_EQ(avcodec_open2(codec, decoder, nullptr), 0);
  out.width = codec->width;
  out.height = codec->height;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  // Empties the decoder of the frames it has ready and appends each to out.frames as packed RGB.
  // Running it after each packet leaves the decoder room to accept the next one.
  const auto drain = [&] {
    while (avcodec_receive_frame(codec, frame) == 0) {
      Frame rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
      if (frame->format == AV_PIX_FMT_0RGB32) {  // 0x00RRGGBB words: read as they are, no conversion
        for (int y = 0; y < frame->height; ++y)
          for (int x = 0; x < frame->width; ++x) {
            std::uint32_t word;
            // Rows are stepped by linesize, which can exceed 4 * width where FFmpeg pads them.
            // Shifting a whole word works in either byte order: 0x000CC863 gives 12, 200, 99.
            std::memcpy(&word, frame->data[0] + y * frame->linesize[0] + 4 * x, 4);
            std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * frame->width + x) * 3;
            p[0] = static_cast<std::uint8_t>(word >> 16);
            p[1] = static_cast<std::uint8_t>(word >> 8);
            p[2] = static_cast<std::uint8_t>(word);
          }
      } else {
        // The scaler is kept between frames and only rebuilt if the size or pixel format changes.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND,
                                      nullptr, nullptr, nullptr);
        std::uint8_t* planes[1] = {rgb.data()};
        const int strides[1] = {frame->width * 3};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
      }
      out.frames.push_back(std::move(rgb));
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream->index) {
      EXPECT_EQ(avcodec_send_packet(codec, packet), 0);
      drain();
    }
    av_packet_unref(packet);
  }
  // A null packet marks the end of input, so the decoder releases the frames it was still holding
  // back; without it the last ones could be missing.
  avcodec_send_packet(codec, nullptr);
  drain();
  sws_freeContext(scaler);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  // The buffer is freed through io because libavformat may have replaced the one allocated above.
  // Closing the input leaves a caller's own AVIOContext alone, so both are released here.
  av_freep(&io->buffer);
  avio_context_free(&io);
  return out;
}

}  // namespace video_test
