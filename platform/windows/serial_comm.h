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

// Each port's friendly name by its COM name ("USB Serial Port (COM3)"),
// for the ports that have one.
std::map<std::string, std::string> comFriendlyNames();

// The device path that opens port `name` ("\\.\COM3"); a value of
// TALMIR_PORTS may give "COM3" or the path itself.
std::string comDevicePath(const std::string& name);

}  // namespace talmir::platform
