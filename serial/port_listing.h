#pragma once
// The ports as the user is shown them: the names that open, each with the
// device behind it, and the devices that exist but would not open, with the
// system's reason. The window's port list with its tooltip and the command
// line's list give the same texts.

#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace talmir::serial {

struct ListedPort {
  std::string name;    // "COM3"
  std::string device;  // "/dev/ttyUSB0 - FT232R USB UART", as the port layer describes it
};

struct UnavailablePort {
  std::string name;
  std::string device;
  std::string reason;  // ReasonText of why it would not open
};

struct PortListing {
  std::vector<ListedPort> ports;  // in ascending order of their numbers
  std::vector<UnavailablePort> unavailable;
};

// Probes COM1..COM16 with EnumPorts; no port is open afterwards.
PortListing ListPorts();
// The list for the result of a probe (EnumPorts or ProbePorts).
PortListing DescribePorts(const std::vector<std::string>& names, const std::vector<RefusedPort>& refused);

// "COM2 (/dev/pts/7): Device or resource busy." and the reason's hint on the
// next line.
std::string UnavailableText(const UnavailablePort& port);

}  // namespace talmir::serial
