#include "generator/gen_thread.h"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>

#include "generator/gen_state.h"
#include "generator/stream_pacer.h"
#include "platform/port_api.h"
#include "serial/serial_port.h"

namespace talmir::generator {
namespace {

using Clock = std::chrono::steady_clock;
using Outcome = WorkerGate::Outcome;

constexpr std::chrono::milliseconds kPollPeriod{10};
// The stream wakes a chunk before the line runs dry; at 115200 that is under
// a millisecond, so the thread's wake-ups must not be rounded up by the
// kernel's default 50 us timer slack.
constexpr unsigned long kTimerSlackNanos = 1000;

// Stop purges the output: a series hands over only once its frames have
// had their time on the line, as the rate gives it, and a little more, for a
// driver that reports an empty transmitter early (a pseudo-terminal passes
// bytes to its far end from a kernel worker, and a purge before that
// discards them).
constexpr std::chrono::milliseconds kSettle{5};

// How often the stream asks the driver for its output queue. The queue only
// grows beyond the pacer's model when flow control holds the line; a few
// milliseconds to notice that cost a few more frames queued, and asking at
// every chunk would cost more CPU time than the writes.
constexpr std::chrono::milliseconds kStatusPeriod{5};
// After a start has been announced the worker looks for its mode this often,
// so that the stream or series begins well within the polling period.
constexpr std::chrono::milliseconds kStartPoll{1};

platform::Handle Port() { return serial::PortHandle.load(); }

}  // namespace

TGenThread::TGenThread(PostToMain post, WorkerEvents events)
    : post_(std::move(post)),
      events_(std::move(events)),
      gate_(std::make_shared<WorkerGate>()),
      thread_([this] { Execute(); }) {}

TGenThread::~TGenThread() {
  // Held first, so that the thread is out of every port call when it ends.
  Suspend();
  gate_->Release();
  thread_.join();
}

void TGenThread::Suspend() {
  // Aborting alone ends the call and leaves the output queue to the caller.
  gate_->Suspend([] { platform::ports().purge(Port(), platform::kPurgeTxAbort); });
}
void TGenThread::Resume() { gate_->Resume(); }
void TGenThread::BeginRun(std::uint64_t run, int seriesFrames) { gate_->BeginRun(run, seriesFrames); }

void TGenThread::Execute() {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNanos, 0, 0, 0);
  std::uint64_t served = 0;  // the last run the worker has seen under way
  Clock::time_point announced{};  // when the worker first saw a run not under way yet
  for (;;) {
    if (GenMode.load() != gmIdle) served = gate_->CurrentRun().id;
    if (GenMode.load() == gmSeries && !SendSeries()) return;
    if (GenMode.load() == gmContinuous && !SendStream()) return;
    // BeginRun ends the pause a moment before its mode is set: the worker
    // looks again soon, for one polling period at most, so that a run
    // stopped before the worker saw it does not keep it looking.
    const std::uint64_t latest = gate_->CurrentRun().id;
    Clock::duration pause = kPollPeriod;
    if (latest != served) {
      const Clock::time_point now = Clock::now();
      if (announced == Clock::time_point{}) announced = now;
      if (now - announced < kPollPeriod) {
        pause = kStartPoll;
      } else {
        served = latest;
      }
    }
    if (latest == served) announced = Clock::time_point{};
    if (!gate_->Pause(Clock::now() + pause)) return;
  }
}

bool TGenThread::Hand(const std::function<void(std::uint64_t)>& event, std::uint64_t run) {
  return gate_->RunOnMain(post_, [event, run] { event(run); });
}

bool TGenThread::SendSeries() {
  const WorkerGate::Run run = gate_->CurrentRun();
  const auto frames = static_cast<std::uint32_t>(std::clamp(run.seriesFrames, 1, kMaxSeries));
  std::fill_n(Buffer.begin(), frames, Pattern.load());

  // A call refused because the run is over skips the rest; the hand-over to
  // Stop comes in any case, and Stop ignores a run that is over.
  platform::PortSettings settings;
  Outcome outcome = gate_->PortCall(gmSeries, run.id, [&] {
    return platform::ports().getSettings(Port(), settings);
  });
  if (outcome == Outcome::Released) return false;
  // Without the port's rate the line time is taken at the fastest rate.
  const std::uint32_t baud = outcome == Outcome::Done ? settings.baudRate : kBaudBase;
  if (outcome != Outcome::Stale) {
    outcome = gate_->PortCall(gmSeries, run.id, [] {
      return platform::ports().purge(Port(), platform::kPurgeTxAbort | platform::kPurgeTxClear);
    });
    if (outcome == Outcome::Released) return false;
  }
  const Clock::time_point started = Clock::now();
  if (outcome != Outcome::Stale) {
    outcome = gate_->PortCall(gmSeries, run.id, [&] {
      return platform::ports().write(Port(), Buffer.data(), frames, BytesWritten);
    });
    if (outcome == Outcome::Released) return false;
    if (outcome == Outcome::Failed) return Hand(events_.portFailed, run.id);
  }
  if (outcome != Outcome::Stale) {
    outcome = gate_->PortCall(gmSeries, run.id, [] { return serial::WaitTxEmpty() == 1; });
    if (outcome == Outcome::Released) return false;
  }
  if (outcome != Outcome::Stale && !AwaitLine(run.id, started + LineTime(frames, baud) + kSettle)) {
    return false;
  }
  return Hand(events_.seriesDone, run.id);
}

bool TGenThread::AwaitLine(std::uint64_t run, Clock::time_point until) {
  while (Clock::now() < until) {
    if (!gate_->Pause(until)) return false;
    if (GenMode.load() != gmSeries || gate_->CurrentRun().id != run) return true;
  }
  return true;
}

bool TGenThread::SendStream() {
  const std::uint64_t run = gate_->CurrentRun().id;
  // Each (re)start of the pacer reads the rate anew: a Suspend may have come
  // with a new divisor or a new port, and its purge emptied the line.
  for (;;) {
    const std::uint64_t suspends = gate_->Suspends();
    const platform::Handle port = Port();
    platform::PortSettings settings;
    Outcome outcome = gate_->PortCall(gmContinuous, run, [&] {
      return platform::ports().getSettings(Port(), settings);
    });
    if (outcome == Outcome::Released) return false;
    if (outcome == Outcome::Stale) return true;
    const std::uint32_t baud = outcome == Outcome::Done ? settings.baudRate : kBaudBase;
    StreamPacer pacer(baud, Clock::now());

    Clock::time_point nextStatus = Clock::now();
    while (gate_->Suspends() == suspends && Port() == port) {
      if (Clock::now() >= nextStatus) {
        platform::PortStatus status;
        outcome = gate_->PortCall(gmContinuous, run, [&] { return platform::ports().status(Port(), status); });
        if (outcome == Outcome::Released) return false;
        if (outcome == Outcome::Stale) return true;
        if (outcome == Outcome::Done) pacer.QueueReport(status.outQueue, Clock::now());
        nextStatus = Clock::now() + kStatusPeriod;
      }

      const Clock::time_point now = Clock::now();
      const int due = pacer.FramesDue(now);
      if (due > 0) {
        // One reading of the pattern per chunk: a chunk never mixes two.
        std::fill_n(Buffer.begin(), due, Pattern.load());
        outcome = gate_->PortCall(gmContinuous, run, [&] {
          return platform::ports().write(Port(), Buffer.data(), static_cast<std::uint32_t>(due),
                                         BytesWritten);
        });
        if (outcome == Outcome::Released) return false;
        if (outcome == Outcome::Stale) return true;
        if (outcome == Outcome::Failed && !Hand(events_.portFailed, run)) return false;
        if (outcome == Outcome::Done) pacer.Written(due, now);
      }
      if (!gate_->Pause(pacer.NextDue())) return false;
    }
  }
}

}  // namespace talmir::generator
