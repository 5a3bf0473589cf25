// The program's descriptor sink: what reaches the descriptor, and when. Bytes wait
// for a flush (so a message ends up in one piece), arrive whole and in order at a
// flush, a full buffer goes out by itself, the sink's end writes what is left, and
// a descriptor that cannot be written loses the bytes without harm.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alzura/app/output.h"

namespace {

// What the pipe holds now, read without waiting.
std::string drain(int fd) {
  std::string got;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

struct Step {
  enum Kind { kWrite, kFlush, kEnd } kind;
  std::string text;       // written by a kWrite step
  std::string expected;   // what the pipe then holds that was not read before
};

struct SinkCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

class DescriptorOutputTest : public testing::TestWithParam<SinkCase> {};

TEST_P(DescriptorOutputTest, BytesReachTheDescriptorAtFlushPoints) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  auto sink = std::make_unique<app::DescriptorOutput>(fds[1]);
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::kWrite: *sink << step.text; break;
      case Step::kFlush: sink->flush(); break;
      case Step::kEnd: sink.reset(); break;
    }
    EXPECT_EQ(drain(fds[0]), step.expected);
  }
  sink.reset();
  ::close(fds[1]);
  ::close(fds[0]);
}

const std::string kFull(4096, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorOutputTest,
    testing::Values(
        SinkCase{"held_until_flush",
                 {{Step::kWrite, "\n ALZURA 1.0 \n", ""},
                  {Step::kWrite, " ERROR \n", ""},
                  {Step::kFlush, "", "\n ALZURA 1.0 \n ERROR \n"},
                  {Step::kFlush, "", ""}}},
        SinkCase{"flushes_in_order",
                 {{Step::kWrite, "one", ""},
                  {Step::kFlush, "", "one"},
                  {Step::kWrite, "two", ""},
                  {Step::kWrite, std::string("\0three", 6), ""},
                  {Step::kFlush, "", std::string("two\0three", 9)}}},
        SinkCase{"full_buffer_goes_out",
                 {{Step::kWrite, "a", ""}, {Step::kWrite, kFull, "a" + kFull}, {Step::kWrite, "b", ""}}},
        SinkCase{"end_writes_the_rest",
                 {{Step::kWrite, "Press any key to halt:", ""}, {Step::kEnd, "", "Press any key to halt:"}}},
        SinkCase{"empty_writes_nothing",
                 {{Step::kWrite, "", ""}, {Step::kFlush, "", ""}, {Step::kEnd, "", ""}}}),
    [](const testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

// More than a pipe holds at once: the write waits for the reader and then goes on,
// so every byte arrives, in order.
TEST(DescriptorOutput, OutputLargerThanThePipeArrivesWhole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string sent;
  for (int i = 0; i < 300000; ++i) sent += static_cast<char>('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  {
    app::DescriptorOutput sink(fds[1]);
    sink << sent;
    sink.flush();
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

// A closed descriptor or a pipe without reader: the bytes are dropped and the sink
// goes on (SIGPIPE is ignored here, so the failed write shows as an error).
TEST(DescriptorOutput, UnwritableDescriptorDropsTheBytes) {
  app::DescriptorOutput closed(-1);
  closed << "lost";
  closed.flush();
  closed << "again";

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved), 0);
  {
    app::DescriptorOutput broken(fds[1]);
    broken << "no reader";
    broken.flush();
    broken << "still none";
  }
  ::sigaction(SIGPIPE, &saved, nullptr);
  ::close(fds[1]);
  SUCCEED();
}

}  // namespace
