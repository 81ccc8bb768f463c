#pragma once
// Generation control over in-memory ports, a recording window and a worker
// that only records what it is asked: no thread runs, so every port call in
// the log comes from the handlers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "generator/generation_control.h"
#include "generator/worker_control.h"
#include "tests/support/fake_ports.h"
#include "tests/support/recording_window.h"
#include "tests/support/program_state.h"
#include "tests/support/recording_worker.h"

namespace talmir::gentest {

class ControlTest : public ::testing::Test {
 protected:
  ControlTest();

  // COM3 and COM5 exist; COM5 takes no rate above 9600.
  static testsupport::FakePorts::Device SlowDevice();
  // The port log from `mark` on.
  std::vector<std::string> CallsFrom(std::size_t mark) const;
  std::size_t Mark() const { return ports.calls().size(); }
  // A stream on COM3, the logs cleared afterwards.
  void StartStream();
  bool PortOpen() const;

  testsupport::FakePorts ports;
  testsupport::ProgramState state{&ports};
  RecordingWindow window;
  testsupport::RecordingWorker worker{ports};
  generator::GenerationControl control{window, worker};
};

// The port calls PreparePort makes on `port` with every step succeeding.
// `was` is the rate the port had before.
std::vector<std::string> PrepareCalls(const std::string& port, const std::string& baud,
                                      bool dtr = false, bool rts = false,
                                      const std::string& was = "9600");

}  // namespace talmir::gentest
