// alz anim: frames read, made and encoded one at a time.
#include "alz/anim.h"


#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <system_error>

#include "alz/io.h"
#include "alz/linked_make.h"
#include "make/parameters.h"
#include "engine/stereo/line.h"
#include "files/files.h"
#include "files/folder_set.h"
#include "files/streamed.h"
#include "image/gif_writer.h"
#include "video/encoder.h"
#include "make/outcome.h"

namespace alz {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;


std::string size_text(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A failed lookup counts as absent, and a directory counts as present, since only existence is
// asked.
bool is_file(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

/// The numbered field of a frame argument: where it is, how long, and its width.
struct Field {
  // Offset of the '%' and the count of characters through the 'd'. In "turn/frame-%03d.png" that
  // is at 11, length 4, digits 3.
  std::size_t at = 0, length = 0;
  int digits = 0;  // 0: no padding
};

// Accepts %d and %0Nd with N of one or two digits. Any other use of '%', such as "%5d" or
// "100%.png", gives nothing, and expand_frames then takes the whole argument as a plain name.
std::optional<Field> numbered_field(const std::string& argument) {
  std::optional<Field> found;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] != '%') continue;
    std::size_t j = i + 1;
    int digits = 0;
    if (j < argument.size() && argument[j] == '0') {
      ++j;
      const std::size_t from = j;
      // Stopping after two digits keeps the width at 99 or less. A third digit is then met where
      // the 'd' must be, so "%0100d" is refused.
      while (j < argument.size() && j - from < 2 && argument[j] >= '0' && argument[j] <= '9') {
        digits = digits * 10 + (argument[j] - '0');
        ++j;
      }
      // "%0d" names no width and is refused.
      if (j == from) return std::nullopt;
    }
    if (j >= argument.size() || argument[j] != 'd') return std::nullopt;
    if (found) return std::nullopt;  // one field only
    found = Field{i, j + 1 - i, digits};
    // Leaves i on the 'd'. The loop's own step moves past it, and the scan goes on only to catch a
    // second '%'.
    i = j;
  }
  return found;
}

// Pads with zeros up to the field's width and never cuts: with %03d, 7 becomes "007" and 1234
// stays "1234".
std::string numbered_name(const std::string& argument, const Field& field, std::size_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<std::size_t>(field.digits)) {
    digits.insert(0, static_cast<std::size_t>(field.digits) - digits.size(), '0');
  }
  return argument.substr(0, field.at) + digits + argument.substr(field.at + field.length);
}

// The trailing slash lets a directory that does not exist yet be named. Without it, the directory
// must already be there.
bool is_directory_output(const std::string& output) {
  std::error_code ignored;
  return (!output.empty() && output.back() == '/') || fs::is_directory(output, ignored);
}

bool has_gif_extension(const std::string& output) {
  std::string extension = fs::path(output).extension().string();
  // Lowercased so that OUT.GIF is taken too. The unsigned char parameter matters because
  // std::tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".gif";
}

}  // namespace

// Copies what it needs of the pattern, so the caller may free it afterwards. A missing pattern,
// one narrower than the period or one without rows gives random colours instead, and make() tells
// the cases apart by pattern_height_. The store is not filled here because its height is that of
// the first frame.
FrameMaker::FrameMaker(const IndexedPicture* pattern, const MakeSettings& settings) : settings_(settings) {
  if (pattern != nullptr && pattern->width >= settings.period && pattern->height != 0) {
    colours_ = pattern->colours;
    pattern_height_ = pattern->height;
    pattern_rows_.resize(std::size_t{pattern->height} * settings.period);
    for (std::uint32_t y = 0; y < pattern->height; ++y) {
      // Takes the first period pixels of the row and skips the rest: a pattern 100 wide with a
      // period of 80 loses its last 20 columns. The width test above keeps the copy inside the
      // row.
      const auto from = pattern->indices.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * pattern->width);
      std::copy(from, from + settings.period, pattern_rows_.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * settings.period));
    }
  } else {
    colours_ = make_core::random_colours(settings.grey);
  }
}

Outcome<IndexedPicture> FrameMaker::make(std::span<const std::uint8_t> depth_bytes) {
  // The settings are tested before the bytes are decoded, so a bad pair of period and depth is
  // reported whatever the input holds.
  if (make_core::check(settings_)) return std::string("the depth must be below half the period");
  auto read = read_depth(depth_bytes, settings_.depth);
  if (!read.ok()) return read.reason();
  return make(read.value().levels);
}

// The first call sizes and fills the store and fixes the frame size, and later calls use the same
// store. Frames must therefore be made in order with one FrameMaker.
Outcome<IndexedPicture> FrameMaker::make(const Levels& levels) {
  const std::uint32_t width = levels.width();
  const std::uint32_t height = levels.height();
  if (!started_) {
    // Multiplied in 64 bits, so a tall picture with a wide period cannot wrap around and slip
    // under the limit.
    if (std::uint64_t{height} * settings_.period > make_core::kMaxStoreEntries) {
      return "a period of " + std::to_string(settings_.period) + " is too wide for a picture of " +
             std::to_string(height) + " lines";
    }
    if (!store_.allocate(height, settings_.period)) return std::string(make_core::kNotEnoughMemory);
    if (pattern_height_ != 0) {
      for (std::uint32_t y = 0; y < height; ++y) {
        // Repeats the pattern downwards when the picture is taller: with a pattern of 50 rows, row
        // 120 of the store takes pattern row 20.
        const std::size_t from = std::size_t{y % pattern_height_} * settings_.period;
        for (std::uint32_t x = 0; x < settings_.period; ++x) store_.at(y, x) = pattern_rows_[from + x];
      }
    } else {
      engine::stereo::RandomSource random(settings_.seed);
      store_.fill_random(random, 16);
    }
    // Set only once the store is allocated and filled, so a call that failed above leaves the
    // maker as not started.
    started_ = true;
    width_ = width;
    // The store has one row for each line of the first frame, so a frame of another size is
    // refused rather than drawn with it.
    height_ = height;
  } else if (width != width_ || height != height_) {
    return "the frame is " + size_text(width, height) + " pixels, the first frame " + size_text(width_, height_);
  }

  IndexedPicture out;
  out.width = width;
  out.height = height;
  out.colours = colours_;
  try {
    out.indices.assign(std::size_t{width} * height, 0);
  } catch (const std::bad_alloc&) {
    return std::string(make_core::kNotEnoughMemory);
  }
  const engine::stereo::Settings generator_settings{static_cast<std::uint16_t>(settings_.period),
                                                    settings_.cross_eyed, 1,
                                                    static_cast<std::uint16_t>(settings_.depth + 1)};
  engine::stereo::LineGenerator generator(generator_settings);
  // One buffer serves all rows; levels.row() refills it for each.
  std::vector<engine::stereo::Depth> depth(width);
  for (std::uint32_t y = 0; y < height; ++y) {
    levels.row(y, depth);
    // Built anew from the seed and the row number alone, so row y starts from the same stream in
    // each frame and does not depend on the rows before it.
    auto stream = line_stream(settings_.seed, y);
    // The span points into out.indices at row y, so the line is written in place with no copy.
    generator.make_line(store_, y, depth,
                        std::span<std::uint16_t>(out.indices.data() + std::size_t{width} * y, width), stream);
  }
  return out;
}

// Keeps the order of the arguments and puts the numbered files where their pattern stood. Plain
// names, "-" among them, pass through untested, so a missing file shows up only when run_anim
// reads it.
Outcome<std::vector<std::string>> expand_frames(const std::vector<std::string>& arguments) {
  std::vector<std::string> frames;
  for (const auto& argument : arguments) {
    const auto field = numbered_field(argument);
    // An existing file whose real name holds "%d" wins over reading the name as a pattern.
    if (!field || is_file(argument)) {
      frames.push_back(argument);
      continue;
    }
    // Counting starts at 0 if that file exists, else at 1. It ends at the first gap: files 1, 2
    // and 4 give two frames.
    std::size_t number = is_file(numbered_name(argument, *field, 0)) ? 0 : 1;
    const std::size_t first = number;
    for (;; ++number) {
      std::string name = numbered_name(argument, *field, number);
      if (!is_file(name)) break;
      frames.push_back(std::move(name));
    }
    if (number == first) return argument + ": no frame of this pattern (numbered from 0 or 1) exists";
  }
  return frames;
}

std::string frame_file_name(std::size_t number) {
  // Room enough: 5 letters, up to 20 digits of a 64-bit number, 4 for ".png" and the ending zero
  // make 30.
  char name[32];
  std::snprintf(name, sizeof name, "frame%04zu.png", number);
  return name;
}

// GIF delays are whole hundredths of a second in 16 bits, hence the upper bound. The rate is
// therefore approximate: 12 fps gives 8.33, rounded to 8, which plays at 12.5. The lower bound
// keeps a high rate from rounding to 0.
unsigned frame_delay(double fps) {
  const long delay = std::lround(100.0 / fps);
  return static_cast<unsigned>(std::clamp(delay, 1L, 65535L));
}

// The options write straight into a when the command line is parsed, so a must outlive the
// parsing.
CLI::App* add_anim_command(CLI::App& app, AnimArguments& a) {
  CLI::App* anim =
      app.add_subcommand("anim", "Make an animated GIF, a video or numbered PNG frames from depth frames");
  anim->add_option("FRAME", a.frames,
                   "Depth frames in order, - standard input; NAME%04d.png stands for the numbered files from 0 (or "
                   "1) up")
      ->required();
  anim->add_option("-o,--output", a.output,
                   "OUT.gif; a video: OUT.mp4 (H.264), OUT.webm (VP9) or OUT.mkv (lossless FFV1); or a directory "
                   "(DIR/) for frame0001.png ...")
      ->required();
  // The lower bound also keeps frame_delay from dividing by zero.
  anim->add_option("--fps", a.fps, "Frames a second of the GIF or video")
      ->capture_default_str()
      ->check(CLI::Range(0.01, 100.0));
  // The default is given in the text only: a.quality stays empty unless the option is used, and
  // run_anim relies on that to refuse it for a GIF or a directory.
  anim->add_option("--quality", a.quality,
                   "A video's quality, 1 (smallest) to 100 (best; .mkv is lossless at any) (default " +
                       std::to_string(kDefaultVideoQuality) + ")")
      ->check(CLI::Range(1u, 100u));
  add_picture_options(*anim, a.picture,
                      "Threads a frame of the linked method (default: the number of cores); the frames are the same "
                      "for every count");
  anim->footer(
      "Frames are depth maps (white nearest), all of one size; the settings are alz make's.\n"
      "\n"
      "Examples:\n"
      "  alz anim sphere.png pyramid.png --fps 2 -o flip.gif\n"
      "  alz anim 'turn/frame-%03d.png' --fps 12 --pattern pink -o turn.mp4\n"
      "  alz anim 'turn/frame-%03d.png' --method classic -o frames/\n");
  return anim;
}

// Settles everything that can be refused early, then opens the output, makes and encodes the
// frames one by one, and commits last. Bad arguments return kExitUsage; failures in reading,
// making or writing return kExitFailed.
int run_anim(AnimArguments a, Streams io) {
  auto settled = settle_pictures(a.picture, false, io.err);
  if (!settled) return kExitUsage;
  const PictureSettings& picture_settings = *settled;
  const MakeSettings& settings = picture_settings.classic;
  const bool linked = picture_settings.is_linked();
  const unsigned separation = picture_settings.separation();
  // Left empty for the pink pattern, so the checks for standard input and for input files below
  // see no pattern file.
  const std::string pattern_word = picture_settings.pink ? std::string() : a.picture.pattern;
  const bool to_directory = is_directory_output(a.output);
  // A directory comes first, so "x.mp4/" has no codec. Past the next check, neither a directory
  // nor a codec means a GIF, and the code below relies on this.
  const std::optional<video::Codec> codec =
      to_directory ? std::nullopt : video::codec_for_name(a.output);
  if (!to_directory && !codec && !has_gif_extension(a.output)) {
    io.err << kProgram << ": cannot tell the output kind from '" << a.output
           << "': name it .gif, .mp4, .webm or .mkv, or end a directory's name with /\n";
    return kExitUsage;
  }
  if (a.quality && !codec) {
    io.err << kProgram << ": --quality applies to a video (.mp4, .webm or .mkv) only\n";
    return kExitUsage;
  }

  auto expanded = expand_frames(a.frames);
  if (!expanded.ok()) {
    io.err << kProgram << ": " << expanded.reason() << '\n';
    return kExitFailed;
  }
  const std::vector<std::string>& frames = expanded.value();
  // "-" is standard input, which can be read once.
  if (std::count(frames.begin(), frames.end(), "-") + (pattern_word == "-" ? 1 : 0) > 1) {
    io.err << kProgram << ": standard input can be read only once\n";
    return kExitUsage;
  }
  const std::string pattern_name = Endpoint::of(pattern_word).input_name();

  std::optional<IndexedPicture> pattern;
  if (picture_settings.pink) {
    auto pink = pink_pattern(picture_settings);
    if (!pink.ok()) {
      io.err << kProgram << ": --pattern pink: " << pink.reason() << '\n';
      return kExitFailed;
    }
    pattern = std::move(pink.value().picture);
  } else if (!pattern_word.empty()) {
    auto bytes = read_input(Endpoint::of(pattern_word));
    if (!bytes.ok()) {
      io.err << kProgram << ": " << pattern_name << ": " << bytes.reason() << '\n';
      return kExitFailed;
    }
    auto read = read_indexed(bytes.value());
    if (!read.ok()) {
      io.err << kProgram << ": " << pattern_name << ": " << read.reason() << '\n';
      return kExitFailed;
    }
    // Refused here because FrameMaker does not report a pattern narrower than the period; it would
    // fall back to random colours.
    if (read.value().width < separation) {
      io.err << kProgram << ": " << pattern_name << ": "
             << (linked ? make_core::narrow_linked_pattern(read.value().width, separation)
                        : make_core::narrow_pattern(read.value().width, separation))
             << '\n';
      return kExitFailed;
    }
    // The frames carry the pattern's colours, so the limit can be tested before any frame is made.
    if (!to_directory && !codec && read.value().colours.size() > image::kGifMaxColours) {
      io.err << kProgram << ": " << pattern_name << ": the pattern has " << read.value().colours.size()
             << " colours, more than the 256 of a GIF\n";
      return kExitFailed;
    }
    pattern = std::move(read.value());
  }

  // Outputs never replace an input.
  std::set<FileId> input_ids = file_ids(Endpoint::of(frames));
  if (!pattern_word.empty()) input_ids.merge(file_ids({Endpoint::of(pattern_word)}));
  const auto standard_input = standard_input_id();
  // Why the output at `path` would replace an input; nothing when it would not.
  auto replaces_input = [&](const std::string& path) -> std::optional<std::string> {
    const auto id = file_id(Endpoint::of(path));
    if (!id || input_ids.count(*id) == 0) return std::nullopt;
    return "the output " + path + " is " + (id == standard_input ? "standard input" : "one of the inputs");
  };

  // PNG frames go into the directory as a set: all of them once every one is made,
  // or none (the directory left as it was, and removed if the run made it).
  files::FolderSet frames_out;
  if (to_directory) {
    std::error_code why;
    if (!frames_out.open(a.output, why)) {
      io.err << kProgram << ": " << a.output << ": cannot make the output directory: " << why.message() << '\n';
      return kExitFailed;
    }
  } else if (auto why = replaces_input(a.output)) {
    io.err << kProgram << ": " << *why << '\n';
    return kExitFailed;
  }

  // The classic frames come from a maker that keeps the pattern store of the first;
  // the linked ones each from the make core, all in the pattern's colours or the
  // random dots'.
  FrameMaker maker(!linked && pattern ? &*pattern : nullptr, settings);
  // The maker has its own copy of the rows by now, so the memory is freed. The linked method keeps
  // the pattern, as make_frame passes it on for each frame.
  if (!linked) pattern.reset();
  // One colour table for the whole run: the GIF receives it once at its start, and the video with
  // each frame.
  const std::vector<image::Rgb> colours =
      !linked ? maker.colours() : pattern ? pattern->colours : make_core::random_colours(picture_settings.linked.grey);
  std::uint32_t first_width = 0, first_height = 0;
  auto make_frame = [&](std::span<const std::uint8_t> depth_bytes, bool first) -> Outcome<IndexedPicture> {
    if (!linked) return maker.make(depth_bytes);
    auto made = alz::make_linked_stereogram(depth_bytes, pattern ? &*pattern : nullptr, picture_settings.linked,
                                       a.picture.jobs);
    if (!made.ok()) return made;
    IndexedPicture& frame = made.value();
    // Linked frames are made independently of each other, so their sizes are compared here; for
    // classic ones FrameMaker::make does it.
    if (first) {
      first_width = frame.width;
      first_height = frame.height;
    } else if (frame.width != first_width || frame.height != first_height) {
      return "the frame is " + size_text(frame.width, frame.height) + " pixels, the first frame " +
             size_text(first_width, first_height);
    }
    frame.colours = colours;
    frame.pcx_header.reset();
    return made;
  };
  // The GIF goes to a temporary as it is made, and is saved under the output's name
  // only once complete, by the rules of every save.
  files::StreamedFile gif_file;  // the GIF's or the video's
  // Shared by flush, both sinks and the failure messages. When it is set, the messages name this
  // cause instead of the encoder's own reason, which would only tell that its output failed.
  std::error_code write_error;
  // The encoder hands over blocks of at most 255 bytes: they are gathered into
  // writes of 64 KiB.
  std::vector<std::uint8_t> pending;
  constexpr std::size_t kWriteSize = 65536;
  // With nothing pending it succeeds without writing. The buffer is emptied even after a failed
  // write, so those bytes are not tried again.
  auto flush = [&] {
    const bool ok = pending.empty() || gif_file.write(pending, write_error);
    pending.clear();
    return ok;
  };
  image::GifAnimation gif([&](std::span<const std::uint8_t> bytes) {
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    // Returns false only when a write failed, which tells the GIF writer to stop. With full blocks
    // of 255 bytes, 257 of them make 65535, so the 258th sets off a write of 65790 bytes.
    return pending.size() < kWriteSize || flush();
  });
  gif.set_changed_rectangles(true);
  // A video is encoded a frame at a time into the same kind of temporary (an MP4
  // then written fragmented, as the temporary is not read back).
  video::FunctionOutput video_sink([&](std::span<const std::uint8_t> bytes) {
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    return pending.size() < kWriteSize || flush();
  });
  // Started at the first frame, when the size is known. It is declared after video_sink, so it is
  // destroyed before the sink it writes to.
  std::unique_ptr<video::Encoder> video_out;
  auto video_failure = [&](const std::string& reason) {
    return write_error ? "cannot write " + a.output + ": " + write_error.message() : reason;
  };
  // Opened before the first frame is made, so an output that cannot be written costs no work.
  if (!to_directory) {
    std::error_code why;
    if (!gif_file.open(a.output, why)) {
      io.err << kProgram << ": cannot write " << a.output << ": " << why.message() << '\n';
      return kExitFailed;
    }
  }
  auto gif_failure = [&](const image::Error& error) {
    return write_error ? "cannot write " + a.output + ": " + write_error.message() : error.reason;
  };
  // A failed run leaves no output: the GIF's or video's temporary and an
  // uncommitted set of frames undo themselves as they go.
  auto fail = [&](const std::string& name, const std::string& reason) {
    io.err << kProgram << ": " << name << ": " << reason << '\n';
    return kExitFailed;
  };
  // On a terminal the run ends with what its settings give.
  auto done = [&] {
    if (io.err_is_terminal && !a.picture.quiet) {
      io.err << kProgram << ": " << count_of(frames.size(), "frame", "frames") << ", " << picture_settings.summary()
             << '\n';
    }
    return kExitDone;
  };
  PngExtras extras;
  // The classic text also records that each row draws from a random stream of its own, as
  // FrameMaker::make does.
  extras.text = {{"Software", software()},
                 {std::string(make_core::kParametersKey),
                  linked ? picture_settings.parameters_text()
                         : make_core::parameters_text(settings) + " lines=own-streams"}};
  extras.dpi = picture_settings.dpi;

  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Endpoint frame = Endpoint::of(frames[i]);
    const std::string name = frame.input_name();
    // Running out of memory anywhere in a frame's work ends the run with a message naming that
    // frame.
    try {
      std::error_code why;
      auto bytes = read_input(frame);
      if (!bytes.ok()) return fail(name, bytes.reason());
      auto made = make_frame(bytes.value(), i == 0);
      // Frees the input file's bytes before encoding, so they are not held along with the made
      // picture and its encoded form.
      bytes = Bytes{};
      if (!made.ok()) return fail(name, made.reason());
      if (to_directory) {
        // Numbered from 1 by place in the list, whatever number the input's name holds.
        const std::string path = (fs::path(a.output) / frame_file_name(i + 1)).string();
        // An output can fall on an input when both share a directory, as with frames/frame0001.png
        // as a frame and frames/ as the output.
        if (auto replaces = replaces_input(path)) return fail(name, *replaces);
        auto encoded = encode(made.value(), Format::png, extras);
        if (!encoded.ok()) return fail(name, encoded.reason());
        if (!frames_out.add(frame_file_name(i + 1), encoded.value(), why)) {
          return fail(name, "cannot write " + path + ": " + why.message());
        }
        continue;
      }
      if (codec) {
        // The first frame's size holds for the whole video, since make_frame refuses a later frame
        // of another size.
        if (i == 0) {
          video::Error error;
          video_out = video::Encoder::start(
              {.codec = *codec,
               .width = made.value().width,
               .height = made.value().height,
               .fps_num = static_cast<std::uint32_t>(std::lround(a.fps * 1000)),
               .fps_den = 1000,
               .quality = a.quality.value_or(kDefaultVideoQuality)},
              video_sink, error);
          if (!video_out) return fail(name, video_failure(error.reason));
        }
        if (auto error = video_out->add_indexed(made.value().indices, colours)) {
          return fail(name, video_failure(error->reason));
        }
        continue;
      }
      if (i == 0) {
        auto started = gif.start(made.value().width, made.value().height, colours, frame_delay(a.fps));
        if (!started.ok()) return fail(name, gif_failure(started.error()));
      }
      auto added = gif.add_frame(made.value().indices);
      if (!added.ok()) return fail(name, gif_failure(added.error()));
    } catch (const std::bad_alloc&) {
      return fail(name, make_core::kNotEnoughMemory);
    }
  }
  if (to_directory) {
    std::error_code why;
    // The frames appear under their names only here, after the last one was made. A failure names
    // the file that could not be put in place.
    if (!frames_out.commit(why)) {
      io.err << kProgram << ": cannot write " << (fs::path(a.output) / frames_out.failed_name()).string() << ": "
             << why.message() << '\n';
      return kExitFailed;
    }
    return done();
  }

  if (codec) {
    // video_out is set by now: FRAME is required and expand_frames gives at least one name for
    // each argument, so the first pass of the loop has started it.
    if (auto error = video_out->finish()) {
      io.err << kProgram << ": " << a.output << ": " << video_failure(error->reason) << '\n';
      return kExitFailed;
    }
  } else if (auto finished = gif.finish(); !finished.ok()) {
    io.err << kProgram << ": " << a.output << ": " << gif_failure(finished.error()) << '\n';
    return kExitFailed;
  }
  std::error_code why;
  // Must come after finish(), which can still hand bytes to the sink, and before the commit, or
  // the saved file would lack its end.
  if (!flush()) why = write_error;
  // After a failed flush the commit is not attempted, so an incomplete file is not saved under the
  // output's name.
  if (why || !gif_file.commit(why)) {
    io.err << kProgram << ": cannot write " << a.output << ": " << why.message() << '\n';
    return kExitFailed;
  }
  return done();
}

}  // namespace alz
