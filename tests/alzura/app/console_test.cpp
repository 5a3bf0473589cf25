// The key read of this process's console: with standard input a pipe, the wait ends
// at the end of input, or after one byte, of which it takes exactly that one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "alzura/app/console.h"

namespace {

struct KeyCase {
  const char* name;
  std::string sent;   // what the pipe holds before the read
  bool keep_open;     // the pipe's writer stays, so only these bytes ever arrive
  std::string left;   // what the read leaves in the pipe
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ConsoleKeyTest : public testing::TestWithParam<KeyCase> {};

// The read runs in a child whose standard input is the pipe; an alarm ends a child
// that waits for ever, so that such a fault fails the test instead of hanging it.
TEST_P(ConsoleKeyTest, ReadsOneKeyOrEndsAtEndOfInput) {
  const KeyCase& c = GetParam();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
  if (!c.keep_open) ::close(fds[1]);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);
    if (::dup2(fds[0], STDIN_FILENO) < 0) ::_exit(2);
    app::system_console().getch();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the read did not end; signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  if (c.keep_open) ::close(fds[1]);
  std::string left;
  char buffer[16];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConsoleKeyTest,
                         testing::Values(KeyCase{"EndOfInput", "", false, ""},
                                         KeyCase{"OneKeyAndNoMore", "k", true, ""},
                                         KeyCase{"OnlyTheFirstKey", "kx", true, "x"}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
