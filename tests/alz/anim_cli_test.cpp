// alz anim as a process: the GIF read back by Pillow (frame count, size, delays,
// loop and every pixel against the frames made in process), PNG frames in a
// directory, numbered frame names, and the runs that must fail without output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "alz/anim.h"
#include "alz/inputs.h"
#include "alz/run_alz.h"
#include "support/process.h"
#include "image/decode.h"
#include "image/png_writer.h"
#include "support/fixtures.h"
#include "video/read_video.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// Runs the alz command in temporary directories and checks its exit status, its messages and the
// files it leaves. Most inputs are synthetic depth frames of a disc moving right. The expected
// pictures come from a second source: a frame maker run in process, the make command, or another
// anim run with the same options. GIFs are read back by a Python script that dumps each frame as
// raw RGB, videos by a decoder. Failing runs are compared with what the directory held before, so
// every input has to be in place before that listing is taken.
const std::string kPython = PILLOW_PYTHON;

using alz_test::alz;

// Prints "frames W H loop", then one line "duration x0 y0 x1 y1" per frame (the
// rectangle the frame's data cover), and writes frame i's RGB bytes, as shown, to
// OUT.i.rgb.
const char* const kReadGif = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.n_frames, im.size[0], im.size[1], im.info.get('loop'))
for i in range(im.n_frames):
    im.seek(i)
    print(im.info.get('duration'), *im.dispose_extent)
    open(sys.argv[1] + '.%d.rgb' % i, 'wb').write(im.convert('RGB').tobytes())
)";

// A disc moving right, as a 16-bit grey PNG.
std::vector<std::uint8_t> disc_frame(std::uint32_t width, std::uint32_t height, std::uint32_t frame) {
  std::vector<std::uint16_t> values(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Signed arithmetic, since the differences go negative left of and above the centre. The
      // disc has radius 10 and its centre moves 9 pixels a frame: x = 20, 29, 38, 47 for frames 0
      // to 3, on rows 20 to 40.
      const long dx = static_cast<long>(x) - (20 + 9 * static_cast<long>(frame)), dy = static_cast<long>(y) - 30;
      values[std::size_t{y} * width + x] = dx * dx + dy * dy <= 100 ? 50000 : 15000;
    }
  }
  return image::write_png_grey(width, height, values, image::GreyDepth::bits16).value();
}

// Expands the indices through the table, so two pictures compare equal when they show the same
// colours even if their tables are ordered differently.
std::string rgb_of(const alz::IndexedPicture& picture) {
  std::string rgb;
  for (const auto index : picture.indices) {
    const auto& c = picture.colours[index];
    rgb += static_cast<char>(c.r);
    rgb += static_cast<char>(c.g);
    rgb += static_cast<char>(c.b);
  }
  return rgb;
}

/// Writes `count` disc frames name0001.png ... into dir; returns their names.
std::vector<std::string> write_frames(const TempDir& dir, std::uint32_t count, std::uint32_t width = 160,
                                      std::uint32_t height = 64) {
  std::vector<std::string> names;
  for (std::uint32_t f = 0; f < count; ++f) {
    char name[32];
    // Files are numbered from 1 while f, which places the disc, counts from 0: depth0001.png holds
    // frame 0.
    std::snprintf(name, sizeof name, "depth%04u.png", f + 1);
    write_file(dir.path() / name, disc_frame(width, height, f));
    // Names stay relative, because alz is started in the directory itself; in-process reads have
    // to add dir.path().
    names.push_back(name);
  }
  return names;
}

/// The frames made in process for the same settings.
std::vector<alz::IndexedPicture> expected_frames(const TempDir& dir, const std::vector<std::string>& names,
                                                 const alz::MakeSettings& settings,
                                                 const alz::IndexedPicture* pattern = nullptr) {
  // One maker serves all frames, with the settings the command is expected to derive from its
  // options. A null pattern stands for a run without --pattern.
  alz::FrameMaker maker(pattern, settings);
  std::vector<alz::IndexedPicture> frames;
  for (const auto& name : names) {
    auto made = maker.make(testing_support::read_file(dir.path() / name));
    EXPECT_TRUE(made.ok()) << made.reason();
    // A frame that cannot be made is reported and left out, so the result can be shorter than
    // names; check its size before pairing frames by index.
    if (made.ok()) frames.push_back(std::move(made.value()));
  }
  return frames;
}

// --- The GIF ---------------------------------------------------------------------------

struct GifCase {
  // Also becomes the test's name suffix, for which GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  // Words added to the command line. The fields after them hold what those words should amount to,
  // so an option changed here needs its matching field changed as well.
  std::vector<std::string> options;
  unsigned period, depth;
  bool cross_eyed, grey;
  std::uint32_t seed;
  // GIF delays count hundredths of a second, so the expected value is a multiple of 10: 7 frames a
  // second would be 142.9 ms and is stored as 140.
  unsigned duration_ms;
  bool pattern;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GifCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const GifCase& c, std::ostream* os) { *os << c.name; }

class AnimGif : public ::testing::TestWithParam<GifCase> {};

// Checks the GIF along two independent paths: the command's file goes through Pillow, and the same
// settings go through the frame maker in process. Delay, changed rectangle and pixels are then
// compared frame by frame.
TEST_P(AnimGif, PillowReadsTheFramesWeMadeWithTheirDelayLoopingForEver) {
  const auto& c = GetParam();
  TempDir dir;
  auto names = write_frames(dir, 4);
  names.push_back(names.back());  // a frame the same as the one before
  // Declared outside the branch because the maker is later given a pointer to it.
  alz::IndexedPicture pattern;
  std::vector<std::string> words{"anim"};
  words.insert(words.end(), names.begin(), names.end());
  if (c.pattern) {
    // 40 colours in a 100 x 5 pattern picture.
    std::vector<image::Rgb> colours;
    // The channels stay within a byte: i = 39 gives red 234 and blue 16. Red differs for each i,
    // so there are 40 distinct colours.
    for (int i = 0; i < 40; ++i) colours.push_back({static_cast<std::uint8_t>(6 * i), 30, static_cast<std::uint8_t>(250 - 6 * i)});
    std::vector<std::uint16_t> indices;
    for (int y = 0; y < 5; ++y) {
      // A row of 100 pixels runs through all 40 indices, and each row starts 11 further on, so the
      // rows differ.
      for (int x = 0; x < 100; ++x) indices.push_back(static_cast<std::uint16_t>((x + 11 * y) % 40));
    }
    const auto bytes = image::write_png_colour(100, 5, indices, colours).value();
    write_file(dir.path() / "pattern.png", bytes);
    // Decoded from the same bytes the command reads, so both sides start from the same pattern
    // picture.
    pattern = alz::read_indexed(bytes).value();
    words.insert(words.end(), {"--pattern", "pattern.png"});
  }
  // The classic method's frames, which the frame maker makes in process.
  words.insert(words.end(), {"-o", "out.gif", "--method", "classic"});
  words.insert(words.end(), c.options.begin(), c.options.end());
  const auto run = alz(dir.path(), words);
  ASSERT_EQ(run.status, 0) << e2e::describe(run);
  EXPECT_EQ(run.err, "");
  testing_support::write_file(dir.path() / "read_gif.py",
                              std::vector<std::uint8_t>(kReadGif, kReadGif + std::strlen(kReadGif)));
  // Runs in the temporary directory, where the script writes out.gif.0.rgb and so on beside the
  // GIF.
  const auto read = e2e::run_program(e2e::Launch({kPython, "read_gif.py", "out.gif"}, dir.path()));
  ASSERT_EQ(read.status, 0) << e2e::describe(read);
  std::istringstream lines(read.out);
  std::size_t frames = 0, width = 0, height = 0;
  // Kept as text because the script prints None when the GIF has no loop entry; 0 means repeat
  // without end.
  std::string loop;
  lines >> frames >> width >> height >> loop;
  EXPECT_EQ(frames, names.size());
  EXPECT_EQ(width, 160u);
  EXPECT_EQ(height, 64u);
  EXPECT_EQ(loop, "0");
  alz::MakeSettings settings;
  settings.period = c.period;
  settings.depth = c.depth;
  settings.cross_eyed = c.cross_eyed;
  settings.grey = c.grey;
  settings.seed = c.seed;
  const auto expected = expected_frames(dir, names, settings, c.pattern ? &pattern : nullptr);
  // Stops the test here, since frames missing from the expected list would pair the wrong pictures
  // below.
  ASSERT_EQ(expected.size(), names.size());
  // Bounded by both counts: the check on the frame count above reports a mismatch but lets the
  // test go on.
  for (std::size_t i = 0; i < frames && i < expected.size(); ++i) {
    unsigned duration = 0;
    std::array<std::uint32_t, 4> extent{};
    lines >> duration >> extent[0] >> extent[1] >> extent[2] >> extent[3];
    EXPECT_EQ(duration, c.duration_ms) << "frame " << i;
    // The first frame is whole; each later one covers just what changed (one pixel
    // when nothing did).
    std::array<std::uint32_t, 4> changed{0, 0, 160, 64};
    if (i != 0) {
      // Starts as an inside-out rectangle that the first differing pixel pulls into shape. The
      // right and bottom edges are exclusive: a single change at (5, 7) gives 5, 7, 6, 8.
      changed = {160, 64, 0, 0};
      for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 160; ++x) {
          const std::size_t at = std::size_t{y} * 160 + x;
          if (expected[i].indices[at] == expected[i - 1].indices[at]) continue;
          changed = {std::min(changed[0], x), std::min(changed[1], y), std::max(changed[2], x + 1),
                     std::max(changed[3], y + 1)};
        }
      }
      // The right edge is at least 1 once any pixel differs, so 0 means the frames are equal. The
      // repeated last frame takes this path.
      if (changed[2] == 0) changed = {0, 0, 1, 1};
    }
    EXPECT_EQ(extent, changed) << "frame " << i;
    const auto rgb = testing_support::read_file(dir.path() / ("out.gif." + std::to_string(i) + ".rgb"));
    // Compared inside EXPECT_TRUE so that a failure prints the frame number and not two strings of
    // 30720 bytes.
    EXPECT_TRUE(std::string(rgb.begin(), rgb.end()) == rgb_of(expected[i])) << "frame " << i << " differs";
  }
  // The pixel checks alone would also pass if the command and the in-process maker both ignored
  // the depth; the moving disc has to change the picture.
  if (frames > 1) {
    const auto first = testing_support::read_file(dir.path() / "out.gif.0.rgb");
    const auto second = testing_support::read_file(dir.path() / "out.gif.1.rgb");
    EXPECT_NE(first, second);
  }
}

// Cases without --depth expect a fifth of the period: 125 gives 25, 60 gives 12 and 70 gives 14.
// Those without --fps expect 100 ms a frame, and those without --seed expect seed 1.
INSTANTIATE_TEST_SUITE_P(
    Options, AnimGif,
    ::testing::Values(GifCase{"defaults", {}, 125, 25, false, false, 1, 100, false},
                      GifCase{"fps_7", {"--fps", "7", "--period", "60"}, 60, 12, false, false, 1, 140, false},
                      GifCase{"fps_25_cross_grey", {"--fps", "25", "--period", "50", "--depth", "9", "--cross-eyed", "--grey"},
                              50, 9, true, true, 1, 40, false},
                      GifCase{"seed_and_dpi", {"--seed", "99", "--dpi", "60", "--eye-sep", "2"}, 60, 12, false, false, 99,
                              100, false},
                      GifCase{"pattern_of_40_colours", {"--period", "70"}, 70, 14, false, false, 1, 100, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnimGif, NumberedFramesExpandOnTheCommandLine) {
  TempDir dir;
  const auto names = write_frames(dir, 3);
  // The pattern is passed to alz unexpanded. The files start at depth0001.png, so the search must
  // cope with there being no frame 0.
  const auto run = alz(dir.path(), {"anim", "depth%04d.png", "-o", "out.gif", "--period", "40"});
  ASSERT_EQ(run.status, 0) << e2e::describe(run);
  testing_support::write_file(dir.path() / "read_gif.py",
                              std::vector<std::uint8_t>(kReadGif, kReadGif + std::strlen(kReadGif)));
  const auto read = e2e::run_program(e2e::Launch({kPython, "read_gif.py", "out.gif"}, dir.path()));
  ASSERT_EQ(read.status, 0) << e2e::describe(read);
  // The script prints the frame count first, so the text up to the first space is all that is
  // needed.
  EXPECT_EQ(read.out.substr(0, read.out.find(' ')), "3");
}

// --- PNG frames ----------------------------------------------------------------------------

TEST(AnimPng, FramesLandInTheDirectoryNumberedFromOne) {
  // The trailing slash names a directory the run has to create; the name without one is taken as a
  // directory because it already exists.
  for (const std::string output : {"frames/", "existing"}) {
    TempDir dir;
    const auto names = write_frames(dir, 3);
    fs::create_directory(dir.path() / "existing");
    std::vector<std::string> words{"anim"};
    words.insert(words.end(), names.begin(), names.end());
    words.insert(words.end(), {"-o", output, "--period", "48", "--seed", "5", "--method", "classic"});
    const auto run = alz(dir.path(), words);
    ASSERT_EQ(run.status, 0) << e2e::describe(run);
    alz::MakeSettings settings;
    settings.period = 48;
    // No --depth is given, so this is the default expected for a period of 48: a fifth is 9.6,
    // which makes 10.
    settings.depth = 10;
    settings.seed = 5;
    const auto expected = expected_frames(dir, names, settings);
    // The full listing is compared, so a leftover temporary file fails the test as surely as a
    // missing frame.
    EXPECT_EQ(testing_support::files_in(dir.path() / output),
              (std::vector<std::string>{"frame0001.png", "frame0002.png", "frame0003.png"}));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Output names count from 1 while the expected frames count from 0.
      const auto png = testing_support::read_file(dir.path() / output / alz::frame_file_name(i + 1));
      auto decoded = image::read_colour(png);
      ASSERT_TRUE(decoded.ok()) << decoded.error().reason;
      alz::IndexedPicture got{decoded->width, decoded->height, decoded->colours, decoded->indices, {}};
      EXPECT_EQ(got.width, 160u);
      EXPECT_TRUE(rgb_of(got) == rgb_of(expected[i])) << output << " frame " << i + 1;
    }
  }
}

// The default method: every frame is alz make's picture of that depth frame (its
// random dots are the make core's line streams, so the dots stay still where the
// depth does), by the common options of both commands, on any number of threads.
TEST(AnimPng, LinkedFramesAreMakesPicturesOfEachFrame) {
  TempDir dir;
  // A disc moving right, well inside the frame: the linked method shows no point
  // within half a separation of the sides.
  std::vector<std::string> names;
  for (std::uint32_t f = 0; f < 3; ++f) {
    std::vector<std::uint16_t> values(std::size_t{300} * 64);
    for (std::uint32_t y = 0; y < 64; ++y) {
      for (std::uint32_t x = 0; x < 300; ++x) {
        // The centres are at x = 140, 149 and 158 in a frame 300 wide, and the disc again covers
        // rows 20 to 40.
        const long dx = static_cast<long>(x) - (140 + 9 * static_cast<long>(f)), dy = static_cast<long>(y) - 30;
        values[std::size_t{y} * 300 + x] = dx * dx + dy * dy <= 100 ? 50000 : 15000;
      }
    }
    names.push_back("moving" + std::to_string(f) + ".png");
    write_file(dir.path() / names.back(), image::write_png_grey(300, 64, values, image::GreyDepth::bits16).value());
  }
  // Each set goes unchanged to both anim and make, so only options that both commands accept can
  // be added.
  const std::vector<std::vector<std::string>> settings = {
      {},
      {"--cross-eyed", "--oversample", "4", "--seed", "9"},
      {"--pattern", "pink", "--grey", "--period", "100", "--depth", "30"},
  };
  for (const auto& extra : settings) {
    SCOPED_TRACE(alz_test::joined(extra));
    // Fills up in order: three files from the run with one job, then three from the run with
    // eight. Frame i of the second run is therefore at names.size() + i.
    std::vector<std::vector<std::uint8_t>> runs;
    for (const char* jobs : {"1", "8"}) {
      const std::string out = std::string("frames-") + jobs + "/";
      std::vector<std::string> words{"anim"};
      words.insert(words.end(), names.begin(), names.end());
      words.insert(words.end(), {"-o", out, "-q", "-j", jobs});
      words.insert(words.end(), extra.begin(), extra.end());
      const auto run = alz(dir.path(), words);
      ASSERT_EQ(run.status, 0) << e2e::describe(run);
      EXPECT_EQ(run.err, "");
      for (std::size_t i = 0; i < names.size(); ++i) {
        runs.push_back(testing_support::read_file(dir.path() / out / alz::frame_file_name(i + 1)));
      }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The files are compared byte for byte, so the number of threads may not alter the encoding
      // either.
      EXPECT_TRUE(runs[i] == runs[names.size() + i]) << "frame " << i + 1 << " differs between -j 1 and -j 8";
      std::vector<std::string> words{"make", names[i], "-o", "made.png", "-q"};
      words.insert(words.end(), extra.begin(), extra.end());
      // made.png is overwritten on each turn and has to be read before the next one.
      ASSERT_EQ(alz(dir.path(), words).status, 0);
      auto made = image::read_colour(testing_support::read_file(dir.path() / "made.png"));
      auto frame = image::read_colour(runs[i]);
      ASSERT_TRUE(made.ok() && frame.ok());
      alz::IndexedPicture a{made->width, made->height, made->colours, made->indices, {}};
      alz::IndexedPicture b{frame->width, frame->height, frame->colours, frame->indices, {}};
      // Compares the colours shown, not the files, so the two commands may order their colour
      // tables differently.
      EXPECT_TRUE(rgb_of(a) == rgb_of(b)) << "frame " << i + 1 << " is not alz make's picture";
    }
    // The disc moves along the middle rows only: the rows above it stay as they were.
    auto first = image::read_colour(runs[0]);
    auto second = image::read_colour(runs[1]);
    ASSERT_TRUE(first.ok() && second.ok());
    // Rows 0 to 14, 4500 indices, end 5 rows above the disc's top at row 20.
    const std::size_t top_rows = std::size_t{300} * 15;
    EXPECT_TRUE(std::equal(first->indices.begin(), first->indices.begin() + static_cast<std::ptrdiff_t>(top_rows),
                           second->indices.begin()));
    // Without this, frames that did not react to the depth at all would pass the check on the
    // still rows.
    EXPECT_FALSE(first->indices == second->indices);
  }
}

// --- Videos ---------------------------------------------------------------------------------

TEST(AnimVideo, EachContainerReadsBackWithItsFramesSizeAndRate) {
  struct Case {
    std::string output, container, codec;
    std::vector<std::string> options;
  };
  // The container is the decoder's whole list of format names. WebM and Matroska share one list,
  // so only the codec tells those two cases apart.
  const std::vector<Case> cases = {
      {"v.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", {"--quality", "30"}},
      {"v.webm", "matroska,webm", "vp9", {}},
      {"v.mkv", "matroska,webm", "ffv1", {"--quality", "100"}},
  };
  TempDir dir;
  const auto names = write_frames(dir, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> words{"anim"};
    words.insert(words.end(), names.begin(), names.end());
    // A fractional rate shows up any rounding to whole frames a second on the way into the
    // container.
    words.insert(words.end(), {"-o", c.output, "--period", "40", "--fps", "12.5"});
    words.insert(words.end(), c.options.begin(), c.options.end());
    const auto run = alz(dir.path(), words);
    ASSERT_EQ(run.status, 0) << e2e::describe(run);
    EXPECT_EQ(run.err, "");
    const auto video = video_test::decode(testing_support::read_file(dir.path() / c.output));
    EXPECT_EQ(video.container, c.container);
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 64);
    EXPECT_EQ(video.frames.size(), 5u);
    // Has to stop the test, because the next line divides by it.
    ASSERT_NE(video.rate.den, 0);
    EXPECT_NEAR(static_cast<double>(video.rate.num) / video.rate.den, 12.5, 0.01);
  }
}

TEST(AnimVideo, TheLosslessVideoHoldsThePngFramesOfTheSameAnimation) {
  TempDir dir;
  auto names = write_frames(dir, 4);
  // The first frame comes back at the end, after different ones, so the video has to return to an
  // earlier picture.
  names.push_back(names.front());
  std::vector<std::string> words{"anim"};
  words.insert(words.end(), names.begin(), names.end());
  words.insert(words.end(), {"--period", "48", "--seed", "9", "--grey"});
  // Both runs start from the same words and differ only in the output, so any difference in pixels
  // comes from the video path.
  auto to_video = words, to_frames = words;
  to_video.insert(to_video.end(), {"-o", "v.mkv"});
  to_frames.insert(to_frames.end(), {"-o", "frames/"});
  ASSERT_EQ(alz(dir.path(), to_video).status, 0);
  ASSERT_EQ(alz(dir.path(), to_frames).status, 0);
  const auto video = video_test::decode(testing_support::read_file(dir.path() / "v.mkv"));
  ASSERT_EQ(video.frames.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto decoded = image::read_colour(testing_support::read_file(dir.path() / "frames" / alz::frame_file_name(i + 1)));
    ASSERT_TRUE(decoded.ok()) << decoded.error().reason;
    const alz::IndexedPicture png{decoded->width, decoded->height, decoded->colours, decoded->indices, {}};
    const std::string rgb = rgb_of(png);
    // The four-iterator form also fails on different lengths. The cast is needed where char is
    // signed: a byte of 200 would be -56 there and not equal its unsigned twin.
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), video.frames[i].begin(), video.frames[i].end(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        << "frame " << i + 1;
  }
}

TEST(AnimVideo, QualityIsAVideosOnlyAndInRange) {
  TempDir dir;
  write_frames(dir, 1);
  // A GIF and a directory of PNG frames are the two kinds of output that take no quality; the same
  // message is expected for both.
  for (const std::string output : {"o.gif", "frames/"}) {
    const auto run = alz(dir.path(), {"anim", "depth0001.png", "-o", output, "--quality", "50"});
    EXPECT_EQ(run.status, 2) << e2e::describe(run);
    EXPECT_EQ(run.err, "alz: --quality applies to a video (.mp4, .webm or .mkv) only\n");
  }
  // One below the range, one above it and one that is no number; each is a usage error with status
  // 2.
  for (const char* quality : {"0", "101", "high"}) {
    EXPECT_EQ(alz(dir.path(), {"anim", "depth0001.png", "-o", "o.mp4", "--quality", quality}).status, 2) << quality;
  }
  // Checked once after all five runs, so a file or directory left by any of them shows up here.
  EXPECT_EQ(testing_support::files_in(dir.path()), std::vector<std::string>{"depth0001.png"});
}

// --- Runs that fail ---------------------------------------------------------------------

// The names and bytes of the files in a directory (a subdirectory as "NAME/").
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents_of(const fs::path& dir) {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents;
  for (const auto& name : testing_support::files_in(dir)) {
    // A directory is recorded by its name with a slash and no bytes, so swapping it for a file is
    // noticed. What it holds is not looked at.
    if (fs::is_directory(dir / name)) {
      contents.emplace_back(name + "/", std::vector<std::uint8_t>{});
    } else {
      contents.emplace_back(name, testing_support::read_file(dir / name));
    }
  }
  return contents;
}

TEST(AnimPng, AFailedRunLeavesTheDirectoryAsItWasAndRemovesOneItMade) {
  const std::vector<std::uint8_t> old1{'o', 'l', 'd', '1'}, old2{'o', 'l', 'd', '2'};
  // Frames 1 and 2 are made before the run fails: on the third frame's bytes, or on
  // a directory in the way of its name.
  for (const std::string failure : {"bad frame", "a directory in the way"}) {
    SCOPED_TRACE(failure);
    TempDir dir;
    auto names = write_frames(dir, 3);
    // Two bytes that form no picture replace the third depth frame, so the first two can still be
    // made before the failure.
    if (failure == "bad frame") write_file(dir.path() / names[2], std::vector<std::uint8_t>{'n', 'o'});
    fs::create_directory(dir.path() / "old");
    // These have the names the run would write, so the test shows whether files already replaced
    // are put back; notes.txt stands for a file the run has no business with.
    write_file(dir.path() / "old" / "frame0001.png", old1);
    write_file(dir.path() / "old" / "frame0002.png", old2);
    write_file(dir.path() / "old" / "notes.txt", old2);
    if (failure != "bad frame") fs::create_directory(dir.path() / "old" / "frame0003.png");
    // Taken once everything is set up. One snapshot serves both outputs, as the first failed run
    // must leave the directory unchanged for the second.
    const auto before = contents_of(dir.path() / "old");
    std::vector<std::string> words{"anim"};
    words.insert(words.end(), names.begin(), names.end());
    words.insert(words.end(), {"--period", "40"});
    // A directory in the way stands only in the old directory.
    const std::vector<std::string> outputs =
        failure == "bad frame" ? std::vector<std::string>{"old/", "new/deeper/"} : std::vector<std::string>{"old/"};
    for (const auto& output : outputs) {
      auto run_words = words;
      run_words.insert(run_words.end(), {"-o", output});
      const auto run = alz(dir.path(), run_words);
      EXPECT_EQ(run.status, 1) << e2e::describe(run);
      EXPECT_EQ(contents_of(dir.path() / "old"), before) << output;
      // For new/deeper/ the run has two levels to create, and both have to be gone, not just the
      // inner one.
      EXPECT_FALSE(fs::exists(dir.path() / "new")) << output;
    }
  }
}


struct BadCase {
  const char* name;
  // The value "small" is special too: it stands for a valid depth frame 150 pixels wide instead of
  // 160. Other text is written to the file as it is.
  std::string bad_frame;  // the bytes of the second of three frames; "-": no such file
  std::string reason;     // the end of the message after "alz: NAME: "
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class AnimBadFrame : public ::testing::TestWithParam<BadCase> {};

TEST_P(AnimBadFrame, IsNamedAndNothingIsWrittenOrReplaced) {
  const auto& c = GetParam();
  // Covers a GIF, a video and a directory, since each has its own way of leaving something
  // half-written.
  for (const std::string output : {"out.gif", "out.mkv", "frames/"}) {
    TempDir dir;
    auto names = write_frames(dir, 3);
    // The second frame is the bad one, so the run has already had a good frame whose size the
    // others must match.
    if (c.bad_frame == "-") {
      fs::remove(dir.path() / names[1]);
    } else if (c.bad_frame == "small") {
      write_file(dir.path() / names[1], disc_frame(150, 64, 1));
    } else {
      write_file(dir.path() / names[1], std::vector<std::uint8_t>(c.bad_frame.begin(), c.bad_frame.end()));
    }
    std::vector<std::string> words{"anim"};
    words.insert(words.end(), names.begin(), names.end());
    words.insert(words.end(), {"-o", output, "--period", "40"});
    // An earlier GIF of that name stays as it was.
    const std::vector<std::uint8_t> earlier{'o', 'l', 'd'};
    // Only for the two file outputs; frames/ is left absent so that the run has to create it.
    if (output != "frames/") write_file(dir.path() / output, earlier);
    // Listed after the earlier output is written, so that file is expected to be there still.
    const auto before = testing_support::files_in(dir.path());
    const auto run = alz(dir.path(), words);
    EXPECT_EQ(run.status, 1) << e2e::describe(run);
    // The whole of the error output is compared, so an additional warning would fail the test as
    // well.
    EXPECT_EQ(run.err, "alz: " + names[1] + ": " + c.reason + "\n") << output;
    EXPECT_EQ(run.out, "");
    auto after = testing_support::files_in(dir.path());
    // A directory the run made is gone again.
    EXPECT_EQ(after, before) << output << ": something was left behind";
    if (output != "frames/") {
      // The listing only proves that a file of that name exists; this proves that its contents
      // were not replaced.
      EXPECT_EQ(testing_support::read_file(dir.path() / output), earlier);
    }
  }
}

// The size message quotes the second frame's 150x64 and the first frame's 160x64, so both have to
// follow the sizes used by disc_frame and write_frames above.
INSTANTIATE_TEST_SUITE_P(Frames, AnimBadFrame,
                         ::testing::Values(BadCase{"missing", "-", "No such file or directory"},
                                           BadCase{"not_a_picture", "hello, not a picture",
                                                   "not a PNG, JPEG, WebP, TIFF, PNM or PCX picture"},
                                           BadCase{"other_size", "small",
                                                   "the frame is 150x64 pixels, the first frame 160x64"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnimRefuses, APatternOfMoreColoursThanAGifHolds) {
  TempDir dir;
  const auto names = write_frames(dir, 2);
  std::vector<image::Rgb> colours;
  std::vector<std::uint16_t> indices;
  for (int i = 0; i < 300; ++i) {
    // Red and green together are i in base 256, so all 300 colours differ: 255 gives (255, 0, 7)
    // and 256 gives (0, 1, 7). Each is used once in the 100 x 3 picture.
    colours.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256), 7});
    indices.push_back(static_cast<std::uint16_t>(i));
  }
  write_file(dir.path() / "many.png", image::write_png_colour(100, 3, indices, colours).value());
  const auto run = alz(dir.path(), {"anim", names[0], names[1], "--pattern", "many.png", "--period", "40", "-o", "o.gif"});
  EXPECT_EQ(run.status, 1) << e2e::describe(run);
  EXPECT_EQ(run.err, "alz: many.png: the pattern has 300 colours, more than the 256 of a GIF\n");
  // The refusal has to come before the output is opened, or at least leave no file behind.
  EXPECT_FALSE(fs::exists(dir.path() / "o.gif"));
  // PNG frames hold any number of colours.
  EXPECT_EQ(alz(dir.path(), {"anim", names[0], "--pattern", "many.png", "--period", "40", "-o", "d/"}).status, 0);
}

TEST(AnimRefuses, UsageErrorsAndPatternsThatMatchNothing) {
  // A whole command line with the exact status and error text it must give. Status 2 goes with
  // words that are wrong in themselves, status 1 with runs that fail on the files they meet.
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;
  };
  // The depth limits depend on the method: for a period of 40 the classic one stops at 19, the
  // default one at 39. The depth map is 160 pixels wide, so a period of 161 is the first one too
  // wide for it. The last case succeeds and shows that the shared input is good.
  const Case cases[] = {
      {{"anim", "depth0001.png", "-o", "out.png"}, 2,
       "alz: cannot tell the output kind from 'out.png': name it .gif, .mp4, .webm or .mkv, or end a directory's "
       "name with /\n"},
      {{"anim", "none%03d.png", "-o", "out.gif"}, 1,
       "alz: none%03d.png: no frame of this pattern (numbered from 0 or 1) exists\n"},
      {{"anim", "depth0001.png", "-o", "out.gif", "--period", "40", "--depth", "20", "--method", "classic"}, 2,
       "alz: --depth 20: the period is 40 pixels, so the depth must be from 0 to 19 (below half the period)\n"},
      {{"anim", "depth0001.png", "-o", "out.gif", "--period", "40", "--depth", "40"}, 2,
       "alz: --depth 40: the period is 40 pixels, so the depth must be from 1 to 39 (below the period)\n"},
      {{"anim", "depth0001.png", "-o", "out.gif", "--period", "40", "--eye-sep", "2"}, 2,
       "alz: --period and --eye-sep both set the eyes' separation: give one\n"},
      {{"anim", "depth0001.png", "-o", "out.gif", "--method", "classic", "--oversample", "2"}, 2,
       "alz: --oversample applies to --method linked only\n"},
      {{"anim", "depth0001.png", "-o", "out.gif", "--period", "161"}, 1,
       "alz: depth0001.png: the depth map is 160 pixels wide, narrower than the far separation 161: it holds no "
       "stereogram\n"},
      {{"anim", "depth0001.png", "-o", "no/such/dir/out.gif"}, 1,
       "alz: cannot write no/such/dir/out.gif: No such file or directory\n"},
      {{"anim", "depth0001.png", "-o", "depth0001.png.gif", "--pattern", "depth0001.png", "--period", "300"}, 1,
       "alz: depth0001.png: the pattern is 160 pixels wide, narrower than the far separation 300\n"},
      {{"anim", "depth0001.png", "-o", "depth0001.png.gif", "--pattern", "depth0001.png", "--period", "300",
        "--method", "classic"},
       1, "alz: depth0001.png: the pattern is 160 pixels wide, narrower than the period 300\n"},
      {{"anim", "depth0001.png", "-o", "depth0001.gif"}, 0, ""},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case keeps one run's output from changing what the next one
    // finds.
    TempDir dir;
    write_frames(dir, 1);
    const auto run = alz(dir.path(), c.words);
    EXPECT_EQ(run.status, c.status) << e2e::describe(run);
    EXPECT_EQ(run.err, c.err);
    // The successful case adds its GIF to the directory, so only failing runs are held to the
    // untouched listing.
    if (c.status != 0) {
      EXPECT_EQ(testing_support::files_in(dir.path()), std::vector<std::string>{"depth0001.png"});
    }
  }
  // A CLI11 range check: the frame rate.
  TempDir dir;
  // The input frame exists, so the frame rate of 0 is the one thing left for the command to
  // refuse.
  write_frames(dir, 1);
  EXPECT_EQ(alz(dir.path(), {"anim", "depth0001.png", "-o", "o.gif", "--fps", "0"}).status, 2);
}

}  // namespace
