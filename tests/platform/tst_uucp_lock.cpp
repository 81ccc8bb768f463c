// Lock files as other programs leave them in the lock folder: the formats
// they write, what a hostile user may put at a lock path, and two programs
// at one stale lock. Every lock here lives in a private folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/linux/uucp_lock.h"
#include "tests/support/bounded_call.h"
#include "tests/support/case_name.h"
#include "tests/support/lock_contents.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace talmir::platform;
using talmir::testsupport::BoundedCall;
using talmir::testsupport::CaseName;
using talmir::testsupport::TempDir;

namespace {

using talmir::testsupport::PrintTo;

constexpr const char* kDevice = "/dev/ttyUSB7";
constexpr const char* kLockName = "LCK..ttyUSB7";

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using talmir::testsupport::asciiPid;
using talmir::testsupport::binaryPid;
using talmir::testsupport::deadPid;

enum class Verdict {
  Held,        // a live process has it: refused, the pid named
  Unreadable,  // no lock file we can read: refused, the path named, left in place
  Stale,       // replaced by ours
  Ours,        // this process's: left alone, not taken
};

struct ContentCase {
  const char* name;
  std::function<std::string()> bytes;
  Verdict verdict;
  std::function<pid_t()> pid = [] { return 0; };
};

class LockContents : public testing::TestWithParam<ContentCase> {
 protected:
  TempDir dir_{"lock"};
  fs::path lock_ = dir_.path() / kLockName;
};

TEST_P(LockContents, AreReadAsTheirWritersMeantThem) {
  const std::string bytes = GetParam().bytes();
  writeFile(lock_, bytes);
  UucpLock lock;
  const PortRefusal why = lock.acquire(dir_.path().string(), kDevice);
  EXPECT_EQ(lockHolder(dir_.path().string(), kDevice), GetParam().verdict == Verdict::Stale ? PortRefusal{} : why);
  switch (GetParam().verdict) {
    case Verdict::Held:
      EXPECT_EQ(why, (PortRefusal{EBUSY, Holder::LockFile, GetParam().pid(), {}, lock_.string()}));
      EXPECT_EQ(readFile(lock_), bytes);
      EXPECT_FALSE(lock.held());
      break;
    case Verdict::Unreadable:
      EXPECT_EQ(why, (PortRefusal{EBUSY, Holder::UnreadableLock, 0, {}, lock_.string()}));
      EXPECT_EQ(readFile(lock_), bytes);
      EXPECT_FALSE(lock.held());
      break;
    case Verdict::Stale:
      EXPECT_EQ(why.error, 0);
      EXPECT_TRUE(lock.held());
      EXPECT_EQ(readFile(lock_), asciiPid(::getpid()));
      lock.release();
      EXPECT_FALSE(fs::exists(lock_));
      break;
    case Verdict::Ours:
      EXPECT_EQ(why.error, 0);
      EXPECT_FALSE(lock.held());
      EXPECT_EQ(readFile(lock_), bytes);
      break;
  }
  // Nothing but the lock file is left in the folder: no temporary file.
  const auto files = std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator());
  EXPECT_EQ(files, GetParam().verdict == Verdict::Stale ? 0 : 1);
}

pid_t parent() { return ::getppid(); }

INSTANTIATE_TEST_SUITE_P(
    Formats, LockContents,
    testing::Values(
        ContentCase{"AsciiLive", [] { return asciiPid(parent()); }, Verdict::Held, parent},
        ContentCase{"AsciiLiveWithNameAndUser", [] { return asciiPid(parent(), " term user\n"); }, Verdict::Held,
                    parent},
        // init: alive, and not ours to signal (EPERM) unless we are root.
        ContentCase{"InitWithNameAndUser", [] { return std::string("         1 term root\n"); }, Verdict::Held,
                    [] { return pid_t{1}; }},
        ContentCase{"AsciiNoNewline", [] { return std::to_string(parent()); }, Verdict::Held, parent},
        ContentCase{"BinaryLive", [] { return binaryPid(parent()); }, Verdict::Held, parent},
        ContentCase{"AsciiDead", [] { return asciiPid(deadPid()); }, Verdict::Stale},
        ContentCase{"AsciiDeadWithNameAndUser", [] { return asciiPid(deadPid(), " term user\n"); }, Verdict::Stale},
        ContentCase{"BinaryDead", [] { return binaryPid(deadPid()); }, Verdict::Stale},
        ContentCase{"Zero", [] { return asciiPid(0); }, Verdict::Stale},
        ContentCase{"Negative", [] { return asciiPid(-1); }, Verdict::Stale},
        ContentCase{"NegativeGroup", [] { return asciiPid(-static_cast<long>(parent())); }, Verdict::Stale},
        ContentCase{"Huge", [] { return std::string("99999999999999999999 term user\n"); }, Verdict::Stale},
        ContentCase{"BeyondAnyPid", [] { return asciiPid(2147483647L); }, Verdict::Stale},
        ContentCase{"NoNumber", [] { return std::string("term user\n"); }, Verdict::Unreadable},
        ContentCase{"Blanks", [] { return std::string("          \n"); }, Verdict::Unreadable},
        ContentCase{"Ours", [] { return asciiPid(::getpid()); }, Verdict::Ours}),
    CaseName());

// What else may sit at a lock path in a folder every user writes to.
struct TypeCase {
  const char* name;
  // Makes the entry at `lock`; what a link there leads to in `dir`, if
  // anything.
  std::function<std::string(const fs::path& lock, const fs::path& dir)> make;
};

class LockPathType : public testing::TestWithParam<TypeCase> {
 protected:
  TempDir dir_{"lock"};
  fs::path lock_ = dir_.path() / kLockName;
};

TEST_P(LockPathType, IsRefusedUnreadWithoutWaitingOrFollowing) {
  TempDir elsewhere("lock-target");
  const std::string target = GetParam().make(lock_, elsewhere.path());
  struct stat before {};
  ASSERT_EQ(::lstat(lock_.c_str(), &before), 0);
  // A FIFO opened for reading would wait for a writer for good.
  BoundedCall<PortRefusal> call("acquire", [this] {
    UucpLock lock;
    return lock.acquire(dir_.path().string(), kDevice);
  });
  ASSERT_TRUE(call.finishedWithin(std::chrono::seconds(5)));
  EXPECT_EQ(call.get(), (PortRefusal{EBUSY, Holder::UnreadableLock, 0, {}, lock_.string()}));
  struct stat after {};
  ASSERT_EQ(::lstat(lock_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // What a link leads to is never touched, a stale lock there neither.
  if (!target.empty()) {
    EXPECT_EQ(readFile(elsewhere.path() / "target"), target);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, LockPathType,
    testing::Values(TypeCase{"Fifo",
                             [](const fs::path& lock, const fs::path&) {
                               ::mkfifo(lock.c_str(), 0644);
                               return std::string();
                             }},
                    TypeCase{"Socket",
                             [](const fs::path& lock, const fs::path&) {
                               const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                               sockaddr_un address{};
                               address.sun_family = AF_UNIX;
                               std::strncpy(address.sun_path, lock.c_str(), sizeof address.sun_path - 1);
                               ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                               ::close(s);
                               return std::string();
                             }},
                    TypeCase{"Directory",
                             [](const fs::path& lock, const fs::path&) {
                               fs::create_directory(lock);
                               return std::string();
                             }},
                    TypeCase{"Empty",
                             [](const fs::path& lock, const fs::path&) {
                               writeFile(lock, "");
                               return std::string();
                             }},
                    TypeCase{"LinkToAStaleLock",
                             [](const fs::path& lock, const fs::path& dir) {
                               const std::string stale = asciiPid(deadPid());
                               writeFile(dir / "target", stale);
                               fs::create_symlink(dir / "target", lock);
                               return stale;
                             }},
                    TypeCase{"LinkToADevice",
                             [](const fs::path& lock, const fs::path&) {
                               fs::create_symlink("/dev/null", lock);
                               return std::string();
                             }}),
    CaseName());

TEST(LockFolder, ThatTakesNoFileCostsTheLockNotThePort) {
  TempDir dir("lock");
  UucpLock lock;
  EXPECT_EQ(lock.acquire((dir.path() / "none").string(), kDevice), PortRefusal{});
  EXPECT_FALSE(lock.held());
}

// Two programs at one stale lock, started together: exactly one takes it
// and the other is refused with the winner's pid, in every round.
TEST(StaleLock, RacedByTwoProgramsGoesToExactlyOne) {
  TempDir dir("lock");
  const fs::path lock = dir.path() / kLockName;
  for (int round = 0; round < 200; ++round) {
    writeFile(lock, asciiPid(deadPid(), " term user\n"));
    int start[2];
    int results[2];
    int release[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(start[1]);
        ::close(release[1]);
        char go = 0;
        [[maybe_unused]] ssize_t n = ::read(start[0], &go, 1);  // both wait here until the parent closes it
        UucpLock mine;
        const PortRefusal why = mine.acquire(dir.path().string(), kDevice);
        // "W<own pid>" took it; "L<pid>" refused, naming the holder.
        const std::string report =
            (mine.held() ? "W" + std::to_string(::getpid()) : "L" + std::to_string(why.pid)) + "\n";
        n = ::write(results[1], report.data(), report.size());
        n = ::read(release[0], &go, 1);  // the winner holds on until the parent has both answers
        mine.release();
        ::_exit(0);
      }
    }
    ::close(start[0]);
    ::close(results[1]);
    ::close(release[0]);
    ::close(start[1]);
    std::string answers;
    char buffer[64];
    ssize_t n = 0;
    while (std::count(answers.begin(), answers.end(), '\n') < 2 && (n = ::read(results[0], buffer, sizeof buffer)) > 0) {
      answers.append(buffer, static_cast<std::size_t>(n));
    }
    const auto lockText = readFile(lock);
    ::close(release[1]);
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    ::close(results[0]);
    std::istringstream lines(answers);
    std::string first, second;
    lines >> first >> second;
    if (first.starts_with('L')) std::swap(first, second);
    ASSERT_TRUE(first.starts_with('W') && second.starts_with('L')) << "round " << round << ": " << answers;
    // The loser names the winner, whose lock is the one in the folder.
    ASSERT_EQ(first.substr(1), second.substr(1)) << "round " << round;
    ASSERT_EQ(lockText, asciiPid(std::stol(first.substr(1)))) << "round " << round;
    ASSERT_FALSE(fs::exists(lock)) << "round " << round;
  }
}

}  // namespace
