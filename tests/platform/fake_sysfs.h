#pragma once
// A sysfs tree in a temporary directory, for the tests of what the port layer
// reads from sysfs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/port_map.h"
#include "platform/linux/sysfs_scan.h"

namespace talmir::testsupport {

namespace fs = std::filesystem;
using talmir::platform::PortEntry;

// A sysfs tty class directory, built as the kernel lays it out: a tty with
// hardware behind it has a `device` link into /sys/devices.
class FakeSysfs : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("talmir-sysfs-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(tty());
    fs::create_directories(root_ / "dev");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path tty() const { return root_ / "class" / "tty"; }
  std::string ttyRoot() const { return tty().string(); }
  std::string devDir() const { return (root_ / "dev").string(); }

  static void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  }

  // A tty whose device lies at devices/<devicePath>; `type` only for ttyS.
  void addTty(const std::string& name, const std::string& devicePath,
              std::optional<int> uartType = std::nullopt) {
    const fs::path device = root_ / "devices" / devicePath;
    fs::create_directories(device);
    fs::create_directories(tty() / name);
    fs::create_directory_symlink(device, tty() / name / "device");
    if (uartType) writeFile(tty() / name / "type", std::to_string(*uartType));
  }
  void addVirtualTty(const std::string& name) { fs::create_directories(tty() / name); }
  void setConsole(const std::string& active) { writeFile(tty() / "console" / "active", active); }
  void setProduct(const std::string& devicePath, const std::string& product) {
    writeFile(root_ / "devices" / devicePath / "product", product);
  }
  // A file of the device at devices/<devicePath>.
  void setAttribute(const std::string& devicePath, const std::string& name,
                    const std::string& text) {
    writeFile(root_ / "devices" / devicePath / name, text);
  }
  // The device at devices/<devicePath> belongs to `bus` and, with a
  // non-empty `driver`, is bound to it: the `subsystem` and `driver` links.
  void bind(const std::string& devicePath, const std::string& bus, const std::string& driver) {
    const fs::path device = root_ / "devices" / devicePath;
    const fs::path busDir = root_ / "bus" / bus;
    fs::create_directories(device);
    fs::create_directories(busDir / "drivers");
    fs::create_directory_symlink(busDir, device / "subsystem");
    if (driver.empty()) return;
    fs::create_directories(busDir / "drivers" / driver);
    fs::create_directory_symlink(busDir / "drivers" / driver, device / "driver");
  }

  std::vector<PortEntry> scan() const {
    return talmir::platform::PortMap::ofSystem(talmir::platform::serialDevicePaths(ttyRoot(), devDir()))
        .entries();
  }
  PortEntry entry(int n, const std::string& ttyName) const {
    return {"COM" + std::to_string(n), devDir() + "/" + ttyName};
  }

  fs::path root_;
};

}  // namespace talmir::testsupport
