#pragma once
// The worker: the one background thread, which feeds the open port during a
// series and a continuous stream. It polls GenMode every 10 ms.

#include <cstdint>
#include <functional>

#include "generator/worker_control.h"

namespace talmir::generator {

// Hands `call` to the main thread, which runs it the next time it handles
// events. Must not wait for the call.
using PostToMain = std::function<void(std::function<void()> call)>;

// The calls the worker has run on the main thread, each with the run it
// belongs to. The worker waits until the call has run, or until it is released.
struct WorkerEvents {
  std::function<void(std::uint64_t run)> seriesDone;  // the series has left the port
  std::function<void(std::uint64_t run)> portFailed;  // the port takes no more output
};

class TGenThread final : public WorkerControl {
 public:
  // Starts the thread at once.
  TGenThread(PostToMain post, WorkerEvents events);
  // The release at close (after Stop and Suspend): ends every wait of the
  // worker and returns promptly whatever it was doing. The worker makes no
  // port call and runs no callback afterwards.
  ~TGenThread() override;

  TGenThread(const TGenThread&) = delete;
  TGenThread& operator=(const TGenThread&) = delete;

  void Suspend() override;
  void Resume() override;
  void BeginRun(std::uint64_t run, int seriesFrames) override;
};

}  // namespace talmir::generator
