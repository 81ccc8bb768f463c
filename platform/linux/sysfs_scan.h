#pragma once
// The serial devices of this machine, found in sysfs without opening any.

#include <string>
#include <vector>

namespace talmir::platform {

// The paths of the serial devices under `sysfsTty` (normally
// /sys/class/tty), each `devDir`/<name>. A device counts when it has a
// `device` link (virtual terminals and pseudo-terminals have none); legacy
// ttyS ports with no UART behind them (`type` 0) and the devices that carry
// the kernel console (`console/active`) are left out. Order: ttyS, ttyUSB,
// ttyACM, then the others, each by number; PortMap::ofSystem numbers them.
std::vector<std::string> serialDevicePaths(const std::string& sysfsTty,
                                           const std::string& devDir = "/dev");

// The first line of the sysfs attribute `file`, without trailing blanks;
// empty when it cannot be read.
std::string sysfsAttribute(const std::string& file);

// The sysfs directory of the USB device above tty `ttyName` ("ttyUSB0"), the
// one with its descriptors (idVendor, product, ...), found by walking up from
// the tty's device; empty when the tty is not on USB.
std::string usbDeviceDir(const std::string& sysfsTty, const std::string& ttyName);

// The USB product name of tty `ttyName`, read in usbDeviceDir; empty when it
// has none.
std::string usbProductName(const std::string& sysfsTty, const std::string& ttyName);

// "PATH" or "PATH - PRODUCT" for the device at `path` (links are followed to
// find the tty's name).
std::string describeDevice(const std::string& sysfsTty, const std::string& path);

}  // namespace talmir::platform
