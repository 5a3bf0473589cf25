// Command line, batches and progress of alz.
#include "alz/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "alz/anim.h"
#include "alz/convert.h"
#include "alz/io.h"
#include "alz/linked_make.h"
#include "alz/make.h"
#include "alz/pictures.h"
#include "alz/reveal_command.h"
#include "alz/settings_options.h"
#include "make/parameters.h"

#ifndef ALZ_VERSION
#error "ALZ_VERSION must name the project's version"
#endif

namespace alz {

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kProgram = "alz";
const std::string kSoftware = std::string("alz ") + ALZ_VERSION;

/// The one progress line and every message printed while it is shown.
class Reporter {
 public:
  Reporter(std::ostream& err, bool live, std::size_t total)
      : err_(err), live_(live), total_(total), start_(std::chrono::steady_clock::now()) {}

  void problem(const std::string& name, const std::string& reason) {
    std::lock_guard lock(mutex_);
    if (live_ && drawn_) err_ << "\r\033[K";
    err_ << kProgram << ": " << name << ": " << reason << '\n';
    err_.flush();
    drawn_ = false;
  }

  void finished_one() {
    {
      std::lock_guard lock(mutex_);
      ++done_;
    }
    wake_.notify_all();
  }

  /// Redraws the line at most ten times a second until every picture is done.
  void follow() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (live_) draw();
      if (done_ == total_) break;
      wake_.wait_for(lock, std::chrono::milliseconds(100), [&] { return done_ == total_; });
      if (done_ == total_) {
        if (live_) draw();
        break;
      }
    }
    if (live_ && drawn_) {
      err_ << '\n';
      err_.flush();
    }
  }

 private:
  void draw() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
    char line[160];
    if (done_ == 0 || rate <= 0) {
      std::snprintf(line, sizeof line, "%zu/%zu pictures, -- pictures/s, time left --", done_, total_);
    } else {
      const double left = static_cast<double>(total_ - done_) / rate;
      std::snprintf(line, sizeof line, "%zu/%zu pictures, %.1f pictures/s, time left %.0f s", done_, total_, rate,
                    std::ceil(left));
    }
    err_ << "\r\033[K" << line;
    err_.flush();
    drawn_ = true;
  }

  std::ostream& err_;
  const bool live_;
  const std::size_t total_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t done_ = 0;
  bool drawn_ = false;
};

struct MakeJob {
  std::string input;
  std::string output;
  std::string refused;  // set when the output is refused before the run
};

struct MakeOptions {
  MakeSettings settings;
  std::optional<LinkedMakeSettings> linked;  // set for --method linked
  std::optional<Format> format;
  std::string pattern;
  GeometryArguments geometry;
  unsigned jobs = 1;
  bool quiet = false;
};

std::string output_name(const std::string& input, Format format) {
  const std::string stem = input == "-" ? "stdin" : std::filesystem::path(input).stem().string();
  return stem + "-stereo." + extension_of(format);
}

int run_make(const std::vector<std::string>& inputs, const std::string& output, MakeOptions& options, Streams io) {
  std::vector<MakeJob> jobs;
  if (std::count(inputs.begin(), inputs.end(), "-") > 1) {
    io.err << kProgram << ": standard input can be read only once\n";
    return kExitUsage;
  }
  std::error_code ignored;
  if (inputs.size() == 1 && !std::filesystem::is_directory(output, ignored)) {
    std::optional<Format> format = options.format;
    if (!format) format = format_of_path(output);
    if (!format) {
      io.err << kProgram << ": cannot tell the output format from '" << output
             << "': name it .png, .pcx, .pgm or .ppm, or give --format\n";
      return kExitUsage;
    }
    options.format = format;
    jobs.push_back({inputs[0], output, {}});
  } else {
    if (output == "-") {
      io.err << kProgram << ": several inputs need an output directory, not standard output\n";
      return kExitUsage;
    }
    std::error_code why;
    std::filesystem::create_directories(output, why);
    if (why || !std::filesystem::is_directory(output)) {
      io.err << kProgram << ": " << output << ": cannot make the output directory"
             << (why ? ": " + why.message() : std::string()) << '\n';
      return kExitFailed;
    }
    if (!options.format) options.format = Format::png;
    std::map<std::string, std::size_t> seen;
    for (const auto& input : inputs) {
      MakeJob job{input, (std::filesystem::path(output) / output_name(input, *options.format)).string(), {}};
      if (seen.count(job.output) != 0) job.refused = "the output " + job.output + " is also another input's output";
      seen.emplace(job.output, 0);
      jobs.push_back(std::move(job));
    }
  }

  // The pattern is shared by every picture: a bad one ends the run at once.
  std::optional<make_core::Pattern> pattern;
  if (!options.pattern.empty()) {
    std::string reason;
    auto bytes = read_input(options.pattern, reason);
    if (!bytes) {
      io.err << kProgram << ": " << display_name(options.pattern) << ": " << reason << '\n';
      return kExitFailed;
    }
    auto read = read_pattern(*bytes);
    if (!read.ok()) {
      io.err << kProgram << ": " << display_name(options.pattern) << ": " << read.reason() << '\n';
      return kExitFailed;
    }
    const IndexedPicture& picture = read.value().picture;
    if (options.linked && picture.width < far_separation(*options.linked)) {
      io.err << kProgram << ": " << display_name(options.pattern) << ": the pattern is " << picture.width
             << " pixels wide, narrower than the far separation " << far_separation(*options.linked) << '\n';
      return kExitFailed;
    }
    // A PCX pattern the classic program reads is taken as that program takes it in
    // a classic run, whatever its width; other runs check it picture by picture.
    if (!options.linked && !read.value().screen && picture.width < options.settings.period) {
      io.err << kProgram << ": " << display_name(options.pattern) << ": "
             << make_core::narrow_pattern(picture.width, options.settings.period) << '\n';
      return kExitFailed;
    }
    pattern = std::move(read.value());
  }

  // Outputs never replace an input, whatever name either is given by.
  std::set<FileId> input_ids = file_ids(inputs);
  input_ids.merge(file_ids({options.pattern}));

  PngExtras extras;
  extras.text = {{"Software", kSoftware},
                 {std::string(make_core::kParametersKey), options.linked ? linked_parameters_text(*options.linked)
                                                                         : make_core::parameters_text(options.settings)}};
  extras.dpi = options.geometry.dpi;

  Reporter reporter(io.err, io.err_is_terminal && !options.quiet, jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> failed{0};
  std::mutex output_mutex;
  // Files go in parallel first; the jobs left over go to each picture's own pass: a
  // single input gets them all, a batch of n files max(1, jobs / n) a picture.
  const std::size_t threads = std::clamp<std::size_t>(options.jobs, 1, jobs.size());
  const auto picture_threads = static_cast<unsigned>(std::max<std::size_t>(1, options.jobs / threads));
  extras.threads = picture_threads;
  // One picture: read, made, encoded and saved; false with the reason when a step fails.
  auto make_one = [&](const MakeJob& job, std::string& reason) {
    auto bytes = read_input(job.input, reason);
    if (!bytes) return false;
    auto picture = options.linked
                       ? make_linked_stereogram(*bytes, pattern ? &pattern->picture : nullptr, *options.linked)
                       : make_stereogram(*bytes, pattern ? &*pattern : nullptr, options.settings, picture_threads);
    bytes.reset();
    if (!picture.ok()) {
      reason = picture.reason();
      return false;
    }
    auto encoded = encode(picture.value(), *options.format, extras);
    picture.value().indices = {};
    if (!encoded.ok()) {
      reason = encoded.reason();
      return false;
    }
    if (job.output != "-") return write_output(job.output, encoded.value(), io.out, reason);
    std::lock_guard lock(output_mutex);
    return write_output(job.output, encoded.value(), io.out, reason);
  };
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      const MakeJob& job = jobs[i];
      const std::string name = display_name(job.input);
      std::string reason = job.refused;
      bool ok = reason.empty();
      if (ok) {
        if (auto id = file_id(job.output); id && input_ids.count(*id) != 0) {
          reason = "the output " + job.output + " is one of the inputs";
          ok = false;
        }
      }
      if (ok) {
        try {
          ok = make_one(job, reason);
        } catch (const std::bad_alloc&) {
          ok = false;
          reason = "out of memory";
        } catch (const std::exception& e) {
          ok = false;
          reason = e.what();
        }
      }
      if (!ok) {
        ++failed;
        reporter.problem(name, reason);
      }
      reporter.finished_one();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  std::thread follower([&] { reporter.follow(); });
  work();
  for (auto& thread : pool) thread.join();
  follower.join();
  if (failed != 0) {
    io.err << kProgram << ": " << failed.load() << " of " << jobs.size() << " pictures failed\n";
    return kExitFailed;
  }
  return kExitDone;
}

int run_convert(const std::string& input, const std::string& output, std::optional<Format> format, bool for_alzura,
                Streams io) {
  if (!for_alzura && !format) format = format_of_path(output);
  if (!for_alzura && !format) {
    io.err << kProgram << ": cannot tell the output format from '" << output
           << "': name it .png, .pcx, .pgm or .ppm, or give --format\n";
    return kExitUsage;
  }
  const std::string name = display_name(input);
  auto in = file_id(input), out = file_id(output);
  if (in && out && *in == *out) {
    io.err << kProgram << ": " << name << ": the output " << output << " is the input\n";
    return kExitFailed;
  }
  std::string reason;
  auto bytes = read_input(input, reason);
  if (!bytes) {
    io.err << kProgram << ": " << name << ": " << reason << '\n';
    return kExitFailed;
  }
  auto converted = for_alzura ? convert_for_alzura(*bytes) : convert_picture(*bytes, *format);
  if (!converted.ok()) {
    io.err << kProgram << ": " << name << ": " << converted.reason() << '\n';
    return kExitFailed;
  }
  if (!write_output(output, converted.value(), io.out, reason)) {
    io.err << kProgram << ": " << name << ": " << reason << '\n';
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

int run(const std::vector<std::string>& args, Streams io) {
  CLI::App app{"alz makes random-dot stereograms from depth maps of any size (PNG, PNM or PCX), and reveals the depth hidden in them.", kProgram};
  app.set_version_flag("--version", kSoftware, "Print the version and exit");
  app.require_subcommand(1);
  app.fallthrough(false);

  CLI::App* make = app.add_subcommand("make", "Make stereograms from depth maps");
  std::vector<std::string> inputs;
  std::string output;
  MakeOptions options;
  std::string format_word;
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  make->add_option("DEPTH", inputs, "Depth maps: PNG, PNM or PCX; - is standard input")->required();
  make->add_option("-o,--output", output,
                   "Output file for one input (- is standard output); output directory for several")
      ->required();
  add_geometry_options(*make, options.geometry);
  std::string method = "classic";
  make->add_option("--method", method, "classic: a pattern repeated along each line, its period shrinking with "
                                       "depth; linked: pixel pairs from the viewing geometry, hidden surfaces removed")
      ->capture_default_str()
      ->check(CLI::IsMember({"classic", "linked"}));
  LinkedMakeSettings linked_settings;
  auto* field_option =
      make->add_option("--depth-of-field", linked_settings.geometry.mu,
                       "linked: the near plane's distance in front of the far plane, as a fraction of the "
                       "eyes' distance from the screen, strictly between 0 and 1 (default 1/3)");
  auto* oversample_option =
      make->add_option("--oversample", linked_settings.geometry.oversample,
                       "linked: samples a pixel, 1 to 8; each pixel shows its middle sample")
          ->capture_default_str()
          ->check(CLI::Range(1, linked::kMaxOversample));
  make->add_flag("--cross-eyed", options.settings.cross_eyed, "Relief for crossed eyes instead of parallel eyes");
  make->add_option("--pattern", options.pattern, "Picture whose rows give the pattern (at least period, or the linked far separation, pixels wide)");
  make->add_option("--seed", options.settings.seed, "Start state of the random source")->capture_default_str();
  make->add_flag("--grey", options.settings.grey, "Random dots in 16 greys instead of the 16 VGA colours");
  make->add_flag("--guides", options.settings.guides, "Two convergence dots one period (linked: the far separation) apart above the picture");
  make->add_option("--format", format_word, "Output format: png, pcx, pgm or ppm (default: from the output's name)")
      ->check(CLI::IsMember({"png", "pcx", "pgm", "ppm"}));
  make->add_option("-j,--jobs", options.jobs, "Threads (default: the number of cores): files run in parallel, and the threads left over make each picture")
      ->check(CLI::Range(1u, 4096u));
  make->add_flag("-q,--quiet", options.quiet, "No progress line");

  CLI::App* convert = app.add_subcommand("convert", "Convert a picture between PNG, PNM and PCX");
  std::string convert_in, convert_out, convert_format;
  bool for_alzura = false;
  convert->add_option("IN", convert_in, "Input picture; - is standard input")->required();
  convert->add_option("OUT", convert_out, "Output picture; - is standard output")->required();
  convert->add_flag("--for-alzura", for_alzura,
                    "Make the 640x480 16-level PCX depth picture that alzura reads, from any depth map");
  convert->add_option("--format", convert_format, "Output format: png, pcx, pgm or ppm (default: from OUT's name)")
      ->check(CLI::IsMember({"png", "pcx", "pgm", "ppm"}));

  AnimArguments anim_arguments;
  CLI::App* anim = add_anim_command(app, anim_arguments);

  RevealArguments reveal_arguments;
  CLI::App* reveal = add_reveal_command(app, reveal_arguments);

  try {
    std::vector<std::string> words(args.rbegin(), args.rend() - 1);  // CLI11 takes them last first
    app.parse(words);
  } catch (const CLI::ParseError& e) {
    app.exit(e, io.out, io.err);
    return e.get_exit_code() == 0 ? kExitDone : kExitUsage;
  }

  if (anim->parsed()) return run_anim(std::move(anim_arguments), io);
  if (reveal->parsed()) return run_reveal(reveal_arguments, io);
  if (convert->parsed()) {
    return run_convert(convert_in, convert_out, format_named(convert_format), for_alzura, io);
  }

  if (method == "linked") {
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
    linked_settings.geometry.eye_px = linked::eye_pixels(options.geometry.dpi, options.geometry.eye_sep);
    if (!(linked_settings.geometry.mu > 0.0 && linked_settings.geometry.mu < 1.0)) {
      io.err << kProgram << ": --depth-of-field must be strictly between 0 and 1\n";
      return kExitUsage;
    }
    if (const auto problem = linked::check(linked_settings.geometry); problem != linked::Problem::None) {
      io.err << kProgram << ": " << linked::describe(problem) << " (--dpi x --eye-sep)\n";
      return kExitUsage;
    }
    linked_settings.seed = options.settings.seed;
    linked_settings.grey = options.settings.grey;
    linked_settings.guides = options.settings.guides;
    options.linked = linked_settings;
    options.format = format_named(format_word);
    return run_make(inputs, output, options, io);
  }
  for (const auto* option : {field_option, oversample_option}) {
    if (option->count() != 0) {
      io.err << kProgram << ": " << option->get_name() << " applies to --method linked only\n";
      return kExitUsage;
    }
  }
  auto settled = settle_settings(options.geometry, options.settings, io.err);
  if (!settled) return kExitUsage;
  options.settings = *settled;
  options.format = format_named(format_word);
  return run_make(inputs, output, options, io);
}

}  // namespace alz
