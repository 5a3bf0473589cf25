// Reads through stdio, replacements through a temporary file and a rename, or a write
// in place for targets that are not regular files.
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace files {

namespace {

bool write_all(std::FILE* stream, std::span<const std::uint8_t> bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

// The stream of a temporary file beside `target`, with the permissions the finished
// file is to have; its name goes to `temporary`.
std::FILE* open_temporary(const std::string& target, const struct stat* existing, std::string& temporary) {
  std::vector<char> name(target.begin(), target.end());
  for (char c : std::string(".XXXXXX")) name.push_back(c);
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return nullptr;
  temporary = name.data();

  // The finished file gets the permissions that a plain create would give it, or
  // keeps those of the file it replaces.
  mode_t mode = 0;
  if (existing != nullptr) {
    mode = existing->st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::FILE* stream = nullptr;
  if (::fchmod(fd, mode) != 0 || (stream = ::fdopen(fd, "wb")) == nullptr) {
    ::close(fd);
    ::unlink(temporary.c_str());
    temporary.clear();
    return nullptr;
  }
  return stream;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, stream)) > 0) bytes.insert(bytes.end(), block, block + got);
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) return std::nullopt;
  return bytes;
}

bool save_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr) return false;
    const bool written = write_all(stream, bytes);
    return (std::fclose(stream) == 0) && written;
  }

  std::string temporary;
  std::FILE* stream = open_temporary(path, exists ? &existing : nullptr, temporary);
  if (stream == nullptr) return false;
  const bool written = write_all(stream, bytes);
  bool done = (std::fclose(stream) == 0) && written;
  if (done) done = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!done) ::unlink(temporary.c_str());
  return done;
}

CreateResult create_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (std::FILE* existing = std::fopen(path.c_str(), "r")) {
    std::fclose(existing);
    return CreateResult::exists;
  }
  return save_file(path, bytes) ? CreateResult::created : CreateResult::failed;
}

void prepare_process() {}

}  // namespace files
