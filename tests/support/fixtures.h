// File fixtures for tests: a temporary directory per test so that no test writes a
// fixed name in the working directory, whole-file reads and writes, directory
// listings and file identities. Nothing here uses the project's libraries.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

/// A fresh empty directory, removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

/// The whole file as a string of bytes.
std::string read_text(const std::filesystem::path& path);

/// The names in `dir`, sorted.
std::vector<std::string> files_in(const std::filesystem::path& dir);

/// What identifies one version of a file: a rewrite changes the inode or the mtime.
struct FileIdentity {
  ino_t inode = 0;
  timespec mtime{};
  std::string bytes;
  bool operator==(const FileIdentity& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           bytes == o.bytes;
  }
};

/// The identity of the file at `path`; a file that cannot be examined fails the test.
FileIdentity identity_of(const std::filesystem::path& path);

}  // namespace testing_support
