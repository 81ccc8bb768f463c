#pragma once
// The calls other threads post for the main thread, run there in the order
// they came. The main loop of each system wakes for them its own way
// (linux/main_loop.cpp, windows/main_loop.cpp).

#include <deque>
#include <functional>
#include <mutex>

namespace talmir::cli {

class PostedCalls {
 public:
  // Safe from any thread.
  void push(std::function<void()> call);
  // Runs the calls that wait, and those posted while they run, until none is
  // left; each outside the lock, so that a call may post another.
  void runAll();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace talmir::cli
