// The video writer: each codec's file read back by FFmpeg's own demuxers and
// decoders (frame count, size, rate, codec), FFV1's pixels exactly the frames
// given, the lossy codecs' close, output without seeking, and refused input.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "video/encoder.h"
#include "video/read_video.h"

namespace {

using video::Codec;
using video_test::decode;
using video_test::Decoded;
using video_test::Frame;

// A frame with structure that moves: a gradient with a bright square sliding across.
Frame moving_frame(std::uint32_t w, std::uint32_t h, unsigned t) {
  Frame f;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The square is 12 pixels wide and moves 4 a frame: at t = 0 it covers columns 0 to 11, at t
      // = 6 columns 24 to 35, in rows 8 to 19.
      const bool square = x >= 4 * t && x < 4 * t + 12 && y >= 8 && y < 20;
      f.insert(f.end(), {static_cast<std::uint8_t>(square ? 250 : x * 255 / w), static_cast<std::uint8_t>(square ? 240 : y * 255 / h),
                         static_cast<std::uint8_t>(square ? 30 : 128)});
    }
  return f;
}

// The mean absolute difference of two frames' samples.
double mean_difference(const Frame& a, const Frame& b) {
  double sum = 0;
  // b must be at least as long as a. The samples are widened to int so that 10 - 250 gives -240
  // and counts as 240 instead of wrapping.
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int{a[i]} - int{b[i]});
  return sum / static_cast<double>(a.size());
}

// One codec's row in the parameter table: what to encode with, what FFmpeg should recognise on
// reading back, and how far the pixels may drift.
struct CodecCase {
  const char* name;
  Codec codec;
  const char* container;  // FFmpeg's demuxer name
  const char* decoder;
  double tolerance;       // the mean difference allowed per sample; 0: exact
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class VideoCodecs : public testing::TestWithParam<CodecCase> {};

// Encodes seven moving frames and compares the decoded file with them, once into memory and once
// through a callback that can only append.
TEST_P(VideoCodecs, ReadsBackFrameCountSizeRateAndPixels) {
  const CodecCase& c = GetParam();
  for (const bool seekable : {true, false}) {
    video::MemoryOutput memory;
    std::vector<std::uint8_t> streamed;
    // Returning true tells the encoder the bytes were taken; RefusesWhatItCannotWrite uses false
    // to make the writing fail.
    video::FunctionOutput function([&](std::span<const std::uint8_t> b) {
      streamed.insert(streamed.end(), b.begin(), b.end());
      return true;
    });
    // The cast gives both branches the common type Output&; the two classes have no conversion to
    // each other.
    video::Output& output = seekable ? static_cast<video::Output&>(memory) : function;
    video::Error error;
    const video::Settings settings{.codec = c.codec, .width = 64, .height = 48, .fps_num = 12, .fps_den = 1,
                                   .quality = 80, .threads = seekable ? 0u : 2u};
    // Capturing starts before the encoder does, so that anything printed while the codec is being
    // opened is caught too.
    testing::internal::CaptureStderr();
    auto encoder = video::Encoder::start(settings, output, error);
    ASSERT_NE(encoder, nullptr) << error.reason;
    std::vector<Frame> given;
    for (unsigned t = 0; t < 7; ++t) {
      given.push_back(moving_frame(64, 48, t));
      // A Status holds a value only on failure, so a false one means the frame was accepted.
      const auto added = encoder->add_rgb(given.back());
      ASSERT_FALSE(added) << added->reason;
    }
    const auto finished = encoder->finish();
    ASSERT_FALSE(finished) << finished->reason;
    EXPECT_EQ(encoder->frames(), 7u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the libraries print nothing";

    const Decoded d = decode(seekable ? memory.bytes() : streamed);
    // A demuxer's name can be a comma-separated list covering several formats, so the expected one
    // is searched for inside it.
    EXPECT_NE(d.container.find(c.container), std::string::npos) << d.container;
    EXPECT_EQ(d.codec, c.decoder);
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 48);
    // Cross-multiplying compares the rates as fractions, so 24/2 would pass as well as 12/1.
    EXPECT_EQ(d.rate.num * 1, 12 * d.rate.den) << d.rate.num << "/" << d.rate.den;
    // This has to stop the test on a mismatch, because the loop below indexes d.frames by the
    // frames given.
    ASSERT_EQ(d.frames.size(), 7u) << (seekable ? "seekable" : "streamed");
    for (std::size_t i = 0; i < given.size(); ++i) {
      if (c.tolerance == 0) {
        ASSERT_EQ(d.frames[i], given[i]) << "frame " << i << " changed by a lossless codec";
      } else {
        EXPECT_LT(mean_difference(d.frames[i], given[i]), c.tolerance) << "frame " << i;
      }
    }
  }
}

// The last argument turns each case's name into the test's suffix, so the names may hold only
// letters, digits and underscores and must differ.
INSTANTIATE_TEST_SUITE_P(Each, VideoCodecs,
                         testing::Values(CodecCase{"H264Mp4", Codec::h264_mp4, "mp4", "h264", 8},
                                         CodecCase{"Vp9Webm", Codec::vp9_webm, "webm", "vp9", 8},
                                         CodecCase{"Ffv1Mkv", Codec::ffv1_mkv, "matroska", "ffv1", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Video, IndexedFramesOfOddSizeStayExactInFfv1) {
  const std::vector<image::Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {12, 200, 99}, {250, 1, 128}};
  video::MemoryOutput output;
  video::Error error;
  auto encoder = video::Encoder::start({.codec = Codec::ffv1_mkv, .width = 33, .height = 17, .fps_num = 30000,
                                        .fps_den = 1001, .quality = 60},
                                       output, error);
  ASSERT_NE(encoder, nullptr) << error.reason;
  std::vector<Frame> expected;
  for (unsigned t = 0; t < 4; ++t) {
    std::vector<std::uint16_t> indices;
    Frame rgb;
    for (unsigned p = 0; p < 33 * 17; ++p) {
      // Neighbours within a row always differ, and t * 3 shifts the pattern so that all four
      // frames differ and a repeated or swapped one would show. For p = 34, t = 1: (238 + 3 + 1) %
      // 4 = 2, the colour 12, 200, 99.
      const auto i = static_cast<std::uint16_t>((p * 7 + t * 3 + p / 33) % 4);
      indices.push_back(i);
      rgb.insert(rgb.end(), {palette[i].r, palette[i].g, palette[i].b});
    }
    expected.push_back(rgb);
    ASSERT_FALSE(encoder->add_indexed(indices, palette));
  }
  ASSERT_FALSE(encoder->finish());
  const Decoded d = decode(output.bytes());
  EXPECT_EQ(d.width, 33);
  EXPECT_EQ(d.height, 17);
  EXPECT_EQ(d.rate.num * 1001, 30000 * d.rate.den);
  // Comparing the whole vectors checks the frame count, each frame's size and every sample at
  // once.
  EXPECT_EQ(d.frames, expected);
}

TEST(Video, H264PadsAnOddSizeWithTheLastColumnAndRow) {
  video::MemoryOutput output;
  video::Error error;
  auto encoder = video::Encoder::start({.codec = Codec::h264_mp4, .width = 33, .height = 17, .quality = 100}, output, error);
  ASSERT_NE(encoder, nullptr) << error.reason;
  // Odd sides are rounded up to even ones: 33 x 17 is coded as 34 x 18.
  EXPECT_EQ(encoder->coded_width(), 34u);
  EXPECT_EQ(encoder->coded_height(), 18u);
  // Left half black, right half white: the padding column must be white.
  Frame frame;
  for (unsigned p = 0; p < 33 * 17; ++p) {
    // Columns 0 to 15 are black and 16 to 32 white, so the last real column, which the padding
    // repeats, is white.
    const std::uint8_t v = p % 33 < 16 ? 0 : 255;
    frame.insert(frame.end(), {v, v, v});
  }
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(encoder->add_rgb(frame));
  ASSERT_FALSE(encoder->finish());
  const Decoded d = decode(output.bytes());
  // The width and height must hold before the loop below, which uses 34 and 18 to find its
  // samples.
  ASSERT_EQ(d.width, 34);
  ASSERT_EQ(d.height, 18);
  ASSERT_EQ(d.frames.size(), 3u);
  // Column 33 is the added one and row 17 the added row; its last red sample is at (17 * 34 + 33)
  // * 3 = 1833. The limit is 230, not 255, because H.264 is lossy here.
  for (int y = 0; y < 18; ++y) EXPECT_GT(d.frames[0][(static_cast<std::size_t>(y) * 34 + 33) * 3], 230) << "row " << y;
}

// Each refusal is checked by its exact wording, from bad settings at the start, through bad
// frames, to an output that fails.
TEST(Video, RefusesWhatItCannotWrite) {
  video::MemoryOutput output;
  video::Error error;
  EXPECT_EQ(video::Encoder::start({.codec = Codec::vp9_webm, .width = 0, .height = 10}, output, error), nullptr);
  EXPECT_EQ(error.reason, "a video of 0 x 10 pixels (1 to 16384 each way)");
  EXPECT_EQ(video::Encoder::start({.codec = Codec::vp9_webm, .width = 8, .height = 8, .fps_num = 0}, output, error),
            nullptr);
  EXPECT_EQ(error.reason, "a frame rate of 0/1 (above 0, at most 1000 a second)");

  auto encoder = video::Encoder::start({.codec = Codec::ffv1_mkv, .width = 4, .height = 2}, output, error);
  ASSERT_NE(encoder, nullptr) << error.reason;
  // One byte short of the 4 * 2 * 3 = 24 that a frame needs.
  const auto short_frame = encoder->add_rgb(Frame(4 * 2 * 3 - 1));
  ASSERT_TRUE(short_frame);
  EXPECT_EQ(short_frame->reason, "a frame of 23 bytes, not 4 x 2 x 3");
  const std::vector<image::Rgb> two = {{0, 0, 0}, {1, 1, 1}};
  // The count is right, 8 indices for 4 x 2 pixels, so only the index 2 is at fault: two colours
  // allow 0 and 1.
  const auto beyond = encoder->add_indexed(std::vector<std::uint16_t>{0, 1, 2, 0, 0, 0, 0, 0}, two);
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->reason, "colour index 2 beyond the 2 colours of the palette");
  // The refused frames have not broken the encoder: it can still be finished, even with no frame
  // accepted.
  ASSERT_FALSE(encoder->finish());
  // This frame has the right size, so the only reason left to refuse it is that the video has
  // ended.
  const auto late = encoder->add_rgb(Frame(24));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->reason, "a frame after the end of the video");

  // An output that takes nothing: the failure is the output's, wherever it shows.
  video::FunctionOutput full([](std::span<const std::uint8_t>) { return false; });
  auto refused = video::Encoder::start({.codec = Codec::ffv1_mkv, .width = 4, .height = 2}, full, error);
  video::Status status;
  // The failure may surface at the start, on adding a frame or on finishing, depending on when
  // bytes are first written. Each step runs only if the one before succeeded, and status keeps the
  // first error.
  if (refused == nullptr) {
    status = error;
  } else {
    status = refused->add_rgb(Frame(24));
    if (!status) status = refused->finish();
  }
  ASSERT_TRUE(status);
  EXPECT_EQ(status->reason, "cannot write the video");
}

TEST(Video, CodecByFileName) {
  EXPECT_EQ(video::codec_for_name("out.mp4"), Codec::h264_mp4);
  // The match ignores case and is not misled by a dot in a directory name.
  EXPECT_EQ(video::codec_for_name("a.b/OUT.WebM"), Codec::vp9_webm);
  EXPECT_EQ(video::codec_for_name("x.mkv"), Codec::ffv1_mkv);
  EXPECT_EQ(video::codec_for_name("x.gif"), std::nullopt);
  // A bare "mp4" has no dot, so it is a name without an extension.
  EXPECT_EQ(video::codec_for_name("mp4"), std::nullopt);
}

}  // namespace
