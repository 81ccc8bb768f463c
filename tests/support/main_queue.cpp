#include "tests/support/main_queue.h"

namespace talmir::gentest {

generator::PostToMain MainQueue::poster() {
  return [this](std::function<void()> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    posted_.notify_all();
  };
}

bool MainQueue::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polled as well as woken: `done` may watch something no post announces.
  constexpr auto kRecheck = std::chrono::milliseconds(1);
  while (!done()) {
    std::function<void()> call;
    {
      std::unique_lock lock(mutex_);
      if (std::chrono::steady_clock::now() >= deadline) return false;
      posted_.wait_for(lock, kRecheck, [this] { return !calls_.empty(); });
      if (calls_.empty()) continue;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
  return true;
}

void MainQueue::drain() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

std::size_t MainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

}  // namespace talmir::gentest
