#include <ostream>

#include "cli/commands.h"
#include "cli/one_line.h"
#include "serial/port_listing.h"

namespace talmir::cli {

int RunList(std::ostream& out) {
  const serial::PortListing list = serial::ListPorts();
  for (const serial::ListedPort& port : list.ports) out << port.name << '\t' << port.device << '\n';
  if (!list.unavailable.empty()) out << "Not available:\n";
  for (const serial::UnavailablePort& port : list.unavailable) out << OneLine(serial::UnavailableText(port)) << '\n';
  out << std::flush;
  return kExitSent;
}

}  // namespace talmir::cli
