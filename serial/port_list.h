#pragma once
// The ports as the user is shown them: the names that open, each with the
// device behind it, and the devices that exist but would not open, with the
// system's reason. The window's port list and its tooltip and the command
// line's list give the same texts.

#include <string>
#include <string_view>
#include <vector>

namespace talmir::serial {

struct ListedPort {
  std::string name;    // "COM3"
  std::string device;  // "/dev/ttyUSB0 - FT232R USB UART", as the port layer describes it
};

struct UnavailablePort {
  std::string name;
  std::string device;
  std::string reason;  // PortErrorText of why it would not open
};

struct PortList {
  std::vector<ListedPort> ports;  // in ascending order of their numbers
  std::vector<UnavailablePort> unavailable;
};

// Probes COM1..COM16 with EnumPorts; no port is open afterwards.
PortList ListPorts();

// "COM2 (/dev/pts/7): Device or resource busy." and the reason's hint on the
// next line.
std::string UnavailableText(const UnavailablePort& port);

// The port list's tooltip: `device` (the selected port's; empty when none is
// selected), then "Not available:" and one entry per device that would not
// open, a line each.
std::string PortTip(std::string_view device, const std::vector<UnavailablePort>& unavailable);

}  // namespace talmir::serial
