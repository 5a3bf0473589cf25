// Reading inputs and writing outputs for the alz commands.
#include "alz/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "files/files.h"

namespace alz {

namespace {

// The reason of a failed read: the size limit named, else the system's words.
std::string message_of(int error) {
  // EFBIG stands for the read limit here, both when read_whole meets it and when the pipe loop in
  // read_input raises it itself.
  if (error == EFBIG) return "larger than the " + input_limit_words() + " an input may be";
  return std::error_code(error, std::generic_category()).message();
}

// Only generic error numbers go through message_of, which can then name the limit; an error of
// another category keeps its own text, since its number would mean something else there.
Outcome<Bytes> read_whole(const std::string& path) {
  std::error_code why;
  auto bytes = files::read_file(path, why);
  if (!bytes) return why.category() == std::generic_category() ? message_of(why.value()) : why.message();
  return std::move(*bytes);
}

// Writes all of `bytes` to a named pipe that a process reads.
Outcome<Done> write_to_pipe(const std::string& path, const Bytes& bytes) {
  // With O_NONBLOCK a write-only open of a pipe without a reader fails at once with ENXIO. The
  // flag is cleared afterwards so that a full pipe makes write wait instead of failing with
  // EAGAIN.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENXIO) return "no process reads the named pipe " + path;
    return "cannot write " + path + ": " + message_of(errno);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::size_t done = 0;
  // A write may take fewer bytes than offered, so each pass goes on from `done`; an interrupted
  // write is simply tried again.
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      // Kept before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return "cannot write " + path + ": " + message_of(error);
    }
    done += static_cast<std::size_t>(put);
  }
  if (::close(fd) != 0 && errno != EINTR) return "cannot write " + path + ": " + message_of(errno);
  return Done{};
}

}  // namespace

// The empty word gives an endpoint that is named but not given, the state check_output refuses; a
// default Endpoint is neither and passes there.
Endpoint Endpoint::of(const std::string& word) {
  Endpoint e;
  e.named_ = true;
  if (word == "-") {
    e.standard_ = true;
  } else {
    e.path_ = word;
  }
  return e;
}

std::vector<Endpoint> Endpoint::of(const std::vector<std::string>& words) {
  std::vector<Endpoint> endpoints;
  endpoints.reserve(words.size());
  for (const auto& word : words) endpoints.push_back(of(word));
  return endpoints;
}

Outcome<Bytes> read_input(const Endpoint& input) {
  if (input.standard()) return read_whole("/dev/stdin");
  const std::string& path = input.path();
  struct stat st {};
  // A name that does not stat falls through to read_whole, which then reports the error.
  if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    // A non-blocking open for reading returns without a writer, and the first read then gives 0,
    // the end of the input. Once the flag is cleared, reads wait for a writer that is connected
    // but slow.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return message_of(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Bytes bytes;
    std::uint8_t block[65536];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int error = errno;
        ::close(fd);
        return message_of(error);
      }
      if (got == 0) break;
      // Tested before the block is appended, so `bytes` never grows past the limit; an input of
      // exactly the limit is accepted.
      if (bytes.size() + static_cast<std::size_t>(got) > files::kReadLimit) {
        ::close(fd);
        return message_of(EFBIG);
      }
      bytes.insert(bytes.end(), block, block + got);
    }
    ::close(fd);
    return bytes;
  }
  return read_whole(path);
}

std::string input_limit_words() { return std::to_string(files::kReadLimit >> 20) + " MiB"; }

Outcome<Done> check_output(const Endpoint& output) {
  if (output.named() && !output.given()) return std::string("the output name is empty");
  return Done{};
}

Outcome<Done> check_output_place(const Endpoint& output) {
  if (output.standard() || !output.given()) return Done{};
  const std::string& path = output.path();
  const auto slash = path.find_last_of('/');
  // A bare name lies in the current directory and "/c.png" in the root, so neither needs a look.
  // For "a/b/c.png" the last slash is at 3 and the directory tested is "a/b".
  if (slash == std::string::npos || slash == 0) return Done{};
  const std::string dir = path.substr(0, slash);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "no directory '" + dir + "' for the output " + path;
  }
  return Done{};
}

std::optional<FileId> file_id(const Endpoint& endpoint) {
  struct stat st {};
  if (endpoint.standard() || ::stat(endpoint.path().c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> standard_input_id() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> input_id(const Endpoint& input) {
  return input.standard() ? standard_input_id() : file_id(input);
}

std::set<FileId> file_ids(const std::vector<Endpoint>& endpoints) {
  std::set<FileId> ids;
  for (const auto& endpoint : endpoints) {
    // Two names of one file give the same device and inode, so the set holds it once.
    if (auto id = input_id(endpoint)) ids.insert(*id);
  }
  return ids;
}

std::string input_word(const Endpoint& input) { return input.standard() ? "standard input" : "the input"; }

Outcome<Done> write_output(const Endpoint& output, const Bytes& bytes, std::ostream& out) {
  if (output.standard()) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the stream is tested, so that a failure to pass on buffered bytes is reported
    // too.
    out.flush();
    if (!out) return std::string("cannot write to standard output");
    return Done{};
  }
  struct stat st {};
  // A pipe has to be written into rather than replaced as a file, so it is told apart before
  // save_file is reached.
  if (::stat(output.path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return write_to_pipe(output.path(), bytes);
  std::error_code why;
  if (!files::save_file(output.path(), bytes, why)) return "cannot write " + output.path() + ": " + why.message();
  return Done{};
}

}  // namespace alz
