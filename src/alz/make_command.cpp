// alz make: the command line and the run of a batch.
#include "alz/make_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "alz/batch.h"
#include "alz/progress.h"
#include "make/parameters.h"

namespace alz {

namespace {

// One picture of the run. The list is fixed before any work starts, and make_one only reads it, so
// the threads share it without a lock.
struct MakeJob {
  Endpoint input;
  Endpoint output;
  std::string refused;  // set when the output is refused before the run
};


// "maps/a.png" made as PNG becomes "a-stereo.png". The input's directory is dropped, so "x/a.png"
// and "y/a.png" get the same name; run_make looks for such pairs.
std::string output_name(const Endpoint& input, Format format) {
  const std::string stem = input.standard() ? "stdin" : std::filesystem::path(input.path()).stem().string();
  return stem + "-stereo." + extension_of(format);
}

}  // namespace

// Works in stages: the jobs are planned, the shared pattern is loaded, the files that must not be
// overwritten are collected, and then the batch runs. Mistakes in the command line return
// kExitUsage, and trouble with files or pictures returns kExitFailed. When --format is absent the
// chosen format is stored back into `options`, where make_one reads it.
int run_make(const std::vector<Endpoint>& inputs, const Endpoint& output, MakeOptions& options, Streams io) {
  std::vector<MakeJob> jobs;
  // The first reader would use standard input up and leave nothing for a second, so "-" may appear
  // once among the inputs.
  if (std::count_if(inputs.begin(), inputs.end(), [](const Endpoint& e) { return e.standard(); }) > 1) {
    io.err << kProgram << ": standard input can be read only once\n";
    return kExitUsage;
  }
  std::error_code ignored;
  // A single input is written to the named file, unless that name is an existing directory; then
  // it is handled like a batch of one. The error code overload keeps a failing lookup from
  // throwing.
  if (inputs.size() == 1 && !std::filesystem::is_directory(output.output_name(), ignored)) {
    std::optional<Format> format = options.format;
    // An explicit --format wins over the extension, which is consulted only without it.
    if (!format) format = format_of_path(output.output_name());
    if (!format) {
      io.err << kProgram << ": cannot tell the output format from '" << output.output_name()
             << "': name it .png, .pcx, .pgm or .ppm, or give --format\n";
      return kExitUsage;
    }
    options.format = format;
    jobs.push_back({inputs[0], output, {}});
  } else {
    if (output.standard()) {
      io.err << kProgram << ": several inputs need an output directory, not standard output\n";
      return kExitUsage;
    }
    std::error_code why;
    // For a directory that already exists this returns false without an error, so success is
    // judged by `why` and a second look rather than by the return value.
    std::filesystem::create_directories(output.path(), why);
    if (why || !std::filesystem::is_directory(output.path())) {
      io.err << kProgram << ": " << output.path() << ": cannot make the output directory"
             << (why ? ": " + why.message() : std::string()) << '\n';
      return kExitFailed;
    }
    if (!options.format) options.format = Format::png;
    std::map<std::string, std::size_t> seen;
    for (const auto& input : inputs) {
      MakeJob job{input, Endpoint::of((std::filesystem::path(output.path()) / output_name(input, *options.format)).string()), {}};
      // The first input to claim a name keeps it. A later one stays in the list with its refusal,
      // so it is reported and counted as a failed picture while the first is still made.
      if (seen.count(job.output.path()) != 0) {
        job.refused = "the output " + job.output.path() + " is also another input's output";
      }
      seen.emplace(job.output.path(), 0);
      jobs.push_back(std::move(job));
    }
  }

  // The pattern is shared by every picture: a bad one ends the run at once.
  const PictureSettings& settings = options.settings;
  // Left empty when there is neither pink noise nor a pattern file; make_one then passes a null
  // pattern.
  std::optional<make_core::Pattern> pattern;
  if (settings.pink) {
    auto pink = pink_pattern(settings);
    if (!pink.ok()) {
      io.err << kProgram << ": --pattern pink: " << pink.reason() << '\n';
      return kExitFailed;
    }
    pattern = std::move(pink.value());
  } else if (options.pattern.given()) {
    const std::string pattern_name = options.pattern.input_name();
    auto bytes = read_input(options.pattern);
    if (!bytes.ok()) {
      io.err << kProgram << ": " << pattern_name << ": " << bytes.reason() << '\n';
      return kExitFailed;
    }
    auto read = read_pattern(bytes.value());
    if (!read.ok()) {
      io.err << kProgram << ": " << pattern_name << ": " << read.reason() << '\n';
      return kExitFailed;
    }
    const IndexedPicture& picture = read.value().picture;
    // The linked method needs a pattern at least as wide as the far separation: with a separation
    // of 125 a pattern 100 pixels wide is refused, one of 125 passes.
    if (settings.is_linked() && picture.width < settings.separation()) {
      io.err << kProgram << ": " << pattern_name << ": "
             << make_core::narrow_linked_pattern(picture.width, settings.separation()) << '\n';
      return kExitFailed;
    }
    // A PCX pattern the classic program reads is taken as that program takes it in
    // a classic run, whatever its width; other runs check it picture by picture.
    if (!settings.is_linked() && !read.value().screen && picture.width < settings.classic.period) {
      io.err << kProgram << ": " << pattern_name << ": "
             << make_core::narrow_pattern(picture.width, settings.classic.period) << '\n';
      return kExitFailed;
    }
    pattern = std::move(read.value());
  }

  // Outputs never replace an input, whatever name either is given by.
  std::set<FileId> input_ids = file_ids(inputs);
  // The pattern is an input as well, so no picture may overwrite it. An endpoint that is not given
  // has no id and adds nothing.
  input_ids.merge(file_ids({options.pattern}));

  PngExtras extras;
  extras.text = {{"Software", software()},
                 {std::string(make_core::kParametersKey), settings.parameters_text()}};
  extras.dpi = settings.dpi;

  Reporter reporter(io.err, io.err_is_terminal && !options.quiet, jobs.size());
  std::mutex output_mutex;
  // Files go in parallel first; the jobs left over go to each picture's own pass: a
  // single input gets them all, a batch of n files max(1, jobs / n) a picture.
  const std::size_t threads = std::clamp<std::size_t>(options.jobs, 1, jobs.size());
  // With 8 jobs and 3 files, 3 files run at once with 8 / 3 = 2 threads each; with 2 jobs and 5
  // files, 2 run at once with one thread each. There must be at least one job, as clamp needs an
  // upper bound no lower than 1; the required DEPTH option sees to that.
  const auto picture_threads = static_cast<unsigned>(std::max<std::size_t>(1, options.jobs / threads));
  extras.threads = picture_threads;
  // One picture: read, made, encoded and saved.
  auto make_one = [&](std::size_t i) -> Outcome<Done> {
    const MakeJob& job = jobs[i];
    if (!job.refused.empty()) return job.refused;
    // Compared by device and inode, so a link or another spelling of an input's name is caught. An
    // output that does not exist yet has no id and passes. The test comes before the input is
    // read, so a refused picture costs no work.
    if (auto id = file_id(job.output); id && input_ids.count(*id) != 0) {
      return "the output " + job.output.path() + " is " +
             (id == standard_input_id() ? "standard input" : "one of the inputs");
    }
    auto bytes = read_input(job.input);
    if (!bytes.ok()) return bytes.reason();
    // The linked method takes just the pattern's picture, while the classic one takes the whole
    // Pattern, whose `screen` also matters to the width check above.
    auto picture = settings.is_linked()
                       ? make_linked_stereogram(bytes.value(), pattern ? &pattern->picture : nullptr, settings.linked,
                                                picture_threads)
                       : make_stereogram(bytes.value(), pattern ? &*pattern : nullptr, settings.classic, picture_threads);
    // The input's bytes are no longer needed once the picture is made; dropping them lowers the
    // peak memory, which counts when several pictures run at once.
    bytes = Bytes{};
    if (!picture.ok()) return picture.reason();
    auto encoded = encode(picture.value(), *options.format, extras);
    // The same for the indices, which are needed no more once the picture is encoded.
    picture.value().indices = {};
    if (!encoded.ok()) return encoded.reason();
    if (!job.output.standard()) return write_output(job.output, encoded.value(), io.out);
    // Standard output is one stream for the whole run, so a picture is written to it under the
    // lock, in one piece.
    std::lock_guard lock(output_mutex);
    return write_output(job.output, encoded.value(), io.out);
  };
  const std::size_t failed = run_batch(
      jobs.size(), threads, reporter, [&](std::size_t i) { return jobs[i].input.input_name(); }, make_one);
  // One failed picture is enough to make the whole run's status a failure.
  if (failed != 0) {
    io.err << kProgram << ": " << failed << " of " << count_of(jobs.size(), "picture", "pictures") << " failed\n";
    return kExitFailed;
  }
  // On a terminal the run ends with what its settings give.
  if (io.err_is_terminal && !options.quiet) io.err << kProgram << ": " << settings.summary() << '\n';
  return kExitDone;
}

// The options keep references to the fields of `a` and fill them during the parse, so `a` must
// outlive `app`'s parsing. Only the format word is checked here; the picture options are settled
// together in run_make_command.
CLI::App* add_make_command(CLI::App& app, MakeArguments& a) {
  CLI::App* make = app.add_subcommand(
      "make",
      "Make stereograms from depth maps. A depth map is grey: white is nearest, black farthest; a picture needs a "
      "map at least one period wide. The default method is linked.");
  make->add_option("DEPTH", a.inputs, "Depth maps: PNG, JPEG, WebP, TIFF, PNM or PCX; - is standard input")->required();
  make->add_option("-o,--output", a.output,
                   "Output file for one input (- is standard output); output directory for several")
      ->required();
  add_picture_options(*make, a.picture,
                      "Threads (default: the number of cores): files run in parallel, and the threads left over "
                      "make each picture");
  make->add_flag("--guides", a.guides, "Two convergence dots one period (linked: the far separation) apart above the picture");
  make->add_option("--format", a.format_word, "Output format: png, pcx, pgm or ppm (default: from the output's name)")
      ->check(CLI::IsMember({"png", "pcx", "pgm", "ppm"}));
  make->footer(
      "Units: the period is the far separation in pixels (default 125, from 100 dpi x 2.5 in / 2); the depth is\n"
      "how many pixels the separation shrinks by at white. Classic: depth below half the period, depth + 1\n"
      "distinct depths. Linked: depth from 1 to below the period; --period P puts the eyes 2P pixels apart,\n"
      "--depth D gives a depth of field of 2D / (P + D). On a terminal the run ends with the count of distinct\n"
      "depths.\n"
      "\n"
      "Examples:\n"
      "  alz make depth.png -o stereo.png\n"
      "  alz make depth.png --pattern pink --cross-eyed -o stereo.png\n"
      "  alz make depth.png --method classic --period 100 --depth 20 -o stereo.png\n"
      "  alz make maps/*.png -o stereos/\n");
  return make;
}

// Turns the parsed words into MakeOptions and hands over to run_make. Settings that do not fit
// together end the run here, before any file is opened.
int run_make_command(MakeArguments& a, Streams io) {
  MakeOptions options;
  // settle_pictures is handed the error stream for its messages, so only the status is left to
  // return.
  auto settled = settle_pictures(a.picture, a.guides, io.err);
  if (!settled) return kExitUsage;
  options.settings = *settled;
  // Pink noise is made from the settings and not read from a file, so the word given to --pattern
  // must not become a file name in that case.
  options.pattern = a.picture.pattern.empty() || settled->pink ? Endpoint() : Endpoint::of(a.picture.pattern);
  options.jobs = a.picture.jobs;
  options.quiet = a.picture.quiet;
  options.format = format_named(a.format_word);
  return run_make(Endpoint::of(a.inputs), Endpoint::of(a.output), options, io);
}

}  // namespace alz
