// The watch on the folders that hold the ports' devices: which changes it
// reports, on folders of a temporary directory and on the pseudo-terminals'
// own folder, and what it watches for a port map.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/linux/inotify_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_pair.h"

namespace fs = std::filesystem;
using talmir::platform::InotifyWatch;
using talmir::platform::portDeviceNames;
using talmir::platform::PortMap;
using talmir::platform::WatchedNames;
using talmir::testsupport::CaseName;
using talmir::testsupport::PtyPair;
using talmir::testsupport::TempDir;

namespace {

// Whether the watch's descriptor became readable within a short while.
bool readable(const InotifyWatch& watch) {
  pollfd p{watch.fd(), POLLIN, 0};
  return ::poll(&p, 1, 1000) == 1;
}

// One change made in a folder watched for the entries "link" and "new" and
// for every entry whose name starts with "tty", with "link" and "ttyUSB0"
// there from the start.
struct ChangeCase {
  const char* name;
  std::function<void(const fs::path& dir, const PtyPair& pty)> change;
  bool reported;
};

class WatchedFolder : public testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    fs::create_symlink(pty_.slavePath(), dir_.path() / "link");
    std::ofstream(dir_.path() / "ttyUSB0") << "";
  }
  TempDir dir_{"watch"};
  PtyPair pty_;
};

TEST_P(WatchedFolder, ReportsChangesOfTheWatchedNamesOnly) {
  const std::string folder = dir_.path().string();
  InotifyWatch watch({{folder, "link", false}, {folder, "new", false}, {folder, "tty", true}});
  ASSERT_GE(watch.fd(), 0);
  EXPECT_FALSE(watch.drain());
  GetParam().change(dir_.path(), pty_);
  ASSERT_TRUE(readable(watch));  // every change here makes an event, reported or not
  EXPECT_EQ(watch.drain(), GetParam().reported);
  // Drained: nothing is reported twice.
  EXPECT_FALSE(watch.drain());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, WatchedFolder,
    testing::Values(
        ChangeCase{"LinkRemoved", [](const fs::path& d, const PtyPair&) { fs::remove(d / "link"); }, true},
        ChangeCase{"LinkMade",
                   [](const fs::path& d, const PtyPair& pty) { fs::create_symlink(pty.slavePath(), d / "new"); },
                   true},
        ChangeCase{"RenamedIn",
                   [](const fs::path& d, const PtyPair&) {
                     std::ofstream(d / "spare") << "";
                     fs::rename(d / "spare", d / "new");
                   },
                   true},
        ChangeCase{"RenamedAway", [](const fs::path& d, const PtyPair&) { fs::rename(d / "link", d / "old"); },
                   true},
        ChangeCase{"DeviceWithThePrefixMade",
                   [](const fs::path& d, const PtyPair&) { std::ofstream(d / "ttyACM0") << ""; }, true},
        ChangeCase{"ModeOfAWatchedEntryChanged",
                   [](const fs::path& d, const PtyPair&) {
                     fs::permissions(d / "ttyUSB0", fs::perms::owner_read);
                   },
                   true},
        ChangeCase{"OtherEntryMade", [](const fs::path& d, const PtyPair&) { std::ofstream(d / "null") << ""; },
                   false},
        ChangeCase{"OtherEntryNamedLikeTheLinkMade",
                   [](const fs::path& d, const PtyPair&) { std::ofstream(d / "link.bak") << ""; }, false}),
    CaseName());

TEST(InotifyWatch, FolderRemovedIsReported) {
  TempDir dir("watch");
  const fs::path folder = dir.path() / "by-id";
  fs::create_directory(folder);
  InotifyWatch watch({{folder.string(), "", true}});
  fs::remove(folder);
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());
}

TEST(InotifyWatch, MissingFolderIsLeftOut) {
  TempDir dir("watch");
  InotifyWatch watch({{(dir.path() / "serial" / "by-id").string(), "", true},
                     {dir.path().string(), "link", false}});
  fs::create_directories(dir.path() / "serial" / "by-id");
  std::ofstream(dir.path() / "serial" / "by-id" / "usb-Adapter") << "";
  fs::create_symlink("/dev/null", dir.path() / "link");
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());  // the folder that exists still counts
}

// The kernel's pseudo-terminal folder reports its nodes as any folder does:
// a port mapped to a pseudo-terminal goes when the far end closes.
TEST(InotifyWatch, PseudoTerminalsNodeGoesWithItsFarEnd) {
  PtyPair pty;
  const fs::path node(pty.slavePath());
  InotifyWatch watch({{node.parent_path().string(), node.filename().string(), false}});
  EXPECT_FALSE(watch.drain());
  pty.hangUp();
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());
}

// The system's adapters' folder comes with the first adapter: watched from
// the moment it appears, and its links then.
TEST(InotifyWatch, AdaptersFolderIsWatchedFromWhenItAppears) {
  TempDir dir("watch");
  InotifyWatch watch([dev = dir.path().string()] { return portDeviceNames(PortMap::ofSystem({}), dev); });
  EXPECT_FALSE(watch.drain());
  fs::create_directories(dir.path() / "serial" / "by-id");
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());
  EXPECT_FALSE(watch.drain());
  fs::create_symlink("/dev/null", dir.path() / "serial" / "by-id" / "usb-Adapter-if00-port0");
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());
}

// A mapped link retargeted to a device in another folder: the watch goes
// there, so the device's going is seen.
TEST(InotifyWatch, FollowsAMappedLinkIntoAnotherFolder) {
  TempDir links("watch");
  TempDir first("watch-first");
  TempDir second("watch-second");
  std::ofstream(first.path() / "node") << "";
  std::ofstream(second.path() / "node") << "";
  const fs::path link = links.path() / "com5";
  fs::create_symlink(first.path() / "node", link);
  const PortMap map = PortMap::parse("COM5=" + link.string());
  InotifyWatch watch([map] { return portDeviceNames(map); });
  fs::remove(link);
  fs::create_symlink(second.path() / "node", link);
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());
  fs::remove(second.path() / "node");
  ASSERT_TRUE(readable(watch));
  EXPECT_TRUE(watch.drain());
}

TEST(PortDeviceNames, OfTheVariableAreEachPathAndWhereALinkLeads) {
  TempDir dir("watch");
  PtyPair pty;
  const fs::path link = dir.path() / "usb-Adapter-if00-port0";
  fs::create_symlink(pty.slavePath(), link);
  const fs::path node(pty.slavePath());
  const PortMap map = PortMap::parse("COM3=" + link.string() + ";COM5=/dev/pts/77;COM7=relative");
  EXPECT_EQ(talmir::platform::portDeviceNames(map),
            (std::vector<WatchedNames>{{dir.path().string(), "usb-Adapter-if00-port0", false},
                                       {node.parent_path().string(), node.filename().string(), false},
                                       {"/dev/pts", "77", false},
                                       {".", "relative", false}}));
}

TEST(PortDeviceNames, OfTheSystemAreTheTerminalsAndTheAdaptersLinks) {
  EXPECT_EQ(talmir::platform::portDeviceNames(PortMap::ofSystem({"/x/ttyS0"}), "/x"),
            (std::vector<WatchedNames>{{"/x", "tty", true}, {"/x/serial/by-id", "", true}}));
}

}  // namespace
