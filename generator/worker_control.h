#pragma once
// What the main thread's handlers need of the worker.

#include <cstdint>

namespace talmir::generator {

class WorkerControl {
 public:
  virtual ~WorkerControl() = default;
  // From the return of Suspend until the matching Resume the worker makes no
  // port call: a call it had begun has been ended before Suspend returns.
  // Suspensions nest.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The run about to start, as one value: the number generation control
  // gave it (the worker hands it back with its end-of-series and
  // port-failure calls), its mode (gmSeries or gmContinuous) and, for a
  // series, its number of frames. Called once the port is ready.
  virtual void BeginRun(std::uint64_t run, std::int32_t mode, int seriesFrames) = 0;
  // The run is over: a port call the worker is making for it ends, and it
  // starts none.
  virtual void EndRun() = 0;
  // Pattern has just changed: a stream that keeps a deep queue replaces what
  // it has queued, so the new pattern reaches the line within the UART's FIFO.
  virtual void PatternChanged() = 0;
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
