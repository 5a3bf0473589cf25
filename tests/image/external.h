// Running other programs on files in a private temporary directory, for the
// cross-checks against independent decoders and encoders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace image_test {

/// A fresh empty directory, removed with its content at the end of its scope.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct Ran {
  bool exited = false;  // false: no such program or ended by a signal
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs argv[0] (searched on PATH) in `dir`, with standard input from /dev/null,
/// to its end.
Ran run(const std::vector<std::string>& argv, const ScratchDir& dir);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace image_test
