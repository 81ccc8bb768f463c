#pragma once
// The worker: the one background thread, which feeds the open port during a
// series and a continuous stream. It sleeps until generation control
// publishes a run, and serves it until the run is over.
//
// The stream keeps the line unbroken in one of two ways. Where the driver
// counts its output queue (a UART, a USB adapter) the worker keeps a deep
// queue, topped up a few times a second and checked against the driver's
// count at every top-up, so neither a busy machine nor a line a little faster
// than nominal can run it dry; a new pattern replaces the queue at once (the
// UART's FIFO, which no purge reaches, keeps the train going meanwhile), and
// Stop purges it. Where the driver counts nothing (a pseudo-terminal) a
// purge could not take back what was written, so the stream is paced on the
// clock a few frames ahead of the line (StreamPacer).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "generator/series_progress.h"
#include "generator/worker_control.h"
#include "generator/worker_gate.h"
#include "platform/port_api.h"

namespace talmir::generator {

// Hands `call` to the main thread, which runs it the next time it handles
// events. Must not wait for the call.
using PostToMain = std::function<void(std::function<void()> call)>;

// The calls the worker has run on the main thread, each with the run it
// belongs to. The worker waits until the call has run, or until it is released.
struct WorkerEvents {
  std::function<void(std::uint64_t run)> seriesDone;  // the series has left the port
  std::function<void(std::uint64_t run)> portFailed;  // the port takes no more output, or hung up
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

  void Suspend() override;
  void Resume() override;
  void BeginRun(std::uint64_t run, std::int32_t mode, int seriesFrames) override;
  // Also fixes the progress where the line is, before Stop purges.
  void EndRun() override;
  // Main thread. With a deep stream running: has the worker discard its
  // queue and queue the new pattern in its place, and waits until it has.
  void PatternChanged() override;

  // How far the series or stream now going has got; any thread may read it.
  const SeriesProgress& progress() const { return progress_; }

  static constexpr std::size_t kBufferSize = 10000;
  static_assert(kBufferSize >= kMaxSeries);
  // The deep stream's queue: topped up to kDeepFill frames whenever it has
  // drained to kDeepLow (89 ms of margin at 115200, more at lower rates).
  static constexpr int kDeepFill = 2048;
  static constexpr int kDeepLow = 1024;

 private:
  using Run = WorkerGate::Run;
  using Outcome = WorkerGate::Outcome;
  enum class Next { Restart, Over, Released };

  void Execute();
  // One series, handed over to the main thread at its end. False once released.
  bool SendSeries(const Run& run);
  // The stream, as long as its run goes on. False once released.
  bool SendStream(const Run& run);
  // Until a Suspend (Restart), the end of the run or the release.
  // `line`: the port's settings, for the time its frames take.
  Next StreamDeep(std::uint64_t run, const platform::PortSettings& line, std::uint64_t suspends);
  Next StreamPaced(std::uint64_t run, std::uint32_t baud, std::uint64_t suspends);
  // Has `event` of `run` run on the main thread. False once released.
  bool Hand(const std::function<void(std::uint64_t)>& event, std::uint64_t run);
  // What a port call's outcome means for the stream: nothing when it goes
  // on; Restart when a Suspend ended the call; otherwise how it ends, with
  // the dead-port hand-over for a failed call.
  std::optional<Next> StreamEnds(Outcome outcome, std::uint64_t run);

  PostToMain post_;
  WorkerEvents events_;
  std::shared_ptr<WorkerGate> gate_;
  SeriesProgress progress_;
  std::array<std::uint8_t, kBufferSize> Buffer{};
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace talmir::generator
