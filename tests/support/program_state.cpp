#include "tests/support/program_state.h"

#include "generator/gen_state.h"
#include "serial/serial_port.h"

namespace talmir::testsupport {

namespace {

// Through the layer in place: the open port is closed, PortDCB zero, idle,
// pattern 0x55.
void ResetProgramState() {
  serial::ResetPortState();
  generator::ResetGenState();
}

}  // namespace

ProgramState::ProgramState(platform::PortApi* ports) {
  if (ports != nullptr) platform::installPorts(ports);
  ResetProgramState();
}

ProgramState::~ProgramState() {
  ResetProgramState();
  platform::installPorts(nullptr);
}

}  // namespace talmir::testsupport
