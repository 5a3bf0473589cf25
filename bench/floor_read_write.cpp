// The second floor of the run benchmark: a static program that does the file work of
// a run and nothing else. It reads its input files whole, writes a file of the given
// size under a temporary name beside the output and renames it over the output, as
// a save does, and prints one line.
//
//   floor_read_write OUTPUT SIZE INPUT...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool read_whole(const char* path, std::vector<unsigned char>& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: floor_read_write OUTPUT SIZE INPUT...\n", stderr);
    return 2;
  }
  const std::string output = argv[1];
  const auto size = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
  std::vector<unsigned char> out(size);
  std::size_t at = 0;
  for (int i = 3; i < argc; ++i) {
    std::vector<unsigned char> in;
    if (!read_whole(argv[i], in)) return 1;
    // The output takes the inputs' bytes, so that they are really read.
    for (std::size_t k = 0; k < in.size() && at < out.size(); ++k) out[at++] = in[k];
  }
  const std::string temporary = output + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  std::size_t put = 0;
  while (put < out.size()) {
    const ssize_t n = ::write(fd, out.data() + put, out.size() - put);
    if (n <= 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 || put != out.size() || ::rename(temporary.c_str(), output.c_str()) != 0) return 1;
  std::fputs("done\n", stdout);
  return 0;
}
