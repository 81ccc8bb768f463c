#pragma once
// Where the worker meets the main thread: the counted Suspend/Resume, the
// run handed over by BeginRun, the release at close and the hand-over of a
// call to the main thread. The worker passes the gate before every port call
// and every pause, so from the return of Suspend it starts nothing new.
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

#include "generator/gen_state.h"

namespace talmir::generator {

class WorkerGate : public std::enable_shared_from_this<WorkerGate> {
 public:
  using Clock = std::chrono::steady_clock;

  struct Run {
    std::uint64_t id = 0;
    int seriesFrames = 0;
  };

  enum class Outcome {
    Done,      // the call succeeded
    Failed,    // the call failed on its own: the port is at fault
    Aborted,   // the call failed while a Suspend (and its caller's purge) or the end of the run came
    Stale,     // not made: the run it belonged to is over
    Released,  // not made: the worker is released
  };

  // Main thread. Returns once the worker is parked: a port call it is making
  // is ended with `endCall` (a purge that aborts it), again and again until
  // the worker has left it, so no call of the worker outlives the return and
  // none can reach a handle that the caller closes next.
  void Suspend(const std::function<void()>& endCall);
  void Resume();
  void BeginRun(std::uint64_t id, int seriesFrames);
  // Ends every wait of the worker for good; call it with the worker suspended.
  void Release();

  // Worker.
  Run CurrentRun() const;
  // Every Suspend so far: a change tells the worker the port may have been
  // reconfigured behind its back.
  std::uint64_t Suspends() const;
  // Makes `call` (a port call returning true on success) unless the worker is
  // released or `run` of `mode` is no longer the one going; parks first while
  // suspended.
  template <typename Call>
  Outcome PortCall(std::int32_t mode, std::uint64_t run, Call&& call) {
    std::uint64_t suspendsBefore = 0;
    const Outcome entry = EnterCall(mode, run, suspendsBefore);
    if (entry != Outcome::Done) return entry;
    return LeaveCall(mode, run, suspendsBefore, call());
  }
  // Sleeps until `deadline`, or less when Suspend, Resume, BeginRun or the
  // release comes; then parks while suspended. False once released.
  bool Pause(Clock::time_point deadline);
  // Has `call` run on the main thread through `post` and waits until it has
  // run there, or the release. The waiting worker counts as parked, so the
  // call may Suspend it. False once released.
  bool RunOnMain(const std::function<void(std::function<void()>)>& post, std::function<void()> call);

 private:
  enum class State { Running, Parked, InCall };

  void ParkWhileSuspended(std::unique_lock<std::mutex>& lock);
  // Done when the call may be made (the worker then counts as inside it).
  Outcome EnterCall(std::int32_t mode, std::uint64_t run, std::uint64_t& suspendsBefore);
  Outcome LeaveCall(std::int32_t mode, std::uint64_t run, std::uint64_t suspendsBefore, bool ok);
  void Enter(State state);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Running;
  int suspendDepth_ = 0;
  std::uint64_t suspends_ = 0;
  std::uint64_t events_ = 0;  // Suspend, Resume, BeginRun and the release, for Pause
  bool released_ = false;
  Run run_;
  std::uint64_t callsPosted_ = 0;
  std::uint64_t callsRun_ = 0;
};

}  // namespace talmir::generator
