// Where run control prints: a byte sink with flush points. The program's own sink
// writes standard output with write(2); a stream sink serves tests and any front end
// that prints through std::ostream (app/stream_output.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

class Output {
 public:
  virtual ~Output() = default;
  /// Appends `bytes` to what is printed.
  virtual void write(std::string_view bytes) = 0;
  /// Makes everything written so far reach its destination.
  virtual void flush() = 0;

  Output& operator<<(std::string_view bytes) {
    write(bytes);
    return *this;
  }
};

/// A file descriptor's sink: bytes are kept in a buffer and written with write(2) at
/// each flush, when the buffer fills and when the sink ends. A write interrupted by
/// a signal is repeated and a short write goes on with the rest; a failed write
/// drops what was waiting, as an unchecked stdio stream would.
class DescriptorOutput final : public Output {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  ~DescriptorOutput() override { flush(); }
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  static constexpr std::size_t kLimit = 4096;
  int fd_;
  std::string waiting_;
};

}  // namespace app
