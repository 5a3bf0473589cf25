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

struct MakeJob {
  Endpoint input;
  Endpoint output;
  std::string refused;  // set when the output is refused before the run
};


std::string output_name(const Endpoint& input, Format format) {
  const std::string stem = input.standard() ? "stdin" : std::filesystem::path(input.path()).stem().string();
  return stem + "-stereo." + extension_of(format);
}

}  // namespace

int run_make(const std::vector<Endpoint>& inputs, const Endpoint& output, MakeOptions& options, Streams io) {
  std::vector<MakeJob> jobs;
  if (std::count_if(inputs.begin(), inputs.end(), [](const Endpoint& e) { return e.standard(); }) > 1) {
    io.err << kProgram << ": standard input can be read only once\n";
    return kExitUsage;
  }
  std::error_code ignored;
  if (inputs.size() == 1 && !std::filesystem::is_directory(output.output_name(), ignored)) {
    std::optional<Format> format = options.format;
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
      if (seen.count(job.output.path()) != 0) {
        job.refused = "the output " + job.output.path() + " is also another input's output";
      }
      seen.emplace(job.output.path(), 0);
      jobs.push_back(std::move(job));
    }
  }

  // The pattern is shared by every picture: a bad one ends the run at once.
  std::optional<make_core::Pattern> pattern;
  if (options.pattern.given()) {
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
    if (options.linked && picture.width < far_separation(*options.linked)) {
      io.err << kProgram << ": " << pattern_name << ": the pattern is " << picture.width
             << " pixels wide, narrower than the far separation " << far_separation(*options.linked) << '\n';
      return kExitFailed;
    }
    // A PCX pattern the classic program reads is taken as that program takes it in
    // a classic run, whatever its width; other runs check it picture by picture.
    if (!options.linked && !read.value().screen && picture.width < options.settings.period) {
      io.err << kProgram << ": " << pattern_name << ": "
             << make_core::narrow_pattern(picture.width, options.settings.period) << '\n';
      return kExitFailed;
    }
    pattern = std::move(read.value());
  }

  // Outputs never replace an input, whatever name either is given by.
  std::set<FileId> input_ids = file_ids(inputs);
  input_ids.merge(file_ids({options.pattern}));

  PngExtras extras;
  extras.text = {{"Software", software()},
                 {std::string(make_core::kParametersKey), options.linked ? linked_parameters_text(*options.linked)
                                                                         : make_core::parameters_text(options.settings)}};
  extras.dpi = options.geometry.dpi;

  Reporter reporter(io.err, io.err_is_terminal && !options.quiet, jobs.size());
  std::mutex output_mutex;
  // Files go in parallel first; the jobs left over go to each picture's own pass: a
  // single input gets them all, a batch of n files max(1, jobs / n) a picture.
  const std::size_t threads = std::clamp<std::size_t>(options.jobs, 1, jobs.size());
  const auto picture_threads = static_cast<unsigned>(std::max<std::size_t>(1, options.jobs / threads));
  extras.threads = picture_threads;
  // One picture: read, made, encoded and saved.
  auto make_one = [&](std::size_t i) -> Outcome<Done> {
    const MakeJob& job = jobs[i];
    if (!job.refused.empty()) return job.refused;
    if (auto id = file_id(job.output); id && input_ids.count(*id) != 0) {
      return "the output " + job.output.path() + " is " +
             (id == standard_input_id() ? "standard input" : "one of the inputs");
    }
    auto bytes = read_input(job.input);
    if (!bytes.ok()) return bytes.reason();
    auto picture = options.linked
                       ? make_linked_stereogram(bytes.value(), pattern ? &pattern->picture : nullptr, *options.linked,
                                                picture_threads)
                       : make_stereogram(bytes.value(), pattern ? &*pattern : nullptr, options.settings, picture_threads);
    bytes = Bytes{};
    if (!picture.ok()) return picture.reason();
    auto encoded = encode(picture.value(), *options.format, extras);
    picture.value().indices = {};
    if (!encoded.ok()) return encoded.reason();
    if (!job.output.standard()) return write_output(job.output, encoded.value(), io.out);
    std::lock_guard lock(output_mutex);
    return write_output(job.output, encoded.value(), io.out);
  };
  const std::size_t failed = run_batch(
      jobs.size(), threads, reporter, [&](std::size_t i) { return jobs[i].input.input_name(); }, make_one);
  if (failed != 0) {
    io.err << kProgram << ": " << failed << " of " << jobs.size() << " pictures failed\n";
    return kExitFailed;
  }
  return kExitDone;
}

CLI::App* add_make_command(CLI::App& app, MakeArguments& a) {
  CLI::App* make = app.add_subcommand("make", "Make stereograms from depth maps");
  MakeOptions& options = a.options;
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  make->add_option("DEPTH", a.inputs, "Depth maps: PNG, JPEG, WebP, TIFF, PNM or PCX; - is standard input")->required();
  make->add_option("-o,--output", a.output,
                   "Output file for one input (- is standard output); output directory for several")
      ->required();
  add_geometry_options(*make, options.geometry);
  make->add_option("--method", a.method, "classic: a pattern repeated along each line, its period shrinking with "
                                       "depth; linked: pixel pairs from the viewing geometry, hidden surfaces removed")
      ->capture_default_str()
      ->check(CLI::IsMember({"classic", "linked"}));
  a.field_option =
      make->add_option("--depth-of-field", a.linked.geometry.mu,
                       "linked: the near plane's distance in front of the far plane, as a fraction of the "
                       "eyes' distance from the screen, strictly between 0 and 1 (default 1/3)");
  a.oversample_option =
      make->add_option("--oversample", a.linked.geometry.oversample,
                       "linked: samples a pixel, 1 to 8; each pixel shows its middle sample")
          ->capture_default_str()
          ->check(CLI::Range(1, linked::kMaxOversample));
  make->add_flag("--cross-eyed", options.settings.cross_eyed, "Relief for crossed eyes instead of parallel eyes");
  make->add_option("--pattern", a.pattern, "Picture whose rows give the pattern (at least period, or the linked far separation, pixels wide)");
  make->add_option("--seed", options.settings.seed, "Start state of the random source")->capture_default_str();
  make->add_flag("--grey", options.settings.grey, "Random dots in 16 greys instead of the 16 VGA colours");
  make->add_flag("--guides", options.settings.guides, "Two convergence dots one period (linked: the far separation) apart above the picture");
  make->add_option("--format", a.format_word, "Output format: png, pcx, pgm or ppm (default: from the output's name)")
      ->check(CLI::IsMember({"png", "pcx", "pgm", "ppm"}));
  make->add_option("-j,--jobs", options.jobs, "Threads (default: the number of cores): files run in parallel, and the threads left over make each picture")
      ->check(CLI::Range(1u, kMaxJobs));
  make->add_flag("-q,--quiet", options.quiet, "No progress line");

  return make;
}

int run_make_command(MakeArguments& a, Streams io) {
  MakeOptions& options = a.options;
  options.pattern = a.pattern.empty() ? Endpoint() : Endpoint::of(a.pattern);
  if (a.method == "linked") {
    for (const auto& [given, name] : {std::pair{options.geometry.period.has_value(), "--period"},
                                      std::pair{options.geometry.depth.has_value(), "--depth"}}) {
      if (given) {
        io.err << kProgram << ": " << name << " does not apply to --method linked\n";
        return kExitUsage;
      }
    }
    if (options.settings.cross_eyed) {
      io.err << kProgram << ": --cross-eyed does not apply to --method linked\n";
      return kExitUsage;
    }
    a.linked.geometry.eye_px = linked::eye_pixels(options.geometry.dpi, options.geometry.eye_sep);
    if (!(a.linked.geometry.mu > 0.0 && a.linked.geometry.mu < 1.0)) {
      io.err << kProgram << ": --depth-of-field must be strictly between 0 and 1\n";
      return kExitUsage;
    }
    if (const auto problem = linked::check(a.linked.geometry); problem != linked::Problem::None) {
      io.err << kProgram << ": " << linked::describe(problem) << " (--dpi x --eye-sep)\n";
      return kExitUsage;
    }
    a.linked.seed = options.settings.seed;
    a.linked.grey = options.settings.grey;
    a.linked.guides = options.settings.guides;
    options.linked = a.linked;
    options.format = format_named(a.format_word);
    return run_make(Endpoint::of(a.inputs), Endpoint::of(a.output), options, io);
  }
  for (const auto* option : {a.field_option, a.oversample_option}) {
    if (option->count() != 0) {
      io.err << kProgram << ": " << option->get_name() << " applies to --method linked only\n";
      return kExitUsage;
    }
  }
  auto settled = settle_settings(options.geometry, options.settings, io.err);
  if (!settled) return kExitUsage;
  options.settings = *settled;
  options.format = format_named(a.format_word);
  return run_make(Endpoint::of(a.inputs), Endpoint::of(a.output), options, io);
}

}  // namespace alz
