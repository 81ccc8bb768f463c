#include "tests/support/ports_env.h"

#include <cstdlib>

#include "platform/port_map.h"

namespace talmir::testsupport {

PortsEnv::PortsEnv(const std::string& map) {
  if (const char* old = std::getenv("TALMIR_PORTS")) former_ = old;
  ::setenv("TALMIR_PORTS", map.c_str(), 1);
  ports_ = std::make_unique<platform::PosixPorts>(platform::PortMap::fromEnvironment());
  platform::installPorts(ports_.get());
}

PortsEnv::~PortsEnv() {
  platform::installPorts(nullptr);
  ports_.reset();
  if (former_) {
    ::setenv("TALMIR_PORTS", former_->c_str(), 1);
  } else {
    ::unsetenv("TALMIR_PORTS");
  }
}

std::string mapItem(const std::string& name, const std::string& path) {
  return name + "=" + path;
}

}  // namespace talmir::testsupport
