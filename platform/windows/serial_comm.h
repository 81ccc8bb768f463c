#pragma once
// The COM ports Windows knows, without opening any: the names the serial
// drivers publish under HARDWARE\DEVICEMAP\SERIALCOMM, and the product names
// Device Manager shows for them (SetupAPI's friendly names).

#include <map>
#include <string>
#include <vector>

namespace talmir::platform {

// "COM1".."COM16" that the system lists now, in the order of their numbers.
std::vector<std::string> systemComPorts();

// A present device of the Ports class that has a COM name.
struct ComDevice {
  std::string name;          // its PortName, "COM3"
  std::string friendlyName;  // Device Manager's "USB Serial Port (COM3)"; may be empty
  unsigned long node = 0;    // its device node (DEVINST), for the configuration manager
};
std::vector<ComDevice> comDevices();

// Each port's friendly name by its COM name, for the ports that have one.
std::map<std::string, std::string> comFriendlyNames();

// The device path that opens port `name` ("\\.\COM3"); a value of
// TALMIR_PORTS may give "COM3" or the path itself.
std::string comDevicePath(const std::string& name);

}  // namespace talmir::platform
