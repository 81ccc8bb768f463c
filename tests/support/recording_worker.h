#pragma once
// A worker that only records what it is asked, for the handlers' tests: no
// thread runs, so every port call in the log comes from the handlers. Its
// calls go into the in-memory ports' log, where they fall among the port
// calls ("suspend", "resume", "run 1 mode 3 0", "end run", "pattern changed").

#include <cstdint>
#include <utility>
#include <vector>

#include "generator/worker_control.h"
#include "tests/support/fake_ports.h"

namespace talmir::testsupport {

class RecordingWorker final : public generator::WorkerControl {
 public:
  explicit RecordingWorker(FakePorts& ports) : ports_(ports) {}

  void Suspend() override;
  void Resume() override;
  void BeginRun(std::uint64_t run, std::int32_t mode, int seriesFrames) override;
  void EndRun() override;
  void PatternChanged() override;

  int suspends() const { return suspends_; }
  int resumes() const { return resumes_; }
  // Suspends not resumed yet, and the most there were at once.
  int held() const { return suspends_ - resumes_; }
  int maxHeld() const { return maxHeld_; }
  // Each run begun: its number and its series length.
  const std::vector<std::pair<std::uint64_t, int>>& runs() const { return runs_; }

 private:
  FakePorts& ports_;
  int suspends_ = 0;
  int resumes_ = 0;
  int maxHeld_ = 0;
  std::vector<std::pair<std::uint64_t, int>> runs_;
};

}  // namespace talmir::testsupport
