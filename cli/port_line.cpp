#include "cli/port_line.h"

#include <cstdio>

namespace talmir::cli {

std::string PortLine(const serial::ListedPort& port, const std::string& byId,
                     const platform::DeviceIdentity& identity) {
  std::string line = port.name + '\t' + port.device;
  if (!byId.empty()) line += '\t' + byId;
  if (identity.vendor != 0) {
    char usb[16];
    std::snprintf(usb, sizeof usb, "%04x:%04x", identity.vendor, identity.product);
    line += '\t';
    line += usb;
  }
  return line;
}

}  // namespace talmir::cli
