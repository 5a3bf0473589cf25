// What the PCX tests share: streams over memory in place of files, the current
// header, the writer's bytes for the screen, loads from memory and the comparison of
// the screen picture with the picture a test expects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace pcx_testing {

using Bytes = std::vector<std::uint8_t>;

/// A read-only stream over bytes held in memory.
class MemoryFile {
 public:
  explicit MemoryFile(Bytes bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::FILE* get() const { return stream_; }

 private:
  Bytes bytes_;
  std::FILE* stream_ = nullptr;
};

/// A write stream into memory.
class MemoryOutput {
 public:
  MemoryOutput();
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  std::FILE* get() const { return stream_; }
  /// Everything written so far.
  Bytes bytes();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_ = nullptr;
};

Bytes repeat(std::size_t n, std::uint8_t value);
Bytes concat(std::initializer_list<Bytes> parts);

/// An asymmetric picture with short runs, different on every line.
int pattern(int x, int y);

/// The current header, as the next write or check sees it.
Bytes current_header();
void set_current_header(const Bytes& bytes);

/// The bytes the writer produces for the current screen and header; a failed write
/// fails the test.
Bytes write_to_memory();

/// Loads the file held in `bytes` onto the screen, as from a file of that content.
void load_from_memory(const Bytes& bytes);

/// The first pixel of the screen picture that differs from `expected`, or "".
std::string first_difference(const std::function<int(int x, int y)>& expected);

}  // namespace pcx_testing
