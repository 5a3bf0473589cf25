// Saving the screen under a name: the name holds the complete file or what it held
// before, never a partial file; no temporary file is left behind; a new file gets the
// permissions the umask gives; targets that are not regular files, and files in a
// directory the user cannot write, are written in place.
#include "alzura/pcx/writer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "alzura/pcx/file_state.h"
#include "pcx_helpers.h"
#include "support/fixtures.h"
#include "support/pcx_reference.h"
#include "support/pictures.h"

namespace {

namespace fs = std::filesystem;
using pcx_testing::Bytes;
using testing_support::files_in;

mode_t permissions_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

/// Sets the process umask for one scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }

 private:
  mode_t previous_;
};

/// Limits the size of any file the process writes, for one scope: a write past the
/// limit fails instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  bool active() const { return active_; }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
  bool active_ = false;
};

class GrabapcxTest : public pcx_testing::PcxTest {
 protected:
  void SetUp() override {
    PcxTest::SetUp();
    set_current_header(testing_support::header_bytes({.version = 5}));
    // Random colours: a file of about 190 KB, many blocks.
    std::mt19937 rng(77);
    testing_support::paint(display.memory, [&](int, int) { return static_cast<int>(rng() >> 28); });
  }

  /// The bytes the writer produces for the current screen and header.
  Bytes expected_file() { return write_to_memory(); }

  testing_support::TempDir dir_;
  const Bytes old_contents_ = Bytes(300000, 0x55);
};

TEST_F(GrabapcxTest, CreatesTheFileWithTheWrittenBytes) {
  const Bytes expected = expected_file();
  ASSERT_GT(expected.size(), 20 * pcx::kBlockSize);
  EXPECT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir_.file("out.pcx").c_str()));
  EXPECT_EQ(testing_support::read_file(dir_.file("out.pcx")), expected);
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"out.pcx"});
  EXPECT_TRUE(pcx_state.input.empty());
}

TEST_F(GrabapcxTest, ReplacesAnExistingLongerFile) {
  testing_support::write_file(dir_.file("out.pcx"), old_contents_);
  EXPECT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir_.file("out.pcx").c_str()));
  EXPECT_EQ(testing_support::read_file(dir_.file("out.pcx")), expected_file());
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"out.pcx"});
}

TEST_F(GrabapcxTest, MissingDirectoryFailsAndCreatesNothing) {
  EXPECT_FALSE(pcx::grabapcx(pcx_state, display.memory, dir_.file("absent/out.pcx").c_str()));
  EXPECT_TRUE(files_in(dir_.path()).empty());
  EXPECT_TRUE(pcx_state.input.empty());
}

TEST_F(GrabapcxTest, NewFilePermissionsFollowTheUmask) {
  const struct {
    mode_t mask, mode;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0277, 0400}};
  for (const auto& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.mask));
    fs::remove(dir_.file("out.pcx"));
    {
      UmaskScope scope(c.mask);
      ASSERT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir_.file("out.pcx").c_str()));
    }
    EXPECT_EQ(permissions_of(dir_.file("out.pcx")), c.mode);
  }
}

TEST_F(GrabapcxTest, ReplacedFileKeepsItsPermissions) {
  testing_support::write_file(dir_.file("out.pcx"), old_contents_);
  ASSERT_EQ(::chmod(dir_.file("out.pcx").c_str(), 0640), 0);
  UmaskScope scope(022);
  EXPECT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir_.file("out.pcx").c_str()));
  EXPECT_EQ(permissions_of(dir_.file("out.pcx")), 0640u);
}

// The file size limit makes the writes fail part way through the data.
TEST_F(GrabapcxTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "over an existing file" : "new file");
    fs::remove(dir_.file("out.pcx"));
    if (existing) testing_support::write_file(dir_.file("out.pcx"), old_contents_);
    bool saved = true;
    {
      FileSizeLimit limit(3 * pcx::kBlockSize);
      ASSERT_TRUE(limit.active());
      saved = pcx::grabapcx(pcx_state, display.memory, dir_.file("out.pcx").c_str());
    }
    EXPECT_FALSE(saved);
    if (existing) {
      EXPECT_EQ(testing_support::read_file(dir_.file("out.pcx")), old_contents_);
      EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"out.pcx"});
    } else {
      EXPECT_TRUE(files_in(dir_.path()).empty());
    }
    EXPECT_TRUE(pcx_state.input.empty());
  }
}

// A name of 250 characters: the temporary file beside it has a short name of its own.
TEST_F(GrabapcxTest, LongNameIsReplacedInFull) {
  const std::string name = std::string(246, 'a') + ".pcx";
  testing_support::write_file(dir_.file(name), old_contents_);
  ASSERT_EQ(testing_support::read_file(dir_.file(name)), old_contents_);
  EXPECT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir_.file(name).c_str()));
  EXPECT_EQ(testing_support::read_file(dir_.file(name)), expected_file());
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{name});
}

// A full disk found only when the last bytes go out: the all-zero picture (5888
// bytes) fits in one buffer of the stream, so only its final flush meets the limit.
TEST_F(GrabapcxTest, ReportsAFileThatTakesTooFewBytes) {
  const struct {
    const char* name;
    bool random;
    rlim_t room;
  } cases[] = {{"RandomPicture", true, 1000}, {"ZeroPicture", false, 5000}, {"ZeroPictureLastByte", false, 5887}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.random) display.memory.clear();
    bool saved = true;
    {
      FileSizeLimit limit(c.room);
      ASSERT_TRUE(limit.active());
      saved = pcx::grabapcx(pcx_state, display.memory, dir_.file("out.pcx").c_str());
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(files_in(dir_.path()).empty());
  }
}

// Runs `body` in a child process as an ordinary user (nobody), whom permissions bind
// as they do not bind the superuser; gives the child's exit status.
int as_ordinary_user(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A directory the user cannot write holds a file the user can: the file is written in
// place, as a plain write would. The save runs as an ordinary user.
TEST_F(GrabapcxTest, ReadOnlyDirectoryWritesTheFileInPlace) {
  const std::string file = dir_.file("out.pcx");
  testing_support::write_file(file, old_contents_);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  const Bytes expected = expected_file();
  const int status = as_ordinary_user(
      [&] { return pcx::grabapcx(pcx_state, display.memory, file.c_str()) ? 0 : 1; });
  ::chmod(dir_.path().c_str(), 0755);
  ASSERT_NE(status, 100) << "could not become an ordinary user";
  EXPECT_EQ(status, 0) << "the save failed";
  EXPECT_EQ(testing_support::read_file(file), expected);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"out.pcx"});
}

// Devices are reached through links in the test's own directory, so that a save that
// wrongly renames a file over its target can only replace the link.
TEST_F(GrabapcxTest, DevicesAreWrittenInPlace) {
  fs::create_symlink("/dev/null", dir_.file("null.pcx"));
  fs::create_symlink("/dev/full", dir_.file("full.pcx"));
  EXPECT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir_.file("null.pcx").c_str()));
  EXPECT_FALSE(pcx::grabapcx(pcx_state, display.memory, dir_.file("full.pcx").c_str())) << "a full device took the file";
  EXPECT_TRUE(fs::is_symlink(dir_.file("null.pcx")));
  EXPECT_TRUE(fs::is_symlink(dir_.file("full.pcx")));
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"full.pcx", "null.pcx"}));
}

// A named pipe is not a regular file either: the data go through it to its reader.
TEST_F(GrabapcxTest, NamedPipeIsWrittenInPlace) {
  const std::string pipe = dir_.file("pipe.pcx");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A second name for the pipe, to release the reader should the save not open it.
  ASSERT_EQ(::link(pipe.c_str(), dir_.file("pipe-link").c_str()), 0);

  Bytes received;
  std::thread reader([&] {
    const int fd = ::open(pipe.c_str(), O_RDONLY);
    if (fd < 0) return;
    std::uint8_t chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) received.insert(received.end(), chunk, chunk + n);
    ::close(fd);
  });
  const bool saved = pcx::grabapcx(pcx_state, display.memory, pipe.c_str());
  const int release = ::open(dir_.file("pipe-link").c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) ::close(release);
  reader.join();

  EXPECT_TRUE(saved);
  EXPECT_EQ(received, expected_file());
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"pipe-link", "pipe.pcx"}));
}

TEST_F(GrabapcxTest, SymbolicLinkIsWrittenThrough) {
  testing_support::write_file(dir_.file("real.pcx"), old_contents_);
  fs::create_symlink("real.pcx", dir_.file("link.pcx"));
  EXPECT_TRUE(pcx::grabapcx(pcx_state, display.memory, dir_.file("link.pcx").c_str()));
  EXPECT_TRUE(fs::is_symlink(dir_.file("link.pcx")));
  EXPECT_EQ(testing_support::read_file(dir_.file("real.pcx")), expected_file());
  EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"link.pcx", "real.pcx"}));
}

TEST_F(GrabapcxTest, DirectoryTargetFailsAndStays) {
  fs::create_directory(dir_.file("sub"));
  EXPECT_FALSE(pcx::grabapcx(pcx_state, display.memory, dir_.file("sub").c_str()));
  EXPECT_TRUE(fs::is_directory(dir_.file("sub")));
  EXPECT_TRUE(files_in(dir_.file("sub")).empty());
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"sub"});
}

}  // namespace
