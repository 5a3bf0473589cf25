// The descriptor sink.
#include "alzura/app/output.h"

#include <unistd.h>

#include <cerrno>

namespace app {

void DescriptorOutput::write(std::string_view bytes) {
  waiting_.append(bytes);
  // This is a threshold, not a cap: one long write is appended whole before the flush.
  if (waiting_.size() >= kLimit) flush();
}

void DescriptorOutput::flush() {
  const char* data = waiting_.data();
  std::size_t left = waiting_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      // Nothing was written, so data and left still hold for the retry.
      if (errno == EINTR) continue;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  waiting_.clear();
}

}  // namespace app
