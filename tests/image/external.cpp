// Child processes through posix_spawnp, output collected through files.
#include "image/external.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Gives tests a temporary directory, whole-file reading and writing, and a way to run a program
// and collect its exit status and output. run points the child's output streams at two files in
// the ScratchDir, waits for it to end and loads them with read_bytes, so a second run in the same
// directory overwrites them.
extern char** environ;

namespace image_test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "image-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Ran run(const std::vector<std::string>& argv, const ScratchDir& dir) {
  const std::string out_path = dir.file(".stdout").string();
  const std::string err_path = dir.file(".stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string cwd = dir.path().string();
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer; the others point into argv's strings.
  args.push_back(nullptr);
  Ran ran;
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Here exited stays false and status stays -1.
  if (spawned != 0) {
    ran.err = "cannot start " + argv[0];
    return ran;
  }
  int status = 0;
  // A signal can interrupt the wait and make waitpid return -1, so it is called again.
  while (waitpid(pid, &status, 0) < 0) {
  }
  ran.exited = WIFEXITED(status);
  ran.status = ran.exited ? WEXITSTATUS(status) : -1;
  const auto out = read_bytes(out_path);
  const auto err = read_bytes(err_path);
  ran.out.assign(out.begin(), out.end());
  ran.err.assign(err.begin(), err.end());
  return ran;
}

}  // namespace image_test
