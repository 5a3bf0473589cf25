// A sink over a std::ostream, for tests and front ends that print through streams.
// Kept apart from app/output.h so that the program itself links no stream code.
#pragma once

#include <ostream>
#include <string_view>

#include "alzura/app/output.h"

namespace app {

class StreamOutput final : public Output {
 public:
  explicit StreamOutput(std::ostream& out) : out_(out) {}
  void write(std::string_view bytes) override { out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }
  void flush() override { out_.flush(); }

 private:
  std::ostream& out_;
};

}  // namespace app
