#include "tests/support/program_state.h"

#include "generator/gen_state.h"
#include "serial/serial_port.h"

namespace talmir::testsupport {

ProgramState::ProgramState(platform::PortApi* ports) {
  if (ports != nullptr) platform::installPorts(ports);
  serial::ResetPortState();
  generator::ResetGenState();
}

ProgramState::~ProgramState() {
  serial::ResetPortState();
  generator::ResetGenState();
  platform::installPorts(nullptr);
}

}  // namespace talmir::testsupport
