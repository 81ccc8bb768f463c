#pragma once
// A sysfs tty folder in which a pseudo-terminal's slave ("/dev/pts/4" is
// tty "4") is an FT232R on ftdi_sio, as the port layer reads a device's
// identity: the layer then answers for the pty as for that adapter, while a
// pty stores any rate exactly, so the rate it was set to can be read back.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/support/temp_dir.h"

namespace talmir::testsupport {

class AdapterSysfs {
 public:
  explicit AdapterSysfs(const std::string& ttyName) {
    namespace fs = std::filesystem;
    const fs::path adapter = dir_.path() / "devices" / "usb1" / "1-2";
    const fs::path port = adapter / "1-2:1.0" / ("tty" + ttyName);
    const fs::path bus = dir_.path() / "bus" / "usb-serial";
    fs::create_directories(port);
    fs::create_directories(bus / "drivers" / "ftdi_sio");
    fs::create_directory_symlink(bus, port / "subsystem");
    fs::create_directory_symlink(bus / "drivers" / "ftdi_sio", port / "driver");
    for (const auto& [name, text] : {std::pair{"idVendor", "0403"}, {"idProduct", "6001"}, {"bcdDevice", "0600"},
                                     {"product", "FT232R USB UART"}})
      std::ofstream(adapter / name) << text << "\n";
    fs::create_directories(tty() / ttyName);
    fs::create_directory_symlink(port, tty() / ttyName / "device");
  }

  // The folder that stands for /sys/class/tty.
  std::filesystem::path tty() const { return dir_.path() / "class" / "tty"; }

 private:
  TempDir dir_{"adapter-sysfs"};
};

}  // namespace talmir::testsupport
