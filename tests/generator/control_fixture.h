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
#include "recording_window.h"
#include "tests/support/program_state.h"

namespace talmir::gentest {

// Notes its calls in the port log, where they fall among the port calls.
class RecordingWorker final : public generator::WorkerControl {
 public:
  explicit RecordingWorker(testsupport::FakePorts& ports) : ports_(ports) {}
  void Suspend() override;
  void Resume() override;
  void BeginRun(std::uint64_t run, std::int32_t mode, int seriesFrames) override;
  void EndRun() override;
  void PatternChanged() override;

  int depth = 0;  // Suspends not resumed yet
  std::vector<std::pair<std::uint64_t, int>> runs;

 private:
  testsupport::FakePorts& ports_;
};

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
  RecordingWorker worker{ports};
  generator::GenerationControl control{window, worker};
};

// The port calls PreparePort makes on `port` with every step succeeding.
// `was` is the rate the port had before.
std::vector<std::string> PrepareCalls(const std::string& port, const std::string& baud,
                                      bool dtr = false, bool rts = false,
                                      const std::string& was = "9600");

}  // namespace talmir::gentest
