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

class TGenThread final : public WorkerControl {
 public:
  // Starts the thread at once. At the end of each series the worker posts
  // seriesDone(series) to the main thread and waits until it has run, or until
  // the worker is released.
  TGenThread(PostToMain post, std::function<void(std::uint64_t series)> seriesDone);
  // The release at close (after Stop and Suspend): ends every wait of the
  // worker and returns promptly whatever it was doing. The worker makes no
  // port call and runs no callback afterwards.
  ~TGenThread() override;

  TGenThread(const TGenThread&) = delete;
  TGenThread& operator=(const TGenThread&) = delete;

  void Suspend() override;
  void Resume() override;
  void ArmSeries(int frames, std::uint64_t series) override;
};

}  // namespace talmir::generator
