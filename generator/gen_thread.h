#pragma once
// The worker: the one background thread, which feeds the open port during a
// series and a continuous stream. It polls GenMode every 10 ms.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "generator/worker_control.h"
#include "generator/worker_gate.h"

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
  // port call and runs no callback afterwards; a call it had posted to the
  // main thread does nothing when it runs.
  ~TGenThread() override;

  TGenThread(const TGenThread&) = delete;
  TGenThread& operator=(const TGenThread&) = delete;

  // Returns once the worker is parked; a port call it was making has been
  // ended by an abort (kPurgeTxAbort alone) of the open port, so from here
  // on it makes no call at all until the matching Resume.
  void Suspend() override;
  void Resume() override;
  void BeginRun(std::uint64_t run, int seriesFrames) override;

  static constexpr std::size_t kBufferSize = 10000;
  static constexpr int kMaxSeries = 9999;

 private:
  void Execute();
  // One series, handed over to the main thread at its end. False once released.
  bool SendSeries();
  // Waits until `until` unless series `run` ends first. False once released.
  bool AwaitLine(std::uint64_t run, std::chrono::steady_clock::time_point until);
  // The stream, as long as its run goes on. False once released.
  bool SendStream();
  // Has `event` of `run` run on the main thread. False once released.
  bool Hand(const std::function<void(std::uint64_t)>& event, std::uint64_t run);

  PostToMain post_;
  WorkerEvents events_;
  std::shared_ptr<WorkerGate> gate_;
  std::array<std::uint8_t, kBufferSize> Buffer{};
  std::uint32_t BytesWritten = 0;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace talmir::generator
