#include "tests/support/program_state.h"

#include "generator/gen_state.h"
#include "serial/serial_port.h"

namespace talmir::testsupport {

void ResetProgramState() {
  serial::ResetPortState();
  generator::ResetGenState();
}

ProgramState::ProgramState(platform::PortApi* ports) {
  if (ports != nullptr) platform::installPorts(ports);
  ResetProgramState();
}

ProgramState::~ProgramState() {
  ResetProgramState();
  platform::installPorts(nullptr);
}

}  // namespace talmir::testsupport
