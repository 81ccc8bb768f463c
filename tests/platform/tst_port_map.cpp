/*
 * Tests how COM names come to stand for device paths, from a text list or from a scan of the
 * system's serial devices. Text cases go through PortMap::parse and compare its whole entry list;
 * scan cases fill a sysfs tree through FakeSysfs before scanning it, so what they expect does not
 * depend on the machine's own devices. PortsVariable joins the two by setting or unsetting the
 * environment variable before the map is made from it. The follow cases feed later device lists to
 * one map in turn, since the name a device gets depends on the names handed out before.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/port_map.h"
#include "platform/linux/sysfs_scan.h"
#include "tests/platform/fake_sysfs.h"
#include "tests/support/scoped_variable.h"

namespace fs = std::filesystem;
using talmir::platform::PortEntry;
using talmir::testsupport::FakeSysfs;
using talmir::platform::PortMap;

namespace {

struct ParseCase {
  // Becomes part of the test's name, so it must be unique in its suite and hold nothing but
  // letters, digits and underscores.
  const char* name;
  const char* text;
  std::vector<PortEntry> expected;
};

class PortMapParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PortMapParse, TakesWellFormedItemsOnly) {
  EXPECT_EQ(PortMap::parse(GetParam().text).entries(), GetParam().expected);
}

// A name counts when it is exactly COM1 to COM16: no spaces, lower case or leading zero. A bad
// item is dropped alone and its neighbours still count, so "COM3;COM4=/b" gives COM4. The first
// "=" ends the name and later ones belong to the path: "COM2=/dev/a=b" maps COM2 to /dev/a=b.
INSTANTIATE_TEST_SUITE_P(
    Items, PortMapParse,
    testing::Values(
        ParseCase{"TwoPorts", "COM3=/dev/pts/4;COM5=/dev/pts/7",
                  {{"COM3", "/dev/pts/4"}, {"COM5", "/dev/pts/7"}}},
        ParseCase{"Empty", "", {}},
        ParseCase{"Com1AndCom16", "COM1=/a;COM16=/b", {{"COM1", "/a"}, {"COM16", "/b"}}},
        ParseCase{"Com17Ignored", "COM17=/a;COM2=/b", {{"COM2", "/b"}}},
        ParseCase{"Com0Ignored", "COM0=/a", {}},
        ParseCase{"LeadingZeroIgnored", "COM03=/a", {}},
        ParseCase{"LowerCaseIgnored", "com3=/a", {}},
        ParseCase{"SpaceAroundNameIgnored", " COM3=/a;COM4 =/b", {}},
        ParseCase{"NoEqualsIgnored", "COM3;COM4=/b", {{"COM4", "/b"}}},
        ParseCase{"EmptyPathIgnored", "COM3=;COM4=/b", {{"COM4", "/b"}}},
        ParseCase{"NoNumberIgnored", "COM=/a", {}},
        ParseCase{"JunkBetween", "COM3=/a;;junk;=x;COM4=/b", {{"COM3", "/a"}, {"COM4", "/b"}}},
        ParseCase{"TrailingSeparator", "COM3=/a;", {{"COM3", "/a"}}},
        ParseCase{"FirstOfTwoWins", "COM3=/a;COM3=/b", {{"COM3", "/a"}}},
        ParseCase{"EqualsInPath", "COM2=/dev/a=b", {{"COM2", "/dev/a=b"}}},
        ParseCase{"ByIdPath", "COM5=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
                  {{"COM5", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PortMapLookup, UnlistedNamesHaveNoDevice) {
  const PortMap map = PortMap::parse("COM3=/dev/pts/4");
  EXPECT_EQ(map.device("COM3"), "/dev/pts/4");
  // An empty string is the answer for no device; the lookup has no separate error.
  EXPECT_EQ(map.device("COM4"), "");
  EXPECT_EQ(map.device(""), "");
}

// A device's path names the device whatever the map holds, the system's
// numbering too; anything else that is no COM name names nothing.
TEST(PortMapLookup, PathStandsForItself) {
  // None of the three maps lists the paths asked for below, so an answer can come from the path
  // itself and not from an entry.
  for (const PortMap& map : {PortMap::parse("COM3=/dev/pts/4"), PortMap::parse(""), PortMap::ofSystem({"/dev/ttyS1"})}) {
    EXPECT_EQ(map.device("/dev/pts/9"), "/dev/pts/9");
    EXPECT_EQ(map.device("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"),
              "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    EXPECT_EQ(map.device("dev/pts/9"), "");
    EXPECT_EQ(map.device("/"), "");
  }
}

TEST_F(FakeSysfs, OrdersByKindThenNumberAndSkipsWhatIsNoPort) {
  addTty("ttyS0", "pnp0/00:01", 4);
  addTty("ttyS1", "platform/serial8250/tty/ttyS1", 0);  // no UART behind it
  addTty("ttyS2", "platform/serial8250/tty/ttyS2", 4);
  addTty("ttyS10", "platform/serial8250/tty/ttyS10", 4);
  addTty("ttyUSB1", "usb1/1-2/1-2:1.0/ttyUSB1");
  addTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
  addTty("ttyACM0", "usb1/1-3/1-3:1.0");
  addTty("ttyAMA0", "amba/uart0");
  addVirtualTty("tty0");
  addVirtualTty("tty1");
  addVirtualTty("ptmx");
  // ttyS0 has a UART like ttyS2, so its place among the consoles is what keeps it out of the
  // result.
  setConsole("tty0 ttyS0");

  // Numbers are compared as numbers: ttyS2 comes before ttyS10, which sorting by text would
  // reverse. USB adapters come out as 0 then 1 although they were added the other way round. COM
  // numbers are given after the skipping, so ttyS2 is COM1 and no gap is left for ttyS0 or ttyS1.
  EXPECT_EQ(scan(), (std::vector<PortEntry>{entry(1, "ttyS2"), entry(2, "ttyS10"),
                                             entry(3, "ttyUSB0"), entry(4, "ttyUSB1"),
                                             entry(5, "ttyACM0"), entry(6, "ttyAMA0")}));
}

TEST_F(FakeSysfs, ConsoleOnAUsbAdapterIsSkippedToo) {
  addTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
  addTty("ttyUSB1", "usb1/1-2/1-2:1.0/ttyUSB1");
  setConsole("ttyUSB0");
  EXPECT_EQ(scan(), (std::vector<PortEntry>{entry(1, "ttyUSB1")}));
}

TEST_F(FakeSysfs, NoConsoleFileSkipsNothing) {
  addTty("ttyS0", "pnp0/00:01", 4);
  // The same ttyS0 that a console list would rule out is a port here, as setConsole was not
  // called.
  EXPECT_EQ(scan(), (std::vector<PortEntry>{entry(1, "ttyS0")}));
}

TEST_F(FakeSysfs, NumbersAtMostSixteenPorts) {
  for (int n = 0; n < 20; ++n) {
    addTty("ttyUSB" + std::to_string(n), "usb1/1-" + std::to_string(n));
  }
  const auto entries = scan();
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries.front(), entry(1, "ttyUSB0"));
  // The cut comes after sorting by number. Sorted by text, ttyUSB10 to ttyUSB19 would follow
  // ttyUSB1 and the sixteenth would be ttyUSB5.
  EXPECT_EQ(entries.back(), entry(16, "ttyUSB15"));
}

TEST_F(FakeSysfs, MissingTreeGivesNoPorts) {
  EXPECT_TRUE(talmir::platform::serialDevicePaths((root_ / "absent").string()).empty());
}

TEST_F(FakeSysfs, DescriptionCarriesTheUsbProductName) {
  // The product is set on usb1/1-1, two levels above this tty's directory but one above that of
  // ttyACM0, so the search for it cannot rely on a fixed depth.
  addTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
  setProduct("usb1/1-1", "FT232R USB UART");
  addTty("ttyACM0", "usb1/1-3/1-3:1.0");
  setProduct("usb1/1-3", "Arduino Uno");
  addTty("ttyS2", "pnp0/00:02", 4);
  for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS2"}) {
    writeFile(root_ / "dev" / name, "");
  }
  const fs::path byId = root_ / "dev" / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0";
  fs::create_directories(byId.parent_path());
  fs::create_symlink(root_ / "dev" / "ttyUSB0", byId);

  const std::string dev = devDir();
  EXPECT_EQ(talmir::platform::describeDevice(ttyRoot(), dev + "/ttyUSB0"),
            dev + "/ttyUSB0 - FT232R USB UART");
  EXPECT_EQ(talmir::platform::describeDevice(ttyRoot(), dev + "/ttyACM0"),
            dev + "/ttyACM0 - Arduino Uno");
  // The product is found through the link's target, while the text keeps the path that was asked
  // for.
  EXPECT_EQ(talmir::platform::describeDevice(ttyRoot(), byId.string()),
            byId.string() + " - FT232R USB UART");
  // ttyS2 has no product and the missing device has no file either; both are described by the bare
  // path, without a trailing dash.
  EXPECT_EQ(talmir::platform::describeDevice(ttyRoot(), dev + "/ttyS2"), dev + "/ttyS2");
  EXPECT_EQ(talmir::platform::describeDevice(ttyRoot(), dev + "/missing"), dev + "/missing");
}

// TALMIR_PORTS, set or not, decides where the map comes from.
class PortsVariable : public FakeSysfs {
 protected:
  void SetUp() override {
    FakeSysfs::SetUp();
    // With an adapter in the tree, a scan made where the variable should decide would show up as
    // an extra COM1.
    addTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
  }
  talmir::testsupport::ScopedVariable variable_{"TALMIR_PORTS"};
};

TEST_F(PortsVariable, SetButEmptyMeansNoPorts) {
  ::setenv("TALMIR_PORTS", "", 1);
  EXPECT_TRUE(PortMap::fromEnvironment(ttyRoot()).entries().empty());
}

TEST_F(PortsVariable, SetIsTheWholeMap) {
  ::setenv("TALMIR_PORTS", "COM7=/dev/pts/9", 1);
  const PortMap map = PortMap::fromEnvironment(ttyRoot());
  EXPECT_EQ(map.entries(), (std::vector<PortEntry>{{"COM7", "/dev/pts/9"}}));
  EXPECT_FALSE(map.followsSystem());
}

TEST_F(PortsVariable, UnsetScansSysfs) {
  ::unsetenv("TALMIR_PORTS");
  const PortMap map = PortMap::fromEnvironment(ttyRoot());
  EXPECT_EQ(map.entries(), (std::vector<PortEntry>{{"COM1", "/dev/ttyUSB0"}}));
  EXPECT_TRUE(map.followsSystem());
}

// The system's map as devices come and go: scans after the first, each a
// list of device paths in the scan's order.
struct FollowCase {
  const char* name;
  std::vector<std::string> first;
  // Fed to follow() in order; expected is compared once, after the last of them.
  std::vector<std::vector<std::string>> later;
  std::vector<PortEntry> expected;
};

// Both ends are included: 0 to 15 gives sixteen paths, 0 to 16 one more than there are names.
std::vector<std::string> Devices(const char* prefix, int from, int to) {
  std::vector<std::string> paths;
  for (int n = from; n <= to; ++n) paths.push_back(std::string(prefix) + std::to_string(n));
  return paths;
}

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PortMapFollow : public testing::TestWithParam<FollowCase> {};

TEST_P(PortMapFollow, KeepsEachDeviceOnItsName) {
  PortMap map = PortMap::ofSystem(GetParam().first);
  for (const auto& scan : GetParam().later) map.follow(scan);
  EXPECT_EQ(map.entries(), GetParam().expected);
}

// The size is read before the entry is added, so the first path gets COM1.
std::vector<PortEntry> Numbered(const std::vector<std::string>& paths) {
  std::vector<PortEntry> entries;
  for (const auto& path : paths) entries.push_back({"COM" + std::to_string(entries.size() + 1), path});
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Scans, PortMapFollow,
    testing::Values(
        FollowCase{"NewDeviceTakesTheNextName", {"/dev/ttyS0"}, {{"/dev/ttyS0", "/dev/ttyUSB0"}},
                   {{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyUSB0"}}},
        // A scan puts ttyACM0 after ttyUSB1; the names stay where they were.
        FollowCase{"DeviceBeforeOthersInTheScanDoesNotRenumberThem",
                   {"/dev/ttyUSB1", "/dev/ttyACM0"}, {{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"}},
                   {{"COM1", "/dev/ttyUSB1"}, {"COM2", "/dev/ttyACM0"}, {"COM3", "/dev/ttyUSB0"}}},
        FollowCase{"GoneDeviceKeepsItsNameAndGetsItBack",
                   {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"},
                   {{"/dev/ttyS0", "/dev/ttyUSB1"}, {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"}},
                   {{"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyUSB0"}, {"COM3", "/dev/ttyUSB1"}}},
        FollowCase{"NewDeviceLeavesAGoneDevicesNameWhileOthersAreFree",
                   {"/dev/ttyUSB0", "/dev/ttyUSB1"}, {{"/dev/ttyUSB1", "/dev/ttyACM0"}},
                   {{"COM1", "/dev/ttyUSB0"}, {"COM2", "/dev/ttyUSB1"}, {"COM3", "/dev/ttyACM0"}}},
        FollowCase{"AllSixteenGivenTheLowestGoneNameIsTaken", Devices("/dev/ttyUSB", 0, 15),
                   {Plus(Plus(Devices("/dev/ttyUSB", 0, 3), Devices("/dev/ttyUSB", 5, 6)),
                         Plus(Devices("/dev/ttyUSB", 8, 15), {"/dev/ttyACM0"}))},
                   [] {
                     auto entries = Numbered(Devices("/dev/ttyUSB", 0, 15));
                     // The later scan lacks ttyUSB4 and ttyUSB7, which hold COM5 and COM8. With no
                     // name unused, ttyACM0 takes the lower, COM5 at index 4, and COM8 stays with
                     // the absent ttyUSB7.
                     entries[4].device = "/dev/ttyACM0";
                     return entries;
                   }()},
        FollowCase{"AllSixteenThereANewDeviceGetsNoName", Devices("/dev/ttyUSB", 0, 15),
                   {Devices("/dev/ttyUSB", 0, 16)}, Numbered(Devices("/dev/ttyUSB", 0, 15))}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PortMapFollowFixed, MapOfTheVariableStaysAsItIs) {
  PortMap map = PortMap::parse("COM3=/dev/pts/4");
  // Fifteen names are still unused here, so the new device is left out because the map came from
  // text, not for want of a name.
  map.follow({"/dev/ttyUSB0"});
  EXPECT_EQ(map.entries(), (std::vector<PortEntry>{{"COM3", "/dev/pts/4"}}));
}

}  // namespace
