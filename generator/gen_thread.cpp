#include "generator/gen_thread.h"

#include <algorithm>
#include <chrono>

#include "generator/gen_state.h"
#include "generator/stream_pacer.h"
#include "platform/port_api.h"
#include "platform/realtime.h"
#include "platform/worker_rule.h"
#include "serial/serial_port.h"

namespace talmir::generator {
namespace {

using Clock = std::chrono::steady_clock;

// The paced stream wakes a chunk before the line runs dry; at 115200 that is
// under a millisecond, so the thread's wake-ups must not be rounded up by the
// kernel's default 50 us timer slack.
constexpr std::chrono::nanoseconds kTimerSlack{1000};

// A worker that is waiting for the main thread itself cannot refill; the
// click does not wait longer than this for it.
constexpr std::chrono::milliseconds kRefillWait{100};

// A port that has gone (an adapter pulled) shows only at the next port
// call, and on a slow line the deep queue's next top-up is far off (34 s at
// 300 baud): the stream looks at its port at least this often.
constexpr std::chrono::milliseconds kPortLookEvery{250};

platform::Handle Port() { return serial::PortHandle.load(); }

// A stream's write, whose count nobody follows: the deep stream goes by the
// driver's queue, the paced one by the clock.
bool WriteFrames(platform::PortApi& api, const std::uint8_t* frames, std::uint32_t count, std::stop_token stop) {
  std::uint32_t handed = 0;
  return api.write(Port(), frames, count, handed, std::move(stop));
}

// The worker's last word on a run's progress, on every way out of it.
class ProgressEnd {
 public:
  explicit ProgressEnd(SeriesProgress& progress) : progress_(progress) {}
  ~ProgressEnd() { progress_.End(); }
  ProgressEnd(const ProgressEnd&) = delete;
  ProgressEnd& operator=(const ProgressEnd&) = delete;

 private:
  SeriesProgress& progress_;
};

}  // namespace

TGenThread::TGenThread(PostToMain post, WorkerEvents events)
    : post_(std::move(post)),
      events_(std::move(events)),
      gate_(std::make_shared<WorkerGate>()),
      thread_([this] { Execute(); }) {
  platform::setWorkerHeldQuery([gate = gate_] { return gate->Held(); });
}

TGenThread::~TGenThread() {
  // Held first, so that the thread is out of every port call when it ends.
  Suspend();
  gate_->Release();
  thread_.join();
  platform::setWorkerHeldQuery({});
}

void TGenThread::Suspend() { gate_->Suspend(); }
void TGenThread::Resume() { gate_->Resume(); }

void TGenThread::BeginRun(std::uint64_t run, std::int32_t mode, int seriesFrames) {
  gate_->Publish(Run{run, mode, seriesFrames});
}

void TGenThread::EndRun() {
  progress_.Stop();
  gate_->Publish(Run{});
}

void TGenThread::PatternChanged() {
  // The worker purges and writes back to back at its own priority, where a
  // busy machine cannot come between the two; the FIFO's frames cover the
  // moment between them. The click returns once the new pattern is queued.
  gate_->AskRefill(kRefillWait);
}

void TGenThread::Execute() {
  // Named, so that top and the benchmark can tell it from the window's threads.
  platform::NameThisThread("talmir-worker");
  platform::SetTimerSlack(kTimerSlack);
  platform::RaiseToRealtime();
  std::uint64_t served = 0;
  while (const std::optional<Run> run = gate_->AwaitRun(served)) {
    served = run->id;
    if (run->mode == gmSeries && !SendSeries(*run)) return;
    if (run->mode == gmContinuous && !SendStream(*run)) return;
  }
}

bool TGenThread::Hand(const std::function<void(std::uint64_t)>& event, std::uint64_t run) {
  return gate_->RunOnMain(post_, [event, run] { event(run); });
}

bool TGenThread::SendSeries(const Run& run) {
  const auto frames = static_cast<std::uint32_t>(std::clamp(run.seriesFrames, 1, kMaxSeries));
  std::fill_n(Buffer.begin(), frames, Pattern.load());
  auto& api = platform::ports();

  platform::PortSettings settings;
  Outcome outcome = gate_->PortCall(run.id, [&](std::stop_token) { return api.getSettings(Port(), settings); });
  if (outcome == Outcome::Released) return false;
  if (outcome == Outcome::Over) return true;
  // Without the port's rate the line time is taken at the fastest rate.
  if (outcome != Outcome::Done) settings = platform::PortSettings{platform::kDivisorBase};
  progress_.BeginSeries(static_cast<int>(frames), settings);
  const ProgressEnd progressEnd(progress_);

  Clock::time_point started;
  // One write: the series reaches the driver without a seam, and the port
  // layer counts what it has handed over as it goes, for the progress.
  const std::function<bool(std::stop_token)> steps[] = {
      [&](std::stop_token) { return api.purge(Port(), platform::kPurgeTxAbort | platform::kPurgeTxClear); },
      [&](std::stop_token stop) {
        started = Clock::now();
        return api.write(Port(), Buffer.data(), frames, progress_.Handing(started), stop);
      },
      [&](std::stop_token stop) { return serial::WaitTxEmpty(stop) == 1; },
      // The port is watched while the frames have their line time, so that an
      // adapter pulled meanwhile is not taken for a series that ended well.
      [&](std::stop_token stop) { return api.watch(Port(), started + LineTime(frames, settings) + kSettle, stop); },
  };
  for (std::size_t step = 0; step < std::size(steps); ++step) {
    outcome = gate_->PortCall(run.id, steps[step]);
    if (outcome == Outcome::Released) return false;
    // Stop has ended the run: it needs no hand-over.
    if (outcome == Outcome::Over) return true;
    // A failed purge leaves the series as it is; anything after it is a dead port.
    if (outcome == Outcome::Failed && step > 0) return Hand(events_.portFailed, run.id);
    // Ended by the close, which releases the worker next.
    if (outcome == Outcome::Ended) break;
    if (step == std::size(steps) - 1) progress_.SeriesLeft();
  }
  return Hand(events_.seriesDone, run.id);
}

bool TGenThread::SendStream(const Run& run) {
  progress_.BeginStream();
  const ProgressEnd progressEnd(progress_);
  // Each (re)start reads the port anew: a Suspend may have come with a new
  // divisor or a new port, and its purge emptied the queue.
  for (;;) {
    const std::uint64_t suspends = gate_->Suspends();
    auto& api = platform::ports();
    platform::PortSettings settings;
    Outcome outcome = gate_->PortCall(run.id, [&](std::stop_token) { return api.getSettings(Port(), settings); });
    if (outcome == Outcome::Released) return false;
    if (outcome == Outcome::Over) return true;
    if (outcome != Outcome::Done) settings = platform::PortSettings{platform::kDivisorBase};
    platform::PortStatus status;
    outcome = gate_->PortCall(run.id, [&](std::stop_token) { return api.status(Port(), status); });
    if (outcome == Outcome::Released) return false;
    if (outcome == Outcome::Over) return true;

    const bool deep = outcome == Outcome::Done && status.queueReported;
    switch (deep ? StreamDeep(run.id, settings, suspends) : StreamPaced(run.id, settings.baudRate, suspends)) {
      case Next::Released: return false;
      case Next::Over: return true;
      case Next::Restart: break;
    }
  }
}

std::optional<TGenThread::Next> TGenThread::StreamEnds(Outcome outcome, std::uint64_t run) {
  switch (outcome) {
    case Outcome::Done: return std::nullopt;
    case Outcome::Ended: return Next::Restart;
    case Outcome::Over: return Next::Over;
    case Outcome::Released: return Next::Released;
    case Outcome::Failed: break;
  }
  return Hand(events_.portFailed, run) ? Next::Over : Next::Released;
}

TGenThread::Next TGenThread::StreamDeep(std::uint64_t run, const platform::PortSettings& line,
                                        std::uint64_t suspends) {
  auto& api = platform::ports();
  gate_->SetDeepFill(kDeepFill);
  struct Shallow {
    WorkerGate& gate;
    ~Shallow() { gate.SetDeepFill(0); }
  } const shallowAfter{*gate_};

  std::uint64_t refilled = gate_->RefillsAsked();
  while (gate_->Suspends() == suspends) {
    // A new pattern replaces the queue whole: the purge leaves nothing
    // queued. Otherwise the driver's count is the truth, so a line faster
    // or slower than its nominal rate only moves the next top-up.
    const std::uint64_t asked = gate_->RefillsAsked();
    const bool refill = asked != refilled;
    refilled = asked;
    platform::PortStatus status;
    Outcome outcome = gate_->PortCall(run, [&](std::stop_token) {
      return refill ? api.purge(Port(), platform::kPurgeTxClear) : api.status(Port(), status);
    });
    const int queued = refill ? 0 : static_cast<int>(std::min<std::uint32_t>(status.outQueue, kDeepFill));
    const int room = kDeepFill - queued;
    if (outcome == Outcome::Done && room > 0) {
      // One reading of the pattern per top-up: a top-up never mixes two.
      // Read once the gate has let the call through, so that a write held by
      // a Suspend sends the pattern the hold left, never the one before it.
      outcome = gate_->PortCall(run, [&](std::stop_token stop) {
        std::fill_n(Buffer.begin(), room, Pattern.load());
        return WriteFrames(api, Buffer.data(), static_cast<std::uint32_t>(room), stop);
      });
    }
    if (refill) gate_->Refilled(asked);
    if (const std::optional<Next> end = StreamEnds(outcome, run)) return *end;
    const Clock::duration untilLow = LineTime(kDeepFill - kDeepLow, line);
    if (!gate_->Pause(Clock::now() + std::min<Clock::duration>(untilLow, kPortLookEvery))) return Next::Released;
  }
  return Next::Restart;
}

TGenThread::Next TGenThread::StreamPaced(std::uint64_t run, std::uint32_t baud, std::uint64_t suspends) {
  auto& api = platform::ports();
  StreamPacer pacer(baud, Clock::now());
  while (gate_->Suspends() == suspends) {
    const Clock::time_point now = Clock::now();
    const int due = pacer.FramesDue(now);
    if (due > 0) {
      const Outcome outcome = gate_->PortCall(run, [&](std::stop_token stop) {
        std::fill_n(Buffer.begin(), due, Pattern.load());
        return WriteFrames(api, Buffer.data(), static_cast<std::uint32_t>(due), stop);
      });
      if (const std::optional<Next> end = StreamEnds(outcome, run)) return *end;
      pacer.Written(due, now);
    }
    if (!gate_->Pause(pacer.NextDue())) return Next::Released;
  }
  return Next::Restart;
}

}  // namespace talmir::generator
