#include "tests/support/ports_env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/port_map.h"

namespace talmir::testsupport {

PortsEnv::PortsEnv(const std::string& map) : PortsEnv(map, "/sys/class/tty", platform::systemUartIo()) {}

PortsEnv::PortsEnv(const std::string& map, const std::string& sysfsTty, platform::UartIo& uartIo) {
  lockDir_ = (std::filesystem::temp_directory_path() / "talmir-lock-XXXXXX").string();
  if (::mkdtemp(lockDir_.data()) == nullptr) {
    throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
  }
  ::setenv("TALMIR_PORTS", map.c_str(), 1);
  ports_ = std::make_unique<platform::PosixPorts>(platform::PortMap::fromEnvironment(), lockDir_, sysfsTty,
                                                  uartIo);
  state_.emplace(ports_.get());
}

PortsEnv::~PortsEnv() {
  state_.reset();
  ports_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(lockDir_, ignored);
}

std::string mapItem(const std::string& name, const std::string& path) {
  return name + "=" + path;
}

}  // namespace talmir::testsupport
