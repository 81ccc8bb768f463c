#pragma once
// Which device each port name (COM1..COM16) stands for; a device's own
// path stands for itself.
//
// TALMIR_PORTS, when it is set at all, is the whole map: items "NAME=PATH"
// separated by ';', for example "COM3=/dev/pts/4;COM5=/dev/ttyUSB0". Names it
// does not list do not exist, so an empty value means no ports. Items that
// are not of that form, or whose name is not COM1..COM16, are ignored; of two
// items with the same name the first counts.
//
// Without TALMIR_PORTS, on Linux the serial devices that sysfs lists are
// numbered COM1, COM2, ... (see linux/sysfs_scan.h), and the map follows the
// devices that come and go later (follow); on Windows each COM port the system
// lists keeps its own name. Building a map never opens a device.

#include <string>
#include <string_view>
#include <vector>

namespace talmir::platform {

struct PortEntry {
  std::string name;    // "COM3"
  std::string device;  // "/dev/pts/4"

  friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

class PortMap {
 public:
  PortMap() = default;
  // A map whose names stand for these devices for good.
  explicit PortMap(std::vector<PortEntry> entries);
  // The system's serial devices, `paths` in the order of a scan, numbered
  // COM1, COM2, ...: a map that follows them.
  static PortMap ofSystem(const std::vector<std::string>& paths);

  // From TALMIR_PORTS if set, else the system's ports: on Linux a scan of
  // `sysfsTty`, on Windows the ports the system lists (the argument unused).
  static PortMap fromEnvironment(const std::string& sysfsTty = "/sys/class/tty");
  // The map a TALMIR_PORTS value describes.
  static PortMap parse(std::string_view text);

  // Whether the map follows the system's devices (made by ofSystem).
  bool followsSystem() const { return followsSystem_; }
  // Takes in a new scan of the system's devices, `paths` in its order; a
  // map that does not follow them stays as it is. A device keeps its name
  // for the whole run, one that has gone too, so that it gets the name back
  // when it returns and a name never moves to another device while the
  // first may still be open. A device new to the map takes the lowest name
  // no device has; when all sixteen are given, the lowest whose device is
  // not in the scan; else it gets none.
  void follow(const std::vector<std::string>& paths);

  // The device behind `name`; empty when the name stands for none. A path
  // (it begins with '/') stands for itself, whatever the map holds: the
  // user named the device, and it goes through the same checks at open as
  // a mapped name's device.
  std::string device(const std::string& name) const;
  const std::vector<PortEntry>& entries() const { return entries_; }

 private:
  // The lowest name `follow` may give a new device.
  std::string freeName(const std::vector<std::string>& paths) const;

  std::vector<PortEntry> entries_;
  bool followsSystem_ = false;
};

// True for "COM1".."COM16" exactly (no leading zeros, nothing around it).
bool isPortName(std::string_view name);
// True for a path a port may be named by: one from the root ("/dev/ttyUSB0",
// "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0").
bool isDevicePath(std::string_view name);

}  // namespace talmir::platform
