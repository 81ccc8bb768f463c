#pragma once
// What the main thread's handlers need of the worker.

#include <cstdint>

namespace talmir::generator {

class WorkerControl {
 public:
  virtual ~WorkerControl() = default;
  // From the return of Suspend until the matching Resume the worker starts no
  // further step. A port call it had begun may finish, or be ended by the
  // caller's purge. Suspensions nest.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The run about to start: the number generation control gave it, which the
  // worker hands back with its end-of-series and port-failure calls, and for
  // a series its number of frames. Called on the main thread before GenMode
  // becomes gmSeries or gmContinuous.
  virtual void BeginRun(std::uint64_t run, int seriesFrames) = 0;
};

}  // namespace talmir::generator
