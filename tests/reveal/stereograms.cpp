/*
 * Makes test stereograms by running the alzura program in child processes and decoding the files
 * they write. All jobs are started before the first wait, so the runs overlap. The pictures are
 * read only after every child has ended with status 0. Depth pictures and their expected levels
 * are computed here in memory, without a process.
 */
#include "stereograms.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace reveal_testing {

namespace {

// The child changes directory before it calls execv, so a relative path here would be looked up
// from the job directory.
const std::string kAlzura = ALZURA_BINARY;

// Starts alzura with `words` in `dir`, its output thrown away; returns its pid.
pid_t start(const std::filesystem::path& dir, std::vector<std::string> words) {
  words.insert(words.begin(), kAlzura);
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so they are taken only after the insert, which
  // can move them.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int null = ::open("/dev/null", O_RDWR);
    // A failed setup step exits with 126 and a failed exec with 127; the parent sees either as a
    // failed run.
    if (null < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

std::vector<Indexed> make_stereograms(const std::filesystem::path& dir, const std::vector<Job>& jobs) {
  std::vector<pid_t> pids;
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& job = jobs[i];
    // The name is relative to dir, where the child runs, and the job's index keeps outputs apart.
    outputs.push_back("stereo-" + std::to_string(i) + ".pcx");
    std::vector<std::string> words;
    if (job.pattern) words.push_back(job.pattern->string());
    words.push_back(job.depth.string());
    words.push_back(outputs.back());
    words.push_back(std::to_string(job.repeticion));
    words.push_back(std::to_string(job.caso));
    pids.push_back(start(dir, words));
  }
  bool failed = false;
  // The loop goes on after a failure so that every child is reaped before the throw.
  for (const pid_t pid : pids) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
  }
  if (failed) throw std::runtime_error("an alzura run failed");
  std::vector<Indexed> stereograms;
  for (const auto& name : outputs) stereograms.push_back(decode_pcx(read_file(dir / name)));
  return stereograms;
}

Indexed depth_picture(const std::function<int(int x, int y)>& level) {
  Indexed picture{640, 480, std::vector<std::uint16_t>(640 * 480)};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.pixels[static_cast<std::size_t>(y * picture.width + x)] = static_cast<std::uint16_t>(level(x, y));
    }
  }
  return picture;
}

std::vector<std::uint16_t> maker_levels(const Indexed& depth, int caso) {
  std::vector<std::uint16_t> levels = depth.pixels;
  if (caso != 0) {
    for (auto& l : levels) l = static_cast<std::uint16_t>(15 - l);
  }
  return levels;
}

}  // namespace reveal_testing
