#pragma once
// Which device each port name (COM1..COM16) stands for.
//
// TALMIR_PORTS, when it is set at all, is the whole map: items "NAME=PATH"
// separated by ';', for example "COM3=/dev/pts/4;COM5=/dev/ttyUSB0". Names it
// does not list do not exist, so an empty value means no ports. Items that
// are not of that form, or whose name is not COM1..COM16, are ignored; of two
// items with the same name the first counts.
//
// Without TALMIR_PORTS the serial devices that sysfs lists are numbered
// COM1, COM2, ... (see sysfs_scan.h). Building a map never opens a device.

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
  explicit PortMap(std::vector<PortEntry> entries);

  // From TALMIR_PORTS if set, else from a scan of `sysfsTty`.
  static PortMap fromEnvironment(const std::string& sysfsTty = "/sys/class/tty");
  // The map a TALMIR_PORTS value describes.
  static PortMap parse(std::string_view text);

  // The device behind `name`; empty when the name stands for none.
  std::string device(const std::string& name) const;
  const std::vector<PortEntry>& entries() const { return entries_; }

 private:
  std::vector<PortEntry> entries_;
};

// True for "COM1".."COM16" exactly (no leading zeros, nothing around it).
bool isPortName(std::string_view name);

}  // namespace talmir::platform
