#include "generator/worker_gate.h"

#include <chrono>

namespace talmir::generator {

void WorkerGate::Enter(State state) {
  state_ = state;
  if (state != State::Running) changed_.notify_all();
}

void WorkerGate::Suspend(const std::function<void()>& endCall) {
  // The purge may come just before the worker's call begins; looking again
  // soon catches the call once it runs.
  constexpr std::chrono::milliseconds kRecheck{1};
  std::unique_lock lock(mutex_);
  ++suspendDepth_;
  ++suspends_;
  ++events_;
  changed_.notify_all();
  while (state_ != State::Parked && !released_) {
    if (state_ == State::InCall) {
      lock.unlock();
      endCall();
      lock.lock();
    }
    changed_.wait_for(lock, kRecheck, [this] { return state_ == State::Parked || released_; });
  }
}

void WorkerGate::Resume() {
  std::lock_guard lock(mutex_);
  if (suspendDepth_ > 0) --suspendDepth_;
  ++events_;
  changed_.notify_all();
}

void WorkerGate::BeginRun(std::uint64_t id, int seriesFrames) {
  std::lock_guard lock(mutex_);
  run_ = Run{id, seriesFrames};
  ++events_;
  changed_.notify_all();
}

void WorkerGate::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  ++events_;
  changed_.notify_all();
}

WorkerGate::Run WorkerGate::CurrentRun() const {
  std::lock_guard lock(mutex_);
  return run_;
}

std::uint64_t WorkerGate::Suspends() const {
  std::lock_guard lock(mutex_);
  return suspends_;
}

void WorkerGate::ParkWhileSuspended(std::unique_lock<std::mutex>& lock) {
  if (suspendDepth_ == 0 || released_) return;
  Enter(State::Parked);
  changed_.wait(lock, [this] { return suspendDepth_ == 0 || released_; });
  Enter(State::Running);
}

WorkerGate::Outcome WorkerGate::EnterCall(std::int32_t mode, std::uint64_t run,
                                          std::uint64_t& suspendsBefore) {
  std::unique_lock lock(mutex_);
  ParkWhileSuspended(lock);
  if (released_) return Outcome::Released;
  if (GenMode.load() != mode || run_.id != run) return Outcome::Stale;
  suspendsBefore = suspends_;
  Enter(State::InCall);
  return Outcome::Done;
}

WorkerGate::Outcome WorkerGate::LeaveCall(std::int32_t mode, std::uint64_t run,
                                          std::uint64_t suspendsBefore, bool ok) {
  std::lock_guard lock(mutex_);
  Enter(State::Running);
  if (ok) return Outcome::Done;
  // Stop and the divisor and port changes suspend the worker before their
  // purge; a failure that such a purge or the end of the run explains is no
  // fault of the port.
  if (suspends_ != suspendsBefore || GenMode.load() != mode || run_.id != run) return Outcome::Aborted;
  return Outcome::Failed;
}

bool WorkerGate::Pause(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const std::uint64_t events = events_;
  Enter(State::Parked);
  changed_.wait_until(lock, deadline, [&] { return events_ != events || released_; });
  Enter(State::Running);
  ParkWhileSuspended(lock);
  return !released_;
}

bool WorkerGate::RunOnMain(const std::function<void(std::function<void()>)>& post,
                           std::function<void()> call) {
  std::unique_lock lock(mutex_);
  if (released_) return false;
  const std::uint64_t ticket = ++callsPosted_;
  Enter(State::Parked);
  lock.unlock();
  post([gate = shared_from_this(), ticket, call = std::move(call)] {
    {
      std::lock_guard guard(gate->mutex_);
      if (gate->released_) return;
    }
    call();
    std::lock_guard guard(gate->mutex_);
    gate->callsRun_ = ticket;
    gate->changed_.notify_all();
  });
  lock.lock();
  changed_.wait(lock, [&] { return callsRun_ >= ticket || released_; });
  Enter(State::Running);
  return !released_;
}

}  // namespace talmir::generator
