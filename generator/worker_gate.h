#pragma once
// Where the worker meets the main thread: the counted Suspend/Resume, the
// run published by BeginRun and EndRun, the release at close and the
// hand-over of a call to the main thread. The worker passes the gate before
// every port call and every pause, so from the return of Suspend it starts
// nothing new.
//
// Every port call of the worker takes a stop token from the gate. Suspend and
// a new publication request that stop, so the call running then ends, and so
// does one whose token was handed out a moment before it began.
//
// Shared by the worker object and the calls it has posted to the main thread:
// a posted call that runs after the release finds the gate released and does
// nothing.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "generator/gen_state.h"

namespace talmir::generator {

class WorkerGate : public std::enable_shared_from_this<WorkerGate> {
 public:
  using Clock = std::chrono::steady_clock;

  struct Run {
    std::uint64_t id = 0;
    std::int32_t mode = gmIdle;  // gmSeries or gmContinuous while the run goes on
    int seriesFrames = 0;
  };

  enum class Outcome {
    Done,      // the call succeeded
    Failed,    // the call failed on its own: the port is at fault
    Ended,     // a Suspend ended the call; the run goes on
    Over,      // the run is over (the call was ended, or not made)
    Released,  // not made: the worker is released
  };

  // Main thread. Returns once the worker is parked; a port call it was
  // making has been ended through its stop token.
  void Suspend();
  void Resume();
  // The run to serve from now on; a run of mode gmIdle ends the one going.
  void Publish(Run run);
  // Ends every wait of the worker for good; call it with the worker suspended.
  void Release();
  // Any thread. Whether the worker is certain to start no port call now:
  // released, or out of every call with a Suspend in force (it parks at its
  // next call) or with no run to serve (its next call finds the run over).
  bool Held() const;
  // Asks a deep stream to replace its queue with the new pattern and waits
  // until it has, at most `limit` (a worker waiting for this thread cannot
  // answer). False when no deep stream runs or the limit passed.
  bool AskRefill(Clock::duration limit);

  // Worker.
  // Waits for a run other than `served` to go on; nothing once released.
  std::optional<Run> AwaitRun(std::uint64_t served);
  // Every Suspend so far: a change tells the worker the port may have been
  // reconfigured behind its back.
  std::uint64_t Suspends() const;
  // Frames a stream keeps queued on a port whose driver counts its queue; 0
  // while no such stream runs. The worker's to set.
  void SetDeepFill(int frames);
  // The refills asked for so far, and that the one numbered `ticket` is done.
  std::uint64_t RefillsAsked() const;
  void Refilled(std::uint64_t ticket);
  // Makes `call` (a port call taking a stop token, returning true on
  // success) unless the worker is released or run `id` is over; parks first
  // while suspended.
  template <typename Call>
  Outcome PortCall(std::uint64_t id, Call&& call) {
    std::stop_token stop;
    const Outcome entry = EnterCall(id, stop);
    if (entry != Outcome::Done) return entry;
    const bool ok = call(stop);
    return LeaveCall(id, stop, ok);
  }
  // Sleeps until `deadline`, or less when Suspend, Resume, a publication or
  // the release comes; then parks while suspended. False once released.
  bool Pause(Clock::time_point deadline);
  // Has `call` run on the main thread through `post` and waits until it has
  // run there, or the release. The waiting worker counts as parked, so the
  // call may Suspend it. False once released.
  bool RunOnMain(const std::function<void(std::function<void()>)>& post, std::function<void()> call);

 private:
  enum class State { Running, Parked, InCall };

  void ParkWhileSuspended(std::unique_lock<std::mutex>& lock);
  Outcome EnterCall(std::uint64_t id, std::stop_token& stop);
  Outcome LeaveCall(std::uint64_t id, const std::stop_token& stop, bool ok);
  void Enter(State state);
  // The source whose token the running call holds, replaced by a fresh one.
  // The caller requests its stop once the lock is let go: stop callbacks run
  // in the requesting thread and take the port layer's own locks.
  std::stop_source TakeStop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Running;
  int suspendDepth_ = 0;
  std::uint64_t suspends_ = 0;
  std::uint64_t events_ = 0;  // Suspend, Resume, publications and the release, for Pause
  bool released_ = false;
  Run run_;
  int deepFill_ = 0;
  std::uint64_t refillsAsked_ = 0;
  std::uint64_t refillsDone_ = 0;
  std::stop_source stop_;
  std::uint64_t callsPosted_ = 0;
  std::uint64_t callsRun_ = 0;
};

}  // namespace talmir::generator
