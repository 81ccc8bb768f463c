#include "generator/worker_gate.h"

namespace talmir::generator {

void WorkerGate::Enter(State state) {
  state_ = state;
  if (state != State::Running) changed_.notify_all();
}

std::stop_source WorkerGate::TakeStop() {
  std::stop_source taken = std::move(stop_);
  stop_ = std::stop_source();
  return taken;
}

void WorkerGate::Suspend() {
  std::unique_lock lock(mutex_);
  ++suspendDepth_;
  ++suspends_;
  ++events_;
  changed_.notify_all();
  std::stop_source running = TakeStop();
  lock.unlock();
  running.request_stop();
  lock.lock();
  changed_.wait(lock, [this] { return state_ == State::Parked || released_; });
}

void WorkerGate::Resume() {
  std::lock_guard lock(mutex_);
  if (suspendDepth_ > 0) --suspendDepth_;
  ++events_;
  changed_.notify_all();
}

void WorkerGate::Publish(Run run) {
  std::unique_lock lock(mutex_);
  run_ = run;
  ++events_;
  changed_.notify_all();
  std::stop_source running = TakeStop();
  lock.unlock();
  running.request_stop();
}

void WorkerGate::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  ++events_;
  changed_.notify_all();
}

bool WorkerGate::Held() const {
  std::lock_guard lock(mutex_);
  return released_ || (state_ != State::InCall && (suspendDepth_ > 0 || run_.mode == gmIdle));
}

bool WorkerGate::AskRefill(Clock::duration limit) {
  std::unique_lock lock(mutex_);
  if (deepFill_ == 0 || released_) return false;
  const std::uint64_t ticket = ++refillsAsked_;
  ++events_;
  changed_.notify_all();
  return changed_.wait_for(lock, limit, [&] { return refillsDone_ >= ticket || deepFill_ == 0 || released_; }) &&
         refillsDone_ >= ticket;
}

std::uint64_t WorkerGate::RefillsAsked() const {
  std::lock_guard lock(mutex_);
  return refillsAsked_;
}

void WorkerGate::Refilled(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  refillsDone_ = ticket;
  changed_.notify_all();
}

std::optional<WorkerGate::Run> WorkerGate::AwaitRun(std::uint64_t served) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ParkWhileSuspended(lock);
    if (released_) return std::nullopt;
    if (run_.mode != gmIdle && run_.id != served) return run_;
    const std::uint64_t events = events_;
    Enter(State::Parked);
    changed_.wait(lock, [&] { return events_ != events; });
    Enter(State::Running);
  }
}

std::uint64_t WorkerGate::Suspends() const {
  std::lock_guard lock(mutex_);
  return suspends_;
}

void WorkerGate::SetDeepFill(int frames) {
  std::lock_guard lock(mutex_);
  deepFill_ = frames;
  changed_.notify_all();
}

void WorkerGate::ParkWhileSuspended(std::unique_lock<std::mutex>& lock) {
  if (suspendDepth_ == 0 || released_) return;
  Enter(State::Parked);
  changed_.wait(lock, [this] { return suspendDepth_ == 0 || released_; });
  Enter(State::Running);
}

WorkerGate::Outcome WorkerGate::EnterCall(std::uint64_t id, std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  ParkWhileSuspended(lock);
  if (released_) return Outcome::Released;
  if (run_.id != id || run_.mode == gmIdle) return Outcome::Over;
  stop = stop_.get_token();
  Enter(State::InCall);
  return Outcome::Done;
}

WorkerGate::Outcome WorkerGate::LeaveCall(std::uint64_t id, const std::stop_token& stop, bool ok) {
  std::lock_guard lock(mutex_);
  Enter(State::Running);
  if (ok) return Outcome::Done;
  // Stop and the divisor and port changes end the run or suspend the worker
  // before their purge; a failure that they explain is no fault of the port.
  if (run_.id != id || run_.mode == gmIdle) return Outcome::Over;
  if (stop.stop_requested()) return Outcome::Ended;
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
