#pragma once
// The program's shared state for the length of one test or benchmark run:
// no port open, idle, pattern 0x55, and the port layer given (or the one in
// place). At the end the open port is closed, through the same layer, and
// the state is as at the start, with the default (POSIX) layer back.
//
// Make it on the test's main thread while no other thread uses the layer,
// and before anything that may open a port (a worker, a window).

#include "platform/port_api.h"

namespace talmir::testsupport {

class ProgramState {
 public:
  // `ports`: the layer to install, nullptr to keep the one installed.
  explicit ProgramState(platform::PortApi* ports = nullptr);
  ~ProgramState();
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
};

}  // namespace talmir::testsupport
