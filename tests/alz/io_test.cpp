// What every command's inputs and outputs are checked for: an output name that
// cannot be written is refused before any work, a named pipe that no process reads
// is refused instead of waited on, and an input past the size limit names it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alz/io.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using alz::Endpoint;

TEST(AlzIo, OutputsThatCannotBeWrittenAreRefusedUpFront) {
  testing_support::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  struct Case {
    std::string word;
    std::string reason;  // empty: accepted
  };
  const std::string base = dir.path().string();
  const std::vector<Case> cases = {
      {"", "the output name is empty"},
      {"-", ""},
      {base + "/out.png", ""},
      {base + "/sub/out.png", ""},
      {"out.png", ""},
      {"/out.png", ""},
      {base + "/none/out.png", "no directory '" + base + "/none' for the output " + base + "/none/out.png"},
      {base + "/sub/none/", "no directory '" + base + "/sub/none' for the output " + base + "/sub/none/"},
  };
  for (const auto& c : cases) {
    // The empty name is the command line's fault, a missing directory the system's.
    const auto named = alz::check_output(Endpoint::of(c.word));
    const auto placed = alz::check_output_place(Endpoint::of(c.word));
    const std::string reason = !named.ok() ? named.reason() : !placed.ok() ? placed.reason() : "";
    EXPECT_EQ(reason, c.reason) << "'" << c.word << "'";
    EXPECT_TRUE(named.ok() || placed.ok()) << "'" << c.word << "'";
    if (!named.ok()) {
      EXPECT_EQ(c.word, "");
    }
  }
  // No output given at all is the command's to judge.
  EXPECT_TRUE(alz::check_output(Endpoint{}).ok());
  EXPECT_TRUE(alz::check_output_place(Endpoint{}).ok());
}

TEST(AlzIo, ANamedPipeWithNoReaderIsRefusedAndOneWithAReaderGetsTheBytes) {
  testing_support::TempDir dir;
  const std::string pipe = (dir.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::ostringstream out;
  const alz::Bytes bytes(200000, 7);  // more than a pipe holds
  const auto unread = alz::write_output(Endpoint::of(pipe), bytes, out);
  ASSERT_FALSE(unread.ok());
  EXPECT_EQ(unread.reason(), "no process reads the named pipe " + pipe);

  alz::Bytes got;
  std::thread reader([&] {
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    std::uint8_t block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) got.insert(got.end(), block, block + n);
    ::close(fd);
  });
  // The reader is there once its open returns; until then the write is refused.
  alz::Outcome<alz::Done> written = std::string("not tried");
  do {
    written = alz::write_output(Endpoint::of(pipe), bytes, out);
  } while (!written.ok() && written.reason() == "no process reads the named pipe " + pipe);
  reader.join();
  ASSERT_TRUE(written.ok()) << written.reason();
  EXPECT_EQ(got, bytes);
  EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST(AlzIo, AnInputPastTheLimitNamesTheLimit) {
  testing_support::TempDir dir;
  const fs::path big = dir.path() / "big.png";
  testing_support::write_file(big, {0x89, 'P', 'N', 'G'});
  fs::resize_file(big, (std::uintmax_t{256} << 20) + 1);  // sparse: no room taken
  const auto read = alz::read_input(Endpoint::of(big.string()));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.reason(), "larger than the 256 MiB an input may be");
  EXPECT_EQ(alz::input_limit_words(), "256 MiB");
}

}  // namespace
