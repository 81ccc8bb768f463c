#include <filesystem>
#include <ostream>

#include "cli/commands.h"
#include "cli/one_line.h"
#include "cli/port_line.h"
#include "platform/by_id_link.h"
#include "platform/device_identity.h"
#include "platform/port_api.h"
#include "serial/port_listing.h"

namespace talmir::cli {
namespace {

// The sysfs identity of the tty that `path` leads to; empty for a device
// sysfs does not list (a pseudo-terminal).
platform::DeviceIdentity IdentityOf(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path device = std::filesystem::canonical(path, ec);
  if (ec) return {};
  return platform::identifyDevice("/sys/class/tty", device.filename().string());
}

}  // namespace

int RunList(std::ostream& out) {
  const serial::PortListing list = serial::ListPorts();
  for (const serial::ListedPort& port : list.ports) {
    const std::string path = platform::ports().devicePath(port.name);
    out << PortLine(port, platform::byIdLink(path), IdentityOf(path)) << '\n';
  }
  if (!list.unavailable.empty()) out << "Not available:\n";
  for (const serial::UnavailablePort& port : list.unavailable) out << OneLine(serial::UnavailableText(port)) << '\n';
  out << std::flush;
  return kExitSent;
}

}  // namespace talmir::cli
