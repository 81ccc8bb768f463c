#include "serial/port_probe.h"

#include <cerrno>

#include "platform/port_api.h"

namespace talmir::serial {

void ProbePorts(std::vector<std::string>& items, std::vector<RefusedPort>& refused) {
  std::vector<std::string> names;
  for (int n = 1; n <= 16; ++n) {
    std::string name = "COM" + std::to_string(n);
    if (name != Opening().name) names.push_back(std::move(name));
  }
  const std::vector<platform::PortRefusal> reasons = platform::ports().probeReasons(names);
  std::size_t next = 0;
  for (int n = 1; n <= 16; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (name == Opening().name) {
      items.push_back(name);
      continue;
    }
    const platform::PortRefusal& why = reasons.at(next++);
    if (why.error == 0) {
      items.push_back(name);
    } else if (platform::ports().describe(name).empty()) {
      // A name that stands for nothing is no port at all.
    } else if (why.error != ENOENT || !why.path.empty()) {
      // A system device that is not there is simply absent; the layer
      // names a path the user mapped by hand, so that a typo in it shows.
      refused.push_back({name, why.error, why});
    }
  }
}

}  // namespace talmir::serial
