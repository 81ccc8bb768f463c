#include "serial/port_probe.h"

#include <cerrno>

#include "platform/port_api.h"

namespace talmir::serial {

void ProbePorts(std::vector<std::string>& items, std::vector<RefusedPort>& refused) {
  std::vector<std::string> names;
  for (int n = 1; n <= 16; ++n) {
    std::string name = "COM" + std::to_string(n);
    if (name != OpenPortName()) names.push_back(std::move(name));
  }
  const std::vector<int> errors = platform::ports().probe(names);
  std::size_t next = 0;
  for (int n = 1; n <= 16; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (name == OpenPortName()) {
      items.push_back(name);
      continue;
    }
    const int error = errors.at(next++);
    if (error == 0) {
      items.push_back(name);
    } else if (error != ENOENT && !platform::ports().describe(name).empty()) {
      // As at start-up: a device that is not there is simply absent.
      refused.push_back({name, error});
    }
  }
}

}  // namespace talmir::serial
