// A process ended by a signal in the middle of its saves leaves the name holding one
// complete version and no temporary file beside it: unnamed temporaries vanish by
// themselves, named ones are removed by the handlers prepare_process installs.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/testing.h"
#include "scratch.h"

namespace {

using namespace files_testing;

constexpr int kRounds = 15;
constexpr std::size_t kBigFile = 4 << 20;  // a save of some milliseconds

struct SignalCase {
  int signal;
  bool unnamed;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << sigabbrev_np(c.signal) << (c.unnamed ? " unnamed" : " named");
}

std::string case_name(const testing::TestParamInfo<SignalCase>& info) {
  std::string name = sigabbrev_np(info.param.signal);
  return name + (info.param.unnamed ? "Unnamed" : "Named");
}

void sleep_microseconds(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  while (::nanosleep(&t, &t) != 0) {
  }
}

class SignalDuringSaveTest : public testing::TestWithParam<SignalCase> {};

// The child saves two big versions in turn without end; the signal comes at a random
// moment of that.
TEST_P(SignalDuringSaveTest, LeavesOneWholeVersionAndNoTemporary) {
  const SignalCase c = GetParam();
  const Bytes versions[2] = {some_bytes(kBigFile, 51), some_bytes(kBigFile, 52)};
  Scratch dir;
  const std::string target = dir.file("picture");
  put_file(target, versions[0]);
  std::mt19937 rng(static_cast<unsigned>(c.signal) * 2 + (c.unnamed ? 1 : 0));
  std::uniform_int_distribution<long> delay_us(0, 20000);

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) ::signal(s, SIG_DFL);
      files::testing::allow_unnamed_temporaries(c.unnamed);
      files::prepare_process();
      if (::write(ready[1], "r", 1) != 1) ::_exit(2);
      for (int i = 1;; ++i) files::save_file(target, versions[i % 2]);
    }
    ::close(ready[1]);
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ::close(ready[0]);
    sleep_microseconds(delay_us(rng));
    ::kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended by the signal it was sent";
    EXPECT_EQ(WTERMSIG(status), c.signal);

    const auto now = contents(target);
    ASSERT_TRUE(now == versions[0] || now == versions[1]) << "the name holds a whole version";
    std::vector<std::string> left = names_in(dir.path());
    if (c.signal == SIGKILL) {
      // Nothing removes a file when the process is killed outright. The one moment a
      // temporary has a name is after it is complete, just before its rename.
      for (const auto& name : left) {
        if (name == "picture") continue;
        const auto stray = contents(dir.path() / name);
        EXPECT_TRUE(stray == versions[0] || stray == versions[1]) << "a partial file " << name;
        fs::remove(dir.path() / name);
      }
      left = names_in(dir.path());
    }
    ASSERT_EQ(left, std::vector<std::string>{"picture"});
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringSaveTest,
                         testing::Values(SignalCase{SIGTERM, true}, SignalCase{SIGTERM, false},
                                         SignalCase{SIGINT, true}, SignalCase{SIGINT, false},
                                         SignalCase{SIGHUP, true}, SignalCase{SIGHUP, false},
                                         SignalCase{SIGQUIT, true}, SignalCase{SIGQUIT, false},
                                         SignalCase{SIGKILL, true}),
                         case_name);

// A program started with a signal ignored (under nohup, say) keeps it ignored.
TEST(PrepareProcessTest, IgnoredSignalStaysIgnored) {
  const ChildEnd end = in_child([]() -> std::string {
    ::signal(SIGHUP, SIG_IGN);
    files::prepare_process();
    ::raise(SIGHUP);
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    return now.sa_handler == SIG_IGN ? "" : "SIGHUP is no longer ignored";
  });
  EXPECT_TRUE(end.ok()) << end.describe();
}

// A write past the file-size limit is an error the save reports.
TEST(PrepareProcessTest, FileSizeLimitIsAnError) {
  Scratch dir;
  const ChildEnd end = in_child(
      [&]() -> std::string {
        files::prepare_process();
        std::error_code why;
        if (files::save_file(dir.file("big"), some_bytes(100000, 3), why)) return "the save succeeded";
        return why == std::errc::file_too_large ? "" : "the reason given was " + why.message();
      },
      ChildOptions().file_size(10000));
  EXPECT_TRUE(end.ok()) << end.describe();
  EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
