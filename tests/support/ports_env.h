#pragma once
// The POSIX port layer for one test, with its port map taken from a text.
//
// For its lifetime TALMIR_PORTS holds `map` (for example
// "COM3=/dev/pts/4;COM5=/dev/pts/7") and platform::ports() is a fresh
// PosixPorts that read it, with the program's shared state as at its start
// (ProgramState); afterwards the former value of TALMIR_PORTS and the
// default layer are back, the port the test left open closed. The layer keeps its UUCP lock files in a
// fresh directory of its own, removed with it, so that no test touches the
// system's. Create it on the test's main thread while no other thread uses
// the layer.

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/posix_ports.h"
#include "tests/support/program_state.h"
#include "tests/support/scoped_variable.h"

namespace talmir::testsupport {

class PortsEnv {
 public:
  explicit PortsEnv(const std::string& map);
  // With the devices' sysfs folders at `sysfsTty` and their UART drivers'
  // records reached through `uartIo`, so that a pseudo-terminal can stand
  // in for a UART.
  PortsEnv(const std::string& map, const std::string& sysfsTty, platform::UartIo& uartIo);
  ~PortsEnv();
  PortsEnv(const PortsEnv&) = delete;
  PortsEnv& operator=(const PortsEnv&) = delete;

  // The layer installed, for calls the PortApi interface does not have.
  platform::PosixPorts& ports() { return *ports_; }
  // Where the layer looks for lock files and puts its own.
  const std::string& lockDir() const { return lockDir_; }

 private:
  ScopedVariable variable_{"TALMIR_PORTS"};
  std::string lockDir_;
  std::unique_ptr<platform::PosixPorts> ports_;
  std::optional<ProgramState> state_;  // last: it closes the port through the layer
};

// "COM3=/dev/pts/4": one item of a port map.
std::string mapItem(const std::string& name, const std::string& path);

}  // namespace talmir::testsupport
