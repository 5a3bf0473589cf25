// The alzura program's saves, run as a process: an output it may not write is kept
// with the save error reported, an existing manual is never replaced, links stay
// links, signals leave no temporary files, long names save, and files that must keep
// their identity are written in place or keep their mode and owner.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scratch.h"
#include "support/process.h"

namespace {

using namespace files_testing;
using testing_support::describe;
using testing_support::Launch;
using testing_support::Outcome;
using testing_support::run_program;
using testing_support::Running;

const std::string kAlzura = ALZURA_BINARY;
const fs::path kSphere = fs::path(SOURCE_DIR) / "samples" / "sphere.pcx";

const std::string kBanner = "\n ALZURA 1.0 \n";
const std::string kCredit = " Estereogramas de imagen unica hechos por el equipo de ALZURA \n";
const std::string kFinished = kBanner + kCredit;
const std::string kManualCreated = " ALZURA.DOC creado.";

std::string save_failed_block(const std::string& name) {
  return kBanner + " ERROR No se ha podido grabar el fichero " + name + " \n" + kCredit;
}

/// A scratch directory holding the depth picture, readable by the ordinary user.
class AlzuraSaveTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // What a run saves, made once in a directory of its own.
    Scratch dir;
    put_file(dir.path() / "depth.pcx", *contents(kSphere));
    const Outcome e = run_program({{kAlzura, "depth.pcx", "out.pcx", "50", "0"}, dir.path()});
    ASSERT_TRUE(e.exited && e.status == 0) << describe(e);
    expected_ = new Bytes(*contents(dir.path() / "out.pcx"));
  }
  static void TearDownTestSuite() {
    delete expected_;
    expected_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(expected_, nullptr);
    put_file(dir_.path() / "depth.pcx", *contents(kSphere));
  }

  /// alzura depth.pcx OUTPUT 50 0 in the scratch directory.
  Launch save_to(const std::string& output) const { return {{kAlzura, "depth.pcx", output, "50", "0"}, dir_.path()}; }

  std::vector<std::string> names_and_depth(std::vector<std::string> names) const {
    names.push_back("depth.pcx");
    std::sort(names.begin(), names.end());
    return names;
  }

  static const Bytes& expected() { return *expected_; }
  static inline Bytes* expected_ = nullptr;
  Scratch dir_;
  const Bytes old_ = some_bytes(5000, 7);
};

// --- Protection.

// A file the user may not write stays as it was, even in a directory the user may
// write: the run ends with the save error and status 1. When the tests run as the
// superuser the file is the superuser's and the run is nobody's.
TEST_F(AlzuraSaveTest, FileTheUserMayNotWriteIsKept) {
  put_file(dir_.path() / "out.pcx", old_, 0444);
  const struct stat before = entry(dir_.path() / "out.pcx");
  Launch launch = save_to("out.pcx");
  launch.as_ordinary_user = true;
  const Outcome e = run_program(launch);
  ASSERT_TRUE(e.exited) << describe(e);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.out, save_failed_block("out.pcx"));
  EXPECT_EQ(e.err, "");
  const struct stat after = entry(dir_.path() / "out.pcx");
  expect_same_entry(after, before);
  EXPECT_EQ(contents(dir_.path() / "out.pcx"), old_);
  EXPECT_EQ(names_in(dir_.path()), names_and_depth({"out.pcx"}));
}

// The usage path never replaces an entry named alzura.doc, whoever may read it and
// whatever it is; it prints the usage text and nothing more.
TEST_F(AlzuraSaveTest, ExistingManualIsNeverReplaced) {
  Scratch empty;
  const Outcome first = run_program({{kAlzura}, empty.path()});
  ASSERT_TRUE(first.exited && first.status == 1) << describe(first);
  ASSERT_TRUE(first.out.ends_with(kManualCreated)) << first.out;
  const std::string usage = first.out.substr(0, first.out.size() - kManualCreated.size());

  const struct {
    const char* name;
    bool link;
  } cases[] = {{"Unreadable", false}, {"LinkToNothing", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path doc = dir_.path() / "alzura.doc";
    fs::remove(doc);
    if (c.link) {
      fs::create_symlink("elsewhere.doc", doc);
    } else {
      put_file(doc, old_, 0000);
    }
    const struct stat before = entry(doc);
    Launch launch{{kAlzura, "uno"}, dir_.path()};
    launch.as_ordinary_user = true;
    const Outcome e = run_program(launch);
    ASSERT_TRUE(e.exited) << describe(e);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, usage);
    const struct stat after = entry(doc);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(names_in(dir_.path()), names_and_depth({"alzura.doc"}));
  }
}

// --- Symbolic links.

// A failed save through a link (the file-size limit stops the write; the program
// turns that into the save error rather than being killed) leaves the file the link
// names as it was; a good one puts the new bytes in it. The link stays a link.
TEST_F(AlzuraSaveTest, LinkedOutputKeepsItsFileOnFailureAndGetsTheBytesOnSuccess) {
  fs::create_directory(dir_.path() / "pictures");
  put_file(dir_.path() / "pictures/real.pcx", old_);
  fs::create_symlink("pictures/real.pcx", dir_.path() / "link.pcx");

  Launch failing = save_to("link.pcx");
  failing.file_size_limit = 8192;  // far less than the picture needs
  const Outcome failed = run_program(failing);
  ASSERT_TRUE(failed.exited) << describe(failed);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, save_failed_block("link.pcx"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.pcx"));
  EXPECT_EQ(contents(dir_.path() / "pictures/real.pcx"), old_);
  EXPECT_EQ(names_in(dir_.path() / "pictures"), std::vector<std::string>{"real.pcx"});
  EXPECT_EQ(names_in(dir_.path()), names_and_depth({"link.pcx", "pictures"}));

  const Outcome good = run_program(save_to("link.pcx"));
  ASSERT_TRUE(good.exited && good.status == 0) << describe(good);
  EXPECT_EQ(good.out, kFinished);
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.pcx"));
  EXPECT_EQ(fs::read_symlink(dir_.path() / "link.pcx"), "pictures/real.pcx");
  EXPECT_EQ(contents(dir_.path() / "pictures/real.pcx"), expected());
  EXPECT_EQ(names_in(dir_.path() / "pictures"), std::vector<std::string>{"real.pcx"});
  EXPECT_EQ(names_in(dir_.path()), names_and_depth({"link.pcx", "pictures"}));
}

TEST_F(AlzuraSaveTest, LinkToNothingCreatesItsFile) {
  fs::create_directory(dir_.path() / "pictures");
  fs::create_symlink("pictures/new.pcx", dir_.path() / "link.pcx");
  const Outcome e = run_program(save_to("link.pcx"));
  ASSERT_TRUE(e.exited && e.status == 0) << describe(e);
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.pcx"));
  EXPECT_EQ(contents(dir_.path() / "pictures/new.pcx"), expected());
  EXPECT_EQ(names_in(dir_.path() / "pictures"), std::vector<std::string>{"new.pcx"});
}

// --- Signals.

void sleep_microseconds(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  while (::nanosleep(&t, &t) != 0) {
  }
}

// The save is a few milliseconds into a run, and short: the signals come at random
// moments of the first milliseconds, over and over, into fresh and existing outputs.
// Whatever the moment, the output is absent, old or whole, and nothing else is left.
class AlzuraSignalTest : public AlzuraSaveTest, public testing::WithParamInterface<int> {};

TEST_P(AlzuraSignalTest, LeavesNoTemporaryFile) {
  constexpr int kRuns = 30;
  const int signal = GetParam();
  std::mt19937 rng(static_cast<unsigned>(signal));
  std::uniform_int_distribution<long> delay_us(0, 8000);
  int ended_by_signal = 0;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const bool existing = i % 2 == 1;
    fs::remove(dir_.path() / "out.pcx");
    if (existing) put_file(dir_.path() / "out.pcx", old_);
    Running running(save_to("out.pcx"));
    sleep_microseconds(delay_us(rng));
    running.send(signal);
    const Outcome e = running.wait();
    if (e.exited) {
      EXPECT_EQ(e.status, 0) << describe(e);
    } else {
      EXPECT_EQ(e.signal, signal) << "ended by the signal it was sent";
      ++ended_by_signal;
    }
    const auto out = contents(dir_.path() / "out.pcx");
    if (out) {
      EXPECT_TRUE(*out == expected() || (existing && *out == old_)) << "a partial output";
      EXPECT_EQ(names_in(dir_.path()), names_and_depth({"out.pcx"}));
    } else {
      EXPECT_FALSE(existing) << "the old output went";
      EXPECT_EQ(names_in(dir_.path()), names_and_depth({}));
    }
  }
  EXPECT_GT(ended_by_signal, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, AlzuraSignalTest, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// --- Names and identities.

TEST_F(AlzuraSaveTest, LongestNameSaves) {
  const std::string name = std::string(251, 'n') + ".pcx";
  ASSERT_EQ(name.size(), 255u);
  for (const char* when : {"new", "replaced"}) {
    SCOPED_TRACE(when);
    const Outcome e = run_program(save_to(name));
    ASSERT_TRUE(e.exited) << describe(e);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, kFinished);
    EXPECT_EQ(contents(dir_.path() / name), expected());
    EXPECT_EQ(names_in(dir_.path()), names_and_depth({name}));
  }
}

// A file the user may write in a directory the user may not: written in place.
TEST_F(AlzuraSaveTest, WritableFileInReadOnlyDirectoryIsWrittenInPlace) {
  const fs::path sub = dir_.path() / "locked";
  fs::create_directory(sub);
  put_file(sub / "out.pcx", old_, 0666);
  const ino_t inode = entry(sub / "out.pcx").st_ino;
  ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  Launch launch = save_to("locked/out.pcx");
  launch.as_ordinary_user = true;
  const Outcome e = run_program(launch);
  ASSERT_TRUE(e.exited) << describe(e);
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, kFinished);
  EXPECT_EQ(contents(sub / "out.pcx"), expected());
  EXPECT_EQ(entry(sub / "out.pcx").st_ino, inode);
  EXPECT_EQ(names_in(sub), std::vector<std::string>{"out.pcx"});
}

TEST_F(AlzuraSaveTest, HardLinkedOutputIsSeenThroughBothNames) {
  put_file(dir_.path() / "out.pcx", old_);
  fs::create_hard_link(dir_.path() / "out.pcx", dir_.path() / "same.pcx");
  const ino_t inode = entry(dir_.path() / "out.pcx").st_ino;
  const Outcome e = run_program(save_to("out.pcx"));
  ASSERT_TRUE(e.exited && e.status == 0) << describe(e);
  EXPECT_EQ(contents(dir_.path() / "out.pcx"), expected());
  EXPECT_EQ(contents(dir_.path() / "same.pcx"), expected());
  EXPECT_EQ(entry(dir_.path() / "out.pcx").st_ino, inode);
  EXPECT_EQ(entry(dir_.path() / "same.pcx").st_ino, inode);
}

TEST_F(AlzuraSaveTest, ReplacedOutputKeepsItsMode) {
  for (const mode_t mode : {0600, 0640, 0660, 0604, 0755, 0200}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    fs::remove(dir_.path() / "out.pcx");
    put_file(dir_.path() / "out.pcx", old_, mode);
    if (superuser()) {
      ASSERT_EQ(::chown((dir_.path() / "out.pcx").c_str(), ordinary_user().uid, ordinary_user().gid), 0);
    }
    Launch launch = save_to("out.pcx");
    launch.as_ordinary_user = true;
    const Outcome e = run_program(launch);
    ASSERT_TRUE(e.exited && e.status == 0) << describe(e);
    EXPECT_EQ(entry(dir_.path() / "out.pcx").st_mode & 07777, mode);
    fs::permissions(dir_.path() / "out.pcx", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(contents(dir_.path() / "out.pcx"), expected());
  }
}

// The superuser saving over a user's file leaves it that user's.
TEST_F(AlzuraSaveTest, SuperuserKeepsTheOwnerAndGroup) {
  ASSERT_TRUE(superuser()) << kNeedsSuperuser;
  put_file(dir_.path() / "out.pcx", old_, 0664);
  ASSERT_EQ(::chown((dir_.path() / "out.pcx").c_str(), 65534, 65533), 0);
  const Outcome e = run_program(save_to("out.pcx"));
  ASSERT_TRUE(e.exited && e.status == 0) << describe(e);
  const struct stat st = entry(dir_.path() / "out.pcx");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65533u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(contents(dir_.path() / "out.pcx"), expected());
}

}  // namespace
