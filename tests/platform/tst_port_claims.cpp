// Who may open a port: the reason a refused open gives, the programs it
// makes way for (lock files, other openers, flock, TIOCEXCL), and what an
// open leaves behind, refused or not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include <sys/sysmacros.h>

#include "platform/linux/other_openers.h"
#include "platform/linux/terminal_kind.h"
#include "tests/support/lock_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/case_name.h"
#include "tests/support/port_holder.h"
#include "tests/support/ports_env.h"
#include "tests/support/pty_pair.h"

namespace fs = std::filesystem;
using namespace talmir::platform;
using talmir::testsupport::CaseName;
using talmir::testsupport::mapItem;
using talmir::testsupport::PortHolder;
using talmir::testsupport::PortsEnv;
using talmir::testsupport::PtyPair;
using talmir::testsupport::TermiosState;
using talmir::testsupport::TempDir;

namespace {

using talmir::testsupport::PrintTo;


std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The lock file other programs make for the pair's slave: /dev/pts/N has
// LCK..pts_N.
std::string lockPath(const PortsEnv& env, const PtyPair& pty) {
  std::string name = pty.slavePath().substr(std::strlen("/dev/"));
  std::replace(name.begin(), name.end(), '/', '_');
  return env.lockDir() + "/LCK.." + name;
}

using talmir::testsupport::asciiPid;
using talmir::testsupport::binaryPid;
using talmir::testsupport::deadPid;

// Opens that fail, each with its reason.
struct RefusalCase {
  const char* name;
  int error;
  // What COM1 stands for, made in `dir` or from `pty`; "" leaves it unmapped.
  std::function<std::string(const fs::path& dir, const PtyPair& pty)> make;
  bool refusedToRoot = true;
};

class OpenRefusal : public testing::TestWithParam<RefusalCase> {
 protected:
  TempDir dir_{"claims"};
  PtyPair pty_;
};

TEST_P(OpenRefusal, GivesTheReasonAndLeavesThePathAsItWas) {
  if (!GetParam().refusedToRoot && ::geteuid() == 0) {
    GTEST_SKIP() << "root opens a device whatever its mode says";
  }
  const std::string path = GetParam().make(dir_.path(), pty_);
  std::error_code ec;
  const bool regular = fs::is_regular_file(path, ec);
  const auto sizeBefore = regular ? fs::file_size(path) : 0;
  PortsEnv env(path.empty() ? "" : mapItem("COM1", path));
  int error = 0;
  EXPECT_EQ(env.ports().open("COM1", error), kNoHandle);
  EXPECT_EQ(error, GetParam().error) << std::strerror(error);
  EXPECT_EQ(env.ports().probe({"COM1"}), std::vector<int>{GetParam().error});
  if (regular) {
    EXPECT_EQ(fs::file_size(path), sizeBefore);
    EXPECT_EQ(readFile(path), "not a port\n");
  }
  EXPECT_TRUE(fs::is_empty(env.lockDir()));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenRefusal,
    testing::Values(
        RefusalCase{"Unmapped", ENOENT, [](const fs::path&, const PtyPair&) { return std::string(); }},
        RefusalCase{"Missing", ENOENT,
                    [](const fs::path& dir, const PtyPair&) { return (dir / "none").string(); }},
        // A by-id link whose adapter has gone.
        RefusalCase{"DanglingLink", ENOENT,
                    [](const fs::path& dir, const PtyPair&) {
                      fs::create_symlink(dir / "gone", dir / "link");
                      return (dir / "link").string();
                    }},
        RefusalCase{"RegularFile", ENOTTY,
                    [](const fs::path& dir, const PtyPair&) {
                      writeFile((dir / "file").string(), "not a port\n");
                      return (dir / "file").string();
                    }},
        RefusalCase{"Directory", ENOTTY, [](const fs::path& dir, const PtyPair&) { return dir.string(); }},
        RefusalCase{"DevNull", ENOTTY,
                    [](const fs::path&, const PtyPair&) { return std::string("/dev/null"); }},
        RefusalCase{"UnreadableDevice", EACCES,
                    [](const fs::path&, const PtyPair& pty) {
                      fs::permissions(pty.slavePath(), fs::perms::none);
                      return pty.slavePath();
                    },
                    false}),
    CaseName());

// A lock file another program left for the port; removed with the object.
struct LockFile {
  LockFile(std::string p, const std::string& bytes) : path(std::move(p)) { writeFile(path, bytes); }
  ~LockFile() { ::unlink(path.c_str()); }
  std::string path;
};

// Ways another program can hold the port.
struct HeldCase {
  const char* name;
  std::function<std::shared_ptr<void>(const PtyPair&, const PortsEnv&)> hold;
};

HeldCase byHolder(const char* name, PortHolder::Kind kind) {
  return {name, [kind](const PtyPair& pty, const PortsEnv&) {
            return std::make_shared<PortHolder>(pty.slavePath(), kind);
          }};
}

HeldCase byLockFile(const char* name, std::function<std::string()> bytes) {
  return {name, [bytes](const PtyPair& pty, const PortsEnv& env) {
            return std::make_shared<LockFile>(lockPath(env, pty), bytes());
          }};
}

class HeldPort : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldPort, IsRefusedUntouchedUntilReleased) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  pty.cookSlave(4800, false);
  const TermiosState before = pty.termiosState();
  {
    const auto hold = GetParam().hold(pty, env);
    const bool exclusive = pty.slaveExclusive();
    const auto lock = readFile(lockPath(env, pty));
    // The probe, with its one look at /proc for all ports, sees the holder
    // as the open does.
    EXPECT_EQ(env.ports().probe({"COM3"}), std::vector<int>{EBUSY});
    int error = 0;
    EXPECT_EQ(env.ports().open("COM3", error), kNoHandle);
    EXPECT_EQ(error, EBUSY) << std::strerror(error);
    // Refused before it changed anything: settings, exclusive mode and lock
    // file are as the holder has them.
    EXPECT_EQ(pty.termiosState(), before);
    EXPECT_EQ(pty.slaveExclusive(), exclusive);
    EXPECT_EQ(readFile(lockPath(env, pty)), lock);
  }
  // The failed open left nothing behind that would keep the port refused.
  const Handle h = env.ports().open("COM3");
  EXPECT_NE(h, kNoHandle);
  env.ports().close(h);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldPort,
    testing::Values(
        byHolder("OtherDescription", PortHolder::Kind::OtherDescription),
        // Root's open passes TIOCEXCL; the layer must still see it and refuse.
        byHolder("ExclusiveDescription", PortHolder::Kind::ExclusiveDescription),
        byHolder("ChildProcess", PortHolder::Kind::ChildProcess),
        byHolder("PlainChild", PortHolder::Kind::PlainChild),
        byLockFile("LockFileOfALiveProcess", [] { return asciiPid(::getppid()); }),
        byLockFile("LockFileWithABinaryPid", [] { return binaryPid(::getppid()); }),
        byLockFile("LockFileWithNameAndUser", [] { return asciiPid(::getppid()).insert(10, " term user"); }),
        byLockFile("LockFileBeingWritten", [] { return std::string(); })),
    CaseName());

TEST(Probe, OfFreePortsChangesNothingAndKeepsNoneOpen) {
  PtyPair com3;
  PtyPair com5;
  PortsEnv env(mapItem("COM3", com3.slavePath()) + ";" + mapItem("COM5", com5.slavePath()));
  com3.cookSlave(4800, true);
  const TermiosState before = com3.termiosState();
  EXPECT_EQ(env.ports().probe({"COM3", "COM4", "COM5"}), (std::vector<int>{0, ENOENT, 0}));
  EXPECT_EQ(com3.termiosState(), before);
  EXPECT_FALSE(com3.slaveExclusive());
  EXPECT_TRUE(fs::is_empty(env.lockDir()));
  const Handle h = env.ports().open("COM3");
  EXPECT_NE(h, kNoHandle);
  env.ports().close(h);
}

class OwnLock : public testing::Test {
 protected:
  PtyPair pty;
  PortsEnv env{mapItem("COM3", pty.slavePath())};
  std::string lock = lockPath(env, pty);
};

TEST_F(OwnLock, HeldWithOurPidWhileOpen) {
  const Handle h = env.ports().open("COM3");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(readFile(lock), asciiPid(::getpid()));
  ASSERT_TRUE(env.ports().close(h));
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(OwnLock, ReplacesTheLockOfAProcessThatIsGone) {
  writeFile(lock, asciiPid(deadPid()));
  const Handle h = env.ports().open("COM3");
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(readFile(lock), asciiPid(::getpid()));
  ASSERT_TRUE(env.ports().close(h));
  EXPECT_FALSE(fs::exists(lock));
}

TEST(OwnLockName, IsThatOfTheDeviceBehindALink) {
  PtyPair pty;
  TempDir dir("claims");
  const fs::path link = dir.path() / "usb-Adapter-if00-port0";
  fs::create_symlink(pty.slavePath(), link);
  PortsEnv env(mapItem("COM3", link.string()));
  const Handle h = env.ports().open("COM3");
  ASSERT_NE(h, kNoHandle);
  const auto files = std::distance(fs::directory_iterator(env.lockDir()), fs::directory_iterator());
  EXPECT_EQ(files, 1);
  EXPECT_EQ(readFile(lockPath(env, pty)), asciiPid(::getpid()));
  env.ports().close(h);
}

// A lock directory that takes no file costs the lock, not the port.
struct LockDirCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;
  bool deniedToRoot = true;
};

class UnusableLockDir : public testing::TestWithParam<LockDirCase> {};

TEST_P(UnusableLockDir, DoesNotKeepThePortFromOpening) {
  if (!GetParam().deniedToRoot && ::geteuid() == 0) {
    GTEST_SKIP() << "root writes to a directory whatever its mode says";
  }
  PtyPair pty;
  TempDir dir("claims");
  const fs::path lockDir = GetParam().make(dir.path());
  PosixPorts ports(PortMap::parse(mapItem("COM3", pty.slavePath())), lockDir.string());
  int error = 0;
  const Handle h = ports.open("COM3", error);
  ASSERT_NE(h, kNoHandle) << std::strerror(error);
  EXPECT_TRUE(ports.close(h));
}

INSTANTIATE_TEST_SUITE_P(
    Dirs, UnusableLockDir,
    testing::Values(LockDirCase{"Missing", [](const fs::path& dir) { return dir / "none"; }},
                    LockDirCase{"NotADirectory",
                                [](const fs::path& dir) {
                                  writeFile((dir / "file").string(), "");
                                  return dir / "file";
                                }},
                    LockDirCase{"ReadOnly",
                                [](const fs::path& dir) {
                                  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                                  return dir;
                                },
                                false}),
    CaseName());

// The scan for other openers on a /proc of our own making: processes are
// numbered directories whose fd/ entries link to what they have open.
struct ProcCase {
  const char* name;
  bool ownPid;          // the process directory is this process's
  const char* process;  // else its name
  bool toTheDevice;     // its descriptor links to the pair's slave (through an alias), else /dev/null
  bool seen;
};

class ProcScan : public testing::TestWithParam<ProcCase> {};

TEST_P(ProcScan, FindsOtherProcessesByTheDeviceNotItsName) {
  PtyPair pty;
  TempDir dir("claims");
  const fs::path alias = dir.path() / "alias";
  fs::create_symlink(pty.slavePath(), alias);
  const auto& row = GetParam();
  const fs::path fds =
      dir.path() / "proc" / (row.ownPid ? std::to_string(::getpid()) : row.process) / "fd";
  fs::create_directories(fds);
  fs::create_symlink(row.toTheDevice ? alias : fs::path("/dev/null"), fds / "5");
  struct stat st {};
  ASSERT_EQ(::stat(pty.slavePath().c_str(), &st), 0);
  EXPECT_EQ(openedElsewhere(st.st_rdev, (dir.path() / "proc").string()), row.seen);
  // The one look for many devices sees the same.
  EXPECT_EQ(devicesOpenedElsewhere((dir.path() / "proc").string()).count(st.st_rdev) == 1, row.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ProcScan,
    testing::Values(ProcCase{"AnotherProcessThroughAnAlias", false, "4242", true, true},
                    ProcCase{"AnotherProcessOnAnotherDevice", false, "4242", false, false},
                    ProcCase{"ThisProcess", true, "", true, false},
                    ProcCase{"NotAProcess", false, "tty", true, false}),
    CaseName());

}  // namespace

namespace {

// Who holds the port, as the refusal names it.
TEST(HolderNamed, LockFileByPidAndName) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  const LockFile held(lockPath(env, pty), asciiPid(::getppid()));
  PortRefusal why;
  EXPECT_EQ(env.ports().open("COM3", why), kNoHandle);
  EXPECT_EQ(why, (PortRefusal{EBUSY, Holder::LockFile, ::getppid(), {}, lockPath(env, pty)}));
}

TEST(HolderNamed, ProcessByPidAndName) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  const PortHolder holder(pty.slavePath(), PortHolder::Kind::PlainChild);
  PortRefusal why;
  EXPECT_EQ(env.ports().open("COM3", why), kNoHandle);
  EXPECT_EQ(why.error, EBUSY);
  EXPECT_EQ(why.holder, Holder::Process);
  EXPECT_GT(why.pid, 0);
  EXPECT_EQ(why.process, processName(why.pid));
  EXPECT_FALSE(why.process.empty());
  // The probe names it too, from its one look at /proc.
  const auto reasons = env.ports().probeReasons({"COM3"});
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0], why);
}

// A child that took the flock: named by /proc/locks where the device is
// already known and is looked at without an open.
TEST(HolderNamed, FlockHolderOfAKnownDeviceWithoutAnOpen) {
  PtyPair pty;
  PortsEnv env(mapItem("COM3", pty.slavePath()));
  EXPECT_EQ(env.ports().probe({"COM3"}), std::vector<int>{0});
  const PortHolder holder(pty.slavePath(), PortHolder::Kind::ChildProcess);
  const int opens = env.ports().deviceOpens();
  const auto reasons = env.ports().probeReasons({"COM3"});
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0].error, EBUSY);
  EXPECT_EQ(reasons[0].holder, Holder::Process);
  EXPECT_EQ(env.ports().deviceOpens(), opens);
}

// The holder of a flock read from a list in /proc/locks' format: a lock that
// waits for another (the "->" line) and a POSIX lock on the same file hold
// no flock; a line cut short is passed over.
TEST(HolderNamed, FlockHolderIsTheLockThatHoldsTheFile) {
  TempDir dir("claims");
  const std::string locks = (dir.path() / "locks").string();
  std::ofstream(locks) << "1: POSIX  ADVISORY  WRITE 11 00:19:77 0 EOF\n"
                          "2: FLOCK  ADVISORY  WRITE 22\n"
                          "2: -> FLOCK  ADVISORY  WRITE 33 00:19:77 0 EOF\n"
                          "3: FLOCK  ADVISORY  WRITE 44 00:19:78 0 EOF\n"
                          "4: FLOCK  ADVISORY  WRITE 55 00:19:77 0 EOF\n";
  EXPECT_EQ(flockHolder(makedev(0, 0x19), 77, locks), 55);
  EXPECT_EQ(flockHolder(makedev(0, 0x19), 79, locks), 0);
  EXPECT_EQ(flockHolder(makedev(0, 0x19), 77, (dir.path() / "none").string()), 0);
}

// Terminals that take what is written as the user's screen would.
struct DeviceNumberCase {
  const char* name;
  unsigned major;
  unsigned minor;
  bool serial;
};

class SerialLine : public testing::TestWithParam<DeviceNumberCase> {};

TEST_P(SerialLine, IsToldByTheDeviceNumber) {
  EXPECT_EQ(!notASerialLine(makedev(GetParam().major, GetParam().minor)), GetParam().serial);
}

INSTANTIATE_TEST_SUITE_P(Numbers, SerialLine,
                         testing::Values(DeviceNumberCase{"DevTty", 5, 0, false},
                                         DeviceNumberCase{"DevConsole", 5, 1, false},
                                         DeviceNumberCase{"DevPtmx", 5, 2, false},
                                         DeviceNumberCase{"Tty0", 4, 0, false},
                                         DeviceNumberCase{"Tty1", 4, 1, false},
                                         DeviceNumberCase{"Tty63", 4, 63, false},
                                         DeviceNumberCase{"TtyS0", 4, 64, true},
                                         DeviceNumberCase{"TtyS31", 4, 95, true},
                                         DeviceNumberCase{"Pts4", 136, 4, true},
                                         DeviceNumberCase{"TtyUSB0", 188, 0, true},
                                         DeviceNumberCase{"TtyACM0", 166, 0, true},
                                         DeviceNumberCase{"Major5Minor3", 5, 3, true}),
                         CaseName());

// /dev/tty for real: decided by its number, so it is never opened, and the
// test's own terminal is not written to.
TEST(NotSerial, DevTtyIsRefusedUnopened) {
  struct stat st {};
  if (::stat("/dev/tty", &st) != 0) GTEST_SKIP() << "no /dev/tty here";
  PortsEnv env(mapItem("COM3", "/dev/tty"));
  PortRefusal why;
  EXPECT_EQ(env.ports().open("COM3", why), kNoHandle);
  EXPECT_EQ(why, (PortRefusal{ENOTTY, Holder::NotSerial, 0, {}, "/dev/tty"}));
  EXPECT_EQ(env.ports().deviceOpens(), 0);
  EXPECT_EQ(env.ports().probe({"COM3"}), std::vector<int>{ENOTTY});
  EXPECT_EQ(env.ports().deviceOpens(), 0);
  EXPECT_TRUE(fs::is_empty(env.lockDir()));
}

// A link retargeted between the checks and the open: the lock and the
// other openers were worked out for another device.
TEST(SwappedPath, BetweenCheckAndOpenIsRefused) {
  PtyPair checked;
  PtyPair swapped;
  TempDir dir("claims");
  const fs::path link = dir.path() / "usb-Adapter-if00-port0";
  fs::create_symlink(checked.slavePath(), link);
  PortsEnv env(mapItem("COM3", link.string()));
  env.ports().beforeDeviceOpen([&] {
    fs::remove(link);
    fs::create_symlink(swapped.slavePath(), link);
  });
  PortRefusal why;
  EXPECT_EQ(env.ports().open("COM3", why), kNoHandle);
  EXPECT_EQ(why, (PortRefusal{EAGAIN, Holder::Changed, 0, {}, link.string()}));
  EXPECT_TRUE(fs::is_empty(env.lockDir()));
  EXPECT_FALSE(checked.slaveExclusive());
  EXPECT_FALSE(swapped.slaveExclusive());
  // Left alone, the link opens the device it now leads to.
  env.ports().beforeDeviceOpen({});
  const Handle h = env.ports().open("COM3");
  EXPECT_NE(h, kNoHandle);
  EXPECT_TRUE(swapped.slaveExclusive());
  env.ports().close(h);
}

// Each open of a real port raises DTR and RTS: a probe opens a device
// only the first time it meets it.
TEST(Reprobe, OpensOnlyDevicesNeverOpenedBefore) {
  PtyPair com3;
  PtyPair com4;
  PtyPair com5;
  TempDir dir("claims");
  const fs::path link = dir.path() / "com5";
  PortsEnv env(mapItem("COM3", com3.slavePath()) + ";" + mapItem("COM4", com4.slavePath()) + ";" +
               mapItem("COM5", link.string()));
  const std::vector<std::string> names{"COM3", "COM4", "COM5"};
  EXPECT_EQ(env.ports().probe(names), (std::vector<int>{0, 0, ENOENT}));
  EXPECT_EQ(env.ports().deviceOpens(), 2);
  EXPECT_EQ(env.ports().probe(names), (std::vector<int>{0, 0, ENOENT}));
  EXPECT_EQ(env.ports().deviceOpens(), 2);
  // A new device behind a link: opened once, then known.
  fs::create_symlink(com5.slavePath(), link);
  EXPECT_EQ(env.ports().probe(names), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(env.ports().deviceOpens(), 3);
  EXPECT_EQ(env.ports().probe(names), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(env.ports().deviceOpens(), 3);
  // Known devices are still looked at: a lock, another opener, the mode.
  {
    const LockFile held(lockPath(env, com3), asciiPid(::getppid()));
    const PortHolder holder(com4.slavePath(), PortHolder::Kind::PlainChild);
    EXPECT_EQ(env.ports().probe(names), (std::vector<int>{EBUSY, EBUSY, 0}));
  }
  if (::geteuid() != 0) {
    fs::permissions(com5.slavePath(), fs::perms::none);
    EXPECT_EQ(env.ports().probe(names), (std::vector<int>{0, 0, EACCES}));
  }
  EXPECT_EQ(env.ports().deviceOpens(), 3);
  // The link now leads to another device: that one is new, and opened.
  fs::remove(link);
  fs::create_symlink(com3.slavePath(), link);
  EXPECT_EQ(env.ports().probe(names), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(env.ports().deviceOpens(), 3);  // com3 is known already
}

}  // namespace
