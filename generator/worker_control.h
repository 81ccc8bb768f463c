#pragma once
// What the main thread's handlers need of the worker.

#include <cstdint>

namespace talmir::generator {

class WorkerControl {
 public:
  virtual ~WorkerControl() = default;
  // From the return of Suspend until the matching Resume the worker makes no
  // port call: a call it had begun is ended (a purge with abort) before
  // Suspend returns. Suspensions nest.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The run about to start: the number generation control gave it, which the
  // worker hands back with its end-of-series and port-failure calls, and for
  // a series its number of frames. Called on the main thread before GenMode
  // becomes gmSeries or gmContinuous.
  virtual void BeginRun(std::uint64_t run, int seriesFrames) = 0;
};

// Holds the worker for as long as it lives, so that every way out of a
// reconfiguration, an escaping error included, resumes it exactly once.
class WorkerHold {
 public:
  explicit WorkerHold(WorkerControl& worker) : worker_(worker) { worker_.Suspend(); }
  ~WorkerHold() { worker_.Resume(); }
  WorkerHold(const WorkerHold&) = delete;
  WorkerHold& operator=(const WorkerHold&) = delete;

 private:
  WorkerControl& worker_;
};

}  // namespace talmir::generator
