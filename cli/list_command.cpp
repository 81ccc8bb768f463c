#include <ostream>

#include "cli/commands.h"
#include "cli/one_line.h"
#include "cli/port_line.h"
#include "platform/by_id_link.h"
#include "platform/device_identity.h"
#include "platform/port_api.h"
#include "serial/port_listing.h"

namespace talmir::cli {

int RunList(std::ostream& out) {
  const serial::PortListing list = serial::ListPorts();
  for (const serial::ListedPort& port : list.ports) {
    const std::string path = platform::ports().devicePath(port.name);
    out << PortLine(port, platform::byIdLink(path), platform::identifyDeviceAt(path)) << '\n';
  }
  if (!list.unavailable.empty()) out << "Not available:\n";
  for (const serial::UnavailablePort& port : list.unavailable) out << OneLine(serial::UnavailableText(port)) << '\n';
  out << std::flush;
  return kExitSent;
}

}  // namespace talmir::cli
