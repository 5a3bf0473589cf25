// Reading a whole file once: regular files of any size, pipes and named pipes read to
// their end, standard input by name, and the failures with their reasons.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "files/files.h"
#include "scratch.h"

namespace {

using namespace files_testing;

struct RegularCase {
  const char* name;
  std::size_t size;
};
void PrintTo(const RegularCase& c, std::ostream* os) { *os << c.name; }

class ReadRegularTest : public testing::TestWithParam<RegularCase> {};

TEST_P(ReadRegularTest, GivesEveryByte) {
  Scratch dir;
  const Bytes bytes = some_bytes(GetParam().size, 5);
  put_file(dir.file("f"), bytes);
  std::error_code why = std::make_error_code(std::errc::io_error);
  const auto got = files::read_file(dir.file("f"), why);
  ASSERT_TRUE(got.has_value()) << why.message();
  EXPECT_EQ(*got, bytes);
  EXPECT_FALSE(why) << "cleared on success";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadRegularTest,
                         testing::Values(RegularCase{"Empty", 0}, RegularCase{"OneByte", 1},
                                         RegularCase{"Picture", 38644}, RegularCase{"ExactlyOneChunk", 65536},
                                         RegularCase{"ManyChunks", 3 * 1048576 + 17}),
                         [](const auto& info) { return std::string(info.param.name); });

// A pipe tells no size: it is read to its end, in as many pieces as it comes.
TEST(ReadPipeTest, NamedPipeIsReadToItsEnd) {
  Scratch dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Bytes bytes = some_bytes(700000, 9);  // many times a pipe's buffer
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
      const std::size_t piece = std::min<std::size_t>(1000, bytes.size() - done);  // small, uneven writes
      const ssize_t n = ::write(fd, bytes.data() + done, piece);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  const auto got = files::read_file(fifo);
  writer.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, bytes);
}

// Standard input named as a file, fed by a pipe (as `cat f | program /dev/stdin`).
// The pipe is made large enough to hold all the bytes, written and closed before the
// reading child starts.
TEST(ReadPipeTest, StandardInputByName) {
  const Bytes bytes = some_bytes(300000, 11);
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  ASSERT_GE(::fcntl(channel[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(bytes.size()));
  ASSERT_EQ(::write(channel[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(channel[1]);
  const int read_end = channel[0];
  const ChildEnd end = in_child([&]() -> std::string {
    if (::dup2(read_end, STDIN_FILENO) < 0) return "dup2 failed";
    ::close(read_end);
    std::error_code why;
    const auto got = files::read_file("/dev/stdin", why);
    if (!got) return "not read: " + why.message();
    if (*got != bytes) return "read " + std::to_string(got->size()) + " bytes, not the ones written";
    return {};
  });
  ::close(read_end);
  EXPECT_TRUE(end.ok()) << end.describe();
}

// --- Failures, each with its reason.

TEST(ReadLimitTest, LongerThanTheLimitFails) {
  Scratch dir;
  put_file(dir.file("f"), some_bytes(1001, 1));
  put_file(dir.file("g"), some_bytes(1000, 2));
  std::error_code why;
  EXPECT_FALSE(files::read_file(dir.file("f"), why, 1000).has_value());
  EXPECT_EQ(why, std::errc::file_too_large);
  const auto at_limit = files::read_file(dir.file("g"), why, 1000);
  ASSERT_TRUE(at_limit.has_value()) << why.message();
  EXPECT_EQ(at_limit->size(), 1000u);
}

TEST(ReadLimitTest, PipeLongerThanTheLimitFails) {
  ::signal(SIGPIPE, SIG_IGN);  // the reader may stop at the limit and close its end
  Scratch dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::size_t size : {std::size_t{200000}, std::size_t{200001}}) {
    SCOPED_TRACE(size);
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const Bytes bytes = some_bytes(size, 3);
      // The reader may stop at the limit and close its end: the rest is refused.
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    std::error_code why;
    const auto got = files::read_file(fifo, why, 200000);
    writer.join();
    if (size > 200000) {
      EXPECT_FALSE(got.has_value());
      EXPECT_EQ(why, std::errc::file_too_large);
    } else {
      ASSERT_TRUE(got.has_value()) << why.message();
      EXPECT_EQ(got->size(), size);
    }
  }
}

struct FailureCase {
  const char* name;
  std::errc reason;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ReadFailureTest, GivesNothingAndTheReason) {
  Scratch dir;
  const std::string name = GetParam().name;
  std::string path = dir.file(name);
  if (name == "Directory") fs::create_directory(path);
  if (name == "ThroughAFile") {
    put_file(dir.file("plain"), {1});
    path = dir.file("plain/inside");
  }
  if (name == "Unreadable") put_file(path, {1, 2, 3}, 0200);
  const ChildEnd end = in_child(
      [&]() -> std::string {
        std::error_code why;
        if (files::read_file(path, why).has_value()) return "the read succeeded";
        if (why != GetParam().reason) return "the reason given was " + why.message();
        return {};
      },
      ChildOptions().as_user());
  EXPECT_TRUE(end.ok()) << end.describe();
}

INSTANTIATE_TEST_SUITE_P(Reasons, ReadFailureTest,
                         testing::Values(FailureCase{"Missing", std::errc::no_such_file_or_directory},
                                         FailureCase{"Directory", std::errc::is_a_directory},
                                         FailureCase{"ThroughAFile", std::errc::not_a_directory},
                                         FailureCase{"Unreadable", std::errc::permission_denied}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
